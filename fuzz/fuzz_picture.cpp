// Pictures from outside: the bitmap header and pixel bits a plug-in hands
// over, and the icons of icon files and programs. Whatever the bytes, the
// readers refuse or answer a picture of the size they claim, never read past
// their blocks, and a picture read and written again reads back the same.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "commands/dib.h"
#include "commands/icon_files.h"
#include "fuzz/fuzz_support.h"

KOBUFUZZ_ALLOCATOR

namespace {

// A block of exactly `n` bytes on the heap, so a read past it is a finding.
std::unique_ptr<uint8_t[]> Block(const uint8_t* data, size_t n) {
  std::unique_ptr<uint8_t[]> b(new uint8_t[n ? n : 1]);
  if (n) std::memcpy(b.get(), data, n);
  return b;
}

void Transfer(const uint8_t* data, size_t size) {
  if (size < 2) return;
  // The first two bytes say where the header block ends and the bits begin.
  const size_t split = std::min<size_t>(size - 2, data[0] | data[1] << 8);
  const uint8_t* rest = data + 2;
  auto info = Block(rest, split);
  auto bits = Block(rest + split, size - 2 - split);
  kobu::TDibImage picture;
  std::string why;
  if (!kobu::DecodeDib(info.get(), split, bits.get(), size - 2 - split, picture, why)) {
    if (why.empty()) std::abort();
    return;
  }
  if (picture.Width <= 0 || picture.Height <= 0 ||
      picture.Colours.size() != static_cast<size_t>(picture.Width) * picture.Height)
    std::abort();
  // Written as a true-colour file and read again: the same colours.
  kobu::TDibPicture out;
  out.Width = picture.Width;
  out.Height = picture.Height;
  out.Bits = 32;
  out.Colours = picture.Colours;
  const std::string file = kobu::BmpFile(out);
  kobu::TDibImage back;
  const auto* f = reinterpret_cast<const uint8_t*>(file.data());
  if (!kobu::DecodeDib(f + 14, 40, f + 54, file.size() - 54, back, why) || back.Colours != picture.Colours)
    std::abort();
}

void Icons(const uint8_t* data, size_t size) {
  if (size < 1) return;
  const std::string file(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string ico, why;
  if (!kobu::IconAt(file, data[0] % 4, ico, why)) return;
  // An icon file: a directory whose entries point inside it.
  if (ico.size() < 6 || ico[0] || ico[1] || ico[2] != 1 || ico[3]) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Transfer(data, size);
  Icons(data, size);
  return 0;
}
