/*
 * Connects a TKobuRun to a Qt window, either over a run the window creates and owns or over one
 * that already exists. The window registers itself with the run and removes itself when destroyed.
 * Showing the window starts the eventDo timer, whose first tick calls StartRun. Close requests are
 * decided by the run's CloseQuery.
 */
#include "host/kobuU.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>

#include "core/kobubase.h"
#include "gui/gui_objects.h"

namespace kobu {

// ownRun_ is declared before run_, so it exists by the time run_ binds to it.
TfrmKobu::TfrmKobu(std::vector<std::string> parameters, TScriptEncoding encoding)
    : ownRun_(std::make_unique<TKobuRun>(std::move(parameters), encoding)), run_(*ownRun_),
      objects_(std::make_unique<TGuiObjects>(run_.Kobu(), this)) {
  eventDo.setInterval(1);
  QObject::connect(&eventDo, &QTimer::timeout, this, [this] { eventDoTimer(); });
  run_.SetWindow(this);
}

// ownRun_ stays null here; the run belongs to its caller.
TfrmKobu::TfrmKobu(TKobuRun& run) : run_(run), objects_(std::make_unique<TGuiObjects>(run_.Kobu(), this)) {
  eventDo.setInterval(1);
  QObject::connect(&eventDo, &QTimer::timeout, this, [this] { eventDoTimer(); });
  run_.SetWindow(this);
}

TfrmKobu::~TfrmKobu() {
  // Clears the link only if the run still points at this window.
  if (run_.Window() == this) run_.SetWindow(nullptr);
}

void TfrmKobu::SetUpWindow() {
  resize(640, 400);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect work = screen->availableGeometry();
    // Centres the window in the screen's available area.
    move((work.right() - width()) / 2, (work.bottom() - height()) / 2);
  }
  setWindowTitle(QString::fromUtf8("こぶらね"));
  QApplication::setApplicationDisplayName(QString::fromUtf8("こぶらね"));
}

void TfrmKobu::FormCreate() {
  SetUpWindow();
  run_.ChooseScript();
}

void TfrmKobu::eventDoTimer() {
  // Stops first, so the timer fires once.
  eventDo.stop();
  run_.StartRun();
}

void TfrmKobu::ProcessEvents() { QApplication::processEvents(); }

void TfrmKobu::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  eventDo.start();
}

void TfrmKobu::closeEvent(QCloseEvent* event) {
  if (run_.CloseQuery()) event->accept();
  else event->ignore();
}

}  // namespace kobu
