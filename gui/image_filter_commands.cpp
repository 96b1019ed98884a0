// The image filters, the copies and the blend: each takes the bitmap of an
// image object (or of a form's "img"), works on a copy in a raw pixel format
// and gives the result back to the object. The arithmetic lives in commands/image_filters.
#include "gui/image_filter_commands.h"

#include <QImage>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "commands/args.h"
#include "commands/image_filters.h"
#include "commands/registry.h"
#include "core/errors.h"
#include "core/expression.h"
#include "core/kbhash.h"
#include "core/kobubase.h"
#include "core/terms.h"
#include "gui/gui_objects.h"

namespace kobu {

namespace {

[[noreturn]] void OutOfRange(TKobuBase& base, const std::string& text) {
  ScriptError(base, "数値\"%s\"は範囲外です。", {text});
}

// The bitmap box of the object the next argument names.
TImageBox& TargetBox(TKobuBase& base) {
  THashNode* word = nullptr;
  TObjNode* rec = Objects(base).RecordOfWord(ArgName(base), false, &word);
  TImageBox* box = Objects(base).ImageBox(*rec);
  if (!box) ScriptError(base, "\"%s\"は、イメージではありません。", {word->Name});
  return *box;
}

TPixels PixelsOf(QImage& image) {
  TPixels p;
  p.Bits = image.bits();
  p.Width = image.width();
  p.Height = image.height();
  p.Stride = static_cast<int>(image.bytesPerLine());
  p.PixelBytes = image.depth() / 8;
  return p;
}

// 24 bits a pixel (blue, green, red) or 32 (blue, green, red, carried byte).
QImage WorkingCopy(TKobuBase& base, const QImage& image, bool wide) {
  if (image.isNull()) return {};
  QImage work = image.convertToFormat(wide ? QImage::Format_RGB32 : QImage::Format_BGR888);
  if (!RowFits(work.width(), work.depth() / 8))
    OutOfRange(base, std::to_string(static_cast<long long>(work.width()) * (work.depth() / 8)));
  return work;
}

// Runs `filter` on a copy of the target's bitmap and gives the copy back.
void FilterInPlace(TKobuBase& base, TImageBox& box, bool wide, const std::function<void(const TPixels&)>& filter) {
  QImage work = WorkingCopy(base, box.Image(), wide);
  if (work.isNull()) return;
  filter(PixelsOf(work));
  box.SetImage(work, true);
}

// Filters that write a fresh bitmap of `size` from the source.
void FilterInto(TKobuBase& base, TImageBox& box, bool wide, bool turned,
                const std::function<void(const TPixels&, const TPixels&)>& filter) {
  QImage work = WorkingCopy(base, box.Image(), wide);
  if (work.isNull()) return;
  QImage out(turned ? work.size().transposed() : work.size(), work.format());
  if (out.isNull()) OutOfRange(base, std::to_string(work.width()));
  filter(PixelsOf(work), PixelsOf(out));
  box.SetImage(out, !turned);
}

void CmdInvert(TKobuBase& base) { FilterInPlace(base, TargetBox(base), false, InvertPixels); }
void CmdSolarise(TKobuBase& base) { FilterInPlace(base, TargetBox(base), false, SolarisePixels); }
void CmdGrey(TKobuBase& base) { FilterInPlace(base, TargetBox(base), false, GreyPixels); }
void CmdFlipVertical(TKobuBase& base) { FilterInPlace(base, TargetBox(base), false, FlipVertical); }
void CmdFlipHorizontal(TKobuBase& base) { FilterInPlace(base, TargetBox(base), false, FlipHorizontal); }
void CmdEdge(TKobuBase& base) { FilterInto(base, TargetBox(base), false, false, EdgePixels); }
void CmdRotateRight(TKobuBase& base) { FilterInto(base, TargetBox(base), false, true, RotateRight); }

void CmdBrightness(TKobuBase& base) {
  double n = static_cast<double>(ArgNumber(base));
  TImageBox& box = TargetBox(base);
  double r = std::nearbyint(n);
  if (!(std::fabs(r) >= 1 && std::fabs(r) <= 255)) return;
  FilterInPlace(base, box, false, [n](const TPixels& p) { BrightenPixels(p, n); });
}

void CmdGamma(TKobuBase& base) {
  double g = static_cast<double>(ArgNumber(base));
  TImageBox& box = TargetBox(base);
  if (!(g >= 0.75 && g <= 3.0) || g == 2.2) return;
  FilterInPlace(base, box, false, [g](const TPixels& p) { GammaPixels(p, g); });
}

void CmdRotate(TKobuBase& base) {
  double a = static_cast<double>(ArgNumber(base));
  TImageBox& box = TargetBox(base);
  if (!std::isfinite(a)) OutOfRange(base, std::to_string(a));
  FilterInto(base, box, true, false, [a](const TPixels& from, const TPixels& to) { RotatePixels(from, to, a); });
}

void CmdBlur(TKobuBase& base) {
  double n = static_cast<double>(ArgNumber(base));
  TImageBox& box = TargetBox(base);
  if (!(std::nearbyint(n / 10.0) >= 1)) return;
  FilterInPlace(base, box, false, [n](const TPixels& p) { BlurPixels(p, n); });
}

void CmdSharpen(TKobuBase& base) {
  std::string text = ArgText(base);
  TImageBox& box = TargetBox(base);
  long double a = std::nearbyint(TextToNumber(text));
  if (!(a >= 0 && a <= 255)) OutOfRange(base, text);
  const int strength = static_cast<int>(a);
  FilterInPlace(base, box, true, [strength](const TPixels& p) { SharpenPixels(p, strength); });
}

void CmdSepia(TKobuBase& base) {
  std::string colourText = ArgText(base);
  TImageBox& box = TargetBox(base);
  QColor colour(Qt::black);
  if (!ParseColour(colourText, colour)) colour = Qt::black;
  const int r = colour.red(), g = colour.green(), b = colour.blue();
  FilterInPlace(base, box, false, [r, g, b](const TPixels& p) { SepiaPixels(p, r, g, b); });
}

// The four numbers of a rectangle argument (left, top, right, bottom).
std::vector<long double> RectangleArg(TKobuBase& base, const std::string& raw) {
  std::vector<std::string> items = CoordinateItems(base, raw);
  if (items.size() == 1 && items[0].find(',') != std::string::npos && items[0].find('`') == std::string::npos)
    items = CoordinateItems(base, "`" + items[0] + "`");
  items = RectangleItems(base, items);
  std::vector<long double> v;
  for (int i = 0; i < 4; ++i) {
    long double n = std::nearbyint(TextToNumber(items[i]));
    if (!(n >= -32768 && n <= 32767)) OutOfRange(base, items[i]);
    v.push_back(n);
  }
  return v;
}

// イメージ半透明コピー (source を, destination の, rectangle に, percentage).
void CmdBlend(TKobuBase& base) {
  double percent = static_cast<double>(ArgNumber(base));
  std::string rectText = ArgName(base);
  TImageBox& dest = TargetBox(base);
  TImageBox& source = TargetBox(base);
  std::vector<long double> r = RectangleArg(base, rectText);
  const int alpha = BlendAlpha(percent);
  if (alpha == 0 || source.Image().isNull() || dest.Image().isNull()) return;
  const int left = static_cast<int>(r[0]), top = static_cast<int>(r[1]);
  QImage src = source.Image().convertToFormat(QImage::Format_RGB32);
  if (r[2] != 0 || r[3] != 0) {
    const int w = static_cast<int>(r[2] - r[0]), h = static_cast<int>(r[3] - r[1]);
    if (w < 0 || h < 0) return;  // a reversed rectangle draws nothing
    QSize size(w ? w : src.width(), h ? h : src.height());
    if (size != src.size()) src = src.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  }
  QImage dst = dest.Image().convertToFormat(QImage::Format_RGB32);
  if (src.isNull() || dst.isNull()) return;
  BlendPixels(PixelsOf(src), PixelsOf(dst), left, top, alpha);
  dest.SetImage(dst, true);
}

// A bitmap in 32 bits a pixel, for the copies.
QImage Rgb32(const QImage& image) { return image.convertToFormat(QImage::Format_RGB32); }

// The bitmap box of an object for the copies (a destination: its drawing
// surface): null when the object has none (a missing object fails as in
// TargetBox).
TImageBox* CopyBox(TKobuBase& base, const std::string& raw, bool destination) {
  TObjNode* rec = Objects(base).RecordOfWord(raw, false);
  return destination ? Objects(base).Canvas(*rec) : Objects(base).ImageBox(*rec);
}

// Copies the rectangle (sx, sy, sw, sh) of `source` into (dx, dy, dw, dh) of
// `dest`'s bitmap, scaled. The copied pixels are opaque on a see-through canvas.
void CopyInto(TImageBox& dest, const QImage& source, int sx, int sy, int sw, int sh, int dx, int dy, int dw, int dh) {
  QImage src = Rgb32(source);
  QImage dst = dest.Image().convertToFormat(dest.SeeThrough ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  if (src.isNull() || dst.isNull()) return;
  CopyScaledRect(PixelsOf(src), sx, sy, sw, sh, PixelsOf(dst), dx, dy, dw, dh);
  dest.SetImage(dst, true);
}

// イメージコピー (source を, destination の, rectangle に): the source bitmap is
// drawn at (left, top); a rectangle with a right or bottom stretches it to
// (right - left) x (bottom - top), where an extent of 0 keeps the source's and
// a reversed one draws nothing.
void CmdCopy(TKobuBase& base) {
  std::string rectText = ArgName(base);
  std::string destName = ArgName(base);
  std::string sourceName = ArgName(base);
  TImageBox* source = CopyBox(base, sourceName, false);
  TImageBox* dest = CopyBox(base, destName, true);
  std::vector<long double> r = RectangleArg(base, rectText);
  if (!source || !dest || source->Image().isNull() || dest->Image().isNull()) return;
  const QImage image = source->Image();
  const int left = static_cast<int>(r[0]), top = static_cast<int>(r[1]);
  int w = image.width(), h = image.height();
  if (r[2] != 0 || r[3] != 0) {
    const long double rw = r[2] - r[0], rh = r[3] - r[1];
    if (rw < 0 || rh < 0) return;
    if (rw > 0) w = static_cast<int>(rw);
    if (rh > 0) h = static_cast<int>(rh);
  }
  CopyInto(*dest, image, 0, 0, image.width(), image.height(), left, top, w, h);
}

// イメージ部分コピー (source の, source rectangle を, destination の, destination
// rectangle に): the source rectangle is copied, scaled, into the destination
// rectangle; a destination of right and bottom 0 (or an extent of 0) takes the
// source rectangle's size. Reversed rectangles copy nothing.
void CmdPartCopy(TKobuBase& base) {
  std::string destRectText = ArgName(base);
  std::string destName = ArgName(base);
  std::string sourceRectText = ArgName(base);
  std::string sourceName = ArgName(base);
  const std::string command = RunningCommandName(base, "イメージ部分コピー");
  // Both names must be words; anything else wrong is a wrong argument.
  auto boxOf = [&](const std::string& raw) -> TImageBox& {
    std::string name = raw;
    if (!name.empty() && (name[0] == '"' || name[0] == '`')) name = EvaluateArgument(base, name);
    THashNode* word = base.Words.Find(name, false);
    if (!word) ScriptError(base, "オブジェクト\"%s\"は、作成されていません。", {name});
    TObjNode* rec = word->Kind == wkObject ? Objects(base).Record(static_cast<int>(word->Number)) : nullptr;
    TImageBox* box = rec ? Objects(base).ImageBox(*rec) : nullptr;
    if (!box || box->Image().isNull()) ScriptError(base, "\"%s\"命令の引数に誤りがあります。", {command});
    return *box;
  };
  TImageBox& source = boxOf(sourceName);
  TImageBox& dest = boxOf(destName);
  std::vector<long double> s, d;
  try {
    s = RectangleArg(base, sourceRectText);
    d = RectangleArg(base, destRectText);
  } catch (const EKobu&) {
    ScriptError(base, "\"%s\"命令の引数に誤りがあります。", {command});
  }
  const int sw = static_cast<int>(s[2] - s[0]), sh = static_cast<int>(s[3] - s[1]);
  int dw = static_cast<int>(d[2] - d[0]), dh = static_cast<int>(d[3] - d[1]);
  if (d[2] == 0 && d[3] == 0) dw = sw, dh = sh;
  if (dw == 0) dw = sw;
  if (dh == 0) dh = sh;
  if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
  CopyInto(dest, source.Image(), static_cast<int>(s[0]), static_cast<int>(s[1]), sw, sh, static_cast<int>(d[0]),
           static_cast<int>(d[1]), dw, dh);
}

const THandlerBinding kBindings[] = {
    {323, CmdInvert},      {324, CmdSolarise},   {325, CmdBrightness},     {326, CmdGamma},
    {327, CmdEdge},        {328, CmdBlur},       {329, CmdSharpen},        {330, CmdSepia},
    {332, CmdGrey},        {336, CmdCopy},       {337, CmdPartCopy},       {338, CmdBlend},
    {339, CmdFlipVertical}, {340, CmdFlipHorizontal}, {341, CmdRotateRight}, {342, CmdRotate},
};

}  // namespace

void BindImageFilterHandlers() { BindHandlers(kBindings); }

}  // namespace kobu
