// The pixel arithmetic of the image filters, over raw bitmaps: rows of
// blue, green, red bytes (3 bytes a pixel) or blue, green, red and a fourth
// byte that is carried along (4 bytes a pixel). No toolkit here, so each
// filter can be checked on hand-computed pixels.
#pragma once
#include <cstdint>

namespace kobu {

struct TPixels {
  uint8_t* Bits = nullptr;
  int Width = 0, Height = 0;
  int Stride = 0;       // bytes from one row to the next
  int PixelBytes = 3;   // 3 or 4
  uint8_t* Row(int y) const { return Bits + static_cast<long long>(y) * Stride; }
};

// The byte-level filters index a row with 16-bit offsets: false when a row
// of `width` pixels is longer than 32 767 bytes.
bool RowFits(int width, int pixelBytes);

void InvertPixels(const TPixels& p);
// y = round-half-even((30 R + 59 G + 11 B) / 100) on every channel.
void GreyPixels(const TPixels& p);
void SolarisePixels(const TPixels& p);
// Adds round(n) to every byte, clamped; false (nothing done) unless 1 <= |round(n)| <= 255.
bool BrightenPixels(const TPixels& p, double n);
// The curve (i/255)^(g/2.2); false (nothing done) unless 0.75 <= g <= 3 and g != 2.2.
bool GammaPixels(const TPixels& p, double g);
// Tones the image with the colour (red, green, blue).
void SepiaPixels(const TPixels& p, int red, int green, int blue);

void FlipVertical(const TPixels& p);
void FlipHorizontal(const TPixels& p);
// `to` is Height x Width of `from` (same pixel size): turned a quarter clockwise.
void RotateRight(const TPixels& from, const TPixels& to);
// Turns about the centre by a/2 degrees into `to` (same size, cleared to
// black first); unreached pixels stay black. An angle of 0 copies.
void RotatePixels(const TPixels& from, const TPixels& to, double a);

// The edge map of `from` into `to` (same size, cleared to black first).
void EdgePixels(const TPixels& from, const TPixels& to);
// Box blur in place with radius round(n / 10); a radius below 1 does nothing.
void BlurPixels(const TPixels& p, double n);
// Sharpen in place with strength a (0..255; the caller checks the range).
void SharpenPixels(const TPixels& p, int a);
// Blends `src` onto `dst` with its top-left corner at (left, top), clipped;
// alpha 1..255 (anything else does nothing). Both have the same pixel size.
void BlendPixels(const TPixels& src, const TPixels& dst, int left, int top, int alpha);
// round(percent x 256 / 100), 256 and above as 255; 0 for a percentage that
// draws nothing (zero or negative).
int BlendAlpha(double percent);

// Copies the rectangle (sx, sy, sw, sh) of `from` into the rectangle
// (dx, dy, dw, dh) of `to`, scaled by nearest pixel. Destination pixels
// outside `to`, or whose source pixel lies outside `from`, are left alone;
// a rectangle with an extent of 0 or less copies nothing. Both have the same
// pixel size.
void CopyScaledRect(const TPixels& from, int sx, int sy, int sw, int sh, const TPixels& to, int dx, int dy, int dw,
                    int dh);

}  // namespace kobu
