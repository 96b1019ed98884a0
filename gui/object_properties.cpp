// Object properties: the named settings scripts read and write on GUI objects
// (position, text, items, colours, fonts, switches and the labels events run),
// and an object word read or assigned as a whole.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QIcon>
#include <QImageReader>
#include <QLabel>
#include <QBuffer>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cmath>
#include <unordered_map>

#include "commands/args.h"
#include "core/errors.h"
#include "core/expression.h"
#include "core/kbhash.h"
#include "core/properties.h"
#include "core/readers.h"
#include "core/sjis.h"
#include "core/terms.h"
#include "gui/gui_objects.h"
#include "gui/anime_object.h"
#include "gui/browser_object.h"
#include "gui/grid_object.h"
#include "gui/image_loader.h"
#include "gui/object_kinds.h"
#include "gui/text_editor.h"
#include "host/filemix.h"
#include "platform/cp932.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "system/file_commands.h"

namespace kobu {

namespace {

// Sizes and positions travel to X11 as 16-bit numbers.
constexpr long double kMaxSide = 32767;
// Coordinates are held to the signed 16-bit range; Coordinate, 位置 and 範囲 reject anything outside
// it with the 範囲外 error instead of clamping.
constexpr long double kMinPosition = -32768, kMaxPosition = 32767;
// Point sizes a script may give: 文字サイズ outside 1..1000 is an error, while 文字フォント clamps the 文字サイズ
// setting into this range.
constexpr int kMinPoints = 1, kMaxPoints = 1000;
// A native window per widget (what winId() makes) changes how Qt paints and
// moves it, so scripts get a stable non-zero number per object instead: the
// object number above this base.
constexpr int kHandleBase = 0x10000;

// What the widgets cannot hold themselves, kept beside them.
constexpr const char* kImeMode = "kobuIme";        // 0 off ... 4 half-width katakana
// Read back by BorderStyle, which treats a form that never had a style set as 2, sizeable.
constexpr const char* kBorderStyle = "kobuBorder";  // 0 none, 1 fixed, 2 sizeable, 3 dialog
// SetItems looks at this after replacing a combo's items, so a sorted combo stays sorted when its
// list is rewritten.
constexpr const char* kSorted = "kobuSorted";       // a combo keeps its items sorted
// Kept as the raw text before any path is resolved, so reading 効果音 returns exactly what the script
// wrote.
constexpr const char* kSoundText = "kobuSound";     // an animation box's 効果音 as the script gave it
// Only whether it exists matters: 繰り返し回数 reads "0" until a script has written it once.
constexpr const char* kRepeatSet = "kobuRepeat";    // an animation box's 繰り返し回数, once a script set it

// The slot that "イベント" also sets, by kind; -1 where it sets only its own.
constexpr int kDefaultSlot[okKindCount] = {
    esClick,  esChange, esMouseDown, esChange, esClick, esClick, -1,      esMouseDown,
    -1,       esClick,  esClick,     esChange, esClick, esClick, esClick, esClick,
    esChange, esClick,  -1,          esChange, esClick, esChange,
};

// The type mark a reading leaves: "e", "s", or the mark left as it was.
enum TMark { mkKeep, mkNumber, mkText };
// GetProperty sets base.LastTypeMark from this result: "e" for numeric readings, "s" for text; 名前,
// 種類, the coordinate pairs, ボタンモード and the event names leave the previous mark as it was.
TMark ReadMark(int prop) {
  switch (prop) {
    case ppX: case ppY: case ppWidth: case ppHeight: case ppW: case ppH: case ppValue: case ppSelStart:
    case ppSelLength: case ppColumn: case ppRow: case ppHandle: case ppBackColour: case ppFontSize:
    case ppFontColour: case ppVisible: case ppEnabled: case ppTransparent: case ppStretch: case ppMax: case ppMin:
    case ppEditable: case ppIme: case ppResizable: case ppStyle: case ppRepeatCount:
      return mkNumber;
    case ppText: case ppTitle: case ppItems: case ppPicture: case ppAddPicture: case ppSelectedText: case ppUrl:
    case ppFontFace: case ppOrientation: case ppScrollBars: case ppShortcut: case ppSound:
      return mkText;
    default:
      return mkKeep;
  }
}

// The event slot a property writes; -1 for the other properties.
int EventSlotOf(int prop) {
  // Set checks this first, so an event property is stored for every kind, a menu item included,
  // before any kind or menu checks run.
  switch (prop) {
    case ppEvent: return esEvent;
    case ppOnClick: return esClick;
    case ppOnDoubleClick: return esDoubleClick;
    case ppOnMouseDown: return esMouseDown;
    case ppOnMouseUp: return esMouseUp;
    case ppOnKeyDown: return esKeyDown;
    case ppOnKeyUp: return esKeyUp;
    case ppOnChange: return esChange;
    case ppOnMouseMove: return esMouseMove;
    case ppOnFileDrop: return esFileDrop;
    default: return -1;
  }
}

// Gates 文字フォント, 文字サイズ and 文字色: other kinds read "" or "0" for them, and writing them is an
// undefined-setting error.
bool TakesTextSettings(int kind) {
  switch (kind) {
    case okButton: case okEdit: case okCombo: case okList: case okMemo: case okLabel: case okCheck: case okRichEdit:
    case okGrid:
      return true;
    default:
      return false;
  }
}

// The kinds whose 背景色 is read from the palette; others read "0". Set also accepts a radio group
// for writing.
bool HasBackColour(int kind) {
  switch (kind) {
    case okEdit: case okCombo: case okList: case okMemo: case okForm: case okLabel: case okCheck: case okPanel:
    case okScroll: case okTEditor: case okRichEdit: case okGrid:
      return true;
    default:
      return false;
  }
}

// These kinds take objects on them: their 項目 lists and moves objects rather than text lines.
bool IsContainer(int kind) { return kind == okForm || kind == okPanel || kind == okScroll || kind == okTabPage; }

// The kinds whose text is edited with a caret: the selection, caret line and
// column, and the read-only switch.
bool IsTextBox(int kind) { return kind == okEdit || kind == okCombo || kind == okMemo || kind == okRichEdit || kind == okTEditor; }

// Numeric readings are plain decimal text and switches are "1" or "0", as scripts compare them.
std::string Num(long long v) { return std::to_string(v); }
std::string Flag(bool on) { return on ? "1" : "0"; }

// ---- text as scripts see it

// Multi-line widgets keep "\n"; scripts write and read CR LF.
QString WidgetLines(const std::string& sjis) {
  // CR LF is replaced before lone CR so a pair becomes one line end, not two: "a\r\nb\rc" becomes
  // "a\nb\nc".
  QString q = ToQt(sjis);
  q.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  q.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return q;
}

// Text cursors report line breaks inside a selection as U+2029, so those become "\n" first; every
// "\n" then becomes CR LF before FromQt converts the text for the script.
std::string ScriptLines(TKobuBase& base, QString q) {
  q.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  q.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  return FromQt(base, q);
}

// Lines are separated, not terminated: {"a","b"} gives "a\r\nb", and an empty list gives "".
// Container listings in Items end each name with CR LF instead.
std::string JoinLines(const std::vector<std::string>& lines) {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) out += "\r\n";
    out += lines[i];
  }
  return out;
}

// Bytes one character takes in the script's text: CP932, one "?" for a
// character it cannot hold, and CR LF for a memo's line end.
int CharBytes(char32_t c, bool memo) {
  // In a memo a line end stands for CR LF in the script's text, so it counts as two bytes; U+2029
  // is included because selections report line ends that way.
  if (memo && (c == U'\n' || c == 0x2029)) return 2;
  // ASCII and half-width katakana (U+FF61 to U+FF9F) are one byte in CP932; a code point beyond
  // the 16-bit range counts as one, the single replacement character.
  if (c < 0x80 || (c >= 0xFF61 && c <= 0xFF9F) || c > 0xFFFF) return 1;
  // Each other character is converted once and remembered; the table is shared by all widgets and
  // grows with every distinct character met.
  static std::unordered_map<char32_t, int> known;
  auto it = known.find(c);
  if (it != known.end()) return it->second;
  // The byte length of the CP932 conversion, 2 for a double-byte character; a conversion that
  // yields nothing is still counted as one byte.
  int n = static_cast<int>(Utf8ToCp932(QString(QChar(static_cast<char16_t>(c))).toStdString()).size());
  if (n < 1) n = 1;
  known.emplace(c, n);
  return n;
}

// One character of a widget text at i: its code point and its UTF-16 units.
char32_t CodePointAt(const QString& s, int i, int& units) {
  // A valid surrogate pair is one character of two units, so callers step past both halves; a lone
  // surrogate is taken as a character of one unit.
  units = 1;
  if (s.at(i).isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate()) {
    units = 2;
    return QChar::surrogateToUcs4(s.at(i), s.at(i + 1));
  }
  return s.at(i).unicode();
}

// The byte offset in the script's text of a position in the widget's text.
long long BytesBefore(const QString& s, int pos, bool memo) {
  // Sums byte widths of the characters before pos, stopping at the text's end: for "aあb" and pos 2
  // the result is 1 + 2 = 3.
  long long bytes = 0;
  int units = 1;
  for (int i = 0; i < pos && i < s.size(); i += units) bytes += CharBytes(CodePointAt(s, i, units), memo);
  return bytes;
}

// The widget position of a byte offset. An offset inside a double-byte
// character goes to its start, or past it with `roundUp`.
int PositionOfBytes(const QString& s, long long offset, bool memo, bool roundUp) {
  // Walks characters until the byte count reaches offset. For "aあb" and offset 2: after "a" bytes
  // is 1, and あ would reach 3, so without roundUp it stops at 1, with roundUp at 2. Offsets past
  // the end give the text's length.
  long long bytes = 0;
  int i = 0, units = 1;
  while (i < s.size() && bytes < offset) {
    int len = CharBytes(CodePointAt(s, i, units), memo);
    if (bytes + len > offset && !roundUp) break;
    bytes += len;
    i += units;
  }
  return i;
}

// ---- the panel's caption: a frame has none, so a label inside shows it

QLabel* PanelCaption(QFrame* panel, bool create) {
  // Found only among the panel's direct children by the object name "caption", so labels standing
  // on the panel are never taken for it; with create false a panel with no caption gives null.
  auto* label = panel->findChild<QLabel*>(QStringLiteral("caption"), Qt::FindDirectChildrenOnly);
  if (label || !create) return label;
  label = new QLabel(panel);
  label->setObjectName(QStringLiteral("caption"));
  label->setAlignment(Qt::AlignCenter);
  // Clicks go through the caption to the panel beneath it.
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  // An ignored size policy keeps the caption's text from deciding the panel's size.
  label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  // The layout keeps the caption centred as the panel changes size; objects
  // put on the panel are not in it, so they stay where they are placed.
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSizeConstraint(QLayout::SetNoConstraint);
  layout->addWidget(label);
  // Kept below every other child so objects placed on the panel show above their caption.
  label->lower();
  label->show();
  return label;
}

// A label sizes itself to its caption.
void FitLabel(QLabel* label) {
  // The caption's extent, lines included, plus a two-pixel margin, each side capped at 32767 like
  // kMaxSide.
  QSize s = QFontMetrics(label->font()).size(0, label->text()) + QSize(2, 2);
  label->resize(std::min(s.width(), 32767), std::min(s.height(), 32767));
}

// The inside of a scroll box grows to hold what stands on it.
void FitScrollInside(QWidget* w) {
  // Acts only for a widget standing directly on a scroll area's inner widget (widget, inner
  // widget, viewport, area); anything else returns at once.
  QWidget* inside = w ? w->parentWidget() : nullptr;
  QWidget* viewport = inside ? inside->parentWidget() : nullptr;
  auto* area = viewport ? qobject_cast<QScrollArea*>(viewport->parentWidget()) : nullptr;
  if (!area || area->widget() != inside) return;
  QRect all = inside->childrenRect();
  // The inside is set to exactly the children's extent, at least 1 by 1, so it can also shrink
  // when objects move up or left.
  inside->resize(std::max(1, all.right() + 1), std::max(1, all.bottom() + 1));
}

// Form borders. Qt has no flag for a fixed border: a fixed window gets a fixed size.
void ApplyBorder(QWidget* w, int style) {
  // Changing window flags hides a shown window, so visibility is noted here and restored at the
  // end.
  bool shown = w->isVisible();
  // With CustomizeWindowHint the title bar shows only the buttons named by the hints added below.
  Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint;
  switch (style) {
    case 0: flags |= Qt::FramelessWindowHint; break;
    case 1: flags |= Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                     Qt::WindowCloseButtonHint; break;
    // Style 3 replaces the flags outright: a dialog window with a title and close button but no
    // minimise or maximise buttons.
    case 3: flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                    Qt::WindowCloseButtonHint; break;
    // Style 2 and any other value get the sizeable frame with both minimise and maximise buttons.
    default: flags |= Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                      Qt::WindowCloseButtonHint; break;
  }
  // The size is taken before the flags change; style 2 lifts all size limits and keeps it, every
  // other style pins the window to that size.
  QSize size = w->size();
  w->setWindowFlags(flags);
  if (style == 2) {
    w->setMinimumSize(0, 0);
    w->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    w->resize(size);
  } else {
    w->setFixedSize(size);
  }
  w->setProperty(kBorderStyle, style);
  if (shown) w->show();
}

// A form without a recorded style counts as sizeable, 2; 可変 therefore reads "1" for every style
// except 1.
int BorderStyle(const QWidget* w) {
  QVariant v = w->property(kBorderStyle);
  return v.isValid() ? v.toInt() : 2;
}

// ---- reading and writing one property of one object

class TPropertyAccess {
 public:
  // Made for one reading or writing and then dropped: it resolves the widget or menu action once,
  // and names the object by the word the script used when there is one.
  TPropertyAccess(TGuiObjects& objects, TObjNode& rec, THashNode* word, std::string propertyName)
      : objects_(objects), base_(objects.Base()), rec_(rec), word_(word), w_(TGuiObjects::Widget(rec)),
        action_(TGuiObjects::Action(rec)), property_(std::move(propertyName)),
        objectName_(word ? word->Name : rec.Name) {
    // After this check at least one of w_ and action_ is set; menu items have the action and no
    // widget.
    if (!w_ && !action_) ScriptError(base_, "オブジェクト\"%s\"は、作成されていません。", {objectName_});
  }

  std::string Get(int prop);
  void Set(int prop, const std::string& raw);
  std::string Text();

 private:
  // These raise script errors and never return, so cases in Get and Set that call them need no
  // break or return.
  [[noreturn]] void Undefined() {
    ScriptError(base_, "オブジェクト\"%s\"(\"%s\")の設定項目\"%s\"は未定義です。",
                {objectName_, ObjectKindName(rec_.Kind), property_});
  }
  [[noreturn]] void UndefinedShort() { ScriptError(base_, "オブジェクト\"%s\"の設定は、未定義です。", {objectName_}); }
  [[noreturn]] void OutOfRange(const std::string& value) {
    ScriptError(base_, "オブジェクト\"%s\"の%s\"%s\"は、範囲外です。", {objectName_, property_, value});
  }

  int Kind() const { return rec_.Kind; }
  bool IsForm() const { return rec_.Kind == okForm; }
  void StoreWordValue(const std::string& v) {
    if (word_) word_->Value = v;
  }

  // Value forms.
  std::string Evaluated(const std::string& raw) { return EvaluateArgument(base_, raw); }
  // Rounds to the nearest integer; values beyond 32 bits, and NaN through the negated comparison,
  // are errors naming the evaluated text.
  int Number(const std::string& raw) {
    std::string text = Evaluated(raw);
    long double v = std::nearbyint(TextToNumber(text));
    if (!(v >= -2147483648.0L && v <= 2147483647.0L)) ScriptError(base_, "数値\"%s\"は範囲外です。", {text});
    return static_cast<int>(v);
  }
  long long IntegerValue(const std::string& raw, long long fallback) { return IntegerText(Evaluated(raw), fallback); }
  // Rounded first, then checked: a coordinate of "40000" fails and the error shows "40000"; NaN
  // also fails because every comparison with it is false.
  int Bounded(long double v, long double low, long double high, const std::string& shown) {
    v = std::nearbyint(v);
    if (!(v >= low && v <= high)) OutOfRange(shown);
    return static_cast<int>(v);
  }
  // A side length is 0..32767; a coordinate is -32768..32767.
  int Side(const std::string& raw) {
    std::string text = Evaluated(raw);
    return Bounded(TextToNumber(text), 0, kMaxSide, text);
  }
  int Coordinate(const std::string& raw) {
    std::string text = Evaluated(raw);
    return Bounded(TextToNumber(text), kMinPosition, kMaxPosition, text);
  }
  // A colour value; false for the widget's own default colour.
  bool Colour(const std::string& raw, long long fallback, QColor& colour) {
    std::string text = Evaluated(raw);
    if (ParseColour(text, colour)) return true;
    long long v = IntegerText(text, fallback);
    if (v < 0 || v > 0xFFFFFF) return false;
    colour = QColor(static_cast<int>(v & 255), static_cast<int>((v >> 8) & 255), static_cast<int>((v >> 16) & 255));
    return true;
  }

  // Geometry.
  void SetClientSize(int width, int height);
  void Recentre();
  void CursorBelow();
  // Run after every move or resize: a scroll box's inside refits, and a form's drawing surface
  // takes the form's new size and refits its image.
  void AfterGeometry() {
    FitScrollInside(w_);
    if (IsForm()) {
      if (TImageBox* img = objects_.ImageBox(rec_)) {
        img->resize(w_->size());
        img->FitImageToSize(w_->palette().color(QPalette::Window));
      }
      w_->update();
    }
  }

  void SetText(const std::string& v);
  std::string Items();
  void SetItems(const std::string& v);
  std::string ValueText();
  void SetValue(const std::string& v);
  void SetPicture(const std::string& v);
  void SetFrames(const std::string& lines, bool replace);
  void SetSound(const std::string& name);
  std::string SelectedText();
  void SetSelectedText(const std::string& v);
  bool Selection(long long& start, long long& length);
  void SetSelStart(long long bytes);
  void SetSelLength(long long bytes);
  void SetEvent(int slot, const std::string& raw);
  QWidget* ContainerInside();
  // Entry kinds paint their background with Base, the rest with Window; Get and SetBackColour use
  // this same role, so a written colour reads back unchanged.
  QPalette::ColorRole BackRole() const {
    switch (Kind()) {
      case okEdit: case okCombo: case okList: case okMemo: case okRichEdit: case okGrid: return QPalette::Base;
      default: return QPalette::Window;
    }
  }
  void SetBackColour(const QColor* colour);
  void SetFontColour(const QColor* colour);

  // The main window's client area lies below its menu bar: its height is
  // the window's less the bar's.
  int BarHeight() const { return rec_.Number == 0 && objects_.ClientArea() ? w_->height() - objects_.ClientArea()->height() : 0; }
  // For the main window, 480 pixels high with a 450-pixel client area, the bar is 30 and 高さ reads
  // 450; for every other object BarHeight is 0.
  int ClientHeight() const { return w_->height() - BarHeight(); }

  // The caret text of a memo or rich edit.
  QTextEdit* Rich() const { return Kind() == okRichEdit ? static_cast<QTextEdit*>(w_) : nullptr; }
  QPlainTextEdit* Memo() const { return Kind() == okMemo ? static_cast<QPlainTextEdit*>(w_) : nullptr; }
  // DocumentCursor, SetDocumentCursor and DocumentText require this to be true, since they
  // dereference whichever of Rich or Memo is set.
  bool HasDocument() const { return Rich() || Memo(); }
  // The cursor is a copy: moving it changes nothing until SetDocumentCursor puts it back.
  QTextCursor DocumentCursor() const { return Rich() ? Rich()->textCursor() : Memo()->textCursor(); }
  void SetDocumentCursor(const QTextCursor& c) {
    if (Rich()) Rich()->setTextCursor(c);
    else Memo()->setTextCursor(c);
  }
  QString DocumentText() const { return Rich() ? Rich()->toPlainText() : Memo()->toPlainText(); }
  // Null for other kinds, so each serves both as the kind test and as the typed widget.
  QTreeWidget* Tree() const { return Kind() == okTree ? static_cast<QTreeWidget*>(w_) : nullptr; }
  QTabWidget* Tabs() const { return Kind() == okTabPage ? static_cast<QTabWidget*>(w_) : nullptr; }
  // With done left false the property is not the menu's own and Get or Set go on to their shared
  // switch.
  std::string MenuGet(int prop, bool& done);
  void MenuSet(int prop, const std::string& raw, bool& done);

  // References into the object table and the interpreter state; the accessor lives only for one
  // GetProperty, SetProperty, ObjectValue or AssignObject call.
  TGuiObjects& objects_;
  TKobuBase& base_;
  TObjNode& rec_;
  THashNode* word_;
  // Null for a menu item, whose action_ is set instead; widget objects have a null action_.
  QWidget* w_;
  QAction* action_;
  // The property name as the script spelled it, used only in error messages.
  std::string property_;
  std::string objectName_;
};

// The height given is the client area's, so the bar height is added back; a window whose minimum
// equals its maximum, as ApplyBorder leaves a fixed form, needs setFixedSize because resize alone
// is held by those limits.
void TPropertyAccess::SetClientSize(int width, int height) {
  height += BarHeight();
  if (w_->isWindow() && w_->minimumSize() == w_->maximumSize()) w_->setFixedSize(width, height);
  else w_->resize(width, height);
}

void TPropertyAccess::Recentre() {
  // Only while 中央寄せ is on and only for objects inside a window: x is set so the object is centred
  // horizontally in its parent, y kept. With a parent 400 wide and a width of 100, x becomes 150.
  if (!base_.Centering || w_->isWindow()) return;
  QSize extent;
  if (!objects_.ParentExtent(rec_, true, extent)) return;
  w_->move(static_cast<int>(std::nearbyint((extent.width() - w_->width()) / 2.0)), w_->y());
}

void TPropertyAccess::CursorBelow() {
  // The next object placed at the layout cursor goes below this one: y 10, height 20 and spacing 5
  // put the cursor at y 35.
  base_.LayoutX = w_->x();
  base_.LayoutY = w_->y() + w_->height() + objects_.Spacing();
}

// ---- text

std::string TPropertyAccess::Text() {
  // Line-holding kinds go through ScriptLines so their line ends read as CR LF; single-line kinds
  // convert as they are. Kinds without a text read the word's stored value.
  switch (Kind()) {
    case okButton: return FromQt(base_, static_cast<QPushButton*>(w_)->text());
    case okEdit: return FromQt(base_, static_cast<QLineEdit*>(w_)->text());
    case okCombo: return FromQt(base_, static_cast<QComboBox*>(w_)->currentText());
    case okMemo: return ScriptLines(base_, static_cast<QPlainTextEdit*>(w_)->toPlainText());
    case okForm: return FromQt(base_, w_->windowTitle());
    case okLabel: return ScriptLines(base_, static_cast<QLabel*>(w_)->text());
    case okCheck: return FromQt(base_, static_cast<QCheckBox*>(w_)->text());
    case okPanel: {
      // false: reading never creates a caption, and a panel without one reads "".
      QLabel* caption = PanelCaption(static_cast<QFrame*>(w_), false);
      return caption ? ScriptLines(base_, caption->text()) : std::string();
    }
    case okList: {
      auto* list = static_cast<QListWidget*>(w_);
      // A list's text is its current item's; with no current row it reads "".
      QListWidgetItem* item = list->currentRow() >= 0 ? list->item(list->currentRow()) : nullptr;
      return item ? FromQt(base_, item->text()) : std::string();
    }
    case okRadio: {
      // The chosen radio item's text, "" when none is chosen.
      int i = RadioIndex(w_);
      std::vector<std::string> items = RadioItems(base_, w_);
      return i >= 0 && i < static_cast<int>(items.size()) ? items[static_cast<size_t>(i)] : std::string();
    }
    case okMenu: return FromQt(base_, action_->text());
    case okBrowser: return FromQt(base_, BrowserUrl(w_));
    case okTEditor: return ScriptLines(base_, EditorText(w_));
    case okTabPage: return TabCaptions(base_, Tabs());
    case okRichEdit: return ScriptLines(base_, Rich()->toPlainText());
    case okGrid: return GridText(base_, w_);
    default: return word_ ? word_->Value : std::string();
  }
}

void TPropertyAccess::SetText(const std::string& v) {
  switch (Kind()) {
    case okButton: {
      auto* b = static_cast<QPushButton*>(w_);
      b->setText(ToQt(v));
      // Widened to show the whole caption, never narrowed.
      int need = QFontMetrics(b->font()).horizontalAdvance(b->text()) + 10;
      // A button is widened to fit the caption plus 10 pixels but never narrowed, and never beyond
      // 32767.
      if (b->width() < need) b->resize(std::min(need, 32767), b->height());
      break;
    }
    case okForm:
      w_->setWindowTitle(ToQt(v));
      // The main window's title is the application's title.
      if (rec_.Number == 0) QApplication::setApplicationDisplayName(ToQt(v));
      break;
    case okList: {
      auto* list = static_cast<QListWidget*>(w_);
      // A list with no current row ignores the write.
      if (QListWidgetItem* item = list->currentRow() >= 0 ? list->item(list->currentRow()) : nullptr)
        item->setText(ToQt(v));
      break;
    }
    case okEdit: static_cast<QLineEdit*>(w_)->setText(ToQt(v)); break;
    case okCombo: {
      auto* c = static_cast<QComboBox*>(w_);
      // An editable combo shows the text in its edit; a fixed one selects the item with that text.
      if (c->isEditable()) c->setEditText(ToQt(v));
      else c->setCurrentText(ToQt(v));
      break;
    }
    case okMemo: static_cast<QPlainTextEdit*>(w_)->setPlainText(WidgetLines(v)); break;
    case okLabel: {
      auto* l = static_cast<QLabel*>(w_);
      l->setText(WidgetLines(v));
      FitLabel(l);
      break;
    }
    case okCheck: static_cast<QCheckBox*>(w_)->setText(ToQt(v)); break;
    // The panel's caption label is created on its first write.
    case okPanel: PanelCaption(static_cast<QFrame*>(w_), true)->setText(WidgetLines(v)); break;
    case okRadio:
      // Renames the chosen radio button; with none chosen nothing changes.
      if (int i = RadioIndex(w_); i >= 0) SetRadioItemText(w_, i, v);
      break;
    case okMenu: action_->setText(ToQt(v)); break;
    case okTEditor: SetEditorText(w_, WidgetLines(v)); break;
    // One sheet caption per line of the value.
    case okTabPage: SetTabCaptions(Tabs(), SplitLines(v)); break;
    case okRichEdit: Rich()->setPlainText(WidgetLines(v)); break;
    case okGrid: SetGridText(w_, v); break;
    // Reached by kinds with no text to set, such as a tree or a browser; image, bar and scroll box
    // are turned away earlier in Set.
    default: UndefinedShort();
  }
}

// ---- items

// Where the objects put on a container stand.
QWidget* TPropertyAccess::ContainerInside() {
  // The main window (object 0) holds its objects in the client area below the menu bar, a scroll
  // box in its inner widget, and a page control on its current sheet, so 項目 sees only the sheet in
  // view.
  if (rec_.Number == 0) return objects_.ClientArea();
  if (auto* area = qobject_cast<QScrollArea*>(w_)) return area->widget();
  if (Tabs()) return Tabs()->currentWidget();
  return w_;
}

std::string TPropertyAccess::Items() {
  std::vector<std::string> lines;
  // The cast and the kind must agree before the widget is read as a combo or list.
  if (auto* c = qobject_cast<QComboBox*>(w_); c && Kind() == okCombo) {
    for (int i = 0; i < c->count(); ++i) lines.push_back(FromQt(base_, c->itemText(i)));
    return JoinLines(lines);
  }
  if (auto* l = qobject_cast<QListWidget*>(w_); l && Kind() == okList) {
    for (int i = 0; i < l->count(); ++i) lines.push_back(FromQt(base_, l->item(i)->text()));
    return JoinLines(lines);
  }
  // Radio items, tree paths and grid items each come from their own helpers; all other
  // non-containers read "".
  if (Kind() == okRadio) return JoinLines(RadioItems(base_, w_));
  if (Tree()) return JoinLines(TreePaths(base_, Tree()));
  if (Kind() == okGrid) return GridItems(base_, w_);
  if (!IsContainer(Kind())) return std::string();
  QWidget* inside = ContainerInside();
  std::string out;
  if (!inside) return out;
  // Each direct child of the inside that has a named object record is listed as its name plus CR
  // LF; children without a record, such as a panel's caption label, are skipped.
  for (QObject* child : inside->children()) {
    auto* cw = qobject_cast<QWidget*>(child);
    if (!cw || cw->isWindow()) continue;  // forms stand on the desktop, not on the main window
    // Starts at 1: record 0 is the main window, which never stands inside another object.
    for (int n = 1; n < base_.Objects.Count(); ++n)
      if (TObjNode* r = objects_.Record(n); r && r->Control == cw && !r->Name.empty()) {
        out += r->Name + "\r\n";
        break;
      }
  }
  return out;
}

void TPropertyAccess::SetItems(const std::string& v) {
  std::vector<std::string> lines = SplitLines(v);
  if (Kind() == okCombo) {
    auto* c = static_cast<QComboBox*>(w_);
    QStringList items;
    // A combo drops empty lines, while a list keeps them as empty items.
    for (const auto& l : lines)
      if (!l.empty()) items << ToQt(l);
    c->clear();
    c->addItems(items);
    // As the classic combo: new items, nothing chosen, the edit empty.
    c->setCurrentIndex(-1);
    if (c->isEditable()) c->setEditText(QString());
    // After the items change a sorted combo is sorted again, since ソート was applied to the old
    // items only.
    if (c->property(kSorted).toBool()) c->model()->sort(0);
    return;
  }
  if (Kind() == okList) {
    auto* l = static_cast<QListWidget*>(w_);
    QStringList items;
    for (const auto& line : lines) items << ToQt(line);
    l->clear();
    l->addItems(items);
    return;
  }
  if (Kind() == okRadio) return SetRadioItems(w_, lines);
  if (Kind() == okGrid) return SetGridText(w_, v);
  // The tree is emptied and rebuilt from the path lines.
  if (Tree()) {
    Tree()->clear();
    return AddTreePaths(base_, Tree(), v);
  }
  // Only containers remain; any other kind here has no 項目 to set.
  if (!IsContainer(Kind())) Undefined();
  QWidget* inside = ContainerInside();
  // Every line is checked before anything moves.
  std::vector<QWidget*> moving;
  for (const auto& line : lines) {
    std::string name = TrimText(line);
    if (name.empty()) continue;
    THashNode* word = base_.Words.Find(name, false);
    TObjNode* r = word && word->Kind == wkObject ? objects_.Record(static_cast<int>(word->Number)) : nullptr;
    if (!r) ScriptError(base_, "\"%s\"は、オブジェクトではありません。", {name});
    QWidget* cw = TGuiObjects::Widget(*r);
    // Refused: an unknown name, no inside (a page control without sheets), the main window, a
    // form, the container itself, or a widget that contains the container, which would make a
    // parent of its own descendant.
    if (!inside || !cw || r->Number == 0 || r->Kind == okForm || cw == inside || cw->isAncestorOf(inside))
      ScriptErrorSj(base_, name + sj("を、") + objectName_ + sj("へ、親変更に失敗。"));
    moving.push_back(cw);
  }
  for (QWidget* cw : moving) {
    // setParent hides the widget and gives it new coordinates, so its position and visibility are
    // noted first and put back after.
    QPoint pos = cw->pos();
    bool shown = !cw->isHidden();
    cw->setParent(inside);
    cw->move(pos);
    cw->raise();  // above a form's drawing
    if (shown) cw->show();
    FitScrollInside(cw);
  }
}

// ---- value

std::string TPropertyAccess::ValueText() {
  // Indices are zero-based; a list or combo with nothing chosen reads -1, and kinds without a
  // value read "0".
  switch (Kind()) {
    case okBar: return Num(static_cast<QScrollBar*>(w_)->value());
    case okCombo: return Num(static_cast<QComboBox*>(w_)->currentIndex());
    case okList: return Num(static_cast<QListWidget*>(w_)->currentRow());
    case okCheck: return Flag(static_cast<QCheckBox*>(w_)->isChecked());
    case okRadio: return Num(RadioIndex(w_));
    case okMenu: return Flag(action_->isChecked());
    case okTabPage: return Num(Tabs()->currentIndex());
    case okGrid: return Num(GridRow(w_));
    case okAnime: return Num(AnimeInterval(w_));
    default: return "0";
  }
}

void TPropertyAccess::SetValue(const std::string& v) {
  switch (Kind()) {
    case okBar: {
      auto* bar = static_cast<QScrollBar*>(w_);
      long long n = IntegerText(v, -1);
      // A negative number leaves the bar as it is; others are clamped into its range, so 150 on a
      // bar of 0..100 sets 100.
      if (n >= 0) bar->setValue(static_cast<int>(std::clamp<long long>(n, bar->minimum(), bar->maximum())));
      break;
    }
    case okCombo: {
      auto* c = static_cast<QComboBox*>(w_);
      long long n = IntegerText(v, -1);
      // An index outside the items is ignored, leaving the choice as it was.
      if (n >= 0 && n < c->count()) c->setCurrentIndex(static_cast<int>(n));
      break;
    }
    case okList: {
      auto* l = static_cast<QListWidget*>(w_);
      long long n = IntegerText(v, -1);
      if (n >= 0 && n < l->count()) l->setCurrentRow(static_cast<int>(n));
      break;
    }
    // Any non-zero number checks the box.
    case okCheck: static_cast<QCheckBox*>(w_)->setChecked(IntegerText(v, 0) != 0); break;
    case okRadio: {
      long long n = IntegerText(v, -1);
      if (n >= 0 && n < static_cast<long long>(RadioItems(base_, w_).size())) SetRadioIndex(w_, static_cast<int>(n));
      break;
    }
    case okMenu: {
      bool on = IntegerText(v, 0) != 0;
      // Writing 1 makes the item checkable if it was not; writing 0 unchecks it but leaves it
      // checkable.
      action_->setCheckable(action_->isCheckable() || on);
      action_->setChecked(on);
      break;
    }
    case okTabPage: {
      long long n = IntegerText(v, 0);
      // A sheet index outside the page control is ignored.
      if (n >= 0 && n < Tabs()->count()) Tabs()->setCurrentIndex(static_cast<int>(n));
      break;
    }
    case okGrid: {
      // The header row is never the current row.
      long long n = IntegerText(v, -1);
      // Row 0 is the header, so 0 selects row 1; an index at or past the row count is ignored.
      if (n >= 0 && n < GridRowCount(w_)) SetGridRow(w_, std::max(1, static_cast<int>(n)));
      break;
    }
    case okAnime: {
      // The frame interval in milliseconds, rounded; values beyond 32 bits are an error.
      long double ms = std::nearbyint(TextToNumber(v));
      if (!(ms >= -2147483648.0L && ms <= 2147483647.0L)) ScriptError(base_, "数値\"%s\"は範囲外です。", {v});
      SetAnimeInterval(w_, static_cast<int>(ms));
      break;
    }
    default: UndefinedShort();
  }
}

// ---- picture

void TPropertyAccess::SetPicture(const std::string& v) {
  if (Kind() != okButton && Kind() != okImage && Kind() != okForm && Kind() != okMenu && Kind() != okAnime)
    UndefinedShort();
  // For an animation box the text is its frame list, and 写真 replaces every frame.
  if (Kind() == okAnime) return SetFrames(v, true);
  QImage picture;
  // An empty name leaves the picture null, which clears the icon or the image.
  if (!v.empty()) picture = LoadImage(objects_.Base(), v);
  if (action_) {
    // A menu item shows the picture as its icon.
    action_->setIcon(picture.isNull() ? QIcon() : QIcon(QPixmap::fromImage(picture)));
    return;
  }
  if (Kind() == okButton) {
    // A push button shows a glyph beside its caption.
    auto* b = static_cast<QPushButton*>(w_);
    if (picture.isNull()) {
      b->setIcon(QIcon());
    } else {
      b->setIcon(QIcon(QPixmap::fromImage(picture)));
      // The icon is shown at the picture's own size.
      b->setIconSize(picture.size());
    }
    return;
  }
  TImageBox* box = objects_.ImageBox(rec_);
  if (!box) UndefinedShort();
  // Images and forms draw through their image box; a null picture also tells the box to clear.
  box->SetImage(picture, picture.isNull());
}

// An animation box's frames, one picture file per line: the box takes each
// frame's size in turn and plays, unless it waits for the pointer.
void TPropertyAccess::SetFrames(const std::string& lines, bool replace) {
  // Every non-blank line is trimmed and loaded before the box is touched.
  std::vector<QImage> frames;
  for (const std::string& line : SplitLines(lines))
    if (!TrimText(line).empty()) frames.push_back(LoadImage(objects_.Base(), TrimText(line)));
  // Playback stops before the frames change; 写真 clears the old frames, 追加写真 keeps them and
  // appends.
  StopAnime(w_);
  if (replace) ClearAnimeFrames(w_);
  for (const QImage& frame : frames) {
    AddAnimeFrame(w_, frame);
    // The box takes each loaded frame's size in turn, so it ends at the last frame's size, capped
    // at 32767.
    if (!frame.isNull()) w_->resize(std::min(frame.width(), 32767), std::min(frame.height(), 32767));
  }
  // Playback restarts unless the box waits for the pointer (mode 2) or is hidden.
  if (AnimeButtonMode(w_) != 2 && !w_->isHidden()) StartAnime(w_);
}

void TPropertyAccess::SetSound(const std::string& name) {
  // A blank name clears the sound; otherwise a packed file is looked up first, then the read path,
  // and the player gets an absolute path.
  w_->setProperty(kSoundText, QByteArray::fromStdString(name));
  if (TrimText(name).empty()) return SetAnimeSound(w_, QString());
  std::string path = ResolvePackedFile(base_, name);
  if (path.empty()) path = ResolveReadPath(base_, name);
  SetAnimeSound(w_, QFileInfo(QString::fromStdString(NativePath(path))).absoluteFilePath());
}

// ---- selections, counted in Shift-JIS bytes

bool TPropertyAccess::Selection(long long& start, long long& length) {
  // A line edit counts plain bytes, while documents and the text editor count each line end as CR
  // LF; without a selection start is the caret and length 0.
  QLineEdit* edit = Kind() == okEdit ? static_cast<QLineEdit*>(w_)
                    : Kind() == okCombo ? static_cast<QComboBox*>(w_)->lineEdit() : nullptr;
  if (edit) {
    QString text = edit->text();
    int s = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
    int e = edit->hasSelectedText() ? edit->selectionEnd() : s;
    start = BytesBefore(text, s, false);
    length = BytesBefore(text, e, false) - start;
    return true;
  }
  if (HasDocument()) {
    QString text = DocumentText();
    QTextCursor cur = DocumentCursor();
    // In a memo holding "ab", a line end and "c", a caret before "c" is at byte 4: 1 + 1 + 2.
    start = BytesBefore(text, cur.selectionStart(), true);
    length = BytesBefore(text, cur.selectionEnd(), true) - start;
    return true;
  }
  if (Kind() == okTEditor) {
    QString text = EditorText(w_);
    int s = 0, e = 0;
    EditorSelection(w_, s, e);
    start = BytesBefore(text, s, true);
    length = BytesBefore(text, e, true) - start;
    return true;
  }
  // Kinds with no caret report 0 and 0 and return false.
  start = length = 0;
  return false;
}

void TPropertyAccess::SetSelStart(long long bytes) {
  // A negative start is taken as 0; setting the start collapses any selection to a caret there,
  // which goes back to the start of a double-byte character it falls in.
  bytes = std::max(0LL, bytes);
  if (HasDocument()) {
    QTextCursor cur = DocumentCursor();
    cur.setPosition(PositionOfBytes(DocumentText(), bytes, true, false));
    SetDocumentCursor(cur);
    return;
  }
  if (Kind() == okTEditor) {
    int at = PositionOfBytes(EditorText(w_), bytes, true, false);
    return SetEditorSelection(w_, at, at);
  }
  // A combo that is not editable has no line edit, and the write does nothing.
  QLineEdit* edit = Kind() == okEdit ? static_cast<QLineEdit*>(w_) : static_cast<QComboBox*>(w_)->lineEdit();
  if (edit) edit->setCursorPosition(PositionOfBytes(edit->text(), bytes, false, false));
}

// The selection runs from the current start for the given byte count, rounding up so a character
// it only partly covers is included: in "aあ", start 0 and length 2 select both characters.
void TPropertyAccess::SetSelLength(long long bytes) {
  bytes = std::max(0LL, bytes);
  long long start = 0, length = 0;
  Selection(start, length);
  if (HasDocument()) {
    QTextCursor cur = DocumentCursor();
    // The anchor goes to the selection's start, and the cursor is extended forward from it.
    int from = cur.selectionStart();
    cur.setPosition(from);
    cur.setPosition(PositionOfBytes(DocumentText(), start + bytes, true, true), QTextCursor::KeepAnchor);
    SetDocumentCursor(cur);
    return;
  }
  if (Kind() == okTEditor) {
    int from = 0, to = 0;
    EditorSelection(w_, from, to);
    return SetEditorSelection(w_, from, PositionOfBytes(EditorText(w_), start + bytes, true, true));
  }
  QLineEdit* edit = Kind() == okEdit ? static_cast<QLineEdit*>(w_) : static_cast<QComboBox*>(w_)->lineEdit();
  if (!edit) return;
  // The selection is rebuilt from the current start, replacing any old one.
  int from = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
  int to = PositionOfBytes(edit->text(), start + bytes, false, true);
  edit->setSelection(from, to - from);
}

std::string TPropertyAccess::SelectedText() {
  switch (Kind()) {
    case okEdit: return FromQt(base_, static_cast<QLineEdit*>(w_)->selectedText());
    case okCombo: {
      QLineEdit* e = static_cast<QComboBox*>(w_)->lineEdit();
      return e ? FromQt(base_, e->selectedText()) : std::string();
    }
    case okMemo: case okRichEdit: return ScriptLines(base_, DocumentCursor().selectedText());
    case okTEditor: return ScriptLines(base_, EditorSelectedText(w_));
    // A list's selected text is its current item's; a tree's is the current node's own text, not
    // its path.
    case okList: return Text();
    case okTree: return Tree()->currentItem() ? FromQt(base_, Tree()->currentItem()->text(0)) : std::string();
    default: return std::string();
  }
}

void TPropertyAccess::SetSelectedText(const std::string& v) {
  switch (Kind()) {
    // Inserting replaces the selection, or adds at the caret when nothing is selected.
    case okEdit: static_cast<QLineEdit*>(w_)->insert(ToQt(v)); break;
    case okCombo:
      if (QLineEdit* e = static_cast<QComboBox*>(w_)->lineEdit()) e->insert(ToQt(v));
      break;
    case okMemo: case okRichEdit: {
      QTextCursor cur = DocumentCursor();
      cur.insertText(WidgetLines(v));
      SetDocumentCursor(cur);
      break;
    }
    case okTEditor: ReplaceEditorSelection(w_, WidgetLines(v)); break;
    // A list renames its current item, and a tree its current node; all other kinds are turned
    // away.
    case okList: SetText(v); break;
    case okTree:
      if (QTreeWidgetItem* node = Tree()->currentItem()) node->setText(0, ToQt(v));
      break;
    default: Undefined();
  }
}

// ---- colours

void TPropertyAccess::SetBackColour(const QColor* colour) {
  // A null colour means the default: white for the text editor and a form, the application's
  // palette colour for other kinds.
  if (Kind() == okTEditor) return SetEditorPaper(w_, colour ? *colour : QColor(Qt::white));
  QPalette::ColorRole role = BackRole();
  QPalette pal = w_->palette();
  QColor c = colour ? *colour : IsForm() ? QColor(Qt::white) : QApplication::palette(w_).color(role);
  pal.setColor(role, c);
  w_->setPalette(pal);
  switch (Kind()) {
    // These kinds do not paint their own background, so the colour shows only when they fill it.
    case okCheck: case okPanel: case okForm: case okRadio: w_->setAutoFillBackground(true); break;
    case okScroll: {
      auto* area = static_cast<QScrollArea*>(w_);
      // A scroll box paints through its viewport and its inner widget, so both take the Window
      // colour.
      area->viewport()->setBackgroundRole(QPalette::Window);
      area->viewport()->setAutoFillBackground(true);
      if (area->widget()) area->widget()->setAutoFillBackground(true);
      break;
    }
    default: break;  // a label keeps its transparency: the colour shows once that is off
  }
  if (IsForm()) {
    // A form's colour also wipes its drawing.
    if (TImageBox* img = objects_.ImageBox(rec_)) {
      // A form's drawing is replaced by a fresh image filled with the colour, at least 1 by 1, and
      // the box keeps the colour as its Fill.
      QImage fresh(w_->size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
      fresh.fill(c);
      img->Fill = c;
      img->resize(w_->size());
      img->SetImage(fresh, true);
    }
  }
  w_->update();
}

// All three text roles are set so labels, entries and buttons all show it; a null colour restores
// each role's application default.
void TPropertyAccess::SetFontColour(const QColor* colour) {
  QPalette pal = w_->palette();
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    pal.setColor(role, colour ? *colour : QApplication::palette(w_).color(role));
  w_->setPalette(pal);
}

// ---- events

void TPropertyAccess::SetEvent(int slot, const std::string& raw) {
  // Only イベント shares its handler; every other event name writes just its own slot.
  if (slot != esEvent) return objects_.SetEventSlot(rec_, slot, raw);
  // An empty or null value clears only イベント; a slot it was copied into keeps its handler.
  if (raw.empty() || raw == "\\NULL-VALUE") return objects_.SetEventSlot(rec_, esEvent, std::string());
  objects_.SetEventSlot(rec_, esEvent, raw);
  // A kind whose table entry is, for example, esClick also gets the new イベント handler as its click
  // handler.
  int also = kDefaultSlot[rec_.Kind];
  if (also < 0) return;
  // Label positions and handler texts live as long as the run, so the two
  // slots may share the target.
  rec_.LabelTexts[also] = rec_.LabelTexts[esEvent];
  rec_.LabelTargets[also] = rec_.LabelTargets[esEvent];
}

// ---- reading

// A menu item has an action, not a widget: what it reads of its own.
std::string TPropertyAccess::MenuGet(int prop, bool& done) {
  // A menu item has no geometry, so every coordinate reading is an undefined-setting error; the
  // properties not handled here go on to Get's shared switch.
  done = true;
  switch (prop) {
    case ppX: case ppY: case ppWidth: case ppHeight: case ppW: case ppH: case ppBounds: case ppPosition:
    case ppRightSide: case ppBelow:
      Undefined();
    case ppVisible: return Flag(action_->isVisible());
    case ppEnabled: return Flag(action_->isEnabled());
    // The shortcut is read in portable form, such as "Ctrl+S".
    case ppShortcut: return FromQt(base_, action_->shortcut().toString(QKeySequence::PortableText));
    default: done = false; return std::string();
  }
}

void TPropertyAccess::MenuSet(int prop, const std::string& raw, bool& done) {
  done = true;
  switch (prop) {
    // 位置 gets the full undefined message, the other geometry the short one.
    case ppPosition: Undefined();
    case ppX: case ppY: case ppWidth: case ppHeight: case ppW: case ppH: case ppBounds: UndefinedShort();
    case ppVisible: return action_->setVisible(IntegerValue(raw, 0) != 0);
    case ppEnabled: return action_->setEnabled(IntegerValue(raw, 0) != 0);
    case ppShortcut: {
      // An empty text clears the shortcut; text that parses to no keys, or to any unknown key, is
      // 範囲外. "Ctrl+S" is accepted.
      std::string keys = Evaluated(raw);
      QKeySequence sequence = QKeySequence::fromString(ToQt(keys), QKeySequence::PortableText);
      bool known = !sequence.isEmpty() || keys.empty();
      for (int i = 0; i < sequence.count(); ++i) known = known && sequence[i].key() != Qt::Key_unknown;
      if (!known)
        ScriptError(base_, "オブジェクト\"%s\"の%s\"%s\"は、範囲外です。", {objectName_, property_, keys});
      return action_->setShortcut(sequence);
    }
    case ppFileDrop: return;  // nothing can be dropped on a menu item
    default: done = false; return;
  }
}

// A menu item's own properties are answered first; everything else falls to the shared cases.
std::string TPropertyAccess::Get(int prop) {
  if (action_) {
    bool done = false;
    std::string v = MenuGet(prop, done);
    if (done) return v;
  }
  auto* bar = Kind() == okBar ? static_cast<QScrollBar*>(w_) : nullptr;
  switch (prop) {
    case ppX: return Num(w_->x());
    case ppY: return Num(w_->y());
    case ppWidth: case ppW: return Num(w_->width());
    // The height read is the client height, so the main window reports the height below its menu
    // bar.
    case ppHeight: case ppH: return Num(ClientHeight());
    case ppBounds:
      // Left, top, right, bottom: x 10, y 20, width 100 and height 50 read "(10,20,110,70)".
      return "(" + Num(w_->x()) + "," + Num(w_->y()) + "," + Num(w_->x() + w_->width()) + "," +
             Num(w_->y() + ClientHeight()) + ")";
    case ppPosition: return "(" + Num(w_->x()) + "," + Num(w_->y()) + ")";
    // The spot for an object to the right: x 10, width 100 and spacing 8 read "(118,20)"; 下 works
    // the same way downward.
    case ppRightSide: return "(" + Num(w_->x() + w_->width() + objects_.Spacing()) + "," + Num(w_->y()) + ")";
    case ppBelow: return "(" + Num(w_->x()) + "," + Num(w_->y() + ClientHeight() + objects_.Spacing()) + ")";
    case ppText: return Text();
    // A form's title is its text; other kinds read the text last stored in the word.
    case ppTitle: return IsForm() ? Text() : word_ ? word_->Value : std::string();
    case ppItems: return Items();
    case ppValue: return ValueText();
    // 写真 reads the text last given, not anything from the image.
    case ppPicture: case ppAddPicture: return word_ ? word_->Value : std::string();
    case ppSelectedText: return SelectedText();
    case ppSelStart: case ppSelLength: {
      // For a tree, 選択開始 is the current node's absolute index, -1 when none.
      if (Tree() && prop == ppSelStart) return Num(Tree()->currentItem() ? TreeNodeIndex(Tree(), Tree()->currentItem()) : -1);
      long long start = 0, length = 0;
      Selection(start, length);
      return Num(prop == ppSelStart ? start : length);
    }
    case ppColumn: case ppRow: {
      if (Kind() == okGrid) return Num(prop == ppRow ? GridRow(w_) : GridColumn(w_));
      if (Kind() == okTEditor) {
        int line = 0, column = 0;
        EditorCaret(w_, line, column);
        if (prop == ppRow) return Num(line);
        // The text editor's column is the byte count of the caret's position within its own line,
        // so no line end is counted.
        return Num(BytesBefore(EditorText(w_).section(QLatin1Char('\n'), line, line), column, false));
      }
      if (!HasDocument()) Undefined();
      QTextCursor cur = DocumentCursor();
      if (prop == ppRow) return Num(cur.blockNumber());
      // The same for documents: the caret's block number and its byte offset within that block.
      return Num(BytesBefore(cur.block().text(), cur.positionInBlock(), false));
    }
    case ppUrl: return Kind() == okBrowser ? FromQt(base_, BrowserUrl(w_)) : std::string();
    case ppSound:
      return Kind() == okAnime ? w_->property(kSoundText).toByteArray().toStdString() : std::string();
    case ppShortcut: case ppFileDrop: return std::string();
    case ppName: return rec_.Name;
    case ppKind: return ObjectKindName(rec_.Kind);
    // Object 3 reads 65539: kHandleBase plus the object's number.
    case ppHandle: return Num(kHandleBase + rec_.Number);
    case ppBackColour:
      if (Kind() == okTEditor) return ColourText(EditorPaper(w_));
      if (Kind() == okAnime) return ColourText(AnimeColour(w_));
      return HasBackColour(Kind()) ? ColourText(w_->palette().color(BackRole())) : "0";
    case ppFontFace: return TakesTextSettings(Kind()) ? FromQt(base_, w_->font().family()) : std::string();
    case ppFontSize: {
      if (!TakesTextSettings(Kind())) return "0";
      QFont f = w_->font();
      // A font given in pixels counts at the fixed 96 dpi.
      int points = f.pointSize() > 0 ? f.pointSize() : static_cast<int>(std::lround(f.pixelSize() * 72.0 / 96.0));
      return Num(points);
    }
    case ppFontColour:
      return TakesTextSettings(Kind()) ? ColourText(w_->palette().color(w_->foregroundRole())) : "0";
    // The object's own switch: a child of a hidden container still reads 1.
    case ppVisible: return Flag(!w_->isHidden());
    // Likewise, a child of a disabled container reads 1 unless it was disabled itself.
    case ppEnabled: return Flag(!w_->testAttribute(Qt::WA_Disabled));
    case ppTransparent:
      // A label counts as transparent while it does not fill its background.
      if (Kind() == okLabel) return Flag(!w_->autoFillBackground());
      if (Kind() == okAnime) return Flag(AnimeTransparent(w_));
      if (Kind() == okImage || IsForm())
        if (TImageBox* box = objects_.ImageBox(rec_)) return Flag(box->Transparent);
      return "0";
    case ppStretch:
      if (Kind() == okAnime) return Flag(AnimeStretch(w_));
      if (Kind() == okImage || IsForm())
        if (TImageBox* box = objects_.ImageBox(rec_)) return Flag(box->Stretch);
      // Kinds without stretching read "" here, not "0".
      return std::string();
    case ppMax: return bar ? Num(bar->maximum()) : "0";
    case ppMin: return bar ? Num(bar->minimum()) : "0";
    case ppOrientation:
      if (!bar) Undefined();
      return bar->orientation() == Qt::Vertical ? sj("縦") : sj("横");
    case ppScrollBars: {
      if (!HasDocument()) Undefined();
      auto* area = static_cast<QAbstractScrollArea*>(w_);
      bool v = area->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
      bool h = area->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
      // "両方", "縦", "横", or "" when neither bar is allowed; a policy of showing as needed counts as
      // allowed.
      return v && h ? sj("両方") : v ? sj("縦") : h ? sj("横") : std::string();
    }
    case ppEditable:
      if (Kind() == okGrid) return Flag(GridEditorShown(w_));
      if (Kind() == okCombo) return Flag(static_cast<QComboBox*>(w_)->isEditable());
      if (Kind() == okEdit) return Flag(static_cast<QLineEdit*>(w_)->isReadOnly());
      if (Memo()) return Flag(Memo()->isReadOnly());
      if (Rich()) return Flag(Rich()->isReadOnly());
      if (Kind() == okTEditor) return Flag(EditorReadOnly(w_));
      if (Tree()) return Flag(Tree()->editTriggers() == QAbstractItemView::NoEditTriggers);
      Undefined();
    case ppIme: {
      if (Kind() != okEdit && Kind() != okMemo && Kind() != okCombo && Kind() != okTEditor && Kind() != okRichEdit)
        return "0";
      int mode = w_->property(kImeMode).toInt();
      // The stored mode, 0..4; anything else, or a kind without input, reads 0.
      return Num(mode >= 0 && mode <= 4 ? mode : 0);
    }
    case ppResizable: return IsForm() ? Flag(BorderStyle(w_) != 1) : "0";
    case ppStyle: return IsForm() ? Num(BorderStyle(w_)) : "0";
    case ppRepeatCount:
      // Reads "0" until the count has been written once.
      return Kind() == okAnime && w_->property(kRepeatSet).isValid() ? Num(AnimeRepeat(w_)) : "0";
    case ppButtonMode:
      if (Kind() != okAnime) Undefined();
      return Num(AnimeButtonMode(w_));
    case ppEvent: {
      // Runs the handler of slot 0 as an event of this object would.
      TEventState ev;
      ev.Object = rec_.Number;
      objects_.Notify(rec_.Number, esEvent, ev);
      return std::string();
    }
    default:
      // The other event names and ソート have no reading.
      Warn(base_, FillArgs(sj("\"%s,%s\"は、未定義です。"), {objectName_, property_}));
      return std::string();
  }
}

// ---- writing

void TPropertyAccess::Set(int prop, const std::string& raw) {
  // Events first, then the menu item's own properties, then the shared cases.
  if (int slot = EventSlotOf(prop); slot >= 0) return SetEvent(slot, raw);
  if (action_) {
    bool done = false;
    MenuSet(prop, raw, done);
    if (done) return;
  }
  auto* bar = Kind() == okBar ? static_cast<QScrollBar*>(w_) : nullptr;
  switch (prop) {
    // X and Y move one axis and keep the other.
    case ppX: w_->move(Coordinate(raw), w_->y()); return AfterGeometry();
    case ppY: w_->move(w_->x(), Coordinate(raw)); return AfterGeometry();
    case ppWidth: case ppW:
      // The width changes with the height kept, then the object is recentred.
      SetClientSize(Side(raw), w_->height());
      Recentre();
      return AfterGeometry();
    case ppHeight: case ppH:
      SetClientSize(w_->width(), Side(raw));
      // Setting a non-form's height moves the layout cursor below it.
      if (!IsForm()) CursorBelow();
      return AfterGeometry();
    case ppBounds: {
      // Up to four items, missing ones "0": "(10,20,110,70)" places the object at 10,20 sized 100
      // by 50, and a right edge left of the left edge is 範囲外 with the negative width shown.
      std::vector<std::string> v = RectangleItems(base_, CoordinateItems(base_, raw));
      int n[4];
      for (int i = 0; i < 4; ++i) n[i] = Bounded(TextToNumber(v[i]), kMinPosition, kMaxPosition, v[i]);
      int width = n[2] - n[0], height = n[3] - n[1];
      if (width < 0 || width > kMaxSide) OutOfRange(Num(width));
      if (height < 0 || height > kMaxSide) OutOfRange(Num(height));
      w_->move(n[0], n[1]);
      SetClientSize(width, height);
      if (!IsForm()) {
        Recentre();
        CursorBelow();
      }
      return AfterGeometry();
    }
    case ppPosition: {
      std::vector<std::string> v = CoordinateItems(base_, raw);
      // 位置 needs exactly two items.
      if (v.size() != 2) Undefined();
      int x = Bounded(TextToNumber(v[0]), kMinPosition, kMaxPosition, v[0]);
      int y = Bounded(TextToNumber(v[1]), kMinPosition, kMaxPosition, v[1]);
      w_->move(x, y);
      return AfterGeometry();
    }
    case ppText: case ppTitle: {
      switch (Kind()) {
        // Image, bar and scroll box have no text to set.
        case okImage: case okBar: case okScroll: UndefinedShort();
        default: break;
      }
      // The evaluated text is also kept in the word, where 題名 on non-forms and the default reading
      // find it.
      std::string v = Evaluated(raw);
      SetText(v);
      return StoreWordValue(v);
    }
    case ppItems: {
      if (Kind() != okCombo && Kind() != okList && Kind() != okRadio && Kind() != okTree && Kind() != okGrid &&
          !IsContainer(Kind()))
        Undefined();
      return SetItems(Evaluated(raw));
    }
    case ppValue: {
      if (Kind() != okBar && Kind() != okCombo && Kind() != okList && Kind() != okCheck && Kind() != okRadio &&
          Kind() != okMenu && Kind() != okTabPage && Kind() != okGrid && Kind() != okAnime)
        UndefinedShort();
      std::string v = Evaluated(raw);
      SetValue(v);
      return StoreWordValue(v);
    }
    case ppPicture: {
      if (Kind() != okButton && Kind() != okImage && Kind() != okForm && Kind() != okMenu && Kind() != okAnime)
        UndefinedShort();
      std::string v = Evaluated(raw);
      SetPicture(v);
      return StoreWordValue(v);
    }
    case ppStretch: case ppTransparent: {
      // An animation box stores both switches itself; 透明 goes through Number, which errors beyond
      // 32 bits, while 伸縮 does not.
      if (Kind() == okAnime) {
        if (prop == ppStretch) return SetAnimeStretch(w_, IntegerValue(raw, 0) > 0);
        return SetAnimeTransparent(w_, Number(raw) > 0);
      }
      TImageBox* box = Kind() == okImage || IsForm() ? objects_.ImageBox(rec_) : nullptr;
      // Without an image box only a label's transparency can be set: it stops filling its
      // background and is drawn translucent.
      if (!box && !(prop == ppTransparent && Kind() == okLabel)) Undefined();
      bool on = prop == ppStretch ? IntegerValue(raw, 0) > 0 : Number(raw) > 0;
      if (!box) {
        w_->setAutoFillBackground(!on);
        w_->setAttribute(Qt::WA_TranslucentBackground, on);
      } else if (prop == ppStretch) {
        box->Stretch = on;
      } else {
        box->Transparent = on;
      }
      return w_->update();
    }
    case ppMax: case ppMin: {
      if (!bar) Undefined();
      // Clamped into 32 bits rather than refused.
      int n = static_cast<int>(std::clamp<long long>(IntegerValue(raw, 0), INT32_MIN, INT32_MAX));
      if (prop == ppMax) bar->setMaximum(n);
      else bar->setMinimum(n);
      return;
    }
    case ppOrientation: {
      if (!bar) Undefined();
      // Any value other than 縦 means horizontal.
      Qt::Orientation o = Evaluated(raw) == sj("縦") ? Qt::Vertical : Qt::Horizontal;
      if (o == bar->orientation()) return;
      // A bar turned on its side keeps its own proportions.
      bar->setOrientation(o);
      // Width and height swap: a 200 by 16 horizontal bar becomes 16 by 200.
      bar->resize(bar->height(), bar->width());
      return AfterGeometry();
    }
    case ppUrl:
      if (Kind() != okBrowser) Undefined();
      return BrowserOpen(w_, Evaluated(raw));
    case ppButtonMode: {
      if (Kind() != okAnime) Undefined();
      long long mode = IntegerValue(raw, 0);
      // Button modes 1 and 2 are kept; any other value becomes 0.
      return SetAnimeButtonMode(w_, mode == 1 || mode == 2 ? static_cast<int>(mode) : 0);
    }
    case ppRepeatCount: {
      if (Kind() != okAnime) Undefined();
      // Marked so that reading 繰り返し回数 returns the count instead of "0".
      w_->setProperty(kRepeatSet, true);
      return SetAnimeRepeat(w_, static_cast<int>(std::clamp<long long>(IntegerValue(raw, 0), INT32_MIN, INT32_MAX)));
    }
    case ppSound:
      if (Kind() != okAnime) Undefined();
      return SetSound(Evaluated(raw));
    case ppAddPicture:
      if (Kind() != okAnime) Undefined();
      return SetFrames(Evaluated(raw), false);
    case ppShortcut:
      Undefined();
    case ppVisible: {
      bool on = IntegerValue(raw, 0) != 0;
      // An animation box shows or hides through its own helper; other objects switch visibility
      // directly.
      if (Kind() == okAnime) return SetAnimeVisible(w_, on);
      w_->setVisible(on);
      return;
    }
    case ppEnabled: return w_->setEnabled(IntegerValue(raw, 0) != 0);
    case ppEditable: {
      if (Kind() == okGrid) return SetGridEditing(w_, Number(raw) >= 1);
      if (Kind() == okTree) {
        // Renaming a node: a slow second click or F2, as in a file manager.
        bool allowed = Number(raw) >= 1;
        return Tree()->setEditTriggers(allowed ? QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed
                                               : QAbstractItemView::NoEditTriggers);
      }
      if (!IsTextBox(Kind())) Undefined();
      bool on = Number(raw) != 0;
      if (Kind() == okEdit) return static_cast<QLineEdit*>(w_)->setReadOnly(!on);
      if (Memo()) return Memo()->setReadOnly(!on);
      if (Rich()) return Rich()->setReadOnly(!on);
      if (Kind() == okTEditor) return SetEditorReadOnly(w_, !on);
      auto* c = static_cast<QComboBox*>(w_);
      // Nothing happens when the combo already has the requested state.
      if (c->isEditable() == on) return;
      c->setEditable(on);
      if (on && c->lineEdit()) {
        // A new edit: it reports keys and mouse like the one it replaces.
        c->setInsertPolicy(QComboBox::NoInsert);
        // The object table watches the new edit, so it reports keys and mouse like the one it
        // replaces.
        c->lineEdit()->installEventFilter(&objects_);
      }
      return;
    }
    case ppBackColour: {
      if (Kind() == okAnime) {
        QColor c;
        // An invalid colour leaves the animation box's colour as it was.
        if (Colour(raw, -1, c)) SetAnimeColour(w_, c);
        return;
      }
      if (!HasBackColour(Kind()) && Kind() != okRadio) Undefined();
      QColor c;
      // A value that is not a colour restores the default.
      bool given = Colour(raw, -1, c);
      return SetBackColour(given ? &c : nullptr);
    }
    case ppName: case ppHandle: case ppRightSide: case ppBelow: case ppKind:
      // These properties are only read, and writing one is an error.
      ScriptError(base_, "\"%s\"は、読取専用です。", {property_});
    case ppScrollBars: {
      if (!HasDocument()) Undefined();
      auto* area = static_cast<QAbstractScrollArea*>(w_);
      std::string v = Evaluated(raw);
      // Any value other than 縦, 横 or 両方 turns both bars off.
      bool vertical = v == sj("縦") || v == sj("両方"), horizontal = v == sj("横") || v == sj("両方");
      area->setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
      area->setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
      return;
    }
    case ppFontFace: {
      if (!TakesTextSettings(Kind())) Undefined();
      std::string description = Evaluated(raw);
      // The size comes from the 文字サイズ setting, 12 when unset, clamped to 1..1000, so changing the
      // face also resets the size.
      THashNode* size = base_.Settings[swTextSize];
      int points = static_cast<int>(std::clamp<long long>(size ? IntegerText(size->Value, 12) : 12, kMinPoints, kMaxPoints));
      w_->setFont(FontFromDescription(description, points));
      if (Kind() == okLabel) FitLabel(static_cast<QLabel*>(w_));
      return;
    }
    case ppFontSize: {
      if (!TakesTextSettings(Kind())) Undefined();
      std::string text = Evaluated(raw);
      // A valid size outside 1..1000 is 範囲外; a label refits to its text afterwards.
      long long points = IntegerText(text, 9);
      if (points < kMinPoints || points > kMaxPoints) OutOfRange(text);
      QFont f = w_->font();
      f.setPointSize(static_cast<int>(points));
      w_->setFont(f);
      if (Kind() == okLabel) FitLabel(static_cast<QLabel*>(w_));
      return;
    }
    case ppFontColour: {
      if (!TakesTextSettings(Kind())) Undefined();
      QColor c;
      // With fallback 0, unreadable text reads as 0, which Colour accepts.
      bool given = Colour(raw, 0, c);
      return SetFontColour(given ? &c : nullptr);
    }
    case ppFileDrop: {
      // Every value but "0", the empty text included, turns drops on.
      bool on = Evaluated(raw) != "0";
      if (!w_) return;
      w_->setAcceptDrops(on);
      // Scroll areas receive drops on their viewport, so it is switched too.
      if (auto* area = qobject_cast<QAbstractScrollArea*>(w_)) area->viewport()->setAcceptDrops(on);
      if (IsForm())
        if (TImageBox* img = objects_.ImageBox(rec_)) img->setAcceptDrops(on);
      return;
    }
    case ppResizable: {
      if (!IsForm()) Undefined();
      // 可変 picks between sizeable (2) and fixed (1).
      return ApplyBorder(w_, Number(raw) >= 1 ? 2 : 1);
    }
    case ppStyle: {
      if (!IsForm()) Undefined();
      int style = Number(raw);
      // Styles 0..3 are kept; any other value becomes 2.
      return ApplyBorder(w_, style >= 0 && style <= 3 ? style : 2);
    }
    case ppIme: {
      if (Kind() != okEdit && Kind() != okMemo && Kind() != okCombo && Kind() != okTEditor && Kind() != okRichEdit)
        Undefined();
      long long mode = IntegerValue(raw, 0);
      // Modes outside 0..4 are stored as 0.
      if (mode < 0 || mode > 4) mode = 0;
      w_->setProperty(kImeMode, static_cast<int>(mode));
      // Input methods cannot be switched into a kana mode from here; "off"
      // asks them to start in direct input.
      QWidget* target = Kind() == okCombo && static_cast<QComboBox*>(w_)->lineEdit()
                            ? static_cast<QComboBox*>(w_)->lineEdit() : w_;
      Qt::InputMethodHints hints = target->inputMethodHints();
      target->setInputMethodHints(mode == 0 ? hints | Qt::ImhPreferLatin : hints & ~Qt::ImhPreferLatin);
      return;
    }
    case ppSelectedText: {
      if (!IsTextBox(Kind()) && Kind() != okList && Kind() != okTree) Undefined();
      return SetSelectedText(Evaluated(raw));
    }
    case ppSelStart: case ppSelLength: {
      if (Tree() && prop == ppSelStart) {
        // A tree selects the node at that absolute index; an index with no node is ignored.
        if (QTreeWidgetItem* node = TreeNodeAt(Tree(), Number(raw))) Tree()->setCurrentItem(node);
        return;
      }
      if (!IsTextBox(Kind())) Undefined();
      int n = Number(raw);
      // The number is a byte offset or count in the script's text.
      return prop == ppSelStart ? SetSelStart(n) : SetSelLength(n);
    }
    case ppColumn: case ppRow: {
      if (Kind() == okGrid) {
        // Clamped into 32 bits, then handed to the grid.
        int n = static_cast<int>(std::clamp<long long>(IntegerValue(raw, 0), INT32_MIN, INT32_MAX));
        return prop == ppRow ? SetGridRow(w_, n) : SetGridColumn(w_, n);
      }
      if (Kind() == okTEditor) {
        long long n = std::clamp<long long>(IntegerValue(raw, 0), 0, INT32_MAX);
        int line = 0, column = 0;
        EditorCaret(w_, line, column);
        // 行 puts the caret at column 0 of line n; 列 moves it within its current line by bytes.
        if (prop == ppRow) return SetEditorCaret(w_, static_cast<int>(n), 0);
        QString text = EditorText(w_).section(QLatin1Char('\n'), line, line);
        return SetEditorCaret(w_, line, PositionOfBytes(text, n, false, false));
      }
      if (!HasDocument()) Undefined();
      long long n = IntegerValue(raw, 0);
      QTextCursor cur = DocumentCursor();
      // In a document 列 moves the caret relative to where it is: n characters forward, or back
      // when n is negative, clearing any selection.
      if (prop == ppColumn) {
        cur.clearSelection();
        int steps = static_cast<int>(std::min<long long>(std::llabs(n), INT32_MAX));
        cur.movePosition(n < 0 ? QTextCursor::PreviousCharacter : QTextCursor::NextCharacter,
                         QTextCursor::MoveAnchor, steps);
        return SetDocumentCursor(cur);
      }
      QTextDocument* doc = cur.document();
      // The line is clamped into the document, and the scroll position is taken before the caret
      // moves.
      int line = static_cast<int>(std::clamp<long long>(n, 0, doc->blockCount() - 1));
      QScrollBar* scroll = static_cast<QAbstractScrollArea*>(w_)->verticalScrollBar();
      int top = scroll->value();
      int diff = line - cur.blockNumber();
      SetDocumentCursor(QTextCursor(doc->findBlockByNumber(line)));
      // The text scrolls by as many lines as the caret moved.
      scroll->setValue(top + diff);
      return;
    }
    case ppSort: {
      // A grid turns sorting on or off for both orders.
      if (Kind() == okGrid) return SetGridSortOps(w_, IntegerValue(raw, 0) != 0 ? soBoth : soNon);
      if (Kind() != okCombo && Kind() != okList) Undefined();
      bool on = IntegerValue(raw, 0) != 0;
      if (Kind() == okList) {
        auto* l = static_cast<QListWidget*>(w_);
        l->setSortingEnabled(on);
        // A list sorts now and keeps new items sorted; a combo sorts now and is sorted again by
        // SetItems.
        if (on) l->sortItems();
      } else {
        auto* c = static_cast<QComboBox*>(w_);
        c->setProperty(kSorted, on);
        if (on) c->model()->sort(0);
      }
      return;
    }
    default: Undefined();
  }
}

// The property's number, the script's name normalised like a word name; -1 when unknown.
int PropertyNumber(TKobuBase& base, const std::string& name) {
  // The normalised names are built once and cached in base; a name's index in the list is its
  // property number, and StripOkurigana normalises the script's spelling the same way.
  if (base.PropertyNames.empty()) base.PropertyNames = NormalisedPropertyNames();
  std::string key = StripOkurigana(name);
  for (size_t i = 0; i < base.PropertyNames.size(); ++i)
    if (base.PropertyNames[i] == key) return static_cast<int>(i);
  return -1;
}

// オブジェクト=値 sets the property that the object's value reads.
int DefaultProperty(int kind) {
  // Used by AssignObject for the property that オブジェクト=値 writes.
  switch (kind) {
    case okImage: return ppPicture;
    case okBar: case okList: case okCheck: case okRadio: return ppValue;
    default: return ppText;
  }
}

// Builds the normalised list each call; used only for the names given to accessors and shown in
// their errors.
std::string PropertyName(int prop) { return NormalisedPropertyNames()[static_cast<size_t>(prop)]; }

}  // namespace

// ---- coordinates

std::vector<std::string> RectangleItems(TKobuBase& base, std::vector<std::string> items) {
  // More than four items is an error listing them all; fewer are padded with "0", so "10,20"
  // becomes 10,20,0,0.
  if (items.size() > 4) {
    std::string list;
    for (size_t i = 0; i < items.size(); ++i) list += (i ? "," : "") + items[i];
    ScriptErrorSj(base, sj("座標の指定エラー。引数が多すぎます。") + "\"" + list + "\"");
  }
  items.resize(4, "0");
  return items;
}


std::string TGuiObjects::GetProperty(const std::string& object, const std::string& property) {
  THashNode* word = nullptr;
  TObjNode* rec = RecordOfWord(object, true, &word);
  // An unknown property name is an error when reading, though SetProperty ignores it.
  int prop = PropertyNumber(base_, property);
  if (prop < 0)
    ScriptError(base_, "オブジェクト\"%s\"(\"%s\")の設定項目\"%s\"は未定義です。",
                {word->Name, ObjectKindName(rec->Kind), property});
  std::string value = TPropertyAccess(*this, *rec, word, property).Get(prop);
  switch (ReadMark(prop)) {
    case mkNumber: base_.LastTypeMark = "e"; break;
    case mkText: base_.LastTypeMark = "s"; break;
    case mkKeep: break;
  }
  return value;
}

void TGuiObjects::SetProperty(const std::string& object, const std::string& property, const std::string& value) {
  THashNode* word = nullptr;
  TObjNode* rec = RecordOfWord(object, false, &word);
  // その becomes the object before the property is looked up, so even a write to an unknown property
  // changes その.
  CopyToSo(word);
  int prop = PropertyNumber(base_, property);
  if (prop < 0) return;  // an unknown name changes nothing
  TPropertyAccess(*this, *rec, word, property).Set(prop, value);
}

// An object read as a whole: text kinds give their text as "s", an image its trimmed picture text,
// a tree the current node's text, and bar, list, check and radio their value as "e"; the rest are
// errors.
std::string TGuiObjects::ObjectValue(THashNode* word) {
  TObjNode* rec = Record(static_cast<int>(word->Number));
  if (!rec) ScriptError(base_, "オブジェクト\"%s\"は、作成されていません。", {word->Name});
  switch (rec->Kind) {
    case okButton: case okEdit: case okCombo: case okMemo: case okForm: case okLabel: case okPanel: case okRichEdit:
    case okMenu: case okTEditor: case okGrid: {
      std::string v = TPropertyAccess(*this, *rec, word, PropertyName(ppText)).Text();
      base_.LastTypeMark = "s";
      return v;
    }
    case okImage:
      base_.LastTypeMark = "s";
      return TrimText(word->Value);
    case okTree: {
      std::string v = TPropertyAccess(*this, *rec, word, PropertyName(ppSelectedText)).Get(ppSelectedText);
      base_.LastTypeMark = "s";
      return v;
    }
    case okBar: case okList: case okCheck: case okRadio: {
      std::string v = TPropertyAccess(*this, *rec, word, PropertyName(ppValue)).Get(ppValue);
      base_.LastTypeMark = "e";
      return v;
    }
    default:
      ScriptError(base_, "オブジェクト\"%s\"から、直接値を得ることは出来ません。", {word->Name});
  }
}

void TGuiObjects::AssignObject(THashNode* word, const std::string& value) {
  TObjNode* rec = Record(static_cast<int>(word->Number));
  if (!rec) ScriptError(base_, "オブジェクト\"%s\"は、作成されていません。", {word->Name});
  int prop = DefaultProperty(rec->Kind);
  // The value is evaluated already: it goes on as a literal of itself.
  TPropertyAccess(*this, *rec, word, PropertyName(prop)).Set(prop, QuoteLiteral(value));
  // その changes only after the write succeeds.
  CopyToSo(word);
}

}  // namespace kobu
