// Mail messages: what we send (headers, encodings, no Bcc, refusals) and how
// a received message is read (character sets, transfer encodings, encoded
// words, MIME structure, attachment names made safe, dates).
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "commands/encodings.h"
#include "platform/cp932.h"
#include "system/mail_message.h"

using kobu::sj;

namespace {

// The base message that each MailBuild test starts from. The sender name and subject hold double
// quotation marks. The second To entry carries a display name. The body mixes LF, CR LF, a line
// that starts with a dot, and half-width katakana. Date, Message-ID and boundary are fixed, so the
// built text is the same on every run.
kobu::TOutgoingMail SampleMail() {
  kobu::TOutgoingMail m;
  m.from = "taro@example.com";
  m.senderName = sj("山田 \"太郎\"");
  m.to = {"hanako@example.com", sj("次郎 <jiro@example.com>")};
  m.cc = {"cc@example.com"};
  // The Bcc entry gives HeadersBodyAndNoBcc an address that must appear nowhere in the built
  // message.
  m.bcc = {"secret@example.com"};
  m.subject = sj("会議の\"お知らせ\"です、長い件名は折り返されても元どおりに読めます");
  m.body = sj("本文の一行目\n.二行目\r\nｶﾞ三行目");
  m.date = "Fri, 02 Jan 2026 12:00:00 +0900";
  m.messageId = "<1.2@example.com>";
  m.boundary = "=_b";
  return m;
}

// Cuts text at each CR LF, so a bare LF stays inside its line where a test can spot it. A tail
// without CR LF becomes the last line, and text that ends in CR LF gives no empty last element.
// For example, "a\r\nb\r\n" gives {"a", "b"}.
std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  for (size_t eol; (eol = text.find("\r\n", at)) != std::string::npos; at = eol + 2) lines.push_back(text.substr(at, eol - at));
  if (at < text.size()) lines.push_back(text.substr(at));
  return lines;
}

// Header names of the top level of a built message.
std::vector<std::string> HeaderNames(const std::string& message) {
  std::vector<std::string> names;
  for (const std::string& line : LinesOf(message)) {
    // The first empty line ends the headers, so body lines and the headers of parts are never
    // counted.
    if (line.empty()) break;
    // A line that starts with a blank continues a folded header and adds no name. For any other
    // line, the name is everything before the first colon, or the whole line if there is no colon.
    if (line[0] != ' ') names.push_back(line.substr(0, line.find(':')));
  }
  return names;
}

// Builds the sample and checks the result as plain text: the top-level header order, that the Bcc
// address is absent, and that every line is short, 7-bit and free of stray CR or LF. It then reads
// the result back with ParseMailMessage.
TEST(MailBuild, HeadersBodyAndNoBcc) {
  kobu::TOutgoingMail m = SampleMail();
  std::string msg = kobu::BuildMailMessage(m);
  // Comparing the whole list fixes the order of the headers and also shows that no Bcc header is
  // written.
  EXPECT_EQ(HeaderNames(msg), (std::vector<std::string>{"From", "Reply-To", "To", "Cc", "Subject", "Date", "Message-ID",
                                                         "MIME-Version", "X-Mailer", "Content-Type",
                                                         "Content-Transfer-Encoding"}));
  EXPECT_EQ(msg.find("secret@example.com"), std::string::npos);
  EXPECT_NE(msg.find("Content-Type: text/plain; charset=\"ISO-2022-JP\"\r\n"), std::string::npos);
  EXPECT_NE(msg.find("Reply-To: taro@example.com\r\n"), std::string::npos);
  // The limit of 78 characters and the 7-bit check mean that non-ASCII text must have been encoded
  // and the long subject folded.
  for (const std::string& line : LinesOf(msg)) {
    EXPECT_LE(line.size(), 78u) << line;
    EXPECT_EQ(line.find('\n'), std::string::npos);
    EXPECT_EQ(line.find('\r'), std::string::npos);
    for (char c : line) EXPECT_LT(static_cast<unsigned char>(c), 0x80) << line;
  }
  // Read back: the double quotation marks became full-width ones first.
  kobu::TReceivedMail back = kobu::ParseMailMessage(msg);
  EXPECT_EQ(back.subject, sj("会議の”お知らせ”です、長い件名は折り返されても元どおりに読めます"));
  EXPECT_EQ(back.from, sj("山田 ”太郎” <taro@example.com>"));
  EXPECT_EQ(back.to, sj("hanako@example.com, 次郎 <jiro@example.com>"));
  // The body comes back with CR LF line ends and a final CR LF. The half-width pair ｶﾞ becomes the
  // single full-width ガ. The line that starts with a dot is kept as written.
  EXPECT_EQ(back.body, sj("本文の一行目\r\n.二行目\r\nガ三行目\r\n"));
  EXPECT_TRUE(back.attachments.empty());
}

TEST(MailBuild, AttachmentsMakeMultipart) {
  kobu::TOutgoingMail m = SampleMail();
  // Holds a NUL, a CR LF and a dot after a line break, bytes that a text encoding would change.
  // The explicit length of 7 keeps the leading NUL in the string.
  std::string binary("\0\x01\xFF\r\n.x", 7);
  m.attachments = {{sj("資料\"1\".txt"), sj("中身")}, {"data.bin", binary}};
  std::string msg = kobu::BuildMailMessage(m);
  EXPECT_NE(msg.find("Content-Type: multipart/mixed; boundary=\"=_b\"\r\n"), std::string::npos);
  // The closing delimiter is the boundary followed by two hyphens, on a line of its own.
  EXPECT_NE(msg.find("\r\n--=_b--\r\n"), std::string::npos);
  kobu::TReceivedMail back = kobu::ParseMailMessage(msg);
  ASSERT_EQ(back.attachments.size(), 2u);
  EXPECT_EQ(back.attachments[0].name, sj("資料”1”.txt"));
  EXPECT_EQ(back.attachments[0].bytes, sj("中身"));
  EXPECT_EQ(back.attachments[1].name, "data.bin");
  EXPECT_EQ(back.attachments[1].bytes, binary);
  // Adding attachments leaves the body text read back unchanged.
  EXPECT_EQ(back.body, sj("本文の一行目\r\n.二行目\r\nガ三行目\r\n"));
}

TEST(MailBuild, RefusesTextsThatWouldMakeHeaders) {
  struct Case {
    const char* what;
    // A lambda that captures nothing converts to this function pointer, so each case can spoil its
    // own fresh copy of the sample.
    void (*spoil)(kobu::TOutgoingMail&);
  };
  const Case cases[] = {
      {"LF in the subject", [](kobu::TOutgoingMail& m) { m.subject += "\nBcc: x@example.com"; }},
      {"CR in the sender name", [](kobu::TOutgoingMail& m) { m.senderName += "\rX: y"; }},
      {"LF in the sender address", [](kobu::TOutgoingMail& m) { m.from += "\nBcc: x@example.com"; }},
      {"TAB in a To entry", [](kobu::TOutgoingMail& m) { m.to.push_back("a@example.com\tb"); }},
      {"NUL in a Cc entry", [](kobu::TOutgoingMail& m) { m.cc.push_back(std::string("a@ex\0ample.com", 14)); }},
      {"DEL in a Bcc entry", [](kobu::TOutgoingMail& m) { m.bcc.push_back("a@example.com\x7F"); }},
      {"blank in an address", [](kobu::TOutgoingMail& m) { m.bcc.push_back("a@example.com SIZE=1"); }},
      {"angle bracket in an address", [](kobu::TOutgoingMail& m) { m.to.push_back("<a@example.com>>"); }},
      {"Japanese address", [](kobu::TOutgoingMail& m) { m.to.push_back(sj("あ@example.com")); }},
      {"control in an attachment name", [](kobu::TOutgoingMail& m) { m.attachments.push_back({"a\r\nb", "x"}); }},
  };
  // An empty string means the mail is accepted. Any other text is the reason it is refused.
  EXPECT_EQ(kobu::RefuseOutgoingMail(SampleMail()), "");
  for (const Case& c : cases) {
    kobu::TOutgoingMail m = SampleMail();
    c.spoil(m);
    EXPECT_NE(kobu::RefuseOutgoingMail(m), "") << c.what;
  }
}

TEST(MailBuild, AddressLists) {
  using V = std::vector<std::string>;
  // CR LF with continuation blanks, commas and semicolons all separate entries, and empty entries
  // are dropped.
  EXPECT_EQ(kobu::SplitAddressList("a@x\r\n b@y , c@z;d@w\r\n\r\n"), (V{"a@x", "b@y", "c@z", "d@w"}));
  // A comma inside a quoted display name does not split the entry.
  EXPECT_EQ(kobu::SplitAddressList("\"Doe, J\" <j@x>, k@y"), (V{"\"Doe, J\" <j@x>", "k@y"}));
  EXPECT_EQ(kobu::SplitAddressList(sj("　山田 <y@x>　")), (V{sj("山田 <y@x>")}));
  // EnvelopeAddress takes the address inside the angle brackets, or trims the blanks around a bare
  // address.
  EXPECT_EQ(kobu::EnvelopeAddress(sj("山田 <y@x>")), "y@x");
  EXPECT_EQ(kobu::EnvelopeAddress(" y@x "), "y@x");
}

// ---- reading ---------------------------------------------------------------

std::string Word(const char* charset, char kind, const std::string& encoded) {
  // Builds an RFC 2047 encoded word, where kind is B for base64 or Q for quoted-printable. For
  // example, Word("UTF-8", 'Q', "a") gives "=?UTF-8?Q?a?=".
  return std::string("=?") + charset + "?" + kind + "?" + encoded + "?=";
}

TEST(MailRead, HeaderWords) {
  // Every case must decode to the same bytes that sj produces, whatever character set the word
  // names.
  const std::string kaigi = sj("会議");
  struct Case {
    std::string raw;
    std::string want;
  } cases[] = {
      {Word("ISO-2022-JP", 'B', kobu::Base64Encode(kobu::SjisToJis(kaigi))), kaigi},
      {Word("iso-2022-jp", 'b', kobu::Base64Encode(kobu::SjisToJis(kaigi))), kaigi},
      {Word("UTF-8", 'Q', "=E4=BC=9A=E8=AD=B0_x"), kaigi + " x"},
      {Word("Shift_JIS", 'B', kobu::Base64Encode(kaigi)), kaigi},
      {Word("EUC-JP", 'B', kobu::Base64Encode(kobu::SjisToEuc(kaigi))), kaigi},
      {Word("utf-8*ja", 'B', kobu::Base64Encode("会議")), kaigi},
      // Adjacent words join without the folding between them; plain text stays.
      {"Re: " + Word("UTF-8", 'B', kobu::Base64Encode("会")) + "\r\n " + Word("UTF-8", 'B', kobu::Base64Encode("議")) +
           " (2)",
       "Re: " + kaigi + " (2)"},
      // Raw 8-bit header text in UTF-8.
      {"\xE4\xBC\x9A\xE8\xAD\xB0 memo", kaigi + " memo"},
      // Line breaks hidden in a word never reach the text.
      {Word("UTF-8", 'Q', "a=0D=0Ab"), "a  b"},
      // Not a word: left as written.
      {"=?broken", "=?broken"},
  };
  // Charset names and the encoding letter are matched in any case. In Q words an underscore reads
  // as a space, and an encoded CR or LF each becomes a blank.
  for (const Case& c : cases) EXPECT_EQ(kobu::DecodeMailHeader(c.raw), c.want) << c.raw;
}

TEST(MailRead, BodyCharsetsAndTransferEncodings) {
  const std::string text = sj("日本語の本文\r\n二行目\r\n");
  struct Case {
    const char* charset;
    const char* encoding;
    std::string body;
  } cases[] = {
      {"ISO-2022-JP", "7bit", kobu::SjisToJis(text)},
      {"\"iso-2022-jp\"", "", kobu::SjisToJis(text)},
      {"UTF-8", "base64", kobu::Base64Encode(kobu::Cp932ToUtf8(text))},
      {"Shift_JIS", "quoted-printable", "=93=FA=96{=8C=EA=82=CC=96{=95=B6\r\n=93=F1=8Ds=96=DA=\r\n\r\n"},
      {"EUC-JP", "8bit", kobu::SjisToEuc(text)},
      {"windows-31j", "8bit", text},
  };
  for (const Case& c : cases) {
    // Builds a minimal message for each case. A quoted charset value and an empty transfer
    // encoding must also be accepted.
    std::string raw = std::string("Subject: x\r\nContent-Type: text/plain; charset=") + c.charset +
                      "\r\nContent-Transfer-Encoding: " + c.encoding + "\r\n\r\n" + c.body;
    // In the quoted-printable case the second line ends in a soft break, "=\r\n", which adds no
    // line break to the text.
    EXPECT_EQ(kobu::ParseMailMessage(raw).body, text) << c.charset << " " << c.encoding;
  }
  // Bare LF line ends become CR LF.
  EXPECT_EQ(kobu::ParseMailMessage("Subject: x\n\na\nb\n").body, "a\r\nb\r\n");
}

// The preamble and epilogue are ignored, and the alternative part nests inside the mixed one. The
// first file name is split into percent-encoded RFC 2231 pieces (filename*0*, filename*1*). The
// second file name is an encoded word inside a quoted parameter, and the last part has no name at
// all.
TEST(MailRead, MultipartStructure) {
  std::string raw =
      "From: a@example.com\r\nReply-To: r@example.com\r\nTo: b@example.com\r\n"
      "Content-Type: multipart/mixed; boundary=\"outer\"\r\n\r\n"
      "preamble\r\n--outer\r\n"
      "Content-Type: multipart/alternative; boundary=inner\r\n\r\n"
      "--inner\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<p>html</p>\r\n"
      "--inner\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nplain\r\n--inner--\r\n"
      "--outer\r\nContent-Type: application/octet-stream\r\n"
      "Content-Disposition: attachment;\r\n filename*0*=UTF-8''%E5%A0%B1;\r\n filename*1*=%E5%91%8A.txt\r\n"
      "Content-Transfer-Encoding: base64\r\n\r\nAAEC\r\n/w==\r\n"
      "--outer\r\nContent-Type: image/png; name=\"" +
      Word("ISO-2022-JP", 'B', kobu::Base64Encode(kobu::SjisToJis(sj("絵")))) +
      ".png\"\r\n\r\npng\r\n"
      "--outer\r\nContent-Type: application/octet-stream\r\n\r\nunnamed\r\n"
      "--outer--\r\nepilogue\r\n";
  kobu::TReceivedMail m = kobu::ParseMailMessage(raw);
  EXPECT_EQ(m.replyTo, "r@example.com");
  EXPECT_EQ(m.body, "plain");  // the plain alternative wins over the HTML one
  ASSERT_EQ(m.attachments.size(), 3u);
  EXPECT_EQ(m.attachments[0].name, sj("報告.txt"));
  // The base64 data spans two lines and is read as one block.
  EXPECT_EQ(m.attachments[0].bytes, std::string("\0\x01\x02\xFF", 4));
  EXPECT_EQ(m.attachments[1].name, sj("絵.png"));
  EXPECT_EQ(m.attachments[1].bytes, "png");
  EXPECT_EQ(m.attachments[2].name, "noname");
}

TEST(MailRead, AttachmentNamesStayInTheFolder) {
  const std::string hyo = sj("表");  // its trail byte is 0x5C, a backslash
  ASSERT_EQ(hyo[1], '\\');
  struct Case {
    std::string name, want;
  } cases[] = {
      {"../evil", "evil"},
      {"/etc/passwd", "passwd"},
      {"..\\..\\a.txt", "a.txt"},
      {"C:\\tmp\\b.txt", "b.txt"},
      {hyo + ".txt", hyo + ".txt"},
      {"x/" + hyo + hyo, hyo + hyo},
      {".", "noname"},
      {"..", "noname"},
      {"a/..", "noname"},
      {"", "noname"},
      {"dir/", "noname"},
      {"a\x01\x7F" "b", "a__b"},
      {".hidden", ".hidden"},
  };
  for (const Case& c : cases) EXPECT_EQ(kobu::SafeAttachmentName(c.name), c.want) << c.name;
  // A name too long for the file system keeps its extension.
  std::string longName = kobu::SafeAttachmentName(std::string(300, 'a') + ".txt");
  // 300 letters plus ".txt" is too long. The name is cut to at most 200 bytes and keeps its
  // extension.
  EXPECT_LE(longName.size(), 200u);
  EXPECT_EQ(longName.substr(longName.size() - 4), ".txt");
}

// Sets TZ to the POSIX form JST-9, nine hours ahead of UTC, so local times are predictable. The
// earlier value is restored afterwards.
class MailDates : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    hadTz_ = tz != nullptr;
    // Copies the value because the pointer from getenv may not stay valid after setenv.
    if (tz) oldTz_ = tz;
    setenv("TZ", "JST-9", 1);
    // tzset makes the C library read TZ again. Without it, the change might not reach later time
    // conversions.
    tzset();
  }
  void TearDown() override {
    if (hadTz_) setenv("TZ", oldTz_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }
  // Tells an unset TZ apart from an empty one, so TearDown can unset it rather than set it to
  // empty.
  bool hadTz_ = false;
  std::string oldTz_;
};

// For example, 23:30 at -0500 is 04:30 UTC on 2 January, which is 13:30 at +9. A two-digit year 26
// reads as 2026, GMT as +0000, and a time without seconds gets 00. A text that is not a date gives
// an empty string.
TEST_F(MailDates, ShownInLocalTime) {
  struct Case {
    const char* date;
    const char* want;
  } cases[] = {
      {"Fri, 02 Jan 2026 03:04:05 +0000", "2026/01/02 12:04:05"},
      {"2 Jan 2026 12:00:00 +0900", "2026/01/02 12:00:00"},
      {"Thu, 1 Jan 2026 23:30 -0500 (EST)", "2026/01/02 13:30:00"},
      {"Fri, 02 Jan 26 03:04:05 GMT", "2026/01/02 12:04:05"},
      {"not a date", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(kobu::ParseMailMessage(std::string("Date: ") + c.date + "\r\n\r\n").date, c.want) << c.date;
  std::time_t t = 1767322800;  // 2026-01-02 03:00:00 UTC
  // The date is formatted in the local zone, hence +0900: 03:00 UTC becomes 12:00.
  EXPECT_EQ(kobu::MailDateText(t), "Fri, 02 Jan 2026 12:00:00 +0900");
}

TEST(MailRead, TextFileLayout) {
  kobu::TReceivedMail m;
  m.replyTo = "r@x";
  m.from = "f@x";
  m.to = "t@x";
  m.date = "2026/01/02 12:00:00";
  m.subject = sj("件名");
  m.body = "body\r\n";
  // The attachment lines come from the second argument, not from the message, and are written in
  // the order given. The body follows its label and an empty line.
  EXPECT_EQ(kobu::ReceivedMailText(m, {"a.txt", "_a.txt"}),
            sj("返信先:r@x\r\n送信者:f@x\r\n受信者:t@x\r\n日時:2026/01/02 12:00:00\r\n件名:件名\r\n"
               "添付ファイル:a.txt\r\n添付ファイル:_a.txt\r\n本文:\r\n\r\nbody\r\n"));
  m.replyTo.clear();
  // With replyTo empty, its line is left out, so the text starts with the sender label. rfind with
  // position 0 is used here as a prefix test.
  EXPECT_EQ(kobu::ReceivedMailText(m, {}).rfind(sj("送信者:"), 0), 0u);
}

}  // namespace
