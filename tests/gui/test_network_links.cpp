// The editor link over local sockets, and the order in which queued network
// and object events run.
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest/QtTest>
#include <memory>

#include "core/kobubase.h"
#include "core/objects.h"
#include "gui/dde_link.h"
#include "platform/cp932.h"
#include "tests/gui/script_window.h"

using kobu::sj;

namespace {

// A stand-in for the editor: serves kobupad/command and keeps each command.
struct TFakeEditor {
  explicit TFakeEditor(const std::string& path) {
    QDir().mkpath(QFileInfo(QString::fromStdString(path)).path());
    QLocalServer::removeServer(QString::fromStdString(path));
    ok = server.listen(QString::fromStdString(path));
    QObject::connect(&server, &QLocalServer::newConnection, &server, [this] {
      QLocalSocket* s = server.nextPendingConnection();
      auto buffer = std::make_shared<QByteArray>();
      QObject::connect(s, &QLocalSocket::readyRead, s, [this, s, buffer] {
        buffer->append(s->readAll());
        if (buffer->size() < 4 || buffer->size() - 4 < qFromBigEndian<quint32>(buffer->constData())) return;
        received.push_back(buffer->mid(4).toStdString());
        s->write("\1", 1);
        s->flush();
      });
    });
  }
  QLocalServer server;
  bool ok = false;
  std::vector<std::string> received;
};

}  // namespace

class TestNetworkLinks : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // Links of this test only: nothing reaches a real editor or another run.
    QVERIFY(runtime_.isValid());
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_.path()));
  }

  void editorLinkAnswersLineMacros() {
    QTemporaryDir dir;
    TWindow w(dir, "a.kbr", "「一」と言う\n「二」と言う\n");
    w.frm.eventDoTimer();
    kobu::TKobuBase& base = w.frm.Kobu();
    kobu::StartEditorLink(base);
    std::string self = kobu::OwnLinkService(base);
    QVERIFY(!self.empty());
    std::string line = std::to_string(base.CurrentLine);

    // "line" alone: the message box with the current line.
    QCOMPARE(kobu::SendLinkCommand(base, self, "command", "line"), kobu::TLinkResult::Accepted);
    QCOMPARE(w.ui.boxes, std::vector<std::string>{"実行ライン:" + line});

    // "line kobupad" while no editor listens: nothing visible.
    QCOMPARE(kobu::SendLinkCommand(base, self, "command", "line kobupad"), kobu::TLinkResult::Accepted);
    QCOMPARE(w.ui.boxes.size(), size_t(1));

    // With the editor there, it gets "row N"; another name gets nothing.
    TFakeEditor editor(kobu::LinkSocketPath("kobupad", "command"));
    QVERIFY(editor.ok);
    QCOMPARE(kobu::SendLinkCommand(base, self, "command", " line   kobupad "), kobu::TLinkResult::Accepted);
    QCOMPARE(kobu::SendLinkCommand(base, self, "command", "line other"), kobu::TLinkResult::Accepted);
    QCOMPARE(editor.received, std::vector<std::string>{"row " + line});
    QVERIFY(kobu::SendEditorMacro(base, "row 7"));
    QCOMPARE(editor.received.back(), std::string("row 7"));

    // Unusable names never become paths.
    QCOMPARE(kobu::SendLinkCommand(base, "..", "command", "line"), kobu::TLinkResult::NoLink);
    QCOMPARE(kobu::LinkSocketPath("a/b", "c"), std::string());
  }

  // While a statement runs, object events run newest first and network
  // events first in, first out, whatever the mix.
  void queuedEventsKeepTheirOrder() {
    QTemporaryDir dir;
    TWindow w(dir, "b.kbr", "\n");
    kobu::TKobuBase& base = w.frm.Kobu();
    static const char text[] = "abcd";
    base.RunLoopDepth = 1;  // as if a statement were running
    base.CurrentPosition = text;
    auto raise = [&](int i, bool network) {
      kobu::TEventState ev;
      ev.Target = text + i;
      ev.InOrder = network;
      kobu::RaiseEvent(base, ev);
    };
    raise(0, false);  // object 1
    raise(1, true);   // network 1
    raise(2, false);  // object 2
    raise(3, true);   // network 2
    std::string order;
    for (auto it = base.EventQueue.rbegin(); it != base.EventQueue.rend(); ++it) order += *it->Target;
    QCOMPARE(order, std::string("cbda"));
    base.EventQueue.clear();
    base.RunLoopDepth = 0;
    base.CurrentPosition = nullptr;
  }

 private:
  QTemporaryDir runtime_;
};

QTEST_MAIN(TestNetworkLinks)
#include "test_network_links.moc"
