/*
 * Filters that rewrite raw bitmap rows in place, or copy one bitmap into another. The colour
 * filters build a 256-entry lookup table and hand it to ApplyTable, which maps the first three
 * bytes of every pixel and so leaves any fourth byte alone. The other filters work per pixel, or
 * over 3x3 and box neighbourhoods. Rows are reached through TPixels::Row, so Stride may run past
 * Width * PixelBytes. Filters taking `from` and `to` write only `to`, and those that clear it
 * first leave unreached pixels black.
 */
#include "commands/image_filters.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace kobu {

namespace {

constexpr int kColourBytes = 3;  // blue, green, red; a fourth byte is left alone

// Saturates to a byte: -5 gives 0 and 300 gives 255.
uint8_t Clamp(long long v) { return static_cast<uint8_t>(std::clamp<long long>(v, 0, 255)); }

void ApplyTable(const TPixels& p, const uint8_t (&table)[256]) {
  for (int y = 0; y < p.Height; ++y) {
    uint8_t* row = p.Row(y);
    for (int x = 0; x < p.Width; ++x, row += p.PixelBytes)
      for (int c = 0; c < kColourBytes; ++c) row[c] = table[row[c]];
  }
}

// Rounds toward negative infinity: FloorDiv(-3, 2) is -2 where plain division gives -1, so offsets
// on either side of the centre round the same way.
long long FloorDiv(long long a, long long b) {
  long long q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

void Clear(const TPixels& p) {
  for (int y = 0; y < p.Height; ++y) std::memset(p.Row(y), 0, static_cast<size_t>(p.Width) * p.PixelBytes);
}

}  // namespace

// 10922 pixels of 3 bytes (32766) fit; 8192 pixels of 4 bytes (32768) do not.
bool RowFits(int width, int pixelBytes) { return static_cast<long long>(width) * pixelBytes <= 32767; }

void InvertPixels(const TPixels& p) {
  uint8_t t[256];
  for (int i = 0; i < 256; ++i) t[i] = static_cast<uint8_t>(255 - i);
  ApplyTable(p, t);
}

void GreyPixels(const TPixels& p) {
  for (int y = 0; y < p.Height; ++y) {
    uint8_t* px = p.Row(y);
    for (int x = 0; x < p.Width; ++x, px += p.PixelBytes) {
      // Bytes are blue, green, red, so px[2] is red. A sum of 150 gives 2 (a half, odd quotient
      // rounds up), and 250 also gives 2 (a half, even quotient kept).
      int sum = 30 * px[2] + 59 * px[1] + 11 * px[0];
      int q = sum / 100, rem = sum % 100;
      if (rem > 50 || (rem == 50 && (q & 1))) ++q;  // halves go to the even neighbour
      px[0] = px[1] = px[2] = Clamp(q);
    }
  }
}

void SolarisePixels(const TPixels& p) {
  uint8_t t[256];
  // Folds the upper half back down: 100 stays 100, 200 becomes 55, and 255 turns black.
  for (int i = 0; i < 256; ++i) t[i] = static_cast<uint8_t>(std::min(i, 255 - i));
  ApplyTable(p, t);
}

bool BrightenPixels(const TPixels& p, double n) {
  // nearbyint follows the current rounding mode, half to even by default, so 0.5 gives 0 and is
  // refused; NaN also fails the range test.
  double r = std::nearbyint(n);
  if (!(std::fabs(r) >= 1 && std::fabs(r) <= 255)) return false;
  int offset = static_cast<int>(r);
  uint8_t t[256];
  for (int i = 0; i < 256; ++i) t[i] = Clamp(i + offset);
  ApplyTable(p, t);
  return true;
}

bool GammaPixels(const TPixels& p, double g) {
  if (!(g >= 0.75 && g <= 3.0) || g == 2.2) return false;
  uint8_t t[256];
  for (int i = 0; i < 256; ++i)
    t[i] = Clamp(static_cast<long long>(std::nearbyint(255.0 * std::pow(i / 255.0, g / 2.2))));
  ApplyTable(p, t);
  return true;
}

void SepiaPixels(const TPixels& p, int red, int green, int blue) {
  uint8_t tables[3][256];
  const int k[3] = {blue, green, red};
  for (int c = 0; c < 3; ++c)
    for (int l = 0; l < 256; ++l)
      tables[c][l] = Clamp(l < 128 ? (l * k[c]) / 128 : ((l - 128) * 255) / 128 + ((255 - l) * k[c]) / 128);
  for (int y = 0; y < p.Height; ++y) {
    uint8_t* px = p.Row(y);
    for (int x = 0; x < p.Width; ++x, px += p.PixelBytes) {
      // A plain average of the three bytes, not weighted like GreyPixels.
      int l = (px[0] + px[1] + px[2]) / 3;
      for (int c = 0; c < 3; ++c) px[c] = tables[c][l];
    }
  }
}

void FlipVertical(const TPixels& p) {
  const size_t bytes = static_cast<size_t>(p.Width) * p.PixelBytes;
  std::vector<uint8_t> tmp(bytes);
  for (int i = 0; i < p.Height / 2; ++i) {
    uint8_t* a = p.Row(i);
    uint8_t* b = p.Row(p.Height - 1 - i);
    std::memcpy(tmp.data(), a, bytes);
    std::memcpy(a, b, bytes);
    std::memcpy(b, tmp.data(), bytes);
  }
}

void FlipHorizontal(const TPixels& p) {
  for (int y = 0; y < p.Height; ++y) {
    uint8_t* row = p.Row(y);
    for (int i = 0; i < p.Width / 2; ++i)
      std::swap_ranges(row + i * p.PixelBytes, row + (i + 1) * p.PixelBytes, row + (p.Width - 1 - i) * p.PixelBytes);
  }
}

void RotateRight(const TPixels& from, const TPixels& to) {
  for (int y = 0; y < from.Height; ++y) {
    const uint8_t* src = from.Row(y);
    for (int x = 0; x < from.Width; ++x, src += from.PixelBytes)
      std::memcpy(to.Row(x) + (from.Height - 1 - y) * to.PixelBytes, src, from.PixelBytes);
  }
}

void RotatePixels(const TPixels& from, const TPixels& to, double a) {
  Clear(to);
  // a * pi / 360 radians is a/2 degrees, so a = 180 turns a quarter.
  const double theta = a * M_PI / 360.0;
  // cos and sin are fixed point scaled by 1024. Each source pixel is pushed forward to its turned
  // place, which is why some target pixels can stay black.
  const long long c = std::llround(1024.0 * std::cos(theta)), s = std::llround(1024.0 * std::sin(theta));
  const int cx = from.Width / 2, cy = from.Height / 2;
  for (int y = 0; y < from.Height; ++y) {
    const uint8_t* src = from.Row(y);
    for (int x = 0; x < from.Width; ++x, src += from.PixelBytes) {
      long long dx = x - cx, dy = y - cy;
      long long nx = FloorDiv(dx * c - dy * s, 1024) + cx, ny = FloorDiv(dx * s + dy * c, 1024) + cy;
      if (nx < 0 || ny < 0 || nx >= to.Width || ny >= to.Height) continue;
      std::memcpy(to.Row(static_cast<int>(ny)) + nx * to.PixelBytes, src, from.PixelBytes);
    }
  }
}

void EdgePixels(const TPixels& from, const TPixels& to) {
  Clear(to);
  // The loops stop short of the last two rows and columns, and the border they skip stays black
  // from Clear.
  for (int y = 1; y <= from.Height - 3; ++y)
    for (int x = 1; x <= from.Width - 3; ++x) {
      const uint8_t* p = from.Row(y + 1) + (x - 1) * from.PixelBytes;
      uint8_t* out = to.Row(y) + (x - 1) * to.PixelBytes;
      for (int c = 0; c < kColourBytes; ++c) {
        int sum = 0;
        for (int j = -1; j <= 1; ++j)
          for (int i = -1; i <= 1; ++i) sum += from.Row(y + j)[(x + i) * from.PixelBytes + c];
        // Each output is the 3x3 sum around (x, y) less nine times the byte one row down and one
        // column left, stored at column x-1 of row y.
        out[c] = Clamp(sum - 9 * p[c]);
      }
    }
}

void BlurPixels(const TPixels& p, double n) {
  // n = 25 gives nearbyint(2.5) = 2, a 5x5 window; the radius is capped at the larger side.
  double rr = std::nearbyint(n / 10.0);
  if (!(rr >= 1)) return;
  const int r = static_cast<int>(std::min<double>(rr, std::max(p.Width, p.Height)));
  for (int y = 0; y < p.Height; ++y)
    for (int x = 0; x < p.Width; ++x) {
      const int y0 = std::max(0, y - r), y1 = std::min(p.Height - 1, y + r);
      const int x0 = std::max(0, x - r), x1 = std::min(p.Width - 1, x + r);
      // Near the edges the window is clipped and the divisor counts only the pixels inside: a
      // corner with radius 1 averages 4.
      const long long count = static_cast<long long>(y1 - y0 + 1) * (x1 - x0 + 1);
      long long sum[kColourBytes] = {};
      for (int j = y0; j <= y1; ++j) {
        const uint8_t* q = p.Row(j) + x0 * p.PixelBytes;
        for (int i = x0; i <= x1; ++i, q += p.PixelBytes)
          for (int c = 0; c < kColourBytes; ++c) sum[c] += q[c];
      }
      uint8_t* out = p.Row(y) + x * p.PixelBytes;
      for (int c = 0; c < kColourBytes; ++c) out[c] = static_cast<uint8_t>(sum[c] / count);
    }
}

void SharpenPixels(const TPixels& p, int a) {
  for (int y = 1; y <= p.Height - 2; ++y)
    for (int x = 1; x <= p.Width - 2; ++x) {
      uint8_t* out = p.Row(y) + x * p.PixelBytes;
      for (int c = 0; c < kColourBytes; ++c) {
        int sum = 0;
        for (int j = -1; j <= 1; ++j)
          for (int i = -1; i <= 1; ++i) sum += p.Row(y + j)[(x + i) * p.PixelBytes + c];
        // 11 times the centre less the 3x3 sum, which includes the centre, is 10c minus the eight
        // neighbours, halved; a flat area gives v = c.
        const int v = Clamp((11 * out[c] - sum) / 2);
        // a = 0 keeps the original scaled by 255/256; a = 255 is almost all sharpened.
        out[c] = Clamp((v * a) / 256 + (out[c] * (255 - a)) / 256);
      }
    }
}

void BlendPixels(const TPixels& src, const TPixels& dst, int left, int top, int alpha) {
  if (alpha < 1 || alpha > 255) return;
  const int x0 = std::max(0, left), y0 = std::max(0, top);
  const long long x1 = std::min<long long>(dst.Width, static_cast<long long>(left) + src.Width);
  const long long y1 = std::min<long long>(dst.Height, static_cast<long long>(top) + src.Height);
  // The shorter pixel size is taken, so a fourth byte is blended too when both bitmaps have one.
  const int bytes = std::min(src.PixelBytes, dst.PixelBytes);
  for (int y = y0; y < y1; ++y) {
    const uint8_t* s = src.Row(y - top) + static_cast<long long>(x0 - left) * src.PixelBytes;
    uint8_t* d = dst.Row(y) + x0 * dst.PixelBytes;
    for (int x = x0; x < x1; ++x, s += src.PixelBytes, d += dst.PixelBytes)
      for (int c = 0; c < bytes; ++c) d[c] = static_cast<uint8_t>((alpha * s[c] + (256 - alpha) * d[c]) / 256);
  }
}

int BlendAlpha(double percent) {
  if (!(percent > 0)) return 0;
  // 50 gives 128; 100 gives 256, which is held to 255.
  double a = std::nearbyint(percent * 256.0 / 100.0);
  if (a >= 256) return 255;
  return static_cast<int>(a);
}

void CopyScaledRect(const TPixels& from, int sx, int sy, int sw, int sh, const TPixels& to, int dx, int dy, int dw,
                    int dh) {
  if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0 || from.PixelBytes != to.PixelBytes) return;
  const int n = to.PixelBytes;
  // Only the destination pixels that fall inside `to`.
  const int j0 = std::max(0, -dy), j1 = std::min(dh, to.Height - dy);
  const int i0 = std::max(0, -dx), i1 = std::min(dw, to.Width - dx);
  for (int j = j0; j < j1; ++j) {
    // Nearest pixel by integer division: sh = 2, dh = 4 reads source rows sy, sy, sy+1, sy+1.
    const long long y = sy + static_cast<long long>(j) * sh / dh;
    if (y < 0 || y >= from.Height) continue;
    const uint8_t* in = from.Row(static_cast<int>(y));
    uint8_t* out = to.Row(dy + j);
    for (int i = i0; i < i1; ++i) {
      const long long x = sx + static_cast<long long>(i) * sw / dw;
      if (x < 0 || x >= from.Width) continue;
      std::memcpy(out + static_cast<long long>(dx + i) * n, in + x * n, static_cast<size_t>(n));
    }
  }
}

}  // namespace kobu
