// Pictures entering and leaving image objects where a script alone cannot
// show it: plug-ins read other formats, windows are captured, icons come out
// of files and pictures go to the printer.
#include <QApplication>
#include <QFile>
#include <QtTest/QtTest>
#include <fstream>

#include "commands/dib.h"
#include "core/kobubase.h"
#include "gui/gui_objects.h"
#include "platform/image_plugins.h"
#include "script_window.h"

namespace {

// Prints into a PDF file instead of asking for a printer.
class TPdfUI : public TRecordingUI {
 public:
  using TRecordingUI::TRecordingUI;
  kobu::TDialogAnswer ChoosePrinter() override {
    if (pdf.empty()) return {};
    kobu::TDialogAnswer a;
    a.accepted = true;
    a.text = pdf;
    return a;
  }
  std::string pdf;
};

void WriteBytes(const QTemporaryDir& dir, const char* name, const std::string& bytes) {
  std::ofstream(dir.filePath(name).toStdString(), std::ios::binary) << bytes;
}

// The test plug-ins' pictures: "KTP", a tag, 2 x 2 pixels (red, green / blue, white).
std::string PluginPicture(char tag) {
  return std::string("KTP") + tag + std::string("\x02\x02\xFF\0\0\0\xFF\0\0\0\xFF\xFF\xFF\xFF", 14);
}

// The lines said, error messages without the place they were raised at.
QString Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& l : lines) {
    const size_t at = l.rfind("): ");
    all += (l.rfind("[", 0) == 0 && at != std::string::npos ? l.substr(at + 3) : l) + "\n";
  }
  return QString::fromStdString(all);
}

}  // namespace

class TestImages : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { kobu::BindGuiHandlers(); }

  void pluginsReadOtherFormatsInTheirOrder() {
    QTemporaryDir dir, plugins;
    for (const char* name : {"first", "second", "archive", "faulty"})
      QVERIFY(QFile::copy(QString(KOBU_TEST_PLUGIN_DIR "/%1.spi").arg(name), plugins.filePath(QString(name) + ".spi")));
    WriteBytes(dir, "p.kt2", PluginPicture('2'));    // the first refuses it, the second reads it
    WriteBytes(dir, "bad.kt1", PluginPicture('9'));  // the first accepts it, then hands over a broken header
    WriteBytes(dir, "none.kt3", PluginPicture('3'));  // nobody reads it
    WriteBytes(dir, "x.kt4", PluginPicture('1'));    // only the archive plug-in claims it
    WriteBytes(dir, "c.kt5", PluginPicture('C'));    // the plug-in that reads it crashes
    TWindow w(dir, "p.kbr",
              "「対処」にエラー処理設定\n"
              "(0,0)にI1をイメージとして作成\n"
              "I1の画像は「p.kt2」\n"
              "I1の(0,0)を座標色取得;A=それ\nI1の(1,1)を座標色取得\n「{I1の幅}x{I1の高さ} {A} {それ}」を言う\n"
              "I1の画像は「bad.kt1」\nI1の画像は「none.kt3」\nI1の画像は「x.kt4」\nI1の画像は「c.kt5」\n"
              "I1の(0,0)を座標色取得;それを言う\n"
              "終わる\n*対処\n「{エラーメッセージ}」を言う\nエラーから復帰\n");
    kobu::Objects(w.frm.Kobu()).ImagePlugins().LoadPlugins(plugins.path().toStdString());
    QCOMPARE(kobu::Objects(w.frm.Kobu()).ImagePlugins().PicPlugs().size(), size_t(3));
    QDir::setCurrent(dir.path());
    w.frm.eventDoTimer();
    const std::vector<std::string> expected = {
        "2x2 255 16777215",
        "\"bad.kt1\"が読込めません。Susie PlugInの読み込みエラー。",
        "\"none.kt3\"が読込めません。Susie PlugInの読み込みエラー。",
        "\"x.kt4\"が読込めません。未対応のファイル形式です。",
        "\"c.kt5\"が読込めません。Susie PlugInの読み込みエラー。",
        "255",  // the failures left the picture as it was
    };
    QCOMPARE(Joined(w.ui.messages), Joined(expected));
  }

  void captureTakesAWindowOfThisProgramByItsCaption() {
    QTemporaryDir dir;
    TWindow w(dir, "c.kbr",
              "「対処」にエラー処理設定\n"
              "母艦のテキストは「撮影母艦」\n"
              "ペン色は「#00FF00」\n塗り色は「#00FF00」\n母艦の(0,0)から(40,40)へ四角形描画\n"
              "(100,100)にI1をイメージとして作成\nI1の幅は30\nI1の高さは20\n"
              "I1へ「撮影母艦」を窓キャプチャー\n"
              "I1の(5,5)を座標色取得;A=それ\n"
              "「{I1の幅}x{I1の高さ} {A}」を言う\n"
              "I1へ「どこにもない窓」を窓キャプチャー\n"
              "ペン色は「#0000FF」\nI1の(5,5)へ点描画\n"
              "I1へ「どこにもない窓」を窓キャプチャー\n"
              "I1の(5,5)を座標色取得;それを言う\n"
              "NOPEへ「撮影母艦」を窓キャプチャー\n"
              "終わる\n*対処\n「{エラーメッセージ}」を言う\nエラーから復帰\n");
    w.frm.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.frm));
    w.frm.eventDoTimer();
    const std::vector<std::string> expected = {
        "30x20 65280",  // green from the window, the image keeps its size
        "16711680",     // an unknown caption changed nothing
        "オブジェクト\"NOPE\"が特定できません。",
    };
    QCOMPARE(Joined(w.ui.messages), Joined(expected));
  }

  void iconsComeOutOfFilesAndAreSavedUnchanged() {
    QTemporaryDir dir;
    kobu::TDibPicture red;
    red.Width = red.Height = 16;
    red.Bits = 32;
    red.Colours.assign(256, 0xFF0000);
    const std::string ico = kobu::IcoFile(red);
    WriteBytes(dir, "a.ico", ico);
    TWindow w(dir, "i.kbr",
              "「対処」にエラー処理設定\n"
              "(0,0)にI1をイメージとして作成\n(0,100)にB1をボタンとして作成\n"
              "「a.ico」の0をI1にアイコン抽出\n"
              "I1の(3,3)を座標色取得;それを言う\n"
              "「same.ico」へI1をイメージ保存\n"
              "ペン色は「#0000FF」\nI1の(0,0)へ点描画\n"
              "「drawn.ico」へI1をイメージ保存\n"
              "「a.ico」の1をI1にアイコン抽出\n"
              "「a.ico」の-1をI1にアイコン抽出\n"
              "「a.ico」の0をB1にアイコン抽出\n"
              "「a.ico」の0をNOPEにアイコン抽出\n"
              "終わる\n*対処\n「{エラーメッセージ}」を言う\nエラーから復帰\n");
    QDir::setCurrent(dir.path());
    w.frm.eventDoTimer();
    const std::vector<std::string> expected = {
        "255",
        "\"a.ico\"が読込めません。アイコンがありません。",
        "数値\"-1\"は範囲外です。",
        "\"B1\"は、オブジェクトではありません。イメージを指定します。",
        "\"NOPE\"は、オブジェクトではありません。",
    };
    QCOMPARE(Joined(w.ui.messages), Joined(expected));
    QFile same(dir.filePath("same.ico")), drawn(dir.filePath("drawn.ico"));
    QVERIFY(same.open(QIODevice::ReadOnly) && drawn.open(QIODevice::ReadOnly));
    QCOMPARE(same.readAll().toStdString(), ico);
    QByteArray redrawn = drawn.readAll();
    QVERIFY(!redrawn.isEmpty() && redrawn.toStdString() != ico);
  }

  void printingGoesToTheChosenPrinter() {
    QTemporaryDir dir;
    const std::string pdf = dir.filePath("out.pdf").toStdString();
    TWindow w(dir, "r.kbr",
              "「対処」にエラー処理設定\n"
              "(0,0)にI1をイメージとして作成\n(0,100)にB1をボタンとして作成\n"
              "I1をイメージ印刷\nB1をイメージ印刷\n"
              "終わる\n*対処\n「{エラーメッセージ}」を言う\nエラーから復帰\n");
    TPdfUI ui(&w.frm);
    ui.pdf = pdf;
    w.frm.SetUI(&ui);
    w.frm.eventDoTimer();
    QCOMPARE(Joined(ui.messages), Joined({"オブジェクト\"B1\"は、作成されていません。"}));
    QFile out(QString::fromStdString(pdf));
    QVERIFY(out.open(QIODevice::ReadOnly));
    QVERIFY(out.readAll().startsWith("%PDF"));
    // Cancelled: nothing is printed and the argument is not even looked at.
    TWindow c(dir, "c.kbr", "B1をイメージ印刷\n「done」を言う\n");
    c.frm.eventDoTimer();
    QCOMPARE(Joined(c.ui.messages), Joined({"done"}));
  }
};

QTEST_MAIN(TestImages)
#include "test_images.moc"
