// The main window on the offscreen platform: its size and title, the start of
// the script, and closing.
#include <QApplication>
#include <QtTest/QtTest>

#include "core/kobubase.h"
#include "gui/dialog_forms.h"
#include "gui/gui_objects.h"
#include <QPushButton>
#include "script_window.h"


class TestMainWindow : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { kobu::BindGuiHandlers(); }

  void createsTheWindowAndRunsTheScript() {
    QTemporaryDir dir;
    TWindow w(dir, "a.kbr", "「こんにちは」と言う\n");
    kobu::TDialogs dialogs(&w.frm);
    QCOMPARE(w.frm.size(), QSize(640, 400));
    QCOMPARE(w.frm.windowTitle(), QString::fromUtf8("こぶらね"));
    QCOMPARE(dialogs.Error->windowTitle(), QString::fromUtf8("実行中にエラーが発生しました。"));
    w.frm.eventDoTimer();
    QCOMPARE(w.ui.messages, std::vector<std::string>{"こんにちは"});
    QVERIFY(w.frm.isVisible());  // a finished script leaves the window open
    QVERIFY(!w.frm.Closed());
    w.frm.eventDoTimer();  // the script starts exactly once
    QCOMPARE(w.ui.messages.size(), size_t(1));
  }

  void hiddenWhileTheScriptHoldsTheRaiseWord() {
    QTemporaryDir dir;
    TWindow w(dir, "b.kbr", "' 母艦浮上 は後で\n「x」と言う\n");
    w.frm.eventDoTimer();
    // The comment is gone after preprocessing, so the window shows.
    QVERIFY(w.frm.isVisible());

    TWindow w2(dir, "c.kbr", "「母艦浮上」と言う\n");
    w2.frm.eventDoTimer();
    QVERIFY(!w2.frm.isVisible());
  }

  // A script whose timer fires again at once still lets destroyed objects go.
  void destroyedObjectsGoWhileATimerKeepsFiring() {
    QTemporaryDir dir;
    TWindow w(dir, "o.kbr",
              "回目=0\n0秒後に「一巡」へ飛ぶタイマー設定\n待機\n"
              "*一巡\n回目=回目+1\n(0,0)に「B{回目}」をボタンとして作成\n「B{回目}」をオブジェクト破壊\n"
              "もし 回目<100000ならば 0秒後に「一巡」へ飛ぶタイマー設定\n戻る\n");
    w.frm.eventDoTimer();
    kobu::THashNode* rounds = w.frm.Kobu().Words.Find(kobu::Utf8ToCp932("回目"), false);
    QVERIFY(rounds);
    QVERIFY(QTest::qWaitFor([&] { return std::stoi(rounds->Value.Text()) >= 300; }, 20000));
    const auto alive = w.frm.findChildren<QPushButton*>().size();
    QVERIFY2(alive < 50, std::to_string(alive).c_str());
    kobu::Objects(w.frm.Kobu()).StopTimer();
  }

  void endClosesTheWindow() {
    QTemporaryDir dir;
    TWindow w(dir, "d.kbr", "「前」と言う\nおわり\n「後」と言う\n");
    w.frm.eventDoTimer();
    QVERIFY(w.frm.Closed());
    QCOMPARE(w.ui.messages, std::vector<std::string>{"前"});
  }

  void terminationHandlerCanKeepTheWindowOpen() {
    QTemporaryDir dir;
    TWindow w(dir, "t.kbr", "一度目=1\n後始末に終了処理設定\nおわり\n「来ない」と言う\n"
                                     "*後始末\n「後始末」と言う\n"
                                     "もし、一度目=1ならば (一度目=0;後始末に終了処理設定)\n");
    w.frm.eventDoTimer();
    // The handler ran and armed itself again: the close was refused.
    QCOMPARE(w.ui.messages, std::vector<std::string>{"後始末"});
    QVERIFY(!w.frm.Closed());
    QVERIFY(w.frm.isVisible());
    // The next close runs it once more; this time it lets the window go.
    w.frm.close();
    QCOMPARE(w.ui.messages.size(), size_t(2));
    QVERIFY(w.frm.Closed());
  }

  void errorShowsTheLogAndCloses() {
    QTemporaryDir dir;
    TWindow w(dir, "e.kbr", "「前」と言う\n\n謎命令\n");
    w.frm.eventDoTimer();
    QCOMPARE(w.ui.errors.size(), size_t(1));
    QVERIFY(w.ui.errors[0].rfind("[エラー] e.kbr(3行目): \"謎命令\"は未定義の命令です。", 0) == 0);
    QVERIFY(w.frm.Closed());
  }
};

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  TestMainWindow t;
  return QTest::qExec(&t, argc, argv);
}

#include "test_mainwindow.moc"
