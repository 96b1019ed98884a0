/*
 * Converts text between UTF-8 and CP932 with iconv, and checks UTF-8 by strict rules. Input with
 * no byte at or above 0x80 is copied as is, without opening iconv. Otherwise each direction uses
 * one thread_local TIconv per thread, opened on that thread's first call. Run converts through a
 * fixed buffer, and on a bad sequence it appends a replacement and skips the length that the
 * encoding's own length function gives. LooksLikeUtf8 walks the bytes with Utf8SequenceAt.
 */
#include "platform/cp932.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>

namespace kobu {
namespace {

// One open conversion descriptor per direction; opening is the expensive part.
class TIconv {
 public:
  // A failed open throws, so the thread_local initialization fails and the next call on that
  // thread tries again.
  TIconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {
    if (cd_ == reinterpret_cast<iconv_t>(-1))
      throw std::runtime_error(std::string("iconv cannot convert ") + from + " to " + to);
  }
  ~TIconv() { iconv_close(cd_); }
  TIconv(const TIconv&) = delete;
  TIconv& operator=(const TIconv&) = delete;

  // Converts; on an unconvertible or invalid sequence writes `replacement`
  // and skips `skip(in, left)` input bytes.
  template <typename Skip>
  std::string Run(std::string_view in, std::string_view replacement, Skip skip, bool* lossless) {
    std::string out;
    out.reserve(in.size() + in.size() / 2 + 8);
    // The descriptor lives on between calls, so its shift state is reset before each conversion.
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(in.data());
    size_t left = in.size();
    char buf[4096];
    while (left > 0) {
      char* dst = buf;
      size_t room = sizeof buf;
      size_t r = iconv(cd_, &src, &left, &dst, &room);
      // Whatever iconv converted before stopping is kept, even when it stopped on an error.
      out.append(buf, dst - buf);
      if (r == static_cast<size_t>(-1)) {
        // E2BIG only means the buffer is full: the loop flushes it and goes on.
        if (errno == E2BIG) continue;
        // EILSEQ or EINVAL: one bad character.
        if (lossless) *lossless = false;
        out.append(replacement);
        // Both skip functions return at least 1 while input is left, so the loop always moves
        // forward.
        size_t n = skip(reinterpret_cast<const unsigned char*>(src), left);
        src += n;
        left -= n;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
      }
    }
    return out;
  }

 private:
  iconv_t cd_;
};

size_t Utf8SeqLen(const unsigned char* p, size_t left) {
  size_t n = 1;
  if (p[0] >= 0xF0) n = 4;
  else if (p[0] >= 0xE0) n = 3;
  else if (p[0] >= 0xC0) n = 2;
  // Clamping to `left` lets a sequence cut off at the end be skipped whole.
  if (n > left) n = left;
  for (size_t i = 1; i < n; ++i)
    if ((p[i] & 0xC0) != 0x80) return i;
  return n;
}

size_t SjisSeqLen(const unsigned char* p, size_t left) {
  bool lead = (p[0] >= 0x81 && p[0] <= 0x9F) || (p[0] >= 0xE0 && p[0] <= 0xFC);
  // A lead byte with no trail byte after it is skipped alone.
  return (lead && left >= 2) ? 2 : 1;
}

bool AllAscii(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

}  // namespace

std::string Utf8ToCp932(std::string_view utf8, bool* lossless) {
  if (lossless) *lossless = true;
  if (AllAscii(utf8)) return std::string(utf8);
  thread_local TIconv cv("CP932", "UTF-8");
  return cv.Run(utf8, "?", Utf8SeqLen, lossless);
}

std::string Cp932ToUtf8(std::string_view sjis, bool* lossless) {
  if (lossless) *lossless = true;
  if (AllAscii(sjis)) return std::string(sjis);
  thread_local TIconv cv("UTF-8", "CP932");
  return cv.Run(sjis, "\xEF\xBF\xBD", SjisSeqLen, lossless);
}

bool LooksLikeUtf8(std::string_view bytes) {
  bool multi = false;
  char32_t cp;
  for (size_t i = 0; i < bytes.size();) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    size_t len = Utf8SequenceAt(bytes, i, cp);
    if (len == 0) return false;
    multi = true;
    i += len;
  }
  // All-ASCII input holds no multi-byte sequence, so it gives false.
  return multi;
}

size_t Utf8SequenceAt(std::string_view bytes, size_t i, char32_t& cp) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  if (i >= n) return 0;
  const unsigned char c = p[i];
  if (c < 0x80) {
    cp = c;
    return 1;
  }
  size_t len;
  char32_t min;
  if (c >= 0xC2 && c <= 0xDF) len = 2, min = 0x80;
  else if (c >= 0xE0 && c <= 0xEF) len = 3, min = 0x800;
  else if (c >= 0xF0 && c <= 0xF4) len = 4, min = 0x10000;
  else return 0;
  if (i + len > n) return 0;
  // This keeps the lead byte's payload bits: 0x1F for len 2, 0x0F for len 3, 0x07 for len 4.
  char32_t v = c & (0xFF >> (len + 1));
  for (size_t k = 1; k < len; ++k) {
    if ((p[i + k] & 0xC0) != 0x80) return 0;
    v = (v << 6) | (p[i + k] & 0x3F);
  }
  // E0 80 80 decodes to 0, which is below the minimum 0x800, so it is refused as overlong.
  if (v < min || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
  cp = v;
  return len;
}

}  // namespace kobu
