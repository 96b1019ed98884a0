// The page viewer on the offscreen platform: local pages, links, the hook,
// the history, character sets, and pages from a server the test runs on
// the loopback.
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QScrollBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextCursor>
#include <QtTest/QtTest>
#include <map>
#include <memory>
#include <vector>

#include "core/kobubase.h"
#include "gui/browser_object.h"
#include "platform/cp932.h"

using kobu::sj;

namespace {

// The test sources hold Japanese names as UTF-8 literals, so each one goes through here before it
// reaches Qt.
QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// A failed open records the failure and returns from this helper only, so the calling test goes
// on. The bytes reach the disk when the QFile is destroyed at the end of the scope.
void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// Only the size matters to the tests: a 500-pixel-tall image lets them check that layout used the
// image's real height. The same bytes serve as a local file and as a server response body.
QByteArray PngBytes(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::red);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// A browser shown on screen, a hook that records what it was asked and
// answers `allow`, and a count of the pages put in place.
struct TViewer {
  // The widget is shown so that cursorRect and mouse clicks land on laid-out text. `base` is
  // declared before `widget`, so it is already constructed when NewBrowser receives it.
  TViewer() : widget(kobu::NewBrowser(base, nullptr)) {
    widget->resize(400, 300);
    widget->show();
    // Every navigation reaches the hook, including the first Open and any refused step. Whatever
    // `allow` holds at that moment decides whether the step happens.
    kobu::SetBrowserNavigationHook(widget.get(), [this](const QUrl& url) {
      asked.push_back(url);
      return allow;
    });
    // Tests read `loads` before and after a step to tell whether a new page was put in place.
    kobu::OnBrowserLoaded(widget.get(), widget.get(), [this] { ++loads; });
  }
  QTextBrowser* View() const { return qobject_cast<QTextBrowser*>(widget.get()); }
  QString Url() const { return kobu::BrowserUrl(widget.get()); }
  QString Text() const { return View()->toPlainText(); }
  // The browser API takes script strings, so the address is converted to CP932 first. This is how
  // a script's Shift-JIS file name reaches it.
  void Open(const QString& address) { kobu::BrowserOpen(widget.get(), kobu::Utf8ToCp932(address.toStdString())); }
  // Clicks the link whose text is `text` with the mouse.
  void Click(const QString& text) {
    // find selects the first occurrence of `text` in the document. A null cursor means the link
    // text is not on the page.
    QTextCursor found = View()->document()->find(text);
    QVERIFY2(!found.isNull(), qPrintable(text));
    QTextCursor inside(View()->document());
    // One character past the start puts the caret inside the link, not on its left edge. For
    // example, "next" starting at 10 gives position 11, between 'n' and 'e'.
    inside.setPosition(found.selectionStart() + 1);
    QPoint at = View()->cursorRect(inside).center();
    QTest::mouseClick(View()->viewport(), Qt::LeftButton, {}, at);
  }

  kobu::TKobuBase base;
  std::unique_ptr<QWidget> widget;
  std::vector<QUrl> asked;
  bool allow = true;
  int loads = 0;
};

// Answers each request with the fixed response of its path (404 otherwise)
// and closes the connection, as an HTTP/1.0 server does.
class TTinyServer {
 public:
  // Port 0 lets the system pick a free port; Url reads it back. Each accepted socket is deleted
  // once it disconnects.
  TTinyServer() {
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
          // A request can arrive over several readyRead signals, so the bytes build up per socket
          // until the blank line that ends the headers. The path is the second space-separated
          // word, as in "GET /sjis HTTP/1.1" giving "/sjis".
          QByteArray& request = pending_[socket];
          request += socket->readAll();
          if (!request.contains("\r\n\r\n")) return;
          QByteArray path = request.split(' ').value(1);
          pending_.erase(socket);
          auto it = routes_.find(path);
          // An unrouted path gets a 404 with the body "gone", which the viewer should turn into
          // its error page.
          socket->write(it != routes_.end() ? it->second : Response("404 Not Found", "text/html", "gone"));
          socket->disconnectFromHost();
        });
      }
    });
  }
  static QByteArray Response(const QByteArray& status, const QByteArray& type, const QByteArray& body,
                             const QByteArray& extra = {}) {
    // `extra` must end with its own CRLF. For example, ("302 Found", "text/html", "", "Location:
    // /sjis\r\n") yields the status line, Content-Type, "Content-Length: 0", the Location line,
    // then an empty line and no body.
    return "HTTP/1.0 " + status + "\r\nContent-Type: " + type + "\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\n" + extra + "\r\n" + body;
  }
  void Route(const QByteArray& path, const QByteArray& response) { routes_[path] = response; }
  QString Url(const char* path) const {
    return "http://127.0.0.1:" + QString::number(server_.serverPort()) + QString::fromLatin1(path);
  }
  bool Listening() const { return server_.isListening(); }

 private:
  QTcpServer server_;
  std::map<QByteArray, QByteArray> routes_;
  std::map<QTcpSocket*, QByteArray> pending_;
};

}  // namespace

class TestBrowser : public QObject {
  Q_OBJECT
 private slots:
  // This runs before each test and rewrites the pages. The first page links to the second and to a
  // missing file, and the second links to the third. The current folder is saved because one test
  // changes it.
  void init() {
    QVERIFY(dir_.isValid());
    saved_ = QDir::currentPath();
    WriteFile(dir_.filePath(U("最初.html")),
              U("<html><head><title>一頁</title></head><body><p>first page</p>"
                "<a href=\"次.html\">next</a> <a href=\"missing.html\">broken</a></body></html>")
                  .toUtf8());
    WriteFile(dir_.filePath(U("次.html")),
              "<html><head><title>Second</title></head><body><p>second page</p>"
              "<a href=\"third.html\">third</a></body></html>");
    WriteFile(dir_.filePath("third.html"), "<html><body><p>third page</p></body></html>");
  }
  void cleanup() { QDir::setCurrent(saved_); }

  // A script's relative, Shift-JIS file name opens from the current folder;
  // a clicked link is resolved against the page and shown to the hook.
  void opensLocalPagesAndFollowsLinks() {
    TViewer v;
    // The relative name is resolved against the current folder, so the folder must be set before
    // Open.
    QDir::setCurrent(dir_.path());
    v.Open(U("最初.html"));
    QString first = QUrl::fromLocalFile(dir_.filePath(U("最初.html"))).toString();
    QCOMPARE(v.Url(), first);
    QCOMPARE(kobu::BrowserTitle(v.widget.get()), U("一頁"));
    QVERIFY(v.Text().contains("first page"));
    QCOMPARE(v.asked.size(), size_t(1));

    v.Click("next");
    QUrl second = QUrl::fromLocalFile(dir_.filePath(U("次.html")));
    QCOMPARE(v.asked.size(), size_t(2));
    QCOMPARE(v.asked.back(), second);
    QCOMPARE(v.Url(), second.toString());
    QCOMPARE(kobu::BrowserTitle(v.widget.get()), QString("Second"));
  }

  // A refusal leaves the location, the page and the history as they were.
  void refusedNavigationChangesNothing() {
    TViewer v;
    v.Open(dir_.filePath(U("最初.html")));
    v.Click("next");
    QString at = v.Url(), text = v.Text();
    int loads = v.loads;
    v.allow = false;
    v.Click("third");
    v.Open(dir_.filePath("third.html"));
    QVERIFY(!kobu::BrowserBack(v.widget.get()));
    // Two allowed steps (the open and "next") plus three refused ones (the click, the Open and the
    // Back) make 5. A refusal still reaches the hook.
    QCOMPARE(v.asked.size(), size_t(5));
    QCOMPARE(v.Url(), at);
    QCOMPARE(v.Text(), text);
    QCOMPARE(v.loads, loads);
    v.allow = true;  // the refused step back is still there
    QVERIFY(kobu::BrowserBack(v.widget.get()));
    QVERIFY(v.Text().contains("first page"));
  }

  void backAndForward() {
    TViewer v;
    QString a = QUrl::fromLocalFile(dir_.filePath(U("最初.html"))).toString();
    QString b = QUrl::fromLocalFile(dir_.filePath(U("次.html"))).toString();
    QString c = QUrl::fromLocalFile(dir_.filePath("third.html")).toString();
    // With an empty history, both directions report failure.
    QVERIFY(!kobu::BrowserBack(v.widget.get()));
    QVERIFY(!kobu::BrowserForward(v.widget.get()));
    v.Open(dir_.filePath(U("最初.html")));
    v.Click("next");
    v.Click("third");
    QVERIFY(kobu::BrowserBack(v.widget.get()));
    QCOMPARE(v.Url(), b);
    QCOMPARE(v.asked.back().toString(), b);
    QVERIFY(kobu::BrowserBack(v.widget.get()));
    QCOMPARE(v.Url(), a);
    QVERIFY(v.Text().contains("first page"));
    QVERIFY(!kobu::BrowserBack(v.widget.get()));
    QVERIFY(kobu::BrowserForward(v.widget.get()));
    QCOMPARE(v.Url(), b);
    QVERIFY(v.Text().contains("second page"));
    QVERIFY(kobu::BrowserForward(v.widget.get()));
    QCOMPARE(v.Url(), c);
    QVERIFY(!kobu::BrowserForward(v.widget.get()));
    // A new page from the middle of the history drops what was ahead.
    QVERIFY(kobu::BrowserBack(v.widget.get()));
    QVERIFY(kobu::BrowserBack(v.widget.get()));
    // Two steps back from c lands on a, so "next" here replaces the forward entries with b alone.
    v.Click("next");
    QCOMPARE(v.Url(), b);
    QVERIFY(!kobu::BrowserForward(v.widget.get()));
    QVERIFY(kobu::BrowserBack(v.widget.get()));
    QCOMPARE(v.Url(), a);
  }

  // "#name" moves within the page shown: no new load, the anchor in view,
  // and back returns to the top.
  void fragmentLinkScrollsToTheAnchor() {
    // Two hundred paragraphs make the page taller than the 300-pixel view, so reaching the anchor
    // needs a scroll.
    QByteArray page = "<html><body><a href=\"#end\">down</a>";
    for (int i = 0; i < 200; ++i) page += "<p>line</p>";
    page += "<p><a name=\"end\">the end</a></p></body></html>";
    WriteFile(dir_.filePath("long.html"), page);
    TViewer v;
    v.Open(dir_.filePath("long.html"));
    int loads = v.loads;
    v.Click("down");
    QVERIFY(v.Url().endsWith("long.html#end"));
    QCOMPARE(v.asked.back().fragment(), QString("end"));
    QVERIFY(v.View()->verticalScrollBar()->value() > 0);
    QCOMPARE(v.loads, loads);
    QVERIFY(kobu::BrowserBack(v.widget.get()));
    QVERIFY(v.Url().endsWith("long.html"));
    QCOMPARE(v.View()->verticalScrollBar()->value(), 0);
    v.Open(dir_.filePath("long.html"));  // the same address again is read again
    QCOMPARE(v.loads, loads + 1);
  }

  void charsetOfLocalPages_data() {
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray euc = "\xC6\xFC\xCB\xDC";  // 日本 in EUC-JP, which is neither UTF-8 nor Shift-JIS
    QTest::newRow("utf-8") << U("<p>日本</p>").toUtf8();
    QTest::newRow("shift-jis") << QByteArray::fromStdString(sj("<p>日本</p>"));
    QTest::newRow("meta charset") << "<html><head><meta charset=\"EUC-JP\"></head><body>" + euc + "</body></html>";
    QTest::newRow("meta http-equiv")
        << "<html><head><META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=euc-jp\"></head><body>" + euc +
               "</body></html>";
    // The code units are copied as they lie in memory, after a little-endian byte order mark.
    QByteArray utf16("\xFF\xFE", 2);
    QString text = U("<p>日本</p>");
    utf16.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    QTest::newRow("utf-16 bom") << utf16;
  }
  void charsetOfLocalPages() {
    QFETCH(QByteArray, bytes);
    WriteFile(dir_.filePath("page.html"), bytes);
    TViewer v;
    v.Open(dir_.filePath("page.html"));
    // The plain text is trimmed because only the characters are compared, not the block spacing
    // around them.
    QCOMPARE(v.Text().trimmed(), U("日本"));
  }

  // A local page's image is read relative to the page and laid out at its size.
  void localImagesLoad() {
    WriteFile(dir_.filePath("tall.png"), PngBytes(20, 500));
    WriteFile(dir_.filePath("img.html"), "<html><body><img src=\"tall.png\"></body></html>");
    TViewer v;
    v.Open(dir_.filePath("img.html"));
    // A height over 500 shows the image was found next to the page and laid out at its own height.
    QVERIFY(v.View()->document()->size().height() > 500);
  }

  void missingFileShowsAnErrorPage() {
    TViewer v;
    v.Open(dir_.filePath(U("最初.html")));
    v.Click("broken");
    QString missing = QUrl::fromLocalFile(dir_.filePath("missing.html")).toString();
    QCOMPARE(v.Url(), missing);
    // The error page names both the failure and the address that failed.
    QVERIFY(v.Text().contains(U("ページを開けませんでした")));
    QVERIFY(v.Text().contains(missing));
    QVERIFY(kobu::BrowserBack(v.widget.get()));
    QVERIFY(v.Text().contains("first page"));
  }

  // Each row gives the requested path, the path the viewer should end on and a text the page must
  // contain. The redirect row goes through a 302 to /sjis.
  void httpPages_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("finalPath");
    QTest::addColumn<QString>("shows");
    QTest::newRow("shift-jis by header") << "/sjis" << "/sjis" << U("こんにちは、世界");
    QTest::newRow("euc-jp by header") << "/euc" << "/euc" << U("日本");
    QTest::newRow("redirect") << "/moved" << "/sjis" << U("こんにちは、世界");
    QTest::newRow("not found") << "/nothing" << "/nothing" << U("ページを開けませんでした");
  }
  void httpPages() {
    QFETCH(QString, path);
    QFETCH(QString, finalPath);
    QFETCH(QString, shows);
    TTinyServer server;
    QVERIFY(server.Listening());
    // No <meta>: only the header says Shift-JIS, and the bytes are not UTF-8.
    server.Route("/sjis", TTinyServer::Response(
                              "200 OK", "text/html; charset=Shift_JIS",
                              QByteArray::fromStdString(sj("<html><head><title>題名</title></head><body>"
                                                           "<p>こんにちは、世界</p><a href=\"next\">next</a></body></html>"))));
    server.Route("/euc", TTinyServer::Response("200 OK", "text/html; charset=EUC-JP", "<p>\xC6\xFC\xCB\xDC</p>"));
    server.Route("/moved", TTinyServer::Response("302 Found", "text/html", "", "Location: /sjis\r\n"));
    TViewer v;
    // The server's address comes back as a local file name would: converted to CP932 inside Open.
    v.Open(server.Url(path.toLatin1().constData()));
    // The location moves at once; the page follows.
    QCOMPARE(v.Url(), server.Url(path.toLatin1().constData()));
    // The reply comes through the event loop, so right after Open the viewer is still loading.
    // QTRY_COMPARE spins the loop until the page arrives or the wait times out.
    QVERIFY(kobu::BrowserLoading(v.widget.get()));
    QTRY_COMPARE(v.loads, 1);
    QVERIFY(!kobu::BrowserLoading(v.widget.get()));
    QCOMPARE(v.Url(), server.Url(finalPath.toLatin1().constData()));
    QVERIFY2(v.Text().contains(shows), qPrintable(v.Text()));
    // Only the /sjis page has a title and a link to follow.
    if (finalPath == "/sjis") {
      QCOMPARE(kobu::BrowserTitle(v.widget.get()), U("題名"));
      v.Click("next");  // relative to the page's address
      // "next" resolved against the /sjis address gives /next. Only the hook's record is checked,
      // so the server has no route for it.
      QCOMPARE(v.asked.back().toString(), server.Url("/next"));
    }
  }

  // Images of a network page arrive later and the page is laid out again.
  void remoteImagesArriveLater() {
    TTinyServer server;
    // The relative "tall" resolves to /tall on the same server.
    server.Route("/page", TTinyServer::Response("200 OK", "text/html", "<html><body><img src=\"tall\"></body></html>"));
    server.Route("/tall", TTinyServer::Response("200 OK", "image/png", PngBytes(20, 500)));
    TViewer v;
    v.Open(server.Url("/page"));
    QTRY_COMPARE(v.loads, 1);
    // The image is fetched after the page has loaded, so the height is polled again.
    QTRY_VERIFY(v.View()->document()->size().height() > 500);
  }

 private:
  // One folder serves every test in this object; init rewrites its pages before each test.
  QTemporaryDir dir_;
  QString saved_;
};

int main(int argc, char** argv) {
  // The platform must be chosen before QApplication is built; set afterwards, it would have no
  // effect.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  TestBrowser t;
  // qExec runs each _data function before its test and wraps every test in init and cleanup.
  return QTest::qExec(&t, argc, argv);
}

#include "test_browser.moc"
