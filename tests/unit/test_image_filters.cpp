// The image filters on small hand-computed bitmaps (blue, green, red order).
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "commands/image_filters.h"

using namespace kobu;

namespace {

// A bitmap with padded rows, so a filter that ignores the stride shows.
struct TBitmap {
  // Each row gets five bytes of padding after its pixels, so a 4 x 4 bitmap of 4-byte pixels has a
  // stride of 16 + 5 = 21. The fill value covers the padding too, which is what the padding checks
  // in the copy test compare against.
  TBitmap(int w, int h, int bytes = 3, uint8_t fill = 0)
      : stride(w * bytes + 5), data(static_cast<size_t>(stride) * h, fill) {
    // p holds a pointer into data's buffer, so data must not be resized after construction.
    p = {data.data(), w, h, stride, bytes};
  }
  // Finds a pixel from the row start that p gives plus x whole pixels; x and y are not checked
  // against the size.
  uint8_t* At(int x, int y) { return p.Row(y) + x * p.PixelBytes; }
  // Writes only as many bytes as v holds, so a shorter vector leaves the rest of the pixel as it
  // was; the blur test sets just the first byte this way.
  void Set(int x, int y, std::vector<uint8_t> v) {
    for (size_t i = 0; i < v.size(); ++i) At(x, y)[i] = v[i];
  }
  // Copies exactly PixelBytes bytes, so a comparison also covers the fourth byte of 4-byte pixels.
  std::vector<uint8_t> Get(int x, int y) { return std::vector<uint8_t>(At(x, y), At(x, y) + p.PixelBytes); }
  int stride;
  std::vector<uint8_t> data;
  TPixels p;
};

using Bytes = std::vector<uint8_t>;

// The lambdas turn the filters that return nothing into ones that report true, so one table holds
// both kinds. applied is the return value expected.
struct TPointCase {
  const char* name;
  std::function<bool(const TPixels&)> filter;
  Bytes before, after;  // one pixel: blue, green, red
  bool applied;
};

// Gamma 1.1 is expected to take 64 to 128: sqrt(64 / 255) x 255 = sqrt(16320), about 127.7, which
// rounds to 128, while 0 and 255 stay fixed.
TEST(ImageFilters, PointFiltersOnHandComputedPixels) {
  const TPointCase cases[] = {
      {"invert", [](const TPixels& p) { InvertPixels(p); return true; }, {10, 200, 255}, {245, 55, 0}, true},
      {"grey of pure red: 76.5 to even", [](const TPixels& p) { GreyPixels(p); return true; }, {0, 0, 255}, {76, 76, 76}, true},
      {"grey of pure blue", [](const TPixels& p) { GreyPixels(p); return true; }, {255, 0, 0}, {28, 28, 28}, true},
      {"grey of white", [](const TPixels& p) { GreyPixels(p); return true; }, {255, 255, 255}, {255, 255, 255}, true},
      {"solarise", [](const TPixels& p) { SolarisePixels(p); return true; }, {0, 100, 200}, {0, 100, 55}, true},
      {"brighten 10 clamps at 255", [](const TPixels& p) { return BrightenPixels(p, 10); }, {250, 0, 100}, {255, 10, 110}, true},
      {"brighten -10 clamps at 0", [](const TPixels& p) { return BrightenPixels(p, -10); }, {5, 20, 255}, {0, 10, 245}, true},
      {"brighten 0 does nothing", [](const TPixels& p) { return BrightenPixels(p, 0); }, {250, 0, 100}, {250, 0, 100}, false},
      {"brighten 0.4 rounds to 0", [](const TPixels& p) { return BrightenPixels(p, 0.4); }, {250, 0, 100}, {250, 0, 100}, false},
      {"brighten 300 does nothing", [](const TPixels& p) { return BrightenPixels(p, 300); }, {250, 0, 100}, {250, 0, 100}, false},
      {"brighten 255", [](const TPixels& p) { return BrightenPixels(p, 255); }, {0, 1, 2}, {255, 255, 255}, true},
      {"gamma 1.1 is a square root", [](const TPixels& p) { return GammaPixels(p, 1.1); }, {64, 0, 255}, {128, 0, 255}, true},
      {"gamma 2.2 does nothing", [](const TPixels& p) { return GammaPixels(p, 2.2); }, {64, 0, 255}, {64, 0, 255}, false},
      {"gamma 4 does nothing", [](const TPixels& p) { return GammaPixels(p, 4); }, {64, 0, 255}, {64, 0, 255}, false},
      {"gamma 0.5 does nothing", [](const TPixels& p) { return GammaPixels(p, 0.5); }, {64, 0, 255}, {64, 0, 255}, false},
      // colour R=200 G=100 B=50; l = 60 below the middle, 200 above it
      {"sepia dark", [](const TPixels& p) { SepiaPixels(p, 200, 100, 50); return true; }, {30, 60, 90}, {23, 46, 93}, true},
      {"sepia light", [](const TPixels& p) { SepiaPixels(p, 200, 100, 50); return true; }, {200, 200, 200}, {164, 185, 228}, true},
  };
  for (const TPointCase& c : cases) {
    // A fresh 1 x 1 bitmap for each case keeps one filter's result from feeding the next case.
    TBitmap b(1, 1);
    b.Set(0, 0, c.before);
    EXPECT_EQ(c.filter(b.p), c.applied) << c.name;
    EXPECT_EQ(b.Get(0, 0), c.after) << c.name;
  }
}

// Only the first three bytes are inverted (0, 10, 20 become 255, 245, 235); the fourth, 77, is
// expected back as it was.
TEST(ImageFilters, FourthByteIsCarriedAlong) {
  TBitmap b(1, 1, 4);
  b.Set(0, 0, {0, 10, 20, 77});
  InvertPixels(b.p);
  EXPECT_EQ(b.Get(0, 0), (Bytes{255, 245, 235, 77}));
}

// The cases bracket the row's byte count: 10922 x 3 = 32766 and 8191 x 4 = 32764 fit, 10923 x 3 =
// 32769 and 8192 x 4 = 32768 do not.
TEST(ImageFilters, RowLimit) {
  EXPECT_TRUE(RowFits(10922, 3));
  EXPECT_FALSE(RowFits(10923, 3));
  EXPECT_TRUE(RowFits(8191, 4));
  EXPECT_FALSE(RowFits(8192, 4));
}

TEST(ImageFilters, Flips) {
  // Widths 2 and 3 cover an even and an odd count; with 3, the middle pixel maps onto itself.
  for (int n : {2, 3}) {
    TBitmap h(n, 1), v(1, n);
    for (int i = 0; i < n; ++i) {
      h.Set(i, 0, {uint8_t(i), uint8_t(10 + i), uint8_t(20 + i)});
      v.Set(0, i, {uint8_t(i), uint8_t(10 + i), uint8_t(20 + i)});
    }
    FlipHorizontal(h.p);
    FlipVertical(v.p);
    for (int i = 0; i < n; ++i) {
      const int j = n - 1 - i;
      EXPECT_EQ(h.Get(i, 0), (Bytes{uint8_t(j), uint8_t(10 + j), uint8_t(20 + j)})) << n;
      EXPECT_EQ(v.Get(0, i), (Bytes{uint8_t(j), uint8_t(10 + j), uint8_t(20 + j)})) << n;
    }
  }
}

TEST(ImageFilters, RotateRightSwapsTheSides) {
  // The destination's width and height are the source's swapped. Each source pixel carries 1 + x +
  // 3y in its first byte.
  TBitmap from(3, 2), to(2, 3);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) from.Set(x, y, {uint8_t(1 + x + 3 * y), 0, 0});
  RotateRight(from.p, to.p);
  // top row 1 2 3 / bottom row 4 5 6 turn into columns: 4 1 / 5 2 / 6 3
  const uint8_t want[3][2] = {{4, 1}, {5, 2}, {6, 3}};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 2; ++x) EXPECT_EQ(to.Get(x, y)[0], want[y][x]) << x << "," << y;
}

// Source pixels numbered 1..9 in the first byte; the result by row.
std::vector<int> Rotated(double a) {
  // The destination is filled with 99, so any pixel the rotation never wrote would show as 99; the
  // zeros expected at 90 are therefore written by RotatePixels.
  TBitmap from(3, 3, 4), to(3, 3, 4, 99);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) from.Set(x, y, {uint8_t(1 + x + 3 * y), 0, 0, 255});
  RotatePixels(from.p, to.p, a);
  std::vector<int> out;
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) out.push_back(to.Get(x, y)[0]);
  return out;
}

TEST(ImageFilters, RotateTurnsByHalfTheAngle) {
  EXPECT_EQ(Rotated(0), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));  // no division by the angle
  // The result matches the clockwise turn of RotateRight: the top row reads the left column bottom
  // up, 7 4 1.
  EXPECT_EQ(Rotated(180), (std::vector<int>{7, 4, 1, 8, 5, 2, 9, 6, 3}));  // a quarter turn
  // 45 degrees: c = s = 724; positions floor toward minus infinity, three stay black
  EXPECT_EQ(Rotated(90), (std::vector<int>{4, 2, 0, 8, 6, 3, 0, 9, 0}));
}

TEST(ImageFilters, EdgeMapOffsets) {
  // The destination starts at 99, but every pixel except (0,1) is expected to be 0, so EdgePixels
  // writes the whole target.
  TBitmap from(4, 4, 3, 20), to(4, 4, 3, 99);
  from.Set(0, 2, {2, 2, 2});
  EdgePixels(from.p, to.p);
  // only (1,1) is visited: S = 8 x 20 + 2 = 162, P = source (0,2) = 2, written at (0,1)
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(to.Get(x, y), (x == 0 && y == 1 ? Bytes{144, 144, 144} : Bytes{0, 0, 0})) << x << "," << y;
  TBitmap small(3, 3, 3, 20), out(3, 3, 3, 99);
  EdgePixels(small.p, out.p);
  // An even 3 x 3 image of 20s gives 0 at its centre.
  EXPECT_EQ(out.Get(1, 1), (Bytes{0, 0, 0}));
}

// The blur works in place, left to right, so the middle pixel averages the already blurred 15 with
// 30 and 90.
TEST(ImageFilters, BlurUsesValuesAlreadyBlurred) {
  TBitmap b(3, 1);
  b.Set(0, 0, {0});
  b.Set(1, 0, {30});
  b.Set(2, 0, {90});
  BlurPixels(b.p, 4);  // radius 0
  EXPECT_EQ(b.Get(1, 0)[0], 30);
  BlurPixels(b.p, 10);  // radius 1: (0+30)/2, (15+30+90)/3, (45+90)/2
  EXPECT_EQ(b.Get(0, 0)[0], 15);
  EXPECT_EQ(b.Get(1, 0)[0], 45);
  // 135 / 2 = 67.5 comes out as 67, so this average truncates.
  EXPECT_EQ(b.Get(2, 0)[0], 67);
}

TEST(ImageFilters, SharpenCentreOnly) {
  struct {
    uint8_t centre;
    int a;
    uint8_t want;
  } cases[] = {{40, 128, 19}, {200, 255, 254}, {200, 0, 199}, {100, 128, 99}};
  for (const auto& c : cases) {
    TBitmap b(3, 3, 4, 100);
    // Only the centre differs from its 100 neighbours; its fourth byte, 7, is expected back
    // unchanged.
    b.Set(1, 1, {c.centre, c.centre, c.centre, 7});
    SharpenPixels(b.p, c.a);
    EXPECT_EQ(b.Get(1, 1), (Bytes{c.want, c.want, c.want, 7})) << int(c.centre) << " " << c.a;
    EXPECT_EQ(b.Get(0, 0)[0], 100);  // the border stays
  }
}

TEST(ImageFilters, BlendAlphaAndClipping) {
  // Percent becomes a 0..255 weight: 50% is 127.5, which rounds to 128; 1% is 2.55, which rounds
  // to 3; negatives give 0.
  EXPECT_EQ(BlendAlpha(50), 128);
  EXPECT_EQ(BlendAlpha(100), 255);
  EXPECT_EQ(BlendAlpha(1), 3);
  EXPECT_EQ(BlendAlpha(0), 0);
  EXPECT_EQ(BlendAlpha(-10), 0);
  TBitmap src(2, 2, 4, 200), dst(2, 2, 4, 100);
  src.Set(1, 1, {0, 0, 0, 0});
  // At offset (1,1) only the source's (0,0), which is 200, lands on the 2 x 2 destination. Blended
  // at 128 with 100 it gives 150 in all four bytes, alpha included.
  BlendPixels(src.p, dst.p, 1, 1, 128);
  EXPECT_EQ(dst.Get(1, 1), (Bytes{150, 150, 150, 150}));
  EXPECT_EQ(dst.Get(0, 1), (Bytes{100, 100, 100, 100}));
  BlendPixels(src.p, dst.p, -1, -1, 128);  // only the source's bottom-right pixel lands, at (0,0)
  // Source 0 blended at 128 over 100 gives 50.
  EXPECT_EQ(dst.Get(0, 0), (Bytes{50, 50, 50, 50}));
  EXPECT_EQ(dst.Get(1, 0), (Bytes{100, 100, 100, 100}));
}

}  // namespace

// Copies from a 2 x 2 source whose pixels are numbered 1..4 (first byte)
// onto a cleared 4 x 4 destination, read back row by row.
struct TCopyCase {
  const char* name;
  // Source rectangle, then destination rectangle, as passed straight to CopyScaledRect; rows is
  // the expected first byte of each destination pixel, with rows split by "/".
  int sx, sy, sw, sh, dx, dy, dw, dh;
  const char* rows;
};

TEST(ImageFilters, CopyScaledRectTable) {
  const TCopyCase cases[] = {
      {"same size", 0, 0, 2, 2, 1, 1, 2, 2, "0000/0120/0340/0000"},
      {"doubled", 0, 0, 2, 2, 0, 0, 4, 4, "1122/1122/3344/3344"},
      {"halved", 0, 0, 2, 2, 3, 3, 1, 1, "0000/0000/0000/0001"},
      {"clipped at the destination's corner", 0, 0, 2, 2, -1, -1, 2, 2, "4000/0000/0000/0000"},
      {"clipped at the far edges", 0, 0, 2, 2, 3, 3, 2, 2, "0000/0000/0000/0001"},
      {"source partly outside", 1, 1, 2, 2, 0, 0, 2, 2, "4000/0000/0000/0000"},
      {"zero extent", 0, 0, 0, 2, 0, 0, 2, 2, "0000/0000/0000/0000"},
      {"reversed destination", 0, 0, 2, 2, 0, 0, -2, 2, "0000/0000/0000/0000"},
  };
  for (const TCopyCase& c : cases) {
    TBitmap src(2, 2, 4), dst(4, 4, 4);
    // i % 2 and i / 2 lay out 1 2 over 3 4; the other three bytes are 9, so a whole-pixel copy can
    // be checked.
    for (int i = 0; i < 4; ++i) src.Set(i % 2, i / 2, {static_cast<uint8_t>(i + 1), 9, 9, 9});
    CopyScaledRect(src.p, c.sx, c.sy, c.sw, c.sh, dst.p, c.dx, c.dy, c.dw, c.dh);
    std::string rows;
    for (int y = 0; y < 4; ++y) {
      if (y) rows += '/';
      // Each first byte is written as one digit, which holds because every value here is 0 to 4.
      for (int x = 0; x < 4; ++x) rows += static_cast<char>('0' + dst.Get(x, y)[0]);
    }
    EXPECT_EQ(rows, c.rows) << c.name;
    // Whole pixels move, and the row padding stays untouched.
    for (int y = 0; y < 4; ++y)
      for (int b = 16; b < dst.stride; ++b) EXPECT_EQ(dst.p.Row(y)[b], 0) << c.name;
    // A copied pixel must bring its 9s along, so partial-byte copies show here.
    if (dst.Get(0, 0)[0]) {
      EXPECT_EQ(dst.Get(0, 0), (Bytes{dst.Get(0, 0)[0], 9, 9, 9})) << c.name;
    }
  }
}
