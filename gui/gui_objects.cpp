/*
 * Builds the widgets behind script objects and turns their Qt events into script notifications.
 * Create makes a widget per kind, applies settings for font, colour, size and layout position,
 * tags the widget and its inner parts with the object number as a dynamic property, installs
 * TGuiObjects as their event filter and records the object with its word. eventFilter maps a
 * watched widget back to a number through that tag and calls Notify, which runs the handler
 * through RaiseEvent. Destroy hides and queues a widget; Idle arms a one-shot timer whose
 * ReleasePending deletes the queue once the handler has returned.
 */
#include "gui/gui_objects.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCloseEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QTreeWidget>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <cmath>

#include "commands/args.h"
#include "core/errors.h"
#include "core/readers.h"
#include "core/sjis.h"
#include "core/expression.h"
#include "core/preprocess.h"
#include "core/properties.h"
#include "core/terms.h"
#include "gui/anime_object.h"
#include "gui/browser_object.h"
#include "gui/grid_object.h"
#include "gui/object_kinds.h"
#include "gui/text_editor.h"
#include "gui/track_object.h"
#include "gui/window_messages.h"
#include "platform/cp932.h"
#include "platform/image_plugins.h"

namespace kobu {

namespace {

// The dynamic property that ties a widget (and its viewport) to its object.
constexpr const char* kObjectTag = "kobuObject";

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// Which notifications each kind raises, by event slot.
constexpr unsigned Bit(int slot) { return 1u << slot; }
// eventFilter uses this mask to decide which mouse and key notifications a kind raises, with
// object 0 getting every slot; Connect uses it to turn on mouse tracking only where esMouseMove is
// wanted. Clicks and changes that Connect takes from a widget's own signals are not limited by it.
unsigned KindEvents(int kind) {
  switch (kind) {
    case okButton: return Bit(esClick) | Bit(esMouseDown) | Bit(esMouseUp) | Bit(esMouseMove);
    case okEdit:
    case okMemo:
      return Bit(esClick) | Bit(esDoubleClick) | Bit(esMouseDown) | Bit(esMouseUp) | Bit(esKeyDown) |
             Bit(esKeyUp) | Bit(esChange) | Bit(esMouseMove);
    case okImage:
    case okLabel:
    case okPanel:
    case okScroll:
      return Bit(esClick) | Bit(esDoubleClick) | Bit(esMouseDown) | Bit(esMouseUp) | Bit(esMouseMove);
    case okBar: return Bit(esKeyDown) | Bit(esKeyUp) | Bit(esChange);
    case okCombo: return Bit(esClick) | Bit(esDoubleClick) | Bit(esKeyDown) | Bit(esKeyUp) | Bit(esChange);
    case okList:
      return Bit(esClick) | Bit(esDoubleClick) | Bit(esMouseDown) | Bit(esMouseUp) | Bit(esKeyDown) |
             Bit(esKeyUp) | Bit(esMouseMove);
    case okForm:
      return Bit(esClick) | Bit(esDoubleClick) | Bit(esMouseDown) | Bit(esMouseUp) | Bit(esKeyDown) |
             Bit(esKeyUp) | Bit(esChange) | Bit(esMouseMove);
    case okCheck:
      return Bit(esClick) | Bit(esMouseDown) | Bit(esMouseUp) | Bit(esKeyDown) | Bit(esKeyUp) | Bit(esMouseMove);
    case okTEditor:
    case okTree:
      return Bit(esClick) | Bit(esDoubleClick) | Bit(esMouseDown) | Bit(esMouseUp) | Bit(esKeyDown) |
             Bit(esKeyUp) | Bit(esChange) | Bit(esMouseMove);
    case okTabPage: return Bit(esMouseDown) | Bit(esMouseUp) | Bit(esChange) | Bit(esMouseMove);
    case okGrid:
      return Bit(esClick) | Bit(esDoubleClick) | Bit(esMouseDown) | Bit(esMouseUp) | Bit(esKeyDown) |
             Bit(esKeyUp) | Bit(esMouseMove);
    // A track box's change comes from the box itself when the mouse changes it.
    case okTrack: return Bit(esClick) | Bit(esDoubleClick) | Bit(esMouseDown) | Bit(esMouseUp) | Bit(esMouseMove);
    // An animation box clicks on the press, by itself.
    case okAnime: return Bit(esDoubleClick) | Bit(esMouseDown) | Bit(esMouseUp) | Bit(esMouseMove);
    case okRichEdit:
      return Bit(esMouseDown) | Bit(esMouseUp) | Bit(esKeyDown) | Bit(esKeyUp) | Bit(esChange) | Bit(esMouseMove);
    // A radio group clicks through its buttons, a browser before it navigates
    // and a menu item when it is chosen: none of them through the mouse filter.
    default: return 0;
  }
}

// Kinds whose widgets take the text settings (face, size, style).
bool TakesFont(int kind) {
  switch (kind) {
    case okButton: case okEdit: case okCombo: case okList: case okMemo: case okForm: case okLabel: case okCheck:
    case okTEditor: case okRadio: case okRichEdit: case okGrid: case okTrack:
      return true;
    default:
      return false;
  }
}

// The kinds this object system builds widgets for.
bool BuiltKind(int kind) {
  switch (kind) {
    case okButton: case okEdit: case okImage: case okBar: case okCombo: case okList: case okMemo: case okForm:
    case okLabel: case okCheck: case okPanel: case okScroll: case okBrowser: case okTEditor: case okRadio:
    case okTabPage: case okTree: case okRichEdit: case okGrid: case okTrack: case okAnime:
      return true;
    default:
      return false;
  }
}

// The held modifiers and buttons, one per line, in the order scripts read them.
std::string SpecialKeys(Qt::KeyboardModifiers mods, Qt::MouseButtons buttons, bool dbl) {
  // Entries are joined by CR LF with no trailing separator: a left press with Shift held gives
  // Shift, CR LF, Left, and nothing held gives an empty string.
  std::string out;
  auto add = [&out](const char* s) {
    if (!out.empty()) out += "\r\n";
    out += s;
  };
  if (mods & Qt::ShiftModifier) add("Shift");
  if (mods & Qt::AltModifier) add("Alt");
  if (mods & Qt::ControlModifier) add("Ctrl");
  if (buttons & Qt::LeftButton) add("Left");
  if (buttons & Qt::RightButton) add("Right");
  if (buttons & Qt::MiddleButton) add("Middle");
  if (dbl) add("Double");
  return out;
}

// Walks up from the object to the first one carrying kObjectTag and returns its number, or -1 when
// none does. A window's own tag is read, but the walk never climbs past a window, so an untagged
// top-level widget does not take the number of the window that parents it.
int ObjectNumberOf(const QObject* o) {
  for (; o; o = o->parent()) {
    QVariant v = o->property(kObjectTag);
    if (v.isValid()) return v.toInt();
    if (o->isWidgetType() && static_cast<const QWidget*>(o)->isWindow()) break;
  }
  return -1;
}

}  // namespace

// ---- text, colours, fonts

QString ToQt(const std::string& sjis) { return QString::fromStdString(Cp932ToUtf8(sjis)); }

// The conversion reports whether every character had a Shift-JIS form; if not, one warning goes
// through base for the whole text, and the returned bytes carry the replacements.
std::string FromQt(TKobuBase& base, const QString& text) {
  bool lossless = true;
  std::string out = Utf8ToCp932(text.toStdString(), &lossless);
  if (!lossless) Warn(base, sj("Shift-JISで表せない文字を「?」に置き換えました。"));
  return out;
}

bool ParseColour(const std::string& text, QColor& colour) {
  std::string t = text;
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.pop_back();
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.erase(t.begin());
  // The # form takes exactly six hex digits in red, green, blue order: #FF8000 gives red 255,
  // green 128, blue 0. On any failure colour is left as it was and false is returned.
  if (!t.empty() && t[0] == '#') {
    if (t.size() != 7) return false;
    bool ok = false;
    unsigned v = QString::fromStdString(t.substr(1)).toUInt(&ok, 16);
    if (!ok) return false;
    colour = QColor((v >> 16) & 255, (v >> 8) & 255, v & 255);
    return true;
  }
  bool ok = false;
  // The decimal form puts red in the low byte and blue in the high one and must lie within 0 to
  // 16777215: 255 is pure red and 65280 pure green.
  long long v = QString::fromStdString(t).toLongLong(&ok);
  if (!ok || v < 0 || v > 0xFFFFFF) return false;
  colour = QColor(v & 255, (v >> 8) & 255, (v >> 16) & 255);
  return true;
}

std::string ColourText(const QColor& c) {
  // The inverse of ParseColour's decimal form, alpha dropped: pure blue gives 16711680.
  return std::to_string(c.red() + c.green() * 256 + c.blue() * 65536);
}

QFont FontFromDescription(const std::string& description, int defaultPoints) {
  QFont font = QApplication::font();
  const QString bar = U("｜");
  QString written = ToQt(description);
  // Face, style and size are separated by the full-width bar; the size part is everything after
  // the second bar, and missing parts come out empty.
  QString face = written.section(bar, 0, 0), style = written.section(bar, 1, 1), size = written.section(bar, 2);
  face = face.replace(U("　"), QStringLiteral(" ")).trimmed();
  style = style.replace(U("　"), QStringLiteral(" ")).trimmed();
  // An empty face, or one that is neither installed nor covered by a substitution, falls back to
  // one fixed face.
  if (face.isEmpty() || (!QFontDatabase::hasFamily(face) && QFont::substitutes(face).isEmpty())) face = U("ＭＳ ゴシック");
  font.setFamily(face);
  // A flag is set when any of its words occurs anywhere in the style part, so one style text can
  // turn on several flags.
  auto has = [&style](std::initializer_list<const char*> words) {
    for (const char* w : words)
      if (style.contains(U(w))) return true;
    return false;
  };
  font.setBold(has({"ボールド", "太字"}));
  font.setItalic(has({"イタリック", "傾斜", "斜体"}));
  font.setUnderline(has({"罫線", "下線", "アンダーライン"}));
  int points = defaultPoints;
  if (!size.trimmed().isEmpty()) {
    bool ok = false;
    double d = size.trimmed().toDouble(&ok);
    // The size is rounded to the nearest point, so 10.6 gives 11; text that is not a number keeps
    // defaultPoints, and the result is held to 1 through 1000.
    if (ok) points = static_cast<int>(std::lround(d));
  }
  font.setPointSize(std::clamp(points, 1, 1000));
  return font;
}

QSize DefaultObjectSize(int kind) {
  // Pixel sizes before Create adjusts them: labels are sized to their caption and buttons widened
  // for it; kinds not listed get 65 x 17.
  switch (kind) {
    case okButton: return {75, 25};
    case okEdit: return {121, 21};
    case okImage: return {105, 105};
    case okBar: return {121, 17};
    case okCombo: return {145, 21};
    case okList: return {121, 97};
    case okMemo: return {185, 89};
    case okForm: return {400, 300};
    case okCheck: return {97, 17};
    case okPanel: return {185, 41};
    case okScroll: return {300, 200};
    case okBrowser: return {300, 200};
    case okTEditor: return {300, 200};
    case okRadio: return {185, 105};
    case okTabPage: return {289, 193};
    case okTree: return {121, 97};
    case okRichEdit: return {185, 89};
    case okGrid: return {320, 120};
    case okTrack: return {105, 105};
    case okAnime: return {100, 100};
    default: return {65, 17};
  }
}

// ---- the bitmap box

TImageBox::TImageBox(QWidget* parent) : QWidget(parent) {}

void TImageBox::SetImage(const QImage& image, bool keepSize) {
  // Loading an image drops the icon bytes and resets Depth. With SeeThrough the alpha channel is
  // kept, otherwise it is converted away; the widget takes the image's size unless keepSize is set
  // or the image is null.
  Depth = 0;
  iconKey_ = -1;
  ico_.clear();
  image_ = image.convertToFormat(SeeThrough ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  if (!keepSize && !image_.isNull()) resize(image_.size());
  update();
}

void TImageBox::SetIcon(const QImage& image, const std::string& icoBytes) {
  SetImage(image);
  ico_ = icoBytes;
  // SetImage clears both first, so the icon bytes are tied to the cache key of the converted
  // image_, a key QImage changes once the image is modified or replaced.
  iconKey_ = image_.cacheKey();
}

void TImageBox::FitImageToSize(QColor fill) {
  // The image is resized to the widget, at least 1 x 1, with existing pixels kept at the top-left:
  // growing fills the new area with fill, or transparency under SeeThrough, and shrinking crops.
  // When the size already matches it returns at once, so nothing drawn is lost.
  QSize s = size().expandedTo(QSize(1, 1));
  if (image_.size() == s) return;
  QImage fresh(s, SeeThrough ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  fresh.fill(SeeThrough ? QColor(Qt::transparent) : fill);
  if (!image_.isNull()) {
    QPainter p(&fresh);
    p.drawImage(0, 0, image_);
  }
  image_ = fresh;
  update();
}

void TImageBox::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A stretched image is scaled when painted, so only an unstretched one is regrown to the new
  // size.
  if (!Stretch && !image_.isNull()) FitImageToSize(Fill);
}

void TImageBox::paintEvent(QPaintEvent*) {
  if (image_.isNull()) return;
  QPainter p(this);
  QImage shown = image_;
  if (Transparent) {
    // The colour of the top-left pixel is not drawn.
    QImage a = image_.convertToFormat(QImage::Format_ARGB32);
    // The key is read after conversion to ARGB32, on a copy made for every paint, so image_ itself
    // keeps the key colour.
    QRgb key = a.pixel(0, 0);
    for (int y = 0; y < a.height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(a.scanLine(y));
      for (int x = 0; x < a.width(); ++x)
        if (line[x] == key) line[x] = 0;
    }
    shown = a;
  }
  // Stretch scales the image to the whole widget; otherwise it is drawn unscaled at the top-left.
  if (Stretch) p.drawImage(rect(), shown);
  else p.drawImage(0, 0, shown);
}

// ---- forms

TFormWindow::TFormWindow(TGuiObjects& objects, int number)
    : QWidget(objects.MainWindow(), Qt::Window), objects_(objects), number_(number), img_(new TImageBox(this)) {
  img_->setObjectName(QStringLiteral("img"));
  // The canvas carries the form's number too, so mouse events on it are reported as the form's.
  img_->setProperty(kObjectTag, number);
  setProperty(kObjectTag, number);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);
}

void TFormWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  img_->resize(event->size());
  // The canvas follows the window's size and keeps what was drawn; every resize raises the form's
  // change notification, which may run a handler.
  img_->FitImageToSize(palette().color(QPalette::Window));
  objects_.Notify(number_, esChange, TEventState());
}

void TFormWindow::closeEvent(QCloseEvent* event) {
  // A script form is hidden, not destroyed: the script still owns it.
  event->accept();
}

// ---- the object system

TGuiObjects::TGuiObjects(TKobuBase& base, QWidget* mainWindow) : base_(base), main_(mainWindow) {
  // Destroyed objects are released by this one-shot timer, 1 ms after Idle arms it, on a later
  // pass of the event loop.
  objDelTimer_.setSingleShot(true);
  objDelTimer_.setInterval(1);
  connect(&objDelTimer_, &QTimer::timeout, this, [this] { ReleasePending(); });
  kobuTimer_.setSingleShot(true);
  // Each start raises one event at timerTarget_; once ArmTimer has cleared the target, a pending
  // timeout does nothing.
  connect(&kobuTimer_, &QTimer::timeout, this, [this] {
    if (!timerTarget_) return;
    TEventState ev;
    ev.Target = timerTarget_;
    ev.Jump = true;
    try {
      RaiseEvent(base_, ev);
    } catch (const std::exception&) {
      // The run has reported its error already.
    }
    // Objects destroyed by the timer's handler are released only when no other script run is in
    // progress.
    if (!InterpreterBusy(base_)) Idle();
  });
  if (main_) {
    // The main window is object 0; the client widget carries the same tag, so events on either map
    // to it.
    main_->setProperty(kObjectTag, 0);
    main_->installEventFilter(this);
    // The client area holds the objects; a mouse event in it is the main
    // window's once, not again on the way up to the window.
    client_ = new QWidget(main_);
    client_->setProperty(kObjectTag, 0);
    client_->setAttribute(Qt::WA_NoMousePropagation);
    client_->installEventFilter(this);
    client_->setGeometry(main_->rect());
    // The main window's canvas: "img" covers the client area, under every object.
    mainImg_ = new TImageBox(client_);
    mainImg_->setObjectName(QStringLiteral("img"));
    mainImg_->resize(client_->size());
    mainImg_->FitImageToSize(Qt::white);
    // Lowered so that objects created later in client_ stay above the canvas.
    mainImg_->lower();
  }
  base_.ObjectSystem = this;
}

TGuiObjects::~TGuiObjects() {
  // Only clears the link if it still points here, so a newer object system registered on the same
  // base is left in place.
  if (base_.ObjectSystem == this) base_.ObjectSystem = nullptr;
  if (main_) main_->removeEventFilter(this);
}

// Valid only while a TGuiObjects built on base is alive: its constructor sets ObjectSystem and its
// destructor clears it.
TGuiObjects& Objects(TKobuBase& base) { return *static_cast<TGuiObjects*>(base.ObjectSystem); }

TSpiLib32& TGuiObjects::ImagePlugins() {
  // Plugins load once, on first use, from the executable's directory; a path without a slash loads
  // none.
  if (!plugins_) {
    plugins_ = std::make_unique<TSpiLib32>();
    const std::string exe = Cp932ToUtf8(base_.ExecutablePath);
    if (size_t slash = exe.rfind('/'); slash != std::string::npos) plugins_->LoadPlugins(exe.substr(0, slash + 1));
  }
  return *plugins_;
}

QMenuBar* TGuiObjects::MenuBar() {
  // Made on the first call and returned as it is afterwards; without a main window there is no bar
  // and nullptr comes back.
  if (menuBar_ || !main_) return menuBar_;
  menuBar_ = new QMenuBar(main_);
  menuBar_->setNativeMenuBar(false);
  // One height everywhere (a bar without items yet has no size of its own):
  // room for a line of the bar's font.
  int height = std::max(24, QFontMetrics(menuBar_->font()).height() + 8);
  menuBar_->setGeometry(0, 0, main_->width(), height);
  menuBar_->show();
  // The window grows so that the client area keeps its size.
  QSize client = client_->size();
  main_->setContentsMargins(0, height, 0, 0);
  // A fixed-size window, with minimum equal to maximum, is fixed again at the grown size: a 400 x
  // 300 client area under a 26-pixel bar gives a 400 x 326 window.
  if (main_->minimumSize() == main_->maximumSize()) main_->setFixedSize(client.width(), client.height() + height);
  else main_->resize(client.width(), client.height() + height);
  LayOutClientArea();
  return menuBar_;
}

void TGuiObjects::LayOutClientArea() {
  if (!client_) return;
  // The client area starts below the bar, if any, and fills the rest of the window without going
  // negative; the main canvas follows it and keeps what was drawn.
  int top = menuBar_ ? menuBar_->height() : 0;
  if (menuBar_) menuBar_->setGeometry(0, 0, main_->width(), top);
  client_->setGeometry(0, top, main_->width(), std::max(0, main_->height() - top));
  mainImg_->resize(client_->size());
  mainImg_->FitImageToSize(main_->palette().color(QPalette::Window));
}

TObjNode* TGuiObjects::AddObject(const std::string& name, int kind, void* control) {
  // The number is the object's index in Objects at the moment it is added; Create computes the
  // same number before building the widget, so the two agree only while nothing else is added to
  // Objects in between.
  int number = base_.Objects.Count();
  auto rec = std::make_unique<TObjNode>();
  rec->Name = name;
  rec->Kind = kind;
  rec->Number = number;
  rec->Control = control;
  base_.Objects.Add(std::move(rec));
  // The word of the same name, of kind wkObject, carries the object number; CopyToSo then mirrors
  // it into So.
  auto word = std::make_unique<THashNode>(name, std::string(), std::string(), ObjectKindName(kind), wkObject, number,
                                          nullptr, false);
  THashNode* wp = word.get();
  base_.Words.Add(std::move(word));
  CopyToSo(wp);
  // Read back through Record because rec has been moved into Objects.
  return Record(number);
}

void TGuiObjects::ConnectMenuItem(QAction* action, int number) {
  // Tagged like a widget so the action maps to its object number; choosing it raises the click
  // notification.
  action->setProperty(kObjectTag, number);
  connect(action, &QAction::triggered, this, [this, number] { Notify(number, esClick, TEventState()); });
}

TObjNode* TGuiObjects::Record(int number) const {
  TObjNode* rec = base_.Objects.At(number);
  // Object 0's record gets the main window as its control on the first lookup that finds it
  // without one.
  if (rec && number == 0 && !rec->Control) rec->Control = main_;
  return rec;
}

// The canvas built into an object: an image object is its own, the main window has mainImg_ and a
// form its img child; every other kind gives nullptr.
TImageBox* TGuiObjects::ImageBox(const TObjNode& rec) const {
  QWidget* w = Widget(rec);
  if (!w) return nullptr;
  if (rec.Kind == okImage) return static_cast<TImageBox*>(w);
  if (rec.Number == 0) return mainImg_;
  if (rec.Kind == okForm) {
    if (auto* f = dynamic_cast<TFormWindow*>(w)) return f->Img();
    return w->findChild<TImageBox*>(QStringLiteral("img"), Qt::FindDirectChildrenOnly);
  }
  return nullptr;
}

namespace {
const char kCanvasName[] = "canvas";

// Keeps a canvas laid over an object as large as the object.
class TCanvasFollower : public QObject {
 public:
  // Parented to the canvas, so it is deleted with the canvas, and Qt removes its filter from the
  // object at that point.
  TCanvasFollower(QWidget* object, TImageBox* canvas) : QObject(canvas), canvas_(canvas) {
    object->installEventFilter(this);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize) canvas_->setGeometry(static_cast<QWidget*>(watched)->rect());
    // Children the object gets later stay beneath the canvas.
    if (event->type() == QEvent::ChildAdded) canvas_->raise();
    return false;
  }

 private:
  TImageBox* canvas_;
};
}  // namespace

TImageBox* TGuiObjects::Canvas(const TObjNode& rec) {
  // Kinds with a built-in canvas use it. Lists, grids, labels and animations get an overlay canvas
  // on the first request, found again by its object name afterwards; it lets mouse events through
  // to the object beneath.
  if (TImageBox* box = ImageBox(rec)) return box;
  if (rec.Kind != okList && rec.Kind != okGrid && rec.Kind != okLabel && rec.Kind != okAnime) return nullptr;
  QWidget* w = Widget(rec);
  if (!w) return nullptr;
  if (auto* made = w->findChild<TImageBox*>(QString::fromLatin1(kCanvasName), Qt::FindDirectChildrenOnly)) return made;
  auto* canvas = new TImageBox(w);
  canvas->setObjectName(QString::fromLatin1(kCanvasName));
  canvas->SeeThrough = true;
  canvas->setAttribute(Qt::WA_TransparentForMouseEvents);
  canvas->setGeometry(w->rect());
  canvas->FitImageToSize(Qt::transparent);
  new TCanvasFollower(w, canvas);
  canvas->raise();
  canvas->show();
  return canvas;
}

TObjNode* TGuiObjects::RecordOfWord(const std::string& nameIn, bool wordMessage, THashNode** wordOut) {
  std::string name = nameIn;
  // A name written in double quotes or backquotes is evaluated to the actual name first.
  if (!name.empty() && (name[0] == '"' || name[0] == '`')) name = EvaluateArgument(base_, name);
  THashNode* word = base_.Words.Find(name, false);
  // wordMessage picks the word-level report, raised before the general report that the object was
  // not created.
  if (!word) {
    if (wordMessage) ScriptError(base_, "単語\"%s\"は、定義されていません。", {name});
    ScriptError(base_, "オブジェクト\"%s\"は、作成されていません。", {name});
  }
  if (word->Kind != wkObject) {
    if (wordMessage) ScriptError(base_, "\"%s\"は、オブジェクトではありません。", {name});
    ScriptError(base_, "オブジェクト\"%s\"は、作成されていません。", {name});
  }
  // A word whose number has no record left is reported as not created as well.
  TObjNode* rec = Record(static_cast<int>(word->Number));
  if (!rec) ScriptError(base_, "オブジェクト\"%s\"は、作成されていません。", {name});
  if (wordOut) *wordOut = word;
  return rec;
}

int TGuiObjects::Spacing() const {
  THashNode* w = base_.Settings[swLayoutGap];
  // The layout gap setting, 8 when the setting is missing, held within plus or minus 32767; Create
  // adds it below each placed object.
  long long v = w ? IntegerText(w->Value, 8) : 8;
  return static_cast<int>(std::clamp<long long>(v, -32767, 32767));
}

void TGuiObjects::CopyToSo(const THashNode* word) {
  THashNode* so = base_.So;
  // Copies kind, number, value and type mark so that So names the object last added; nothing
  // happens without So or when the word is So itself.
  if (!so || !word || so == word) return;
  so->Kind = word->Kind;
  so->Number = word->Number;
  so->Value = word->Value;
  so->TypeMark = word->TypeMark;
}

// The room inside the widget's parent: the contents of the client area or of a form; a panel,
// scroll box or tab page gives its full size when outer is set and its contents otherwise; inside
// a scroll box, the inner widget's size. False for any other parent.
bool TGuiObjects::ParentExtent(const TObjNode& rec, bool outer, QSize& extent) const {
  QWidget* w = Widget(rec);
  if (!w || !w->parentWidget()) return false;
  QWidget* parent = w->parentWidget();
  int pn = ObjectNumberOf(parent);
  const TObjNode* prec = pn >= 0 ? Record(pn) : nullptr;
  if (parent == client_ || (prec && prec->Kind == okForm)) {
    extent = parent->contentsRect().size();
    return true;
  }
  if (prec && (prec->Kind == okPanel || prec->Kind == okScroll || prec->Kind == okTabPage)) {
    extent = outer ? parent->size() : parent->contentsRect().size();
    return true;
  }
  // parent is a scroll box's inner widget when its own parent, the viewport, belongs to a
  // QScrollArea.
  if (QWidget* vp = parent; vp->parentWidget() && qobject_cast<QScrollArea*>(vp->parentWidget()->parentWidget())) {
    extent = vp->size();  // the inside of a scroll box
    return true;
  }
  return false;
}

QWidget* TGuiObjects::MakeWidget(int kind, int number, const std::string& caption) {
  // Every widget but a form is a child of client_; a form is a top-level window owned by the main
  // window. The caption is used by buttons, labels and check boxes and as a form's title.
  QString cap = ToQt(caption);
  switch (kind) {
    case okButton: return new QPushButton(cap, client_);
    case okEdit: return new QLineEdit(client_);
    case okImage: {
      auto* box = new TImageBox(client_);
      return box;
    }
    case okBar: {
      auto* b = new QScrollBar(Qt::Horizontal, client_);
      b->setRange(0, 100);  // a new bar runs from 0 to 100
      return b;
    }
    case okCombo: {
      auto* c = new QComboBox(client_);
      c->setEditable(true);
      // Typed text stays in the edit field and is never added to the list.
      c->setInsertPolicy(QComboBox::NoInsert);
      return c;
    }
    case okList: return new QListWidget(client_);
    case okMemo: {
      auto* m = new QPlainTextEdit(client_);
      m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
      m->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
      m->setLineWrapMode(QPlainTextEdit::NoWrap);
      return m;
    }
    case okForm: {
      auto* f = new TFormWindow(*this, number);
      f->setWindowTitle(cap);
      return f;
    }
    case okLabel: {
      auto* l = new QLabel(cap, client_);
      l->setAttribute(Qt::WA_TranslucentBackground);
      return l;
    }
    case okCheck: return new QCheckBox(cap, client_);
    case okPanel: {
      auto* p = new QFrame(client_);
      p->setFrameStyle(QFrame::Panel | QFrame::Raised);
      p->setLineWidth(1);
      return p;
    }
    case okScroll: {
      auto* s = new QScrollArea(client_);
      auto* inner = new QWidget;
      // The inner widget starts at 1 x 1 and is not resized with the area, so its own size decides
      // what scrolls.
      inner->resize(1, 1);
      s->setWidget(inner);
      s->setWidgetResizable(false);
      return s;
    }
    case okBrowser: return NewBrowser(base_, client_);
    case okTEditor: return NewTextEditor(base_, client_);
    case okRadio: return NewRadioGroup(client_);
    case okTabPage: return NewTabPage(client_);
    case okTree: return NewTree(client_);
    case okGrid: return NewGrid(client_);
    case okTrack: return NewTrackBox(client_);
    case okAnime: return NewAnimeBox(client_);
    case okRichEdit: {
      auto* r = new QTextEdit(client_);
      r->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
      r->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
      r->setLineWrapMode(QTextEdit::NoWrap);
      r->setAcceptRichText(true);
      return r;
    }
    default: return nullptr;
  }
}

void TGuiObjects::Connect(QWidget* w, int kind, int number) {
  unsigned events = KindEvents(kind);
  // Notifications driven by signals carry no mouse or key state.
  auto fire = [this, number](int slot) {
    TEventState ev;
    Notify(number, slot, ev);
  };
  // The tag and the filter let eventFilter find this object for events on the widget; scroll areas
  // get both on their viewport too, where Qt delivers their mouse events.
  w->setProperty(kObjectTag, number);
  w->installEventFilter(this);
  // A mouse event belongs to the object it happened on, never also to its parent.
  w->setAttribute(Qt::WA_NoMousePropagation);
  if (events & Bit(esMouseMove)) w->setMouseTracking(true);
  if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) {
    area->viewport()->setProperty(kObjectTag, number);
    area->viewport()->installEventFilter(this);
    if (events & Bit(esMouseMove)) area->viewport()->setMouseTracking(true);
  }
  if (kind == okForm) {
    auto* f = static_cast<TFormWindow*>(w);
    // The form's canvas covers the form, so its mouse events are caught here and kept from
    // reaching the form a second time.
    f->Img()->installEventFilter(this);
    f->Img()->setMouseTracking(true);
    f->Img()->setAttribute(Qt::WA_NoMousePropagation);
  }
  // Buttons, line edits, memos, combo texts and scroll bars report clicks and changes through
  // their own signals, whatever KindEvents allows.
  if (auto* b = qobject_cast<QAbstractButton*>(w)) connect(b, &QAbstractButton::clicked, this, [fire] { fire(esClick); });
  if (auto* e = qobject_cast<QLineEdit*>(w)) connect(e, &QLineEdit::textChanged, this, [fire] { fire(esChange); });
  if (auto* m = qobject_cast<QPlainTextEdit*>(w)) connect(m, &QPlainTextEdit::textChanged, this, [fire] { fire(esChange); });
  if (auto* c = qobject_cast<QComboBox*>(w)) {
    connect(c, &QComboBox::editTextChanged, this, [fire] { fire(esChange); });
    if (c->lineEdit()) {
      // Keys go to an editable combo's line edit, so it carries the tag and the filter as well.
      c->lineEdit()->setProperty(kObjectTag, number);
      c->lineEdit()->installEventFilter(this);
    }
  }
  if (auto* s = qobject_cast<QScrollBar*>(w)) connect(s, &QScrollBar::valueChanged, this, [fire] { fire(esChange); });
  switch (kind) {
    case okRichEdit:
      connect(static_cast<QTextEdit*>(w), &QTextEdit::textChanged, this, [fire] { fire(esChange); });
      break;
    case okTEditor: OnEditorChange(w, this, [fire] { fire(esChange); }); break;
    case okRadio: OnRadioClick(w, this, [fire] { fire(esClick); }); break;
    case okTrack: OnTrackChange(w, [fire] { fire(esChange); }); break;
    case okAnime: OnAnimeClick(w, [fire] { fire(esClick); }); break;
    case okTabPage: {
      auto* tabs = static_cast<QTabWidget*>(w);
      connect(tabs, &QTabWidget::currentChanged, this, [fire] { fire(esChange); });
      // The tabs themselves are part of the page control for the mouse.
      tabs->tabBar()->setProperty(kObjectTag, number);
      tabs->tabBar()->installEventFilter(this);
      tabs->tabBar()->setAttribute(Qt::WA_NoMousePropagation);
      tabs->tabBar()->setMouseTracking(true);
      break;
    }
    case okTree: {
      auto* tree = static_cast<QTreeWidget*>(w);
      connect(tree, &QTreeWidget::currentItemChanged, this, [fire] { fire(esChange); });
      // A node renamed by the user is a change too.
      connect(tree, &QTreeWidget::itemChanged, this, [fire] { fire(esChange); });
      break;
    }
    case okBrowser:
      // Runs before each navigation: with a click handler set, the URL goes into the browser
      // target setting as a string and the click is raised. Navigation is refused only when the
      // move-allowed setting exists and its trimmed value is 0.
      SetBrowserNavigationHook(w, [this, number](const QUrl& url) {
        TObjNode* rec = Record(number);
        if (rec && rec->LabelTargets[esClick]) {
          if (THashNode* target = base_.Settings[swBrowserTarget]) {
            target->Value = FromQt(base_, url.toString());
            target->TypeMark = "s";
          }
          Notify(number, esClick, TEventState());
        }
        THashNode* allowed = base_.Settings[swBrowserMoveAllowed];
        return !allowed || TrimText(allowed->Value) != "0";
      });
      break;
    default: break;
  }
}

TObjNode* TGuiObjects::Create(const std::string& name, int kind, bool atCursor, int x, int y) {
  // Kinds out of range, kinds not built here, menus and kinds MakeWidget cannot make are all
  // reported through ScriptError.
  if (kind < 0 || kind >= okKindCount)
    ScriptError(base_, "オブジェクト\"%s\"は、未定義なので、作成できません。", {name});
  if (!BuiltKind(kind))
    ScriptError(base_, "オブジェクト\"%s\"の種類\"%s\"は、まだ作成できません。", {name, ObjectKindName(kind)});
  std::string kindName = ObjectKindName(kind);
  std::string caption = name;
  // The caption is the name with the kind's name cut from its end when the name is longer; a name
  // that is only the kind name stays whole.
  if (caption.size() > kindName.size() && EndsWithChars(caption, kindName))
    caption.resize(caption.size() - kindName.size());

  // Taken before the widget exists so that a form and Connect can carry it; AddObject computes the
  // same value later.
  int number = base_.Objects.Count();
  if (kind == okMenu) ScriptError(base_, "オブジェクト\"%s\"は、未定義なので、作成できません。", {name});
  QWidget* w = MakeWidget(kind, number, caption);
  if (!w) ScriptError(base_, "オブジェクト\"%s\"は、未定義なので、作成できません。", {name});
  QSize size = DefaultObjectSize(kind);

  if (TakesFont(kind)) {
    THashNode* face = base_.Settings[swTextFont];
    THashNode* pts = base_.Settings[swTextSize];
    // The text size defaults to 12 points when its setting is missing.
    int points = pts ? static_cast<int>(IntegerText(pts->Value, 12)) : 12;
    QFont font = FontFromDescription(face ? face->Value : std::string(), points);
    // The text editor draws with its colouring's fonts.
    if (kind == okTEditor) SetEditorFont(w, font);
    else w->setFont(font);
  }
  if (kind == okForm || kind == okLabel) {
    QColor c(Qt::black);
    // The text colour setting applies only to forms and labels; text that does not parse leaves
    // black.
    if (THashNode* tc = base_.Settings[swTextColour]) ParseColour(tc->Value, c);
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, c);
    w->setPalette(pal);
  }
  // A label is as large as its caption on one line plus 2 pixels each way.
  if (kind == okLabel) size = QFontMetrics(w->font()).size(Qt::TextSingleLine, ToQt(caption)) + QSize(2, 2);
  if (kind == okButton) {
    // Widened to fit the caption, never narrowed.
    int wide = QFontMetrics(main_ ? main_->font() : w->font()).horizontalAdvance(QLatin1Char('W')) *
               static_cast<int>(caption.size());
    size.setWidth(std::max(size.width(), std::min(wide, 32767)));
  }

  if (kind == okForm) {
    auto* f = static_cast<TFormWindow*>(w);
    f->resize(size);
    f->Img()->resize(size);
    f->Img()->FitImageToSize(Qt::white);
    // Forms are centred on the screen size held in base and shown at once.
    f->move((base_.ScreenWidth - size.width()) / 2, (base_.ScreenHeight - size.height()) / 2);
    f->show();
  } else {
    w->resize(size);
    if (kind == okImage) static_cast<TImageBox*>(w)->FitImageToSize(Qt::white);
    // Other objects go at the layout cursor or at x and y, and centring replaces only the left
    // edge. The cursor then moves below the object: top 10, height 25 and a gap of 8 put the next
    // object at 43.
    int left = atCursor ? base_.LayoutX : x, top = atCursor ? base_.LayoutY : y;
    if (base_.Centering && client_) left = (client_->width() - size.width()) / 2;
    w->move(left, top);
    w->show();
    base_.LayoutY = top + size.height() + Spacing();
  }

  Connect(w, kind, number);
  return AddObject(name, kind, w);
}

void TGuiObjects::Destroy(const std::string& name) {
  THashNode* word = base_.Words.Find(name, false);
  if (!word) ScriptError(base_, "オブジェクト\"%s\"が特定できません。", {name});
  if (word->Kind == wkObject && word->Number == 0) return;  // 母艦 stays
  TObjNode* rec = word->Kind == wkObject ? base_.Objects.At(static_cast<int>(word->Number)) : nullptr;
  if (rec && rec->Number != 0) {
    if (QAction* action = Action(*rec)) {
      // A menu item hides through its own switch; its submenu goes with it.
      action->setVisible(false);
      pending_.push_back(action);
    } else {
      QWidget* w = Widget(*rec);
      if (!w) ScriptError(base_, "オブジェクトの破壊で、オブジェクト\"%s\"が特定できません。", {name});
      if (auto* e = qobject_cast<QLineEdit*>(w)) e->clear();
      if (auto* m = qobject_cast<QPlainTextEdit*>(w)) m->clear();
      if (auto* c = qobject_cast<QComboBox*>(w)) c->clear();
      if (auto* l = qobject_cast<QListWidget*>(w)) l->clear();
      if (rec->Kind == okTEditor) SetEditorText(w, QString());
      if (rec->Kind == okGrid) ClearGrid(w);
      if (rec->Kind == okAnime) {
        ClearAnimeFrames(w);
        SetAnimeVisible(w, false);  // stops it
      }
      w->hide();
      pending_.push_back(w);
    }
    // The slot is emptied rather than removed, so every other object keeps its number.
    base_.Objects.Replace(rec->Number, nullptr);
  }
  // When So pointed at this object it loses the tie and becomes a variable with number -1.
  if (base_.So && base_.So->Kind == wkObject && base_.So->Number == word->Number) {
    base_.So->Kind = wkVariable;
    base_.So->Number = -1;
  }
  // The word goes even when it is not an object word.
  base_.Words.Delete(name, false);
}

void TGuiObjects::DestroyAll() {
  // Object 0, the main window, is never destroyed. Objects whose word still exists go through
  // Destroy; those whose word is gone are hidden, queued and emptied here.
  for (int n = 1; n < base_.Objects.Count(); ++n)
    if (TObjNode* rec = base_.Objects.At(n)) {
      std::string name = rec->Name;
      if (base_.Words.Find(name, false)) Destroy(name);
      else {
        if (QAction* action = Action(*rec)) {
          action->setVisible(false);
          pending_.push_back(action);
        } else if (QWidget* w = Widget(*rec)) {
          w->hide();
          pending_.push_back(w);
        }
        base_.Objects.Replace(n, nullptr);
      }
    }
}

void TGuiObjects::Idle() {
  // Destroyed objects go once the handler that destroyed them has returned.
  // An armed release is not put off again: a script that keeps the timer
  // firing at once would otherwise never let it come.
  if (!pending_.empty() && !objDelTimer_.isActive()) objDelTimer_.start();
}

void TGuiObjects::ReleasePending() {
  // deleteLater puts each deletion off to the event loop, after the events being handled now; an
  // item's submenu is deleted along with it.
  for (QObject* o : pending_) {
    if (auto* action = qobject_cast<QAction*>(o)) {
      // An item's submenu and the items on it belong to the item.
      if (QMenu* sub = action->menu()) sub->deleteLater();
    }
    o->deleteLater();
  }
  pending_.clear();
}

void TGuiObjects::SetEventSlot(TObjNode& rec, int slot, const std::string& valueIn) {
  // Slots out of range are ignored.
  if (slot < 0 || slot >= esCount) return;
  std::string v = valueIn;
  auto clear = [&] {
    rec.LabelTexts[slot].clear();
    rec.LabelTargets[slot] = nullptr;
  };
  // An empty quoted value removes the handler.
  if (v == "\"\"" || v == "``") return clear();
  if (v.size() >= 2 && v.front() == '`' && v.back() == '`') v = UnquoteName(v);
  // A label named in 「」 (クリックした時は「押した」) is that label; as script
  // text the bare literal would only fail when the event comes.
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') {
    // Evaluating the quoted text gives a name; only a label word replaces v, and any other text
    // goes on as script.
    THashNode* named = base_.Words.Find(EvaluateArgument(base_, v), false);
    if (named && named->Kind == wkLabel) v = named->Name;
  }
  THashNode* word = v.empty() ? nullptr : base_.Words.Find(v, true);
  if (word) {
    if (word->Kind == wkLabel) {
      rec.LabelTexts[slot] = v;
      // A label handler points at the label's own data.
      rec.LabelTargets[slot] = static_cast<const char*>(word->Data);
      return;
    }
    if (word->Kind == wkVariable)
      ScriptErrorSj(base_, sj("計算式に誤りがあります。") + sj("イベントに変数を設定することは出来ません。ラベルを指定してください。"));
  } else {
    if (v.empty()) return clear();
    // Unknown text in parentheses is evaluated, and its result becomes the handler text.
    if (v[0] == '(') v = EvaluateArgument(base_, v);
  }
  // A piece of script text runs as the handler; it lives as long as the run,
  // so a queued or running handler never outlives its text.
  const char* start;
  // Handler texts are kept by their text, so the same text set on several slots is preprocessed
  // and stored once; the target points into the stored copy.
  auto found = base_.FragmentTexts.find(v);
  if (found != base_.FragmentTexts.end()) start = found->second->c_str() + 1;
  else start = base_.AddFragmentText(v, Preprocess(base_, v));
  rec.LabelTexts[slot] = v;
  rec.LabelTargets[slot] = start;
}

void TGuiObjects::Notify(int number, int slot, TEventState ev) {
  TObjNode* rec = Record(number);
  // Unknown objects and slots out of range are ignored.
  if (!rec || slot < 0 || slot >= esCount) return;
  ev.Object = number;
  if (ev.Mouse) SetEventWords(base_, ev);  // the mouse words change even without a handler
  const char* target = rec->LabelTargets[slot];
  if (!target) return;
  // A tree's click and change pass the current node's path as the event value, or an empty string
  // with no current node.
  if (rec->Kind == okTree && (slot == esClick || slot == esChange)) {
    auto* tree = static_cast<QTreeWidget*>(Widget(*rec));
    ev.HasValue = true;
    ev.Value = tree->currentItem() ? TreeNodePath(base_, tree->currentItem()) : std::string();
  }
  ev.Target = target;
  // Read before raising: a notification that arrives while a script is already running leaves the
  // release to that run.
  bool idle = !InterpreterBusy(base_);
  try {
    RaiseEvent(base_, std::move(ev));
  } catch (const std::exception&) {
    // The run has reported its error already; nothing may cross the toolkit.
  }
  // A handler run while idle has returned: what it destroyed can go.
  if (idle) Idle();
}

bool TGuiObjects::eventFilter(QObject* watched, QEvent* event) {
  QEvent::Type t = event->type();
  bool mouse = t == QEvent::MouseButtonPress || t == QEvent::MouseButtonRelease || t == QEvent::MouseMove ||
               t == QEvent::MouseButtonDblClick;
  bool key = t == QEvent::KeyPress || t == QEvent::KeyRelease;
  if (t == QEvent::Resize && watched == main_ && mainImg_) {
    // The client area and its canvas follow the window, keeping what was drawn.
    LayOutClientArea();
    return QObject::eventFilter(watched, event);
  }
  // Drag and drop events on any watched object go to FileDrop, which decides whether to take them.
  if (t == QEvent::DragEnter || t == QEvent::DragMove || t == QEvent::Drop) return FileDrop(watched, event);
  if (!mouse && !key) return QObject::eventFilter(watched, event);
  int number = ObjectNumberOf(watched);
  TObjNode* rec = number >= 0 ? Record(number) : nullptr;
  if (!rec) return QObject::eventFilter(watched, event);
  // Object 0 raises every slot; other objects only the slots their kind allows.
  unsigned events = number == 0 ? ~0u : KindEvents(rec->Kind);

  if (mouse) {
    auto* me = static_cast<QMouseEvent*>(event);
    TEventState ev;
    ev.Mouse = ev.Special = true;
    QPoint pos = me->position().toPoint();
    ev.X = pos.x();
    ev.Y = pos.y();
    // On a release buttons() no longer includes the released button, so it is added back for
    // SpecialKeys.
    Qt::MouseButtons buttons = me->buttons() | me->button();
    ev.SpecialKeys = SpecialKeys(me->modifiers(), buttons, t == QEvent::MouseButtonDblClick);
    switch (t) {
      case QEvent::MouseButtonPress:
        if (events & Bit(esMouseDown)) Notify(number, esMouseDown, ev);
        break;
      case QEvent::MouseButtonRelease:
        // The mouse-up handler runs first and may destroy the object, so the click below checks
        // for its record again.
        if (events & Bit(esMouseUp)) Notify(number, esMouseUp, ev);
        // Widgets without a click signal of their own click on release.
        if (me->button() == Qt::LeftButton && (events & Bit(esClick)) && !qobject_cast<QAbstractButton*>(watched) &&
            Record(number))
          Notify(number, esClick, TEventState());
        break;
      case QEvent::MouseButtonDblClick:
        // A double click gives its handler no position or button state.
        if (events & Bit(esDoubleClick)) Notify(number, esDoubleClick, TEventState());
        break;
      default:
        if (events & Bit(esMouseMove)) Notify(number, esMouseMove, ev);
        break;
    }
    // Mouse events always go on to the widget; the filter only observes.
    return QObject::eventFilter(watched, event);
  }

  auto* ke = static_cast<QKeyEvent*>(event);
  // A key an object ignores goes on to its parent as the same event: it was
  // reported once already.
  auto* watchedWidget = qobject_cast<QWidget*>(watched);
  // Qt passes the same key event object from a child up to its ancestors, so an ancestor of the
  // widget that last reported it skips it.
  if (event == lastKey_ && lastKeyWidget_ && watchedWidget && watchedWidget != lastKeyWidget_ &&
      watchedWidget->isAncestorOf(lastKeyWidget_))
    return QObject::eventFilter(watched, event);
  lastKey_ = event;
  lastKeyWidget_ = watchedWidget;
  int slot = t == QEvent::KeyPress ? esKeyDown : esKeyUp;
  TEventState ev;
  ev.Key = ev.Special = true;
  ev.KeyCode = VirtualKeyCode(*ke);
  ev.SpecialKeys = SpecialKeys(ke->modifiers(), Qt::NoButton, false);
  // The main window sees every key first.
  if (number != 0) {
    if (TObjNode* mother = Record(0); mother && mother->LabelTargets[slot]) Notify(0, slot, ev);
  }
  // The record is checked again, since the main window's handler may have destroyed the object.
  if ((events & Bit(slot)) && Record(number) && Record(number)->LabelTargets[slot]) Notify(number, slot, ev);
  return QObject::eventFilter(watched, event);
}

// Files dropped from the desktop onto an object that accepts them: its
// ファイルドロップした時 handler, or the default of edits, lists and memos.
bool TGuiObjects::FileDrop(QObject* watched, QEvent* event) {
  auto* drop = static_cast<QDropEvent*>(event);
  const QMimeData* mime = drop->mimeData();
  // Drags without URLs are not taken, so the widget handles them as usual.
  if (!mime || !mime->hasUrls()) return false;
  if (event->type() != QEvent::Drop) {
    // Enter and move are accepted for any drag with URLs; only the drop itself looks at the object
    // and the file names.
    drop->acceptProposedAction();
    return true;
  }
  int number = ObjectNumberOf(watched);
  TObjNode* rec = number >= 0 ? Record(number) : nullptr;
  if (!rec) return false;
  std::string names;
  for (const QUrl& url : mime->urls()) {
    // Only local files count, joined by CR LF; a drop made only of remote URLs is accepted and
    // ignored.
    if (!url.isLocalFile()) continue;
    if (!names.empty()) names += "\r\n";
    names += FromQt(base_, url.toLocalFile());
  }
  drop->acceptProposedAction();
  if (names.empty()) return true;
  if (rec->LabelTargets[esFileDrop]) {
    TEventState ev;
    ev.HasValue = true;
    ev.Value = names;
    Notify(number, esFileDrop, ev);
    return true;
  }
  // With no handler, a line edit's text is replaced by the names, a list gets one item per file
  // and a memo one appended line per file; other kinds accept the drop and do nothing with it.
  QWidget* w = Widget(*rec);
  QString text = ToQt(names);
  if (auto* e = qobject_cast<QLineEdit*>(w)) e->setText(text);
  else if (auto* l = qobject_cast<QListWidget*>(w)) l->addItems(text.split(QStringLiteral("\r\n")));
  else if (auto* m = qobject_cast<QPlainTextEdit*>(w)) m->appendPlainText(text.split(QStringLiteral("\r\n")).join('\n'));
  return true;
}

void TGuiObjects::ArmTimer(const char* target, int milliseconds) {
  // A null target stops the timer; a negative delay is started as 0.
  timerTarget_ = target;
  if (target) kobuTimer_.start(std::max(0, milliseconds));
  else kobuTimer_.stop();
}

void TGuiObjects::StopTimer() { kobuTimer_.stop(); }

bool TGuiObjects::KeepsRunAlive() const {
  // The run stays alive while the script timer is armed with a target, or while any keep-alive
  // check says so.
  if (kobuTimer_.isActive() && timerTarget_) return true;
  for (const auto& alive : keepAlive_)
    if (alive()) return true;
  return false;
}

// Runs the event loop until done reports true, ms milliseconds pass or a stop is requested, and
// returns done's last answer. The single-shot wake timer makes the waiting processEvents return by
// the deadline even when no other event arrives. With ms at 0 or below, done is returned without
// processing any events.
bool WaitWhileMessagesRun(TKobuBase& base, int ms, const std::function<bool()>& done) {
  QElapsedTimer clock;
  clock.start();
  QTimer wake;
  wake.setSingleShot(true);
  while (!done()) {
    qint64 left = ms - clock.elapsed();
    if (left <= 0 || base.StopRequested) return done();
    wake.start(static_cast<int>(left));
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return true;
}

}  // namespace kobu
