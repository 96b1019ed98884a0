// The GUI side of the program: the Qt application and the main window, for a
// window run from its start and for a console run from its first need.
#include "host/gui_module.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QScreen>
#include <QThreadPool>
#include <cstdio>
#include <memory>

#include "core/debug_commands.h"
#include "core/kobubase.h"
#include "gui/dde_link.h"
#include "gui/dialog_forms.h"
#include "gui/gui_objects.h"
#include "host/clipboard.h"
#include "host/kobuU.h"
#include "host/qt_ui.h"

namespace kobu {

namespace {

// On a terminal stderr belongs to the script's errors; the toolkit's own
// warnings (missing runtime folder and the like) are dropped.
void QuietQtMessages(QtMsgType type, const QMessageLogContext&, const QString& msg) {
  if (type == QtCriticalMsg || type == QtFatalMsg) std::fprintf(stderr, "%s\n", msg.toLocal8Bit().constData());
}

// Qt aborts when its platform plugin is missing, so it is looked for first.
bool PlatformInstalled(const char* stem) {
  QDir dir(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms"));
  return !dir.entryList({QStringLiteral("libq%1*.so").arg(QLatin1String(stem))}, QDir::Files).isEmpty();
}

int RunWindowed(std::vector<std::string> parameters, TScriptEncoding encoding, int& argc, char** argv) {
  BindGuiHandlers();
  QApplication app(argc, argv);
  // Scripts name the classic faces; drawing needs them too.
  InstallFontAliases();
  QApplication::setQuitOnLastWindowClosed(true);

  auto form = std::make_unique<TfrmKobu>(std::move(parameters), encoding);
  TfrmKobu& frm = *form;
  auto ui = std::make_unique<TQtUI>(&frm);
  frm.SetUI(ui.get());
  // With a display the desktop size is the real one; on a terminal it stays fixed.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    frm.Kobu().ScreenWidth = screen->size().width();
    frm.Kobu().ScreenHeight = screen->size().height();
  }
  frm.FormCreate();
  // The editor that started this run reaches it through the "command" topic;
  // only a run started for debugging listens for it.
  if (frm.Kobu().DebugMode || frm.Kobu().LineStopMode) {
    // The editor's "pause": the debug dialog, unless a dialog is already up.
    EditorPauseHook = [](TKobuBase& base) {
      if (QApplication::activeModalWidget()) return;
      ShowDebugDialog(base);
    };
    StartEditorLink(frm.Kobu());
  }
  // The dialog forms are built only where they can be shown: laying out
  // their fields loads the font database, the largest part of a start.
  auto dialogs = std::make_unique<TDialogs>(&frm);
  ui->SetDialogs(dialogs.get());
  frm.eventDoTimer();

  if (frm.ScriptMissing()) return 2;
  // A run ended by a script error reports it in the status, as on a terminal.
  auto status = [&](int code) { return code == 0 && (frm.FailedToStart() || ui->ExitCode() != 0) ? 1 : code; };
  if (frm.Closed() || frm.Kobu().ScriptFileName.empty()) return status(0);
  const int code = status(app.exec());
  QThreadPool::globalInstance()->waitForDone();  // as at the end of a console run
  return code;
}

void AttachConsole(TKobuRun& run, int& argc, char** argv) {
  qInstallMessageHandler(QuietQtMessages);
  // The offscreen application is left to the process end: tearing it down
  // would load the whole font configuration only to free it.
  new QApplication(argc, argv);
  InstallFontAliases();
  QApplication::setQuitOnLastWindowClosed(true);
  auto form = std::make_unique<TfrmKobu>(run);
  TfrmKobu& frm = *form;
  run.AdoptWindow(std::move(form));
  frm.SetUpWindow();
  // What the start of the run did with its window, the window does now.
  frm.ProcessEvents();
  if (run.WindowShown()) {
    frm.show();
    frm.ProcessEvents();
  }
  if (run.Closed()) frm.close();
}

void RunWhileAlive(TKobuRun& run) {
  if (auto* frm = dynamic_cast<TfrmKobu*>(run.Window())) {
    while (!run.Kobu().StopRequested && !run.Closed() && frm->Objects().KeepsRunAlive())
      QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  // The threads Qt's pool started for large pictures end here rather than
  // sit idle while the process ends around them.
  QThreadPool::globalInstance()->waitForDone();
}

const TGuiModule kModule = {
    kGuiModuleAbi, KOBU_VERSION,     sizeof(TKobuBase), BindGuiHandlers, PlatformInstalled, RunWindowed,
    AttachConsole, RunWhileAlive,    QtClipboardText,   SetQtClipboardText,
};

}  // namespace

}  // namespace kobu

extern "C" const kobu::TGuiModule* koburane_gui_module() { return &kobu::kModule; }
