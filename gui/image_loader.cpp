/*
 * Turns a script's picture name into an opaque RGB32 bitmap, trying its sources in a fixed order:
 * a packed file, the clipboard, an image or form object when the name has no extension, then a
 * file chosen by its extension. BMP, ICO, JPEG and PNG are decoded by Qt from the file's whole
 * bytes with the format forced. An .exe file gives its first icon, and any other extension goes to
 * the image plug-ins if they claim the name. Transparent parts are painted over white, and each
 * failure ends in a script error naming the picture.
 */
#include "gui/image_loader.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QImageReader>
#include <QPainter>
#include <cstdlib>
#include <algorithm>

#include "commands/icon_files.h"
#include "core/errors.h"
#include "core/kbhash.h"
#include "core/kobubase.h"
#include "core/properties.h"
#include "core/sjis.h"
#include "gui/gui_objects.h"
#include "host/filemix.h"
#include "platform/cp932.h"
#include "platform/file_io.h"
#include "platform/image_plugins.h"
#include "platform/paths.h"
#include "system/file_commands.h"

namespace kobu {

namespace {

// The extension of the last path part, lower-cased ASCII, with its dot;
// empty when there is none. A trail byte is never taken for "\" or ".".
std::string LowerExtension(const std::string& name) {
  size_t dot = std::string::npos;
  // The loop steps by whole characters, so a trail byte equal to a separator or a dot is passed
  // over. A separator forgets any earlier dot, so "dir.x\file" has no extension while "Pic.PNG"
  // gives ".png".
  for (size_t i = 0; i < name.size(); i += CharLenAt(name, i)) {
    char c = name[i];
    if (c == '/' || c == '\\') dot = std::string::npos;
    else if (c == '.') dot = i;
  }
  if (dot == std::string::npos) return std::string();
  std::string ext = name.substr(dot);
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext;
}

// Bitmaps have no alpha: see-through parts of icons and PNGs show white, as
// on a fresh canvas.
QImage Opaque(const QImage& image) {
  // A null image, or one without alpha, only changes format, so an empty clipboard stays null.
  if (image.isNull() || !image.hasAlphaChannel()) return image.convertToFormat(QImage::Format_RGB32);
  QImage out(image.size(), QImage::Format_RGB32);
  out.fill(Qt::white);
  QPainter p(&out);
  p.drawImage(0, 0, image);
  p.end();
  return out;
}

QImage LoadFile(TKobuBase& base, const std::string& name, const std::string& path, const char* format) {
  std::string bytes;
  if (!ReadWholeFile(NativePath(path), bytes)) ScriptError(base, "画像ファイル\"%s\"が読込めません。", {name});
  QByteArray data = QByteArray::fromStdString(bytes);
  QBuffer buffer(&data);
  // The format is forced from the extension, so data of another kind fails here instead of being
  // read as what it is.
  QImageReader reader(&buffer, format);
  QImage image = reader.read();
  if (image.isNull())
    ScriptErrorSj(base, FillArgs(sj("画像ファイル\"%s\"が読込めません。"), {name}) +
                            Utf8ToCp932(reader.errorString().toStdString()));
  return Opaque(image);
}

// The first icon of a program.
QImage LoadProgramIcon(TKobuBase& base, const std::string& name, const std::string& path) {
  std::string bytes, ico, why;
  QImage image;
  // Each step runs only when the one before succeeded: the file, then the icon at index 0, then
  // its picture. Any failure gives the same message.
  if (!ReadWholeFile(NativePath(path), bytes) || !IconAt(bytes, 0, ico, why) || (image = IconPicture(ico)).isNull())
    ScriptError(base, "画像ファイル\"%s\"が読込めません。", {name});
  return image;
}

// A picture in a format the plug-ins read. A plug-in that fails, and data
// that no plug-in accepts although one claims the name, are read errors.
QImage LoadPluginPicture(TKobuBase& base, const std::string& name, const std::string& path) {
  std::string bytes, why;
  TDibImage picture;
  if (!ReadWholeFile(NativePath(path), bytes) ||
      Objects(base).ImagePlugins().LoadPicture(bytes, picture, why) != TSpiLib32::lpDone)
    ScriptErrorSj(base, FillArgs(sj("\"%s\"が読込めません。"), {name}) + sj("Susie PlugInの読み込みエラー。"));
  // Colours is read as Width pixels per row, top row first, and each row is copied as 32-bit
  // values into one scan line.
  QImage image(picture.Width, picture.Height, QImage::Format_RGB32);
  for (int y = 0; y < picture.Height; ++y)
    std::copy_n(picture.Colours.data() + static_cast<size_t>(y) * picture.Width, picture.Width,
                reinterpret_cast<uint32_t*>(image.scanLine(y)));
  return image;
}

const char* FormatOf(const std::string& ext) {
  if (ext == ".bmp") return "BMP";
  if (ext == ".ico") return "ICO";
  if (ext == ".jpg" || ext == ".jpeg") return "JPEG";
  if (ext == ".png") return "PNG";
  return nullptr;
}

}  // namespace

QImage IconPicture(const std::string& ico) {
  QByteArray data = QByteArray::fromStdString(ico);
  QBuffer buffer(&data);
  QImageReader reader(&buffer, "ICO");
  QImage best;
  // A reader that reports no count still gets one read, since the loop count is at least 1.
  for (int i = 0, n = std::max(1, reader.imageCount()); i < n; ++i) {
    if (i > 0 && !reader.jumpToImage(i)) break;
    QImage image = reader.read();
    if (image.isNull()) continue;
    // The width nearest 32 wins and a tie keeps the earlier image: of 16, 32 and 48 the 32 is
    // kept, of 16 and 48 the 16.
    if (best.isNull() || std::abs(image.width() - 32) < std::abs(best.width() - 32)) best = image;
  }
  if (best.isNull()) return best;
  QImage out(best.size(), QImage::Format_RGB32);
  out.fill(Qt::white);
  QPainter p(&out);
  p.drawImage(0, 0, best);
  return out;
}

QImage LoadImage(TKobuBase& base, const std::string& name) {
  // The packed file is looked for first, so a packed file named クリップボード is read instead of the
  // clipboard.
  std::string packed = ResolvePackedFile(base, name);
  if (packed.empty() && name == sj("クリップボード"))
    return Opaque(QApplication::clipboard()->image());
  std::string ext = LowerExtension(name);
  // A name with no extension that is not packed is taken as an object name. Only a word of object
  // kind whose record is an image or a form gives a picture.
  if (ext.empty() && packed.empty()) {
    THashNode* word = base.Words.Find(name, false);
    TGuiObjects& objects = Objects(base);
    TObjNode* rec = word && word->Kind == wkObject ? objects.Record(static_cast<int>(word->Number)) : nullptr;
    TImageBox* box = rec && (rec->Kind == okImage || rec->Kind == okForm) ? objects.ImageBox(*rec) : nullptr;
    if (!box) ScriptErrorSj(base, sj("画像として、") + "\"" + name + "\"" + sj("を読み込めません。"));
    return box->Image().convertToFormat(QImage::Format_RGB32);
  }
  const std::string path = packed.empty() ? ResolveReadPath(base, name) : packed;
  if (const char* format = FormatOf(ext)) return LoadFile(base, name, path, format);
  if (ext == ".exe") return LoadProgramIcon(base, name, path);
  if (!Objects(base).ImagePlugins().SupportsExtension(name))
    ScriptErrorSj(base, FillArgs(sj("\"%s\"が読込めません。"), {name}) + sj("未対応のファイル形式です。"));
  return LoadPluginPicture(base, name, path);
}

}  // namespace kobu
