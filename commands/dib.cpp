/*
 * Writes and reads the Windows device-independent bitmap layout with little-endian byte helpers.
 * BmpFile and IcoFile both build the same bottom-up padded rows through PixelRows, and the 40-byte
 * information header with palette through InfoHeader. Each then puts its own container header in
 * front. DecodeDib goes the other way: it checks the header, takes the colour masks and palette,
 * and unpacks the rows into top-first 0xFFRRGGBB colours. TChannel scales a masked channel to
 * eight bits.
 */
#include "commands/dib.h"

#include <cstring>

namespace kobu {

namespace {

// Low byte first, as the bitmap formats require.
void Put16(std::string& s, unsigned v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}

void Put32(std::string& s, uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}

uint32_t Get16(const uint8_t* p) { return p[0] | (p[1] << 8); }
uint32_t Get32(const uint8_t* p) { return Get16(p) | (Get16(p + 2) << 16); }

// Each row is rounded up to a whole number of 32-bit words. Example: width 10 at 24 bits is 240
// bits, (240+31)/32 = 8 words, so 32 bytes. At 1 bit it is 1 word, so 4 bytes.
size_t RowBytes(long long width, int bits) { return static_cast<size_t>(((width * bits + 31) / 32) * 4); }

// The pixel rows, bottom-up, each padded to four bytes.
std::string PixelRows(const TDibPicture& pic, bool opaque) {
  const size_t stride = RowBytes(pic.Width, pic.Bits);
  std::string rows;
  rows.reserve(stride * static_cast<size_t>(pic.Height));
  std::string row;
  // Rows are written from the last down, which makes the output bottom-up with a positive header
  // height.
  for (int y = pic.Height - 1; y >= 0; --y) {
    row.assign(stride, '\0');
    auto* out = reinterpret_cast<uint8_t*>(row.data());
    const size_t first = static_cast<size_t>(y) * static_cast<size_t>(pic.Width);
    for (int x = 0; x < pic.Width; ++x) {
      const size_t i = first + static_cast<size_t>(x);
      switch (pic.Bits) {
        // The leftmost pixel takes the high bit. Example: x=9 goes into byte 1 at bit 6.
        case 1: out[x / 8] |= static_cast<uint8_t>((pic.Indices[i] & 1) << (7 - x % 8)); break;
        // An even x takes the high nibble, an odd x the low one.
        case 4: out[x / 2] |= static_cast<uint8_t>((pic.Indices[i] & 15) << (x % 2 ? 0 : 4)); break;
        case 8: out[x] = pic.Indices[i]; break;
        case 16: {
          const uint32_t c = pic.Colours[i];
          // The top five bits of each channel are packed 5-5-5 with the high bit clear. Example:
          // 0xFF8000 gives r=31, g=16, b=0, so 0x7E00.
          const unsigned v = (((c >> 19) & 31) << 10) | (((c >> 11) & 31) << 5) | ((c >> 3) & 31);
          out[2 * x] = static_cast<uint8_t>(v & 0xFF);
          out[2 * x + 1] = static_cast<uint8_t>(v >> 8);
          break;
        }
        // 24 and 32 bits land here. Bytes go blue, green, red, with the 32-bit pixel adding a
        // fourth byte.
        default: {
          const uint32_t c = pic.Colours[i];
          const int n = pic.Bits / 8;
          out[n * x] = static_cast<uint8_t>(c & 0xFF);
          out[n * x + 1] = static_cast<uint8_t>((c >> 8) & 0xFF);
          out[n * x + 2] = static_cast<uint8_t>((c >> 16) & 0xFF);
          // Icons get a fully opaque alpha byte. A bitmap gets zero.
          if (n == 4) out[n * x + 3] = opaque ? 0xFF : 0;
        }
      }
    }
    rows += row;
  }
  return rows;
}

// The information header and the colour table; `height` is what the header
// says (an icon counts its mask rows too).
std::string InfoHeader(const TDibPicture& pic, int height, uint32_t imageSize) {
  std::string s;
  // 40 is the size of the information header itself.
  Put32(s, 40);
  Put32(s, static_cast<uint32_t>(pic.Width));
  Put32(s, static_cast<uint32_t>(height));
  Put16(s, 1);
  Put16(s, static_cast<unsigned>(pic.Bits));
  Put32(s, 0);  // BI_RGB
  Put32(s, imageSize);
  Put32(s, 3780);  // 96 dots an inch
  Put32(s, 3780);
  const bool indexed = pic.Bits <= 8;
  // The palette count is written for indexed depths only. True-colour pictures record 0.
  Put32(s, indexed ? static_cast<uint32_t>(pic.Palette.size()) : 0);
  Put32(s, 0);
  if (indexed)
    for (uint32_t c : pic.Palette) Put32(s, c & 0xFFFFFF);
  return s;
}

}  // namespace

std::string BmpFile(const TDibPicture& picture) {
  const std::string rows = PixelRows(picture, false);
  const std::string info = InfoHeader(picture, picture.Height, static_cast<uint32_t>(rows.size()));
  // The 14-byte file header: "BM", whole file size, a reserved zero, then the offset of the pixel
  // rows.
  std::string file = "BM";
  const uint32_t offset = static_cast<uint32_t>(14 + info.size());
  Put32(file, static_cast<uint32_t>(offset + rows.size()));
  Put32(file, 0);
  Put32(file, offset);
  return file + info + rows;
}

std::string IcoFile(const TDibPicture& picture) {
  const std::string rows = PixelRows(picture, true);
  // The AND mask: all zero, every pixel drawn.
  const std::string mask(RowBytes(picture.Width, 1) * static_cast<size_t>(picture.Height), '\0');
  const std::string info =
      InfoHeader(picture, picture.Height * 2, static_cast<uint32_t>(rows.size() + mask.size()));
  std::string file;
  Put16(file, 0);
  Put16(file, 1);  // an icon
  Put16(file, 1);  // one picture
  // A side of 256 or more is stored as 0, as the icon directory has one byte for it.
  file += static_cast<char>(picture.Width >= 256 ? 0 : picture.Width);
  file += static_cast<char>(picture.Height >= 256 ? 0 : picture.Height);
  // The colour count is 2 or 16 for 1 and 4 bits, and 0 for 8 bits and above.
  file += static_cast<char>(picture.Bits <= 4 ? 1 << picture.Bits : 0);
  file += '\0';
  Put16(file, 1);
  Put16(file, static_cast<unsigned>(picture.Bits));
  Put32(file, static_cast<uint32_t>(info.size() + rows.size() + mask.size()));
  // 22 is the 6-byte icon directory plus its one 16-byte entry, so the image follows right after.
  Put32(file, 22);
  return file + info + rows + mask;
}

namespace {

// One colour channel under a mask, scaled to 0..255.
struct TChannel {
  uint32_t Mask = 0;
  int Shift = 0, Width = 0;
  // Shift is the lowest set bit and Width the run of set bits above it. Example: mask 0x03E0 gives
  // shift 5, width 5.
  explicit TChannel(uint32_t mask) : Mask(mask) {
    if (!mask) return;
    while (!((mask >> Shift) & 1)) ++Shift;
    while (Shift + Width < 32 && ((mask >> (Shift + Width)) & 1)) ++Width;
  }
  uint32_t Of(uint32_t v) const {
    if (!Width) return 0;
    const uint32_t raw = (v & Mask) >> Shift;
    const uint32_t top = (Width >= 32 ? 0xFFFFFFFFu : (1u << Width) - 1);
    // The raw value is scaled to 0..255 with rounding. Example: 5-bit raw 16 gives (16*255+15)/31
    // = 132.
    return static_cast<uint32_t>((static_cast<uint64_t>(raw) * 255 + top / 2) / top);
  }
};

bool Fail(std::string& why, const char* text) {
  why = text;
  return false;
}

}  // namespace

bool DecodeDib(const uint8_t* info, size_t infoSize, const uint8_t* bits, size_t bitsSize, TDibImage& out,
               std::string& why) {
  if (!info || infoSize < 40) return Fail(why, "the bitmap header is short");
  const uint32_t headerSize = Get32(info);
  if (headerSize < 40 || headerSize > infoSize) return Fail(why, "the bitmap header's size is wrong");
  // Width and height are read as signed 32-bit values, so a negative height marks top-down rows.
  const long long width = static_cast<int32_t>(Get32(info + 4));
  const long long rawHeight = static_cast<int32_t>(Get32(info + 8));
  const bool topDown = rawHeight < 0;
  const long long height = topDown ? -rawHeight : rawHeight;
  const int bitCount = static_cast<int>(Get16(info + 14));
  const uint32_t compression = Get32(info + 16);
  // The bound on total pixels keeps the colour buffer allocated below small.
  if (width <= 0 || height <= 0 || width > kDibMaxSide || height > kDibMaxSide || width * height > kDibMaxPixels)
    return Fail(why, "the bitmap's size is out of range");
  // Compression 3 means colour masks. 0 is plain rows.
  const bool masked = compression == 3;
  if (compression != 0 && !masked) return Fail(why, "the bitmap is compressed");
  if (masked ? bitCount != 16 && bitCount != 32
             : bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
    return Fail(why, "the bitmap's depth is not supported");

  // Colour masks: inside a longer header, or right after a plain one.
  size_t tableAt = headerSize;
  // The defaults hold when no masks are given: 5-5-5 for 16 bits, 8-8-8 for 32.
  uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
  if (bitCount == 32) masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
  if (masked) {
    // A header of 52 bytes or more holds the masks at offset 40. A plain 40-byte header is
    // followed by them, which pushes the colour table 12 bytes further.
    size_t at = headerSize >= 52 ? 40 : headerSize;
    if (at + 12 > infoSize) return Fail(why, "the bitmap's colour masks are missing");
    for (int i = 0; i < 3; ++i) masks[i] = Get32(info + at + 4 * i);
    if (headerSize < 52) tableAt += 12;
  }
  const TChannel red(masks[0]), green(masks[1]), blue(masks[2]);

  std::vector<uint32_t> palette;
  if (bitCount <= 8) {
    // The used-colour count sits at offset 32. Zero or a count above 2^bits means a full table.
    uint32_t used = Get32(info + 32);
    const uint32_t most = 1u << bitCount;
    if (used == 0 || used > most) used = most;
    if (tableAt + static_cast<size_t>(used) * 4 > infoSize) return Fail(why, "the colour table is cut short");
    for (uint32_t i = 0; i < used; ++i) palette.push_back(0xFF000000u | (Get32(info + tableAt + 4 * i) & 0xFFFFFF));
    // Padding to 2^bits keeps every index that the pixel bits can form inside the palette.
    palette.resize(most, 0xFF000000u);  // indices past the table are black
  }

  const size_t stride = RowBytes(width, bitCount);
  // Division avoids multiplying stride by height. The stride is never zero, since width and depth
  // are positive.
  if (!bits || bitsSize / stride < static_cast<size_t>(height)) return Fail(why, "the pixel data is cut short");

  out.Width = static_cast<int>(width);
  out.Height = static_cast<int>(height);
  out.Colours.assign(static_cast<size_t>(width * height), 0xFF000000u);
  for (long long y = 0; y < height; ++y) {
    // Bottom-up data is read from its last row first, so out is always top-first.
    const uint8_t* row = bits + stride * static_cast<size_t>(topDown ? y : height - 1 - y);
    uint32_t* dst = out.Colours.data() + static_cast<size_t>(y * width);
    for (long long x = 0; x < width; ++x) {
      uint32_t c = 0;
      switch (bitCount) {
        case 1: c = palette[(row[x / 8] >> (7 - x % 8)) & 1]; break;
        case 4: c = palette[(row[x / 2] >> (x % 2 ? 0 : 4)) & 15]; break;
        case 8: c = palette[row[x]]; break;
        // The 24-bit bytes are blue, green, red.
        case 24: c = 0xFF000000u | row[3 * x] | (row[3 * x + 1] << 8) | (row[3 * x + 2] << 16); break;
        default: {
          // 16 and 32 bits always go through the masks, whether explicit or defaulted.
          const uint32_t v = bitCount == 16 ? Get16(row + 2 * x) : Get32(row + 4 * x);
          c = 0xFF000000u | (red.Of(v) << 16) | (green.Of(v) << 8) | blue.Of(v);
        }
      }
      dst[x] = c;
    }
  }
  return true;
}

}  // namespace kobu
