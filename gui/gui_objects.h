// The GUI objects of scripts: their widgets, records, layout and events. One
// object system serves a desktop window and console mode (offscreen) alike.
#pragma once
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "commands/coordinates.h"
#include "core/kobubase.h"
#include "core/objects.h"
#include "core/properties.h"

class QAction;
class QFont;
class QMenuBar;

namespace kobu {

class TSpiLib32;

// A bitmap that scripts draw on: the イメージ kind, the "img" that fills a
// form, and the canvas laid over a list, a grid, a label or an animation box.
class TImageBox : public QWidget {
 public:
  explicit TImageBox(QWidget* parent);
  QImage& Image() { return image_; }
  // A new bitmap; the box takes its size unless `keepSize`.
  void SetImage(const QImage& image, bool keepSize = false);
  // A fresh white bitmap of the box's size, keeping what was drawn.
  void FitImageToSize(QColor fill);
  bool Stretch = false;      // 拡大機能
  bool Transparent = false;  // 透過処理: the top-left colour is not drawn
  QColor Fill = Qt::white;   // what a grown bitmap is filled with
  // A canvas over another object: the bitmap keeps an alpha channel, starts
  // and grows see-through, and lets the mouse reach the object beneath.
  bool SeeThrough = false;
  // Bits a pixel the picture was set to (1, 4, 8, 16, 24, 32); 0 when it has
  // none of its own. A new bitmap resets it.
  int Depth = 0;
  // The picture as an icon: the icon file's bytes, and the bitmap they were
  // shown as (an icon that was drawn on is an icon no more).
  void SetIcon(const QImage& image, const std::string& icoBytes);
  const std::string* Icon() const { return image_.cacheKey() == iconKey_ ? &ico_ : nullptr; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  // The bitmap follows the box's size, keeping what was drawn, unless the
  // picture is stretched to the box.
  void resizeEvent(QResizeEvent* event) override;

 private:
  QImage image_;
  std::string ico_;
  qint64 iconKey_ = -1;
};

// A script form: a top-level window whose client area is its "img".
class TFormWindow : public QWidget {
 public:
  TFormWindow(class TGuiObjects& objects, int number);
  TImageBox* Img() const { return img_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  TGuiObjects& objects_;
  int number_;
  TImageBox* img_;
};

// Pixel sizes an object of each kind starts with; the same offscreen and on
// every desktop, so scripts lay out alike everywhere.
QSize DefaultObjectSize(int kind);

// Text settings: a font description "face｜style｜size" (CP932), the size taken from
// `defaultPoints` when the description has none. Sizes are bounded to 1..1000 points.
QFont FontFromDescription(const std::string& description, int defaultPoints);
// The colour forms of scripts: "#RRGGBB", or a decimal red + green*256 +
// blue*65536. False when the text is neither.
bool ParseColour(const std::string& text, QColor& colour);
// The decimal colour value scripts read back.
std::string ColourText(const QColor& colour);
// The four values of a rectangle text (left, top, right, bottom; missing ones
// are "0"); more than four fail with the coordinate message that lists them.
std::vector<std::string> RectangleItems(TKobuBase& base, std::vector<std::string> items);
// Script text (CP932) to and from the widgets' text. Characters that
// Shift-JIS cannot hold become "?" and a warning goes to the error log.
QString ToQt(const std::string& sjis);
std::string FromQt(TKobuBase& base, const QString& text);

class TGuiObjects : public QObject, public TObjectSystem {
 public:
  TGuiObjects(TKobuBase& base, QWidget* mainWindow);
  ~TGuiObjects() override;

  // TObjectSystem (properties: object_properties.cpp).
  std::string GetProperty(const std::string& object, const std::string& property) override;
  void SetProperty(const std::string& object, const std::string& property, const std::string& value) override;
  std::string ObjectValue(THashNode* word) override;
  void AssignObject(THashNode* word, const std::string& value) override;
  void Idle() override;

  TKobuBase& Base() { return base_; }
  QWidget* MainWindow() const { return main_; }
  // The main window's client area: where its objects and its canvas stand,
  // below the menu bar once there is one.
  QWidget* ClientArea() const { return client_; }
  // The main window's menu bar, made (and the window grown by its height, so
  // the client area keeps its size) when the first menu item is created.
  QMenuBar* MenuBar();
  // The record of an object number; null when there is none or it was destroyed.
  TObjNode* Record(int number) const;
  // The widget of an object; null for a menu item, whose control is an action.
  static QWidget* Widget(const TObjNode& rec) {
    return rec.Kind == okMenu ? nullptr : static_cast<QWidget*>(rec.Control);
  }
  static QAction* Action(const TObjNode& rec) {
    return rec.Kind == okMenu ? static_cast<QAction*>(rec.Control) : nullptr;
  }
  // Adds the record, the object word (kind text = the kind name) and copies
  // the word into その; returns the record.
  TObjNode* AddObject(const std::string& name, int kind, void* control);
  // The bitmap box of an イメージ or of a form (its "img", for 母艦 the main
  // canvas); null for other kinds.
  TImageBox* ImageBox(const TObjNode& rec) const;
  // The drawing surface of an object: the bitmap box of an イメージ or a form;
  // for a list, a grid, a label or an animation box a see-through canvas laid
  // over it, made when first asked for, that follows its size; null for
  // other kinds.
  TImageBox* Canvas(const TObjNode& rec);
  // The object word named `name` (quotes evaluated): it must exist ("単語..."
  // message when `wordMessage`, else "作成されていません"), be an object word and
  // hold a record. Fails with the object messages otherwise.
  TObjNode* RecordOfWord(const std::string& name, bool wordMessage, THashNode** word = nullptr);
  // 部品配置間隔 as an integer (8 when it is not one).
  int Spacing() const;
  // Copies an object word into その.
  void CopyToSo(const THashNode* word);
  // The client size of the parent an object is centred in (main window, form,
  // panel ...); false when its parent centres nothing.
  bool ParentExtent(const TObjNode& rec, bool outer, QSize& extent) const;

  // Creation: the widget and set-up of the kind, at (x, y) or at the layout
  // cursor. Fails with the creation messages. Returns the new record.
  TObjNode* Create(const std::string& name, int kind, bool atCursor, int x, int y);
  // Destruction: hidden at once, released once the run goes idle.
  void Destroy(const std::string& name);
  void DestroyAll();

  // Event slots (the event properties): writes slot `slot` from the raw value text.
  void SetEventSlot(TObjNode& rec, int slot, const std::string& value);
  // Runs the handler of `slot` as an event of the object, with the event words
  // of `ev` (which says Object and the mouse/key values). A tree's click and
  // change also carry the selected node's path as イベントの値.
  void Notify(int number, int slot, TEventState ev);
  // Ties a menu item's action to its object: selecting it is the item's click.
  void ConnectMenuItem(QAction* action, int number);

  // The timer of タイマー設定: armed with a label position; a null target
  // disarms it and forgets the label.
  void ArmTimer(const char* target, int milliseconds);
  void StopTimer();
  // Whether anything can still start a run: an armed timer, or what a
  // keep-alive test says (a listening or connected socket ...).
  bool KeepsRunAlive() const;
  void AddKeepAlive(std::function<bool()> alive) { keepAlive_.push_back(std::move(alive)); }
  // The picture plug-ins, loaded from the runtime's folder when first asked for.
  TSpiLib32& ImagePlugins();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool FileDrop(QObject* watched, QEvent* event);
  void LayOutClientArea();
  QWidget* MakeWidget(int kind, int number, const std::string& caption);
  void Connect(QWidget* w, int kind, int number);
  void ReleasePending();

  TKobuBase& base_;
  QWidget* main_;
  std::vector<QObject*> pending_;  // destroyed, hidden, waiting to be freed
  QWidget* client_ = nullptr;      // the main window's client area
  QMenuBar* menuBar_ = nullptr;
  TImageBox* mainImg_ = nullptr;  // the main window's canvas
  QTimer objDelTimer_;
  QTimer kobuTimer_;
  const char* timerTarget_ = nullptr;
  std::vector<std::function<bool()>> keepAlive_;
  std::unique_ptr<TSpiLib32> plugins_;
  const QEvent* lastKey_ = nullptr;  // the key event reported last, and where
  QPointer<QWidget> lastKeyWidget_;
};

// Lets window messages run until `done` says so or `ms` milliseconds have
// passed (or the run is asked to stop); returns what `done` says at the end.
bool WaitWhileMessagesRun(TKobuBase& base, int ms, const std::function<bool()>& done);

// The handlers of the object, timer and message commands, bound by number.
void BindGuiHandlers();
// The object system of a run (handlers reach it through the interpreter).
TGuiObjects& Objects(TKobuBase& base);
// The object word the next argument names (one pair of backquotes dropped):
// fails when there is no such word or it is not an object word.
THashNode* ObjectWordArg(TKobuBase& base);
// The record of that word (`word` receives the word when given); fails when
// the object was destroyed.
TObjNode& ObjectArg(TKobuBase& base, THashNode** word = nullptr);

}  // namespace kobu
