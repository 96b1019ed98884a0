// Device-independent bitmaps: the bitmap information header, its colour
// table and the pixel rows (bottom-up unless the height is negative). Written
// as .bmp and .ico files at 1, 4, 8, 16, 24 and 32 bits a pixel, and read
// back from what image plug-ins hand over. No toolkit here.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kobu {

// A picture to write: at 1, 4 and 8 bits one palette index a pixel
// (`Indices`, Width x Height, row by row from the top) and the palette
// (0x00RRGGBB, at most 2^Bits entries); at 16, 24 and 32 bits the colours
// (`Colours`, 0x??RRGGBB, row by row from the top).
struct TDibPicture {
  int Width = 0, Height = 0;
  int Bits = 24;
  std::vector<uint8_t> Indices;
  std::vector<uint32_t> Palette;
  std::vector<uint32_t> Colours;
};

// A whole .bmp file (BI_RGB; 16 bits as 5-5-5).
std::string BmpFile(const TDibPicture& picture);
// A whole .ico file holding the one picture (the colours drawn opaque).
std::string IcoFile(const TDibPicture& picture);

// A decoded picture: 0xFFRRGGBB colours, row by row from the top.
struct TDibImage {
  int Width = 0, Height = 0;
  std::vector<uint32_t> Colours;
};

// The largest picture a header may describe (pixels on a side; in all).
constexpr int kDibMaxSide = 32768;
constexpr long long kDibMaxPixels = 1LL << 26;

// Reads a bitmap information header (with its colour table) and its pixel
// bits. Uncompressed 1, 4, 8, 16, 24 and 32 bits a pixel, and 16 and 32 bits
// with colour masks. False, with the reason in `why`, for a header that is
// short, describes an empty, negative or absurd size or an unknown format,
// or for bits that are shorter than the rows it describes.
bool DecodeDib(const uint8_t* info, size_t infoSize, const uint8_t* bits, size_t bitsSize, TDibImage& out,
               std::string& why);

}  // namespace kobu
