/*
 * Implements the Shift-JIS-aware text helpers: searching, replacing, slicing, counting, trimming
 * and splitting. Every scan steps whole characters with CharLenAt from the start of the text, so a
 * match, cut or trim never begins on a trail byte. SjisFindFrom is the shared search behind the
 * replace, count, position and cut functions, and each of those resumes just past a whole match,
 * so matches never overlap. Positions given to scripts are 1-based, and 0 means not found.
 */
#include "core/sjis.h"

#include <climits>
#include <cstring>

namespace kobu {

// The byte comparison alone is not enough. For s = 0x82 0x41 and suffix "A" (0x41), the bytes
// match at start 1, but the walk from 0 steps 2 and lands past 1, so the result is false.
bool EndsWithChars(std::string_view s, std::string_view suffix) {
  if (suffix.empty()) return true;
  if (suffix.size() > s.size()) return false;
  size_t start = s.size() - suffix.size();
  if (s.substr(start) != suffix) return false;
  // The suffix must begin where a character begins.
  size_t i = 0;
  while (i < start) i += CharLenAt(s, i);
  return i == start;
}

// An empty s also gives 0.
size_t LastCharStart(std::string_view s) {
  size_t i = 0, last = 0;
  while (i < s.size()) {
    last = i;
    i += CharLenAt(s, i);
  }
  return last;
}

bool DropSuffix(std::string& s, std::string_view suffix) {
  if (!EndsWithChars(s, suffix)) return false;
  s.resize(s.size() - suffix.size());
  return true;
}

size_t SjisCharCount(std::string_view text) {
  size_t n = 0;
  for (size_t i = 0; i < text.size(); i += CharLenAt(text, i)) ++n;
  return n;
}

// A pos below 2 gives 0, and the walk stops at the text's size when the text has fewer characters.
size_t SjisCharOffset(std::string_view text, long long pos) {
  size_t i = 0;
  for (long long p = 1; p < pos && i < text.size(); ++p) i += CharLenAt(text, i);
  return i;
}

// last is the inclusive 1-based end. With start -2 and count 5, last is 2, b is 0 and p starts at
// 1, so characters 1 and 2 are copied.
std::string SjisCopy(std::string_view text, long long start, long long count) {
  if (count <= 0) return {};
  // Saturate: start and count may both come from 64-bit script numbers.
  long long last = start > LLONG_MAX - (count - 1) ? LLONG_MAX : start + (count - 1);
  // A range that ends before the first character is empty.
  if (last < 1) return {};
  size_t b = start <= 1 ? 0 : SjisCharOffset(text, start);
  size_t e = b;
  long long p = start <= 1 ? 1 : start;
  while (e < text.size() && p <= last) {
    e += CharLenAt(text, e);
    ++p;
  }
  return std::string(text.substr(b, e - b));
}

// memmem finds byte hits. The boundary then walks whole characters up to the hit, and a hit it
// steps over lay inside a character.
size_t SjisFindFrom(std::string_view pattern, std::string_view text, size_t offset) {
  if (pattern.empty()) return std::string_view::npos;
  size_t boundary = offset;  // a known character start
  // The loop stops once the rest is shorter than the pattern.
  while (boundary < text.size() && pattern.size() <= text.size() - boundary) {
    const void* hit = memmem(text.data() + boundary, text.size() - boundary, pattern.data(), pattern.size());
    if (!hit) break;
    size_t m = static_cast<size_t>(static_cast<const char*>(hit) - text.data());
    while (boundary < m) boundary += CharLenAt(text, boundary);
    if (boundary == m) return m;
    // The hit began on a trail byte; go on from the next character start.
  }
  return std::string_view::npos;
}

// from counts bytes, but a from that falls inside a character is rounded up to the next character
// start.
size_t SjisFind(std::string_view pattern, std::string_view text, long long from) {
  if (from < 1) from = 1;
  if (pattern.empty() || text.empty() || static_cast<unsigned long long>(from) > text.size()) return 0;
  size_t start = 0;
  while (start < static_cast<size_t>(from - 1)) start += CharLenAt(text, start);
  size_t m = SjisFindFrom(pattern, text, start);
  // The 0-based offset is turned 1-based, so 0 is left free to mean absent.
  return m == std::string_view::npos ? 0 : m + 1;
}

std::string SjisReplace(std::string_view text, std::string_view pattern, std::string_view replacement, bool all) {
  if (pattern.empty()) return std::string(text);
  // The matches first, so that the result is made at its size at once: a
  // growing text of many megabytes would briefly take twice its size more.
  std::vector<size_t> matches;
  for (size_t i = 0;;) {
    // With all clear, only this first search runs.
    size_t m = SjisFindFrom(pattern, text, i);
    if (m == std::string_view::npos) break;
    matches.push_back(m);
    i = m + pattern.size();
    if (!all) break;
  }
  std::string out;
  // The size is exact because matches never overlap: each one removes the pattern's bytes and adds
  // the replacement's.
  out.reserve(text.size() - matches.size() * pattern.size() + matches.size() * replacement.size());
  size_t i = 0;
  for (size_t m : matches) {
    out.append(text.substr(i, m - i));
    out.append(replacement);
    i = m + pattern.size();
  }
  out.append(text.substr(i));
  return out;
}

std::string SjisReplaceNth(std::string_view text, std::string_view pattern, std::string_view replacement,
                           long long n) {
  // An empty pattern would match everywhere without advancing.
  if (pattern.empty() || n < 1) return std::string(text);
  size_t i = 0;
  // k counts non-overlapping matches. If fewer than n are found, the text comes back unchanged.
  for (long long k = 1;; ++k) {
    size_t m = SjisFindFrom(pattern, text, i);
    if (m == std::string_view::npos) return std::string(text);
    if (k == n) {
      std::string out(text.substr(0, m));
      out.append(replacement);
      out.append(text.substr(m + pattern.size()));
      return out;
    }
    i = m + pattern.size();
  }
}

// The match's byte offset is turned into a character count. A match at byte 2 after one two-byte
// character gives 2.
size_t SjisCharPos(std::string_view pattern, std::string_view text) {
  size_t m = SjisFindFrom(pattern, text, 0);
  if (m == std::string_view::npos) return 0;
  size_t pos = 1;
  for (size_t i = 0; i < m; i += CharLenAt(text, i)) ++pos;
  return pos;
}

// An empty pattern finds nothing, so the count is 0.
size_t SjisCount(std::string_view pattern, std::string_view text) {
  size_t n = 0, i = 0;
  for (;;) {
    size_t m = SjisFindFrom(pattern, text, i);
    if (m == std::string_view::npos) return n;
    ++n;
    i = m + pattern.size();
  }
}

// Only the first separator cuts. An empty separator is never found, so the whole text becomes the
// head.
TCut CutToken(std::string_view separator, std::string_view text) {
  size_t m = SjisFindFrom(separator, text, 0);
  if (m == std::string_view::npos) return {std::string(text), {}};
  return {std::string(text.substr(0, m)), std::string(text.substr(m + separator.size()))};
}

namespace {

// Full-width space, blank, tab, CR or LF at byte i; its length, or 0.
size_t BlankAt(std::string_view s, size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  if (c == ' ' || c == '\t' || c == '\r' || c == '\n') return 1;
  // The second byte is checked only when it exists.
  if (c == 0x81 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x40) return 2;
  return 0;
}

}  // namespace

// TrimText runs first; then the loop strips leading full-width spaces and the remaining blank
// kinds.
std::string SjisTrim(std::string_view text) {
  std::string t = TrimText(text);
  std::string_view s = t;
  size_t b = 0;
  while (b < s.size()) {
    size_t n = BlankAt(s, b);
    if (!n) break;
    b += n;
  }
  // The trailing run must begin on a character start, so walk forward.
  size_t e = s.size(), runStart = s.size();
  bool inRun = false;
  // The forward walk records where the last run of blanks began. A 0x40 byte that is the trail of
  // another character is never read as half of a full-width space.
  for (size_t i = b; i < s.size();) {
    size_t n = BlankAt(s, i);
    if (n) {
      if (!inRun) runStart = i, inRun = true;
      i += n;
    } else {
      inRun = false;
      i += CharLenAt(s, i);
    }
  }
  if (inRun) e = runStart;
  return std::string(s.substr(b, e - b));
}

// The reserve covers three bytes per byte, plus the extra byte of each CR LF.
std::string BinaryDump(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3 + text.size() / 16 + 1);
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    out += kHex[c >> 4];
    out += kHex[c & 15];
    if (i % 16 == 15) out += "\r\n";
    else out += ',';
  }
  return out;
}

// Only single-byte '<' and '>' switch the state, so trail bytes never do. Text after an unclosed
// '<' is dropped.
std::string StripTags(std::string_view text) {
  std::string t = TrimText(text);
  std::string out;
  bool inTag = false;
  for (size_t i = 0; i < t.size();) {
    size_t n = CharLenAt(t, i);
    char c = t[i];
    if (n == 1 && c == '<') inTag = true;
    else if (n == 1 && c == '>') inTag = false;
    else if (!inTag) out.append(t, i, n);
    i += n;
  }
  return out;
}

std::string TrimText(std::string_view text) {
  // Bytes up to 0x20 are never trail bytes, so trimming them byte by byte is safe.
  size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= 0x20) ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= 0x20) --e;
  return std::string(text.substr(b, e - b));
}

// An empty text gives one empty piece.
std::vector<std::string> SplitAtChar(std::string_view text, char c) {
  std::vector<std::string> parts(1);
  for (size_t i = 0; i < text.size();) {
    size_t n = CharLenAt(text, i);
    if (n == 1 && text[i] == c) parts.emplace_back();
    else parts.back().append(text, i, n);
    i += n;
  }
  return parts;
}

// An empty text gives no lines. "a\r\n\r\nb" gives "a", "", "b".
std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t i = 0;
  while (i < text.size()) {
    size_t e = i;
    while (e < text.size() && text[e] != '\r' && text[e] != '\n') e += CharLenAt(text, e);
    lines.emplace_back(text.substr(i, e - i));
    i = e;
    if (i < text.size() && text[i] == '\r') ++i;
    if (i < text.size() && text[i] == '\n') ++i;
  }
  return lines;
}

// CharLenAt counts a lead byte with nothing after it as one byte, so such a byte is the last
// character start and ends exactly at the size.
bool EndsWithLoneLead(std::string_view s) {
  size_t last = 0;
  for (size_t i = 0; i < s.size(); i += CharLenAt(s, i)) last = i;
  return !s.empty() && last + 1 == s.size() && IsLeadByte(static_cast<unsigned char>(s[last]));
}

}  // namespace kobu
