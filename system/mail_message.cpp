// Mail messages as text: building the one we send, reading the ones we get.
#include "system/mail_message.h"

#include <iconv.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <utility>

#include "commands/encodings.h"
#include "core/sjis.h"
#include "platform/cp932.h"
#include "platform/paths.h"

namespace kobu {

namespace {

// Shift-JIS bytes are compared as unsigned so that lead and trail bytes at or above 0x80 are not
// negative.
inline unsigned char U(char c) { return static_cast<unsigned char>(c); }
inline bool IsControlByte(unsigned char c) { return c < 0x20 || c == 0x7F; }
// The single-byte half-width katakana range of Shift-JIS.
inline bool IsHalfKanaByte(unsigned char c) { return c >= 0xA1 && c <= 0xDF; }
inline bool IsAsciiBlank(char c) { return c == ' ' || c == '\t'; }

constexpr char kCrLf[] = "\r\n";
// Start of an RFC 2047 encoded word in ISO-2022-JP with base64 (B) encoding; "?=" closes it.
constexpr char kWordStart[] = "=?ISO-2022-JP?B?";

// Changes ASCII A–Z only; every other byte is left as it is.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Steps by character, so trail bytes are not tested as control codes.
bool HasControl(std::string_view s) {
  for (size_t i = 0; i < s.size(); i += CharLenAt(s, i))
    if (IsControlByte(U(s[i]))) return true;
  return false;
}

bool IsAscii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return U(c) < 0x80; });
}

// Blanks, and the full-width blank, at both ends.
std::string Trim(std::string_view s) {
  // The full-width blank is two bytes in Shift-JIS, so the tests below compare wide.size() bytes
  // at a time.
  const std::string wide = sj("　");
  size_t b = 0, e = s.size();
  for (;;) {
    if (b < e && IsAsciiBlank(s[b])) ++b;
    else if (s.compare(b, wide.size(), wide) == 0 && b + wide.size() <= e) b += wide.size();
    else break;
  }
  while (e > b) {
    if (IsAsciiBlank(s[e - 1])) {
      --e;
      continue;
    }
    // A trailing full-width blank only when it is a whole character.
    if (e - b >= wide.size() && s.compare(e - wide.size(), wide.size(), wide) == 0 &&
        LastCharStart(s.substr(b, e - b)) + b == e - wide.size()) {
      e -= wide.size();
      continue;
    }
    break;
  }
  return std::string(s.substr(b, e - b));
}

// Double quotation marks would end a quoted header parameter early.
std::string WithoutDoubleQuotes(std::string_view s) { return SjisReplace(s, "\"", sj("”"), true); }

// Wraps ASCII text as a quoted string, escaping backslash and quote, e.g. a"b gives "a\"b".
std::string QuotedParameter(std::string_view ascii) {
  std::string out = "\"";
  for (char c : ascii) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

// The whole text as ISO-2022-JP words of at most ten characters each, for
// phrases, where a bare special character would change the meaning.
std::string EncodeWholeWords(std::string_view sjis) {
  // count is in characters, not bytes, and is reset with each flushed chunk.
  std::string out, chunk;
  size_t count = 0;
  auto flush = [&] {
    if (chunk.empty()) return;
    // Words after the first go on folded lines (CRLF and a space), so 25 characters give three
    // words of 10, 10 and 5 characters.
    if (!out.empty()) out += "\r\n ";
    out += kWordStart + Base64Encode(SjisToJis(chunk)) + "?=";
    chunk.clear();
    count = 0;
  };
  for (size_t i = 0; i < sjis.size();) {
    size_t len = CharLenAt(sjis, i);
    unsigned char c = U(sjis[i]);
    // A voiced-sound mark stays with the kana before it.
    if (count >= 10 && c != 0xDE && c != 0xDF) flush();
    chunk.append(sjis.substr(i, len));
    ++count;
    i += len;
  }
  flush();
  return out;
}

// "name <addr>" with a Japanese name: the name encoded as words.
std::string EncodeAddressEntry(std::string_view entry) {
  // Pure ASCII entries pass unchanged; only entries with other bytes are encoded.
  if (IsAscii(entry)) return std::string(entry);
  size_t lt = std::string_view::npos;
  for (size_t i = 0; i < entry.size(); i += CharLenAt(entry, i))
    if (entry[i] == '<') {
      lt = i;
      break;
    }
  // Without "<" the whole entry is header text, encoded piece by piece.
  if (lt == std::string_view::npos) return EncodeMailHeaderText(entry);
  std::string phrase = Trim(entry.substr(0, lt));
  // Quotes around the phrase are removed before encoding, since the encoded words stand in for
  // them.
  if (phrase.size() >= 2 && phrase.front() == '"' && phrase.back() == '"') phrase = phrase.substr(1, phrase.size() - 2);
  // A blank phrase leaves just "<addr>".
  if (phrase.empty()) return std::string(entry.substr(lt));
  return EncodeWholeWords(phrase) + " " + std::string(entry.substr(lt));
}

std::string JoinAddressHeader(const std::vector<std::string>& entries) {
  std::string out;
  for (const std::string& e : entries) {
    // Each address after the first starts a folded line, which keeps long To and Cc lines short.
    if (!out.empty()) out += ",\r\n ";
    out += EncodeAddressEntry(e);
  }
  return out;
}

std::string Base64Lines(std::string_view bytes) {
  std::string b64 = Base64Encode(bytes), out;
  out.reserve(b64.size() + b64.size() / 38 + 2);
  // Lines of at most 76 base64 characters, each ended by CRLF; empty input gives an empty string.
  for (size_t i = 0; i < b64.size(); i += 76) out.append(b64, i, 76).append(kCrLf);
  return out;
}

std::string CrLfLines(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  // CR, LF and CRLF each become one CRLF, e.g. "a\rb\nc\r\n" gives "a\r\nb\r\nc\r\n".
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += kCrLf;
    } else if (text[i] == '\n') {
      out += kCrLf;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The field name comes as a UTF-8 literal and is turned into Shift-JIS like the rest of the
// message.
std::string AddressReason(const char* fieldUtf8, const std::string& entry, bool control) {
  if (control) return sj(fieldUtf8) + sj("に改行などの制御文字は使えません。");
  return sj(fieldUtf8) + sj("のアドレス\"") + entry + sj("\"が正しくありません。");
}

bool IsPlainAddress(std::string_view a) {
  if (a.empty()) return false;
  for (char c : a) {
    unsigned char u = U(c);
    if (u <= 0x20 || u >= 0x7F || std::strchr("<>,;\"()\\", c)) return false;
  }
  return true;
}

// "addr", or "phrase <addr>" with nothing after the ">".
bool WellFormedEntry(std::string_view e) {
  // Only the first "<", found at a character start, matters: it needs a later ">" with only blanks
  // after it; an entry without "<" passes here and is checked as a bare address.
  for (size_t i = 0; i < e.size(); i += CharLenAt(e, i)) {
    if (e[i] != '<') continue;
    size_t gt = e.find('>', i + 1);
    if (gt == std::string_view::npos) return false;
    std::string_view rest = e.substr(gt + 1);
    return std::all_of(rest.begin(), rest.end(), IsAsciiBlank);
  }
  return true;
}

// Returns the reason for the first bad entry, or an empty string when every entry is fine.
std::string CheckEntries(const std::vector<std::string>& entries, const char* fieldUtf8) {
  for (const std::string& e : entries) {
    if (HasControl(e)) return AddressReason(fieldUtf8, e, true);
    if (!WellFormedEntry(e) || !IsPlainAddress(EnvelopeAddress(e))) return AddressReason(fieldUtf8, e, false);
  }
  return {};
}

// ---- reading -----------------------------------------------------------

struct THeader {
  std::string name;  // lower case
  std::string value;  // raw, folding kept
};
using THeaders = std::vector<THeader>;

// Splits an entity into its header block and its body at the first empty line.
void SplitEntity(std::string_view raw, std::string_view& head, std::string_view& body) {
  // The header block ends at the first line that is empty or is a lone CR; head keeps the line
  // break before it, and body starts after it, e.g. "A: 1\r\n\r\nhi" gives head "A: 1\r\n" and
  // body "hi".
  size_t pos = 0;
  while (pos < raw.size()) {
    size_t eol = raw.find('\n', pos);
    size_t end = eol == std::string_view::npos ? raw.size() : eol;
    std::string_view line = raw.substr(pos, end - pos);
    if (line.empty() || line == "\r") {
      head = raw.substr(0, pos);
      body = eol == std::string_view::npos ? std::string_view() : raw.substr(eol + 1);
      return;
    }
    if (eol == std::string_view::npos) break;
    pos = eol + 1;
  }
  // With no empty line the whole entity is header and the body is empty.
  head = raw;
  body = {};
}

THeaders ParseHeaders(std::string_view head) {
  THeaders out;
  size_t pos = 0;
  while (pos < head.size()) {
    size_t eol = head.find('\n', pos);
    size_t end = eol == std::string_view::npos ? head.size() : eol;
    std::string_view line = head.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos = eol == std::string_view::npos ? head.size() : eol + 1;
    if (line.empty()) continue;
    // A line starting with a blank continues the previous header, joined by CRLF so the folding is
    // kept; a continuation before any header is dropped.
    if (IsAsciiBlank(line[0])) {
      if (!out.empty()) out.back().value.append(kCrLf).append(line);
      continue;
    }
    size_t colon = line.find(':');
    // A line without a colon is not a header and is dropped.
    if (colon == std::string_view::npos) continue;
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && IsAsciiBlank(value.front())) value.remove_prefix(1);
    std::string_view name = line.substr(0, colon);
    while (!name.empty() && IsAsciiBlank(name.back())) name.remove_suffix(1);
    out.push_back({Lower(name), std::string(value)});
  }
  return out;
}

// Returns the first header of that name, lower case expected; the pointer is valid only while the
// vector is unchanged.
const std::string* FindHeader(const THeaders& headers, std::string_view name) {
  for (const THeader& h : headers)
    if (h.name == name) return &h.value;
  return nullptr;
}

// Removes CR and LF only; the blank starting each continued line stays.
std::string Unfolded(std::string_view s) {
  std::string out;
  for (char c : s)
    if (c != '\r' && c != '\n') out += c;
  return out;
}

// A structured value such as Content-Type: its lower-case first token and
// its parameters, RFC 2231 sections and character sets resolved.
struct TStructured {
  std::string value;
  // Keys in both maps are lower-case parameter names, with any RFC 2231 "*N" and "*" marks
  // removed.
  std::map<std::string, std::string> params;  // raw values (ASCII or bytes)
  std::map<std::string, std::string> texts;   // name and filename, in Shift-JIS
};

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string PercentDecode(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    int h, l;
    // A "%" not followed by two hex digits is kept as it is, e.g. "%41" gives "A" but "%4g" stays.
    if (s[i] == '%' && i + 2 < s.size() && (h = HexValue(s[i + 1])) >= 0 &&
        (l = HexValue(s[i + 2])) >= 0) {
      out += static_cast<char>(h * 16 + l);
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

TStructured ParseStructured(std::string_view raw) {
  TStructured st;
  std::string v = Unfolded(raw);
  size_t i = 0, n = v.size();
  auto skipBlanks = [&] {
    while (i < n && IsAsciiBlank(v[i])) ++i;
  };
  skipBlanks();
  size_t start = i;
  while (i < n && v[i] != ';') ++i;
  // The first token runs up to the first ";", so it is trimmed and lower-cased as a whole, e.g. "
  // Text/Plain ; ..." gives "text/plain".
  st.value = Lower(Trim(std::string_view(v).substr(start, i - start)));
  struct TSection {
    std::string value;
    bool extended;
  };
  std::map<std::string, std::map<int, TSection>> sections;
  while (i < n) {
    ++i;  // the ';'
    skipBlanks();
    size_t ns = i;
    while (i < n && v[i] != '=' && v[i] != ';') ++i;
    std::string name = Lower(Trim(std::string_view(v).substr(ns, i - ns)));
    // A parameter without "=" is skipped.
    if (i >= n || v[i] == ';') continue;
    ++i;  // '='
    skipBlanks();
    std::string value;
    // Inside quotes a backslash takes the next byte literally; anything after the closing quote,
    // up to the next ";", is ignored.
    if (i < n && v[i] == '"') {
      for (++i; i < n && v[i] != '"'; ++i) {
        if (v[i] == '\\' && i + 1 < n) ++i;
        value += v[i];
      }
      if (i < n) ++i;
      while (i < n && v[i] != ';') ++i;
    } else {
      size_t vs = i;
      while (i < n && v[i] != ';') ++i;
      value = Trim(std::string_view(v).substr(vs, i - vs));
    }
    if (name.empty()) continue;
    bool extended = name.back() == '*';
    if (extended) name.pop_back();
    int index = 0;
    if (size_t star = name.rfind('*'); star != std::string::npos) {
      std::string digits = name.substr(star + 1);
      // A trailing "*N" with only digits gives the section index, e.g. "title*1" gives name
      // "title" and index 1; any other "*" stays part of the name.
      if (!digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        index = std::atoi(digits.c_str());
        name.resize(star);
      }
    }
    // emplace keeps the first section for a repeated index; the map orders the sections by number.
    sections[name].emplace(index, TSection{value, extended});
  }
  for (auto& [name, parts] : sections) {
    std::string charset, bytes;
    bool anyExtended = false;
    for (auto& [index, part] : parts) {
      std::string value = part.value;
      if (part.extended) {
        anyExtended = true;
        // Only the lowest-numbered section can carry the charset'language' prefix, e.g.
        // title*0*=us-ascii''%41 and title*1=B together give "AB" with charset "us-ascii".
        if (index == parts.begin()->first) {
          size_t q1 = value.find('\'');
          size_t q2 = q1 == std::string::npos ? std::string::npos : value.find('\'', q1 + 1);
          if (q2 != std::string::npos) {
            charset = value.substr(0, q1);
            value = value.substr(q2 + 1);
          }
        }
        bytes += PercentDecode(value);
      } else {
        bytes += value;
      }
    }
    st.params[name] = bytes;
    // Extended values are converted from their charset; plain ones may still hold encoded words
    // and go through DecodeMailHeader.
    st.texts[name] = anyExtended ? MailCharsetToSjis(bytes, charset) : DecodeMailHeader(bytes);
  }
  return st;
}

std::vector<std::string_view> SplitMultipart(std::string_view body, std::string_view boundary) {
  std::vector<std::string_view> parts;
  const std::string delim = "--" + std::string(boundary);
  bool inPart = false;
  size_t partStart = 0, pos = 0;
  while (pos < body.size()) {
    size_t eol = body.find('\n', pos);
    size_t end = eol == std::string_view::npos ? body.size() : eol;
    std::string_view line = body.substr(pos, end - pos);
    while (!line.empty() && (line.back() == '\r' || IsAsciiBlank(line.back()))) line.remove_suffix(1);
    if (line.substr(0, delim.size()) == delim) {
      std::string_view rest = line.substr(delim.size());
      bool close = rest == "--";
      // Only "--boundary" alone or followed by "--" is a delimiter; a line that only starts with
      // it is part content.
      if (rest.empty() || close) {
        // Text before the first delimiter is never kept as a part.
        if (inPart) {
          size_t stop = pos;  // the line break before a delimiter belongs to it
          if (stop > partStart && body[stop - 1] == '\n') --stop;
          if (stop > partStart && body[stop - 1] == '\r') --stop;
          parts.push_back(body.substr(partStart, stop - partStart));
        }
        // Whatever follows the closing delimiter is ignored, e.g. "pre\r\n--b\r\nA\r\n--b--\r\nx"
        // gives the one part "A".
        if (close) return parts;
        inPart = true;
        partStart = eol == std::string_view::npos ? body.size() : eol + 1;
      }
    }
    if (eol == std::string_view::npos) break;
    pos = eol + 1;
  }
  // Without a closing delimiter the last part runs to the end of the body.
  if (inPart) parts.push_back(body.substr(std::min(partStart, body.size())));
  return parts;
}

struct TReader {
  TReceivedMail& mail;
  bool haveBody = false;
  bool bodyIsHtml = false;
  // Nested multiparts are followed down to 20 levels; a deeper one is handled as a leaf and ends
  // up as an attachment.
  int depth = 0;

  void Entity(std::string_view raw) {
    std::string_view head, body;
    SplitEntity(raw, head, body);
    Entity(ParseHeaders(head), body);
  }

  void Entity(const THeaders& headers, std::string_view body) {
    const std::string* ctRaw = FindHeader(headers, "content-type");
    // A part without Content-Type is taken as text/plain, as is one whose type token is empty.
    TStructured ct = ParseStructured(ctRaw ? std::string_view(*ctRaw) : std::string_view("text/plain"));
    if (ct.value.empty()) ct.value = "text/plain";
    if (ct.value.rfind("multipart/", 0) == 0 && !ct.params["boundary"].empty() && depth < 20) {
      ++depth;
      for (std::string_view part : SplitMultipart(body, ct.params["boundary"])) Entity(part);
      --depth;
      return;
    }
    const std::string* cte = FindHeader(headers, "content-transfer-encoding");
    std::string encoding = cte ? Lower(Trim(Unfolded(*cte))) : std::string();
    // An unknown or missing transfer encoding leaves the bytes as they are.
    std::string bytes = encoding == "base64"             ? DecodeMailBase64(body)
                        : encoding == "quoted-printable" ? DecodeQuotedPrintable(body, false)
                                                         : std::string(body);
    const std::string* cdRaw = FindHeader(headers, "content-disposition");
    TStructured cd = ParseStructured(cdRaw ? std::string_view(*cdRaw) : std::string_view());
    // The Content-Disposition filename wins; the Content-Type name is used only when it is missing
    // or empty.
    std::string name = cd.texts.count("filename") ? cd.texts["filename"] : std::string();
    if (name.empty() && ct.texts.count("name")) name = ct.texts["name"];
    bool text = ct.value.rfind("text/", 0) == 0;
    // Only an unnamed text part that is not marked as an attachment can become the body.
    if (name.empty() && cd.value != "attachment" && text) {
      bool html = ct.value == "text/html";
      bool plain = ct.value == "text/plain";
      // The first such part becomes the body; a later text/plain replaces an HTML or other
      // non-plain body, and any further text part is dropped without becoming an attachment.
      if (!haveBody || (bodyIsHtml && plain)) {
        if (!plain && !html && haveBody) return;
        mail.body = CrLfLines(MailCharsetToSjis(bytes, ct.params["charset"]));
        haveBody = true;
        bodyIsHtml = !plain;
      }
      return;
    }
    // Unnamed parts get a fixed name, "message.eml" for an attached mail and "noname" otherwise.
    if (name.empty()) name = ct.value == "message/rfc822" ? "message.eml" : "noname";
    mail.attachments.push_back({name, std::move(bytes)});
  }
};

std::string HeaderText(const THeaders& headers, std::string_view name) {
  const std::string* v = FindHeader(headers, name);
  return v ? DecodeMailHeader(*v) : std::string();
}

// ok is false only when iconv cannot open the charset; bytes that convert badly still give ok
// true.
std::string IconvToUtf8(std::string_view bytes, const std::string& charset, bool& ok) {
  ok = false;
  iconv_t cd = iconv_open("UTF-8", charset.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};
  // Four output bytes per input byte plus a margin is the room given; running out ends the
  // conversion early.
  std::string out(bytes.size() * 4 + 16, '\0');
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size(), outLeft = out.size();
  char* o = out.data();
  while (inLeft > 0) {
    // Success, or a full output buffer (E2BIG), ends the loop; on any other error one input byte
    // is replaced by U+FFFD and skipped.
    if (iconv(cd, &in, &inLeft, &o, &outLeft) != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) break;
    // A byte that forms no character: a replacement mark, then go on.
    if (outLeft < 3) break;
    std::memcpy(o, "\xEF\xBF\xBD", 3);
    o += 3;
    outLeft -= 3;
    ++in;
    --inLeft;
  }
  iconv_close(cd);
  // Cut back to the bytes actually written.
  out.resize(out.size() - outLeft);
  ok = true;
  return out;
}

// Used when the charset is unnamed or unknown: the encoding is detected from the bytes themselves.
std::string Guessed(std::string_view bytes) { return ConvertEncoding(bytes, encSjis, DetectEncoding(bytes)); }

const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

}  // namespace

// ---- sending -------------------------------------------------------------

std::vector<std::string> SplitAddressList(std::string_view s) {
  // Line breaks always end an entry and reset the quote and angle state; "," and ";" end one only
  // outside quotes and angle brackets, e.g. "\"Yamada, T\" <t@x>, u@y" gives two entries.
  std::vector<std::string> out;
  std::string cur;
  bool quote = false, angle = false;
  auto push = [&] {
    std::string t = Trim(cur);
    if (!t.empty()) out.push_back(std::move(t));
    cur.clear();
  };
  for (size_t i = 0; i < s.size();) {
    size_t len = CharLenAt(s, i);
    char c = s[i];
    // Tests apply only to single-byte characters, so a trail byte is never taken for a separator
    // or quote.
    if (len == 1 && (c == '\r' || c == '\n')) {
      push();
      quote = angle = false;
    } else if (len == 1 && !quote && !angle && (c == ',' || c == ';')) {
      push();
    } else {
      if (len == 1 && c == '"') quote = !quote;
      if (len == 1 && !quote && c == '<') angle = true;
      if (len == 1 && !quote && c == '>') angle = false;
      cur.append(s.substr(i, len));
    }
    i += len;
  }
  push();
  return out;
}

// The text inside the first "<" and its ">", trimmed, or the whole entry when there is no "<",
// e.g. "Taro <t@x>" gives "t@x"; a missing ">" takes the rest of the entry.
std::string EnvelopeAddress(std::string_view entry) {
  for (size_t i = 0; i < entry.size(); i += CharLenAt(entry, i)) {
    if (entry[i] != '<') continue;
    size_t gt = entry.find('>', i + 1);  // addresses inside are ASCII
    return Trim(entry.substr(i + 1, (gt == std::string_view::npos ? entry.size() : gt) - i - 1));
  }
  return Trim(entry);
}

// Checks subject, sender name, sender, To, Cc, Bcc and attachment names in that order and returns
// the first reason, or an empty string when the mail may be sent; an empty sender is not checked.
std::string RefuseOutgoingMail(const TOutgoingMail& mail) {
  if (HasControl(mail.subject)) return sj("件名に改行などの制御文字は使えません。");
  if (HasControl(mail.senderName)) return sj("送信者名に改行などの制御文字は使えません。");
  if (!mail.from.empty()) {
    if (HasControl(mail.from)) return AddressReason("送信元", mail.from, true);
    if (!WellFormedEntry(mail.from) || !IsPlainAddress(EnvelopeAddress(mail.from)))
      return AddressReason("送信元", mail.from, false);
  }
  for (const auto& [entries, field] : {std::pair{&mail.to, "送信先"}, {&mail.cc, "CC"}, {&mail.bcc, "BCC"}})
    if (std::string why = CheckEntries(*entries, field); !why.empty()) return why;
  for (const TMailAttachment& a : mail.attachments)
    if (HasControl(a.name)) return sj("添付ファイル名に改行などの制御文字は使えません。");
  return {};
}

std::string EncodeMailHeaderText(std::string_view t) {
  // Cut only between two Japanese characters that touch: the encoded words
  // on either side of a fold then join again without a gap.
  std::vector<std::string> pieces(1);
  size_t count = 0;
  bool prevJapanese = false;
  for (size_t i = 0; i < t.size();) {
    size_t len = CharLenAt(t, i);
    unsigned char c = U(t[i]);
    // A two-byte character or a half-width kana counts as Japanese.
    bool japanese = len == 2 || IsHalfKanaByte(c);
    if (japanese) {
      // A new piece starts after ten Japanese characters only when the previous character was
      // Japanese too, and never before a voiced-sound mark.
      if (count >= 10 && prevJapanese && c != 0xDE && c != 0xDF) {
        pieces.emplace_back();
        count = 0;
      }
      ++count;
    } else if (!IsAsciiBlank(t[i])) {
      count = 0;
    }
    prevJapanese = japanese;
    pieces.back().append(t.substr(i, len));
    i += len;
  }
  std::string out;
  for (const std::string& p : pieces) {
    if (!out.empty()) out += "\r\n ";
    out += MailHeaderEncode(p);
  }
  return out;
}

std::string MailDateText(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  // Offset in minutes east of UTC, e.g. 540 gives "+0900" and -330 gives "-0530".
  long off = tm.tm_gmtoff / 60;
  char sign = off < 0 ? '-' : '+';
  if (off < 0) off = -off;
  char buf[96];
  // The modulo keeps the table indexes in range whatever localtime_r leaves in tm.
  std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld", kDays[tm.tm_wday % 7], tm.tm_mday,
                kMonths[tm.tm_mon % 12], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec, sign, off / 60, off % 60);
  return buf;
}

std::string BuildMailMessage(const TOutgoingMail& mail) {
  std::string m;
  // Appends straight to m, so the order of header calls and boundary lines below is the order in
  // the message.
  auto header = [&](const char* name, const std::string& value) { m.append(name).append(": ").append(value).append(kCrLf); };
  if (!mail.from.empty()) {
    std::string name = WithoutDoubleQuotes(mail.senderName);
    std::string address = "<" + EnvelopeAddress(mail.from) + ">";
    // Three forms: the bare address, a quoted ASCII name before it, or encoded words with the
    // address on a folded line.
    if (name.empty()) header("From", address);
    else if (IsAscii(name)) header("From", QuotedParameter(name) + " " + address);
    else header("From", EncodeWholeWords(name) + "\r\n " + address);
    header("Reply-To", EnvelopeAddress(mail.from));
  }
  if (!mail.to.empty()) header("To", JoinAddressHeader(mail.to));
  if (!mail.cc.empty()) header("Cc", JoinAddressHeader(mail.cc));
  header("Subject", EncodeMailHeaderText(WithoutDoubleQuotes(mail.subject)));
  header("Date", mail.date);
  header("Message-ID", mail.messageId);
  header("MIME-Version", "1.0");
  header("X-Mailer", EncodeMailHeaderText(sj("日本語プログラム言語「こぶらね」")));

  // Line ends are made CRLF before the conversion to ISO-2022-JP.
  std::string body = SjisToJis(CrLfLines(mail.body));
  // The body always ends with CRLF, an empty body included.
  if (body.size() < 2 || body.compare(body.size() - 2, 2, kCrLf) != 0) body += kCrLf;
  const std::string textType = "text/plain; charset=\"ISO-2022-JP\"";
  if (mail.attachments.empty()) {
    header("Content-Type", textType);
    header("Content-Transfer-Encoding", "7bit");
    // Single part: the headers, one empty line, then the body.
    return m + kCrLf + body;
  }
  header("Content-Type", "multipart/mixed; boundary=\"" + mail.boundary + "\"");
  // The empty line ends the top headers; the first delimiter follows at once, with no preamble.
  m += kCrLf;
  m += "--" + mail.boundary + kCrLf;
  header("Content-Type", textType);
  header("Content-Transfer-Encoding", "7bit");
  // The line break before a boundary belongs to the boundary: one more keeps
  // the text's own last line end.
  m += kCrLf + body + kCrLf;
  for (const TMailAttachment& a : mail.attachments) {
    // The name is encoded, then quoted, and the same string serves both name= and filename=.
    std::string name = QuotedParameter(MailHeaderEncode(WithoutDoubleQuotes(a.name)));
    m += "--" + mail.boundary + kCrLf;
    header("Content-Type", "application/octet-stream; name=" + name);
    header("Content-Transfer-Encoding", "base64");
    header("Content-Disposition", "attachment; filename=" + name);
    m += kCrLf + Base64Lines(a.bytes);
  }
  // The closing delimiter directly follows the last base64 line, whose CRLF belongs to it.
  m += "--" + mail.boundary + "--" + kCrLf;
  return m;
}

// ---- reading -------------------------------------------------------------

std::string DecodeMailBase64(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 3 / 4);
  uint32_t acc = 0;
  int bits = 0;
  // Bytes outside the base64 alphabet, such as line breaks, are skipped; the first "=" ends the
  // data, e.g. "QUI=" gives "AB".
  for (char c : text) {
    int v;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    else if (c >= '0' && c <= '9') v = c - '0' + 52;
    else if (c == '+') v = 62;
    else if (c == '/') v = 63;
    else if (c == '=') break;
    else continue;
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    // Each time eight bits are ready the top eight are output; only the low bits of acc are used,
    // so its growing high bits do no harm.
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xFF);
    }
  }
  return out;
}

std::string DecodeQuotedPrintable(std::string_view t, bool headerWord) {
  std::string out;
  out.reserve(t.size());
  for (size_t i = 0; i < t.size(); ++i) {
    char c = t[i];
    // In an encoded header word (headerWord true) "_" stands for a space.
    if (c == '_' && headerWord) {
      out += ' ';
    } else if (c == '=' && i + 1 == t.size()) {
      break;  // a soft break that ends the text
    } else if (c == '=' && (t[i + 1] == '\r' || t[i + 1] == '\n')) {
      // A soft line break.
      i += (t[i + 1] == '\r' && i + 2 < t.size() && t[i + 2] == '\n') ? 2 : 1;
    } else if (c == '=' && i + 2 < t.size() && HexValue(t[i + 1]) >= 0 && HexValue(t[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(t[i + 1]) * 16 + HexValue(t[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

std::string MailCharsetToSjis(std::string_view bytes, std::string_view charsetIn) {
  std::string cs = Lower(Trim(charsetIn));
  // An RFC 2231 language suffix is dropped, e.g. "utf-8*ja" gives "utf-8".
  if (size_t star = cs.find('*'); star != std::string::npos) cs.resize(star);  // RFC 2231 language
  // An empty or ASCII charset gives no real hint, so the encoding is detected instead.
  if (cs.empty() || cs == "us-ascii" || cs == "ascii") return Guessed(bytes);
  if (cs.rfind("iso-2022-jp", 0) == 0 || cs == "csiso2022jp") return JisToSjis(bytes);
  if (cs == "shift_jis" || cs == "shift-jis" || cs == "sjis" || cs == "x-sjis" || cs == "cp932" || cs == "windows-31j" ||
      cs == "ms932" || cs == "ms_kanji" || cs == "csshiftjis")
    return std::string(bytes);
  if (cs == "euc-jp" || cs == "x-euc-jp" || cs == "eucjp" || cs == "cseucpkdfmtjapanese") return EucToSjis(bytes);
  if (cs == "utf-8" || cs == "utf8") return Utf8ToCp932(bytes);
  bool ok = false;
  std::string utf8 = IconvToUtf8(bytes, cs, ok);
  // A charset iconv cannot open falls back to detection.
  return ok ? Utf8ToCp932(utf8) : Guessed(bytes);
}

std::string DecodeMailHeader(std::string_view raw) {
  std::string v;  // folded lines joined: the line break goes, the blank stays
  for (char c : raw)
    if (c != '\r' && c != '\n') v += c;
  std::string out;
  size_t plain = 0;
  bool afterWord = false;
  for (size_t at = v.find("=?"); at != std::string::npos;) {
    // =?charset?X?text?=
    size_t q1 = v.find('?', at + 2);
    size_t q2 = q1 == std::string::npos ? q1 : v.find('?', q1 + 1);
    size_t end = q2 == std::string::npos ? q2 : v.find("?=", q2 + 1);
    // A word needs a one-letter encoding between its second and third "?" and a closing "?=";
    // otherwise the search goes on past this "=?", and the text stays plain.
    if (end == std::string::npos || q2 != q1 + 2) {
      at = v.find("=?", at + 2);
      continue;
    }
    char kind = static_cast<char>(v[q1 + 1] | 0x20);
    if (kind != 'b' && kind != 'q') {
      at = v.find("=?", at + 2);
      continue;
    }
    std::string_view text = std::string_view(v).substr(q2 + 1, end - q2 - 1);
    std::string bytes = kind == 'b' ? DecodeMailBase64(text) : DecodeQuotedPrintable(text, true);
    std::string_view gap = std::string_view(v).substr(plain, at - plain);
    bool white = std::all_of(gap.begin(), gap.end(), IsAsciiBlank);
    // Blanks between two encoded words are dropped, so adjacent words join; any other gap is kept
    // and converted.
    if (!(afterWord && white)) out += Guessed(gap);
    out += MailCharsetToSjis(bytes, std::string_view(v).substr(at + 2, q1 - at - 2));
    plain = end + 2;
    afterWord = true;
    at = v.find("=?", plain);
  }
  out += Guessed(std::string_view(v).substr(plain));
  // After decoding, any control byte at a character start becomes a space, so a decoded line break
  // cannot split the header.
  for (size_t i = 0; i < out.size(); i += CharLenAt(out, i))
    if (IsControlByte(U(out[i]))) out[i] = ' ';
  return out;
}

bool ParseMailDate(std::string_view value, std::time_t& t) {
  std::string s;
  int comment = 0;
  // Parenthesised comments, nested ones too, are dropped; commas, tabs and line breaks become
  // spaces.
  for (char c : value) {
    if (c == '(') ++comment;
    else if (c == ')' && comment > 0) --comment;
    else if (!comment) s += (c == ',' || c == '\t' || c == '\r' || c == '\n') ? ' ' : c;
  }
  std::vector<std::string> tok;
  for (size_t i = 0; i < s.size();) {
    while (i < s.size() && s[i] == ' ') ++i;
    size_t b = i;
    while (i < s.size() && s[i] != ' ') ++i;
    if (i > b) tok.push_back(s.substr(b, i - b));
  }
  size_t k = 0;
  // A leading token that does not start with a digit is taken as the day of the week and skipped.
  if (k < tok.size() && !tok[k].empty() && !(tok[k][0] >= '0' && tok[k][0] <= '9')) ++k;  // day of week
  if (k + 4 > tok.size()) return false;
  int day = std::atoi(tok[k].c_str());
  int month = -1;
  for (int m = 0; m < 12; ++m)
    if (Lower(tok[k + 1]).rfind(Lower(kMonths[m]), 0) == 0) month = m;
  int year = std::atoi(tok[k + 2].c_str());
  // A two-digit year below 50 is taken as 20xx and any other as 19xx, e.g. "07" gives 2007 and
  // "99" gives 1999.
  if (tok[k + 2].size() <= 2) year += year < 50 ? 2000 : 1900;
  int hh = 0, mm = 0, ss = 0;
  // The seconds may be missing: "hh:mm" alone is accepted.
  if (std::sscanf(tok[k + 3].c_str(), "%d:%d:%d", &hh, &mm, &ss) < 2) return false;
  if (day < 1 || day > 31 || month < 0 || year < 1970 || hh > 23 || mm > 59 || ss > 60) return false;
  long offset = 0;  // minutes east of UTC
  if (k + 4 < tok.size()) {
    std::string z = tok[k + 4];
    // "+hhmm" or "-hhmm" in minutes, e.g. "+0900" gives 540 and "-0430" gives -270; a zone name
    // missing from the table gives 0.
    if ((z[0] == '+' || z[0] == '-') && z.size() == 5) {
      long v = std::atol(z.c_str() + 1);
      offset = (v / 100) * 60 + v % 100;
      if (z[0] == '-') offset = -offset;
    } else {
      static const std::pair<const char*, int> zones[] = {{"est", -5}, {"edt", -4}, {"cst", -6}, {"cdt", -5},
                                                          {"mst", -7}, {"mdt", -6}, {"pst", -8}, {"pdt", -7},
                                                          {"jst", 9}};
      for (const auto& [name, hours] : zones)
        if (Lower(z) == name) offset = hours * 60;
    }
  }
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month;
  tm.tm_mday = day;
  tm.tm_hour = hh;
  tm.tm_min = mm;
  tm.tm_sec = ss;
  // timegm reads the fields as UTC, and subtracting the offset gives the real instant.
  t = timegm(&tm) - offset * 60;
  return true;
}

TReceivedMail ParseMailMessage(std::string_view raw) {
  TReceivedMail mail;
  std::string_view head, body;
  SplitEntity(raw, head, body);
  THeaders headers = ParseHeaders(head);
  mail.replyTo = HeaderText(headers, "reply-to");
  mail.from = HeaderText(headers, "from");
  mail.to = HeaderText(headers, "to");
  mail.subject = HeaderText(headers, "subject");
  if (const std::string* d = FindHeader(headers, "date")) {
    std::time_t t;
    // The date is shown in local time as "YYYY/MM/DD hh:mm:ss"; a date that cannot be parsed
    // leaves it empty.
    if (ParseMailDate(Unfolded(*d), t)) {
      std::tm tm{};
      localtime_r(&t, &tm);
      char buf[80];
      std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                    tm.tm_hour, tm.tm_min, tm.tm_sec);
      mail.date = buf;
    }
  }
  TReader reader{mail};
  // The top-level headers are already parsed, so the reader starts from them and the body.
  reader.Entity(headers, body);
  return mail;
}

std::string SafeAttachmentName(std::string_view sjis) {
  // Any folder part is removed first, and a lone lead byte at the end is dropped.
  std::string name = FileNamePart(sjis);
  if (EndsWithLoneLead(name)) name.pop_back();
  for (size_t i = 0; i < name.size(); i += CharLenAt(name, i))
    if (IsControlByte(U(name[i]))) name[i] = '_';
  std::string trimmed = Trim(name);
  // An empty or blank name, or "." or "..", becomes "noname".
  if (trimmed.empty() || trimmed == "." || trimmed == "..") return "noname";
  // Room for the "_" that make a name free, within 255 bytes of UTF-8.
  while (Cp932ToUtf8(name).size() > 200) {
    size_t dot = name.rfind('.');
    bool keepExt = dot != std::string::npos && dot > 0 && name.size() - dot <= 16 && IsAscii(name.substr(dot));
    std::string stem = keepExt ? name.substr(0, dot) : name;
    stem.resize(LastCharStart(stem));
    name = keepExt ? stem + name.substr(dot) : stem;
  }
  return name;
}

std::string ReceivedMailText(const TReceivedMail& mail, const std::vector<std::string>& savedNames) {
  std::string t;
  // The Reply-To line appears only when there is one; every other line is always written, even
  // when empty.
  if (!mail.replyTo.empty()) t += sj("返信先:") + mail.replyTo + kCrLf;
  t += sj("送信者:") + mail.from + kCrLf;
  t += sj("受信者:") + mail.to + kCrLf;
  t += sj("日時:") + mail.date + kCrLf;
  t += sj("件名:") + mail.subject + kCrLf;
  for (const std::string& n : savedNames) t += sj("添付ファイル:") + n + kCrLf;
  // The body follows its label after an empty line.
  t += sj("本文:") + kCrLf + kCrLf + mail.body;
  return t;
}

}  // namespace kobu
