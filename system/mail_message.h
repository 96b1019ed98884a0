// Mail messages as text: the message we send (ISO-2022-JP, header words,
// multipart with Base64 attachments) and the reading of a received one
// (MIME parts, transfer encodings, encoded header words, Japanese character
// sets) into Shift-JIS. No network here.
#pragma once
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace kobu {

struct TMailAttachment {
  std::string name;   // Shift-JIS, as the message names it
  std::string bytes;
};

// What the send command gathered from the settings (Shift-JIS texts).
struct TOutgoingMail {
  std::string from;        // sender address; also the reply-to address
  std::string senderName;  // display name of the sender
  std::vector<std::string> to, cc, bcc;  // entries: "addr" or "name <addr>"
  std::string subject;
  std::string body;
  std::vector<TMailAttachment> attachments;
  // Filled by the command (fixed in tests).
  std::string date;       // "Thu, 01 Jan 2026 09:00:00 +0900"
  std::string messageId;  // "<...@...>"
  std::string boundary;
};

// An address setting split into entries: at line ends, and at "," or ";"
// outside quotes and angle brackets; each entry trimmed, empty ones dropped.
std::vector<std::string> SplitAddressList(std::string_view sjis);
// The plain address of an entry: what stands between "<" and ">", or the
// whole entry.
std::string EnvelopeAddress(std::string_view entry);
// Why the message must not be sent (Shift-JIS, empty when it may): control
// characters in an address, the sender name or the subject would make
// headers of their own; an envelope address must be plain printable ASCII
// without blanks or angle brackets.
std::string RefuseOutgoingMail(const TOutgoingMail& mail);
// The whole message, lines ending in CR LF. Bcc is never among its headers.
std::string BuildMailMessage(const TOutgoingMail& mail);
// Header encoding of a Shift-JIS text, its Japanese runs as ISO-2022-JP
// words short enough to be folded onto lines of their own.
std::string EncodeMailHeaderText(std::string_view sjis);
// The date as a mail header gives it, in local time with its offset.
std::string MailDateText(std::time_t t);

// A received message, decoded and converted to Shift-JIS.
struct TReceivedMail {
  std::string replyTo, from, to, subject;
  std::string date;  // local time "yyyy/mm/dd hh:mm:ss"; empty without a readable Date
  std::string body;  // the first text part, lines ending in CR LF
  std::vector<TMailAttachment> attachments;  // names decoded, not yet made safe
};

TReceivedMail ParseMailMessage(std::string_view raw);
// A header value: folded lines joined, encoded words (B or Q, any character
// set) decoded, the whole in Shift-JIS; control characters become blanks.
std::string DecodeMailHeader(std::string_view value);
// Bytes in a named character set as Shift-JIS (unknown or missing names:
// the encoding is guessed).
std::string MailCharsetToSjis(std::string_view bytes, std::string_view charset);
std::string DecodeQuotedPrintable(std::string_view text, bool headerWord);
// Lenient Base64: characters outside the alphabet are skipped.
std::string DecodeMailBase64(std::string_view text);
// A "Date:" value as seconds since the epoch; false when unreadable.
bool ParseMailDate(std::string_view value, std::time_t& t);

// A sender-chosen attachment name made safe to create inside one folder:
// its last path component only (Shift-JIS aware), control characters
// replaced by "_", "." / ".." / empty names replaced by "noname", cut to a
// length every file system takes.
std::string SafeAttachmentName(std::string_view sjis);
// The text file saved beside a received message (Shift-JIS, CR LF).
std::string ReceivedMailText(const TReceivedMail& mail, const std::vector<std::string>& savedNames);

}  // namespace kobu
