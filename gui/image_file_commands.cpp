// Pictures leaving and entering image objects: the colour depth, saving to
// files and the clipboard, printing, capturing windows and icons of files.
#include "gui/image_file_commands.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>

#include "commands/args.h"
#include "commands/dib.h"
#include "commands/icon_files.h"
#include "commands/registry.h"
#include "core/errors.h"
#include "core/expression.h"
#include "core/kbhash.h"
#include "core/kobubase.h"
#include "core/sjis.h"
#include "core/terms.h"
#include "core/ui.h"
#include "gui/gui_objects.h"
#include "gui/image_loader.h"
#include "gui/mainwindow_commands.h"
#include "host/security.h"
#include "platform/cp932.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/x11_windows.h"
#include "system/file_commands.h"

namespace kobu {

namespace {

// Reports the argument text as it was written; being noreturn, no code after a failed range check
// runs.
[[noreturn]] void OutOfRange(TKobuBase& base, const std::string& text) {
  ScriptError(base, "数値\"%s\"は範囲外です。", {text});
}

// The sixteen standard colours, in the order of their palette.
const QList<QRgb>& StandardColours() {
  static const QList<QRgb> colours = {
      0xFF000000, 0xFF800000, 0xFF008000, 0xFF808000, 0xFF000080, 0xFF800080, 0xFF008080, 0xFF808080,
      0xFFC0C0C0, 0xFFFF0000, 0xFF00FF00, 0xFFFFFF00, 0xFF0000FF, 0xFFFF00FF, 0xFF00FFFF, 0xFFFFFFFF};
  return colours;
}

// The picture with one palette index a pixel: two colours, the sixteen
// standard ones, or a palette of up to 256 made for it. Each pixel takes
// the nearest colour, without dithering.
QImage Indexed(const QImage& image, int bits) {
  // ThresholdDither with AvoidDither maps each pixel to the nearest palette entry instead of
  // spreading error, so flat areas stay flat.
  const Qt::ImageConversionFlags flags = Qt::ThresholdDither | Qt::AvoidDither;
  if (bits == 1) return image.convertToFormat(QImage::Format_Mono, flags);
  // At 4 bits the fixed sixteen-colour table is forced on the 8-bit indexed format, so at most 16
  // indices appear.
  if (bits == 4) return image.convertToFormat(QImage::Format_Indexed8, StandardColours(), flags);
  // At 8 bits Qt builds its own palette of up to 256 colours.
  return image.convertToFormat(QImage::Format_Indexed8, flags);
}

// The picture as it is written at `bits` a pixel.
TDibPicture DibOf(const QImage& image, int bits) {
  // Depths of 8 or less fill Palette and Indices; higher depths fill Colours instead.
  TDibPicture pic;
  pic.Width = image.width();
  pic.Height = image.height();
  pic.Bits = bits;
  if (bits <= 8) {
    const QImage q = Indexed(image, bits);
    // The alpha byte is dropped from each palette entry, leaving 0x00RRGGBB.
    for (QRgb c : q.colorTable()) pic.Palette.push_back(c & 0xFFFFFF);
    // The product is taken in size_t so a large picture cannot overflow int. Rows go top to bottom
    // with one index a pixel and no padding, so 3x2 gives 6 indices.
    pic.Indices.reserve(static_cast<size_t>(pic.Width) * pic.Height);
    for (int y = 0; y < pic.Height; ++y)
      for (int x = 0; x < pic.Width; ++x) pic.Indices.push_back(static_cast<uint8_t>(q.pixelIndex(x, y)));
    return pic;
  }
  // Above 8 bits the pixels are handed over as 32-bit values, whatever depth Bits names.
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  pic.Colours.reserve(static_cast<size_t>(pic.Width) * pic.Height);
  for (int y = 0; y < pic.Height; ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    pic.Colours.insert(pic.Colours.end(), line, line + pic.Width);
  }
  return pic;
}

// The colours the picture keeps at `bits` a pixel.
QImage AtDepth(const QImage& image, int bits) {
  // The reduced picture is turned back into RGB32, so the box keeps the reduced colours in a
  // drawable full-colour format.
  if (bits <= 8) return Indexed(image, bits).convertToFormat(QImage::Format_RGB32);
  // RGB555 keeps only 32 levels a channel; the round trip bakes that loss into the picture.
  if (bits == 16) return image.convertToFormat(QImage::Format_RGB555).convertToFormat(QImage::Format_RGB32);
  return image;
}

// The bitmap box of an イメージ or a form the next argument names.
TImageBox& PictureArg(TKobuBase& base, THashNode** word = nullptr) {
  THashNode* w = nullptr;
  TObjNode* rec = Objects(base).RecordOfWord(ArgName(base), false, &w);
  if (word) *word = w;
  // Only image and form records are looked at; for other kinds box stays null and the error fires.
  TImageBox* box = rec->Kind == okImage || rec->Kind == okForm ? Objects(base).ImageBox(*rec) : nullptr;
  if (!box) ScriptError(base, "\"%s\"は、イメージではありません。", {w->Name});
  // A form's bitmap is first fitted to its current size with its fill colour, so what is saved
  // matches what the form shows.
  if (rec->Kind == okForm) box->FitImageToSize(box->Fill);
  return *box;
}

// 画像ビット数変更 (?を,?ビットに)
void CmdSetDepth(TKobuBase& base) {
  const std::string bitsText = ArgText(base);
  const std::string name = ArgName(base);
  TObjNode* rec = nullptr;
  if (THashNode* word = base.Words.Find(name, false); word && word->Kind == wkObject)
    rec = Objects(base).Record(static_cast<int>(word->Number));
  TImageBox* box = rec && (rec->Kind == okImage || rec->Kind == okForm) ? Objects(base).ImageBox(*rec) : nullptr;
  if (!box) ScriptError(base, "オブジェクト\"%s\"は、作成されていません。", {name});
  // The count must be a whole number from the listed set: "8" passes, while "8.5" and "12" fail.
  const long double n = TextToNumber(bitsText);
  const int bits = static_cast<int>(n);
  if (n != bits || (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32))
    ScriptErrorSj(base, FillArgs(sj("\"%s\"命令の引数に誤りがあります。"), {RunningCommandName(base, "画像ビット数変更")}) +
                            bitsText + sj("ビットはサポートしていません。"));
  // An empty picture only records the depth. A loaded one is reduced now, so later drawing shows
  // the reduced colours, and Depth is kept for saving.
  if (!box->Image().isNull()) box->SetImage(AtDepth(box->Image(), bits), true);
  box->Depth = bits;
}

// The reason arrives in UTF-8 and is converted to CP932 before being appended to the message.
[[noreturn]] void WriteFailed(TKobuBase& base, const std::string& file, const std::string& reasonUtf8) {
  ScriptErrorSj(base, FillArgs(sj("ファイル\"%s\"の、読み込みか書き込みに、失敗しました。"), {file}) +
                          Utf8ToCp932(reasonUtf8));
}

// The bytes a picture is saved as, by the lower-cased extension; false for
// an extension no writer has.
bool Encode(TKobuBase& base, TImageBox& box, const std::string& ext, const std::string& file, std::string& bytes) {
  const QImage& image = box.Image();
  if (image.isNull()) WriteFailed(base, file, "the picture is empty");
  // A depth of 0 is saved as 24 bits.
  const int depth = box.Depth ? box.Depth : 24;
  if (ext == ".bmp") {
    bytes = BmpFile(DibOf(image, depth));
    return true;
  }
  if (ext == ".ico") {
    // An icon kept by the icon extraction command is written back byte for byte. Otherwise an icon
    // is built at 4 bits when the depth is 4, else at 32.
    const std::string* icon = box.Icon();
    bytes = icon ? *icon : IcoFile(DibOf(image, depth == 4 ? 4 : 32));
    return true;
  }
  QImage out;
  int quality = -1;
  const char* format = nullptr;
  if (ext == ".jpg" || ext == ".jpeg") {
    // The JPEG quality setting defaults to "100" when unset and is rounded, so "99.6" gives 100; a
    // result outside 1 to 100 is an error.
    THashNode* w = base.Settings[swJpegQuality];
    const std::string text = w ? static_cast<const std::string&>(w->Value) : std::string("100");
    const long double q = std::nearbyint(TextToNumber(text));
    if (!(q >= 1 && q <= 100)) OutOfRange(base, text);
    quality = static_cast<int>(q);
    format = "JPEG";
    // JPEG has no palette, so the picture is flattened to 24-bit RGB.
    out = image.convertToFormat(QImage::Format_RGB888);
  } else if (ext == ".png") {
    format = "PNG";
    // PNG follows the depth: indexed at 8 or less, RGB32 at 32, 24-bit RGB for 16 and 24.
    out = depth <= 8 ? Indexed(image, depth) : image.convertToFormat(depth == 32 ? QImage::Format_RGB32
                                                                                 : QImage::Format_RGB888);
  } else {
    // Other extensions return false, so the caller raises its unsupported-file error.
    return false;
  }
  QByteArray data;
  QBuffer buffer(&data);
  // Encoding goes into memory first, so a failed encode never reaches the file.
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  // Quality stays -1 for PNG, leaving the writer's default.
  if (quality > 0) writer.setQuality(quality);
  if (!writer.write(out)) WriteFailed(base, file, writer.errorString().toStdString());
  bytes = data.toStdString();
  return true;
}

// イメージ保存 (?へ,?を)
void CmdSave(TKobuBase& base) {
  TImageBox& box = PictureArg(base);
  const std::string file = ArgText(base);
  // This name skips the access check and encoding; the clipboard gets the box's picture as it is,
  // not reduced to Depth.
  if (file == sj("クリップボード")) {
    QApplication::clipboard()->setImage(box.Image());
    return;
  }
  if (!CheckFileAccess(base, file, sj("イメージを\"") + file + sj("\"へ保存します。"))) return;
  std::string ext;
  // The extension is found by walking whole characters with CharLenAt, so a trailing byte of a
  // double-byte character is never taken for '/', '\\' or '.'. A separator clears ext, each dot
  // restarts it, and ASCII letters are lower-cased: "dir.v1\\Pic.PNG" gives ".png", and
  // "dir.v1\\readme" gives "".
  for (size_t i = 0; i < file.size(); i += CharLenAt(file, i)) {
    if (file[i] == '/' || file[i] == '\\') ext.clear();
    else if (file[i] == '.') ext = ".";
    else if (!ext.empty()) ext += static_cast<char>(file[i] >= 'A' && file[i] <= 'Z' ? file[i] - 'A' + 'a' : file[i]);
  }
  std::string bytes;
  if (!Encode(base, box, ext, file, bytes))
    ScriptError(base, "\"%s\"は、未対応の画像ファイルです。", {file});
  // errno is cleared so strerror reports what the write left, not an older error.
  errno = 0;
  if (!WriteWholeFile(NativePath(file), bytes)) WriteFailed(base, file, std::strerror(errno));
}

// イメージ印刷 (?を)
void CmdPrint(TKobuBase& base) {
  std::string name = ArgName(base);
  std::string pdf;
  // The printer is prepared before the object is looked up; when preparation fails the command
  // ends without an error.
  if (!PreparePrinter(base, pdf)) return;
  THashNode* word = base.Words.Find(name, false);
  // A name that is no word is evaluated and the result looked up, so an expression giving the
  // object's name also works.
  if (!word) word = base.Words.Find(EvaluateArgument(base, name), false);
  TObjNode* rec = word && word->Kind == wkObject ? Objects(base).Record(static_cast<int>(word->Number)) : nullptr;
  // Unlike saving, only image objects print; forms are refused.
  TImageBox* box = rec && rec->Kind == okImage ? Objects(base).ImageBox(*rec) : nullptr;
  if (!box) ScriptError(base, "オブジェクト\"%s\"は、作成されていません。", {word ? word->Name : name});
  PrintPicture(base, box->Image(), pdf, "イメージ印刷");
}

// The client area of a window of this program with that caption, drawn.
QImage OwnWindow(TKobuBase& base, const QString& title) {
  TGuiObjects& objects = Objects(base);
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->windowTitle() != title || w->isHidden()) continue;
    // For the main window only its client area is grabbed.
    QWidget* client = w == objects.MainWindow() && objects.ClientArea() ? objects.ClientArea() : w;
    return client->grab().toImage();
  }
  // A null image tells the caller that no window of this program matched.
  return {};
}

// 窓キャプチャー (?へ,?を)
void CmdCapture(TKobuBase& base) {
  const bool implicit = base.ImplicitSore;
  const std::string title = ArgText(base);
  std::string target = ArgName(base);
  if (implicit) target = sj("母艦");
  THashNode* word = base.Words.Find(target, false);
  TObjNode* rec = word && word->Kind == wkObject ? Objects(base).Record(static_cast<int>(word->Number)) : nullptr;
  // Canvas gives the drawing surface, so any object that has one can receive the shot.
  TImageBox* box = rec ? Objects(base).Canvas(*rec) : nullptr;
  if (!box) ScriptError(base, "オブジェクト\"%s\"が特定できません。", {target});
  QImage shot;
  if (title == sj("デスクトップ")) {
    // Window id 0 grabs the whole primary screen.
    if (QScreen* screen = QGuiApplication::primaryScreen()) shot = screen->grabWindow(0).toImage();
  } else {
    shot = OwnWindow(base, ToQt(title));
    if (shot.isNull()) {
      // Another program's window: brought to the front, then taken itself,
      // whatever stands around it.
      const unsigned long id = FindWindowByTitle(title, [&base] {
        if (base.UI) base.UI->ProcessMessages();
      });
      // When no window has that title, the command ends quietly and the target is unchanged.
      if (!id) return;
      WaitWhileMessagesRun(base, 300, [] { return false; });
      if (QScreen* screen = QGuiApplication::primaryScreen()) shot = screen->grabWindow(id).toImage();
    }
  }
  // The shot is painted at the top left of the existing bitmap without resizing it, so a larger
  // shot is clipped; a target with an empty bitmap gets nothing.
  if (!shot.isNull() && !box->Image().isNull()) {
    QPainter p(&box->Image());
    p.drawImage(0, 0, shot);
    // The painter is ended before update, so the drawing is complete when the box repaints.
    p.end();
    box->update();
  }
  // Pending events run and the main window repaints at once, so the new picture shows before the
  // script goes on.
  if (base.UI) base.UI->ProcessMessages();
  if (QWidget* main = Objects(base).MainWindow()) main->repaint();
}

// アイコン抽出 (?の,?を,?に)
void CmdExtractIcon(TKobuBase& base) {
  std::string name = ArgName(base);
  const std::string indexText = ArgText(base);
  const std::string file = ArgText(base);
  // A quoted name is evaluated first, and its result names the object.
  if (!name.empty() && (name[0] == '"' || name[0] == '`')) name = EvaluateArgument(base, name);
  THashNode* word = base.Words.Find(name, false);
  TObjNode* rec = word && word->Kind == wkObject ? Objects(base).Record(static_cast<int>(word->Number)) : nullptr;
  if (!rec) ScriptError(base, "\"%s\"は、オブジェクトではありません。", {name});
  if (rec->Kind != okImage)
    ScriptErrorSj(base, FillArgs(sj("\"%s\"は、オブジェクトではありません。"), {name}) + sj("イメージを指定します。"));
  // The index is truncated, so 2.9 reads as icon 2; values below 0 or above the int range fail
  // before the cast.
  const long double index = std::trunc(TextToNumber(indexText));
  if (!(index >= 0 && index <= 0x7FFFFFFF)) OutOfRange(base, indexText);
  std::string bytes, ico, why;
  const std::string path = ResolveReadPath(base, file);
  QImage picture;
  // An unreadable file, a missing icon at that index and an undecodable icon all give the same
  // error.
  if (!ReadWholeFile(NativePath(path), bytes) || !IconAt(bytes, static_cast<int>(index), ico, why) ||
      (picture = IconPicture(ico)).isNull())
    ScriptErrorSj(base, FillArgs(sj("\"%s\"が読込めません。"), {file}) + sj("アイコンがありません。"));
  // Both the picture and the raw icon bytes are kept, which lets a later save to .ico write the
  // same bytes back.
  Objects(base).ImageBox(*rec)->SetIcon(picture, ico);
}

// Each pair binds a command number to its handler; BindImageFileHandlers registers the whole table
// at once.
const THandlerBinding kBindings[] = {
    {333, CmdSetDepth}, {334, CmdCapture}, {335, CmdSave}, {346, CmdExtractIcon}, {348, CmdPrint},
};

}  // namespace

void BindImageFileHandlers() { BindHandlers(kBindings); }

}  // namespace kobu
