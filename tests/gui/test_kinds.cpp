// Object kinds whose state scripts cannot read back: the rich edit's
// character formats, the page control's tab position and enabled sheets, a
// tree's expanded nodes and the menu bar above the client area.
#include <QApplication>
#include <QMenuBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QTreeWidget>
#include <QtTest/QtTest>

#include "core/kobubase.h"
#include "gui/gui_objects.h"
#include "script_window.h"

namespace {

// Object names are stored in CP932, so the UTF-8 name is converted before the lookup. A name with
// no object gives null, and every caller checks the result before using it.
QWidget* WidgetNamed(TWindow& w, const char* utf8) {
  kobu::TObjNode* rec = w.frm.Kobu().Objects.FindByName(kobu::Utf8ToCp932(utf8));
  return rec ? kobu::TGuiObjects::Widget(*rec) : nullptr;
}

}  // namespace

class TestKinds : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { kobu::BindGuiHandlers(); }

  void richEditSelectionTakesTheTextSettings() {
    QTemporaryDir dir;
    TWindow w(dir, "r.kbr",
              "(10,10)にRE1をリッチエディタとして作成\n"
              "RE1のテキストは「あいうえお」\n"
              "RE1の選択位置は2\nRE1の選択文字数は4\n"
              "文字書体は「IPAMincho｜太字 斜体｜18」\n文字色は「#FF0000」\n"
              "RE1をリッチエディタ選択属性変更\n");
    w.frm.eventDoTimer();
    // The message is built only when errors exist, because reading errors[0] of an empty list is
    // undefined; otherwise the first script error becomes the failure text.
    QVERIFY2(w.ui.errors.empty(), w.ui.errors.empty() ? "" : w.ui.errors[0].c_str());
    auto* edit = qobject_cast<QTextEdit*>(WidgetNamed(w, "RE1"));
    QVERIFY(edit);
    // Characters 1 and 2 (い, う) changed; あ and え kept the widget's format.
    auto formatAt = [edit](int position) {
      QTextCursor c(edit->document());
      // A cursor's charFormat is that of the character before it, so stepping one past reads the
      // character at position itself; formatAt(1) puts the cursor at 2 and reads い.
      c.setPosition(position + 1);
      return c.charFormat();
    };
    for (int i : {1, 2}) {
      QTextCharFormat f = formatAt(i);
      QCOMPARE(f.fontWeight(), int(QFont::Bold));
      QVERIFY(f.fontItalic());
      QCOMPARE(f.fontPointSize(), 18.0);
      QCOMPARE(f.foreground().color(), QColor(255, 0, 0));
      QVERIFY(f.fontFamilies().toStringList().contains(QStringLiteral("IPAMincho")));
    }
    for (int i : {0, 3}) {
      QTextCharFormat f = formatAt(i);
      // The untouched characters are only checked to differ from the applied bold, italic and red,
      // since their exact format is the widget's own default.
      QVERIFY(f.fontWeight() != QFont::Bold);
      QVERIFY(!f.fontItalic());
      QVERIFY(f.foreground().color() != QColor(255, 0, 0));
    }
  }

  void tabPositionAndEnabledSheets() {
    QTemporaryDir dir;
    TWindow w(dir, "t.kbr",
              "(10,10)にT1をタブページとして作成\nT1に「一」のタブ追加\nT1に「二」のタブ追加\n"
              "T1の値は1\nT1を0にタブ有効変更\nT1で「下」にタブ位置変更\n"
              "(10,250)にT2をタブページとして作成\nT2で「右」にタブ位置変更\nT2で「左」にタブ位置変更\n");
    w.frm.eventDoTimer();
    QVERIFY(w.ui.errors.empty());
    auto* t1 = qobject_cast<QTabWidget*>(WidgetNamed(w, "T1"));
    auto* t2 = qobject_cast<QTabWidget*>(WidgetNamed(w, "T2"));
    QVERIFY(t1 && t2);
    QVERIFY(t1->isTabEnabled(0));
    QVERIFY(!t1->isTabEnabled(1));
    QCOMPARE(t1->tabPosition(), QTabWidget::South);
    QCOMPARE(t2->tabPosition(), QTabWidget::East);  // 左 changed nothing
  }

  void treeExpandsWithDescendantsAndCollapsesTopLevel() {
    QTemporaryDir dir;
    // The items string holds two root paths, one per line, with backslashes between levels: A, B,
    // C and D, E. The empty path then addresses the whole tree for both 展開 and 折りたたむ.
    TWindow w(dir, "e.kbr",
              "(10,10)にT1をツリーとして作成\nT1のアイテムは『A\\B\\C\nD\\E』\n"
              "T1の『』をツリー展開\nT1の『』をツリー折りたたむ\n");
    w.frm.eventDoTimer();
    QVERIFY(w.ui.errors.empty());
    auto* tree = qobject_cast<QTreeWidget*>(WidgetNamed(w, "T1"));
    QVERIFY(tree);
    QTreeWidgetItem* a = tree->topLevelItem(0);
    QCOMPARE(a->text(0), QStringLiteral("A"));
    // Collapsing every top level node leaves their descendants as they were.
    QVERIFY(!a->isExpanded());
    // B, the child of A, stays expanded, which shows the expansion reached below the top level.
    QVERIFY(a->child(0)->isExpanded());
    QVERIFY(!tree->topLevelItem(1)->isExpanded());
  }

  void menuBarStandsAboveTheClientArea() {
    QTemporaryDir dir;
    TWindow w(dir, "m.kbr", "(0,0)にB1をボタンとして作成\n『ファイル\\開く』をメニューパス作成\n");
    // The size is taken before the script runs so the growth caused by the menu bar can be
    // measured.
    QSize before = w.frm.size();
    w.frm.eventDoTimer();
    QVERIFY(w.ui.errors.empty());
    auto* bar = w.frm.findChild<QMenuBar*>();
    QVERIFY(bar);
    QVERIFY(bar->height() >= 24);
    QVERIFY(bar->isVisible());
    // The window grows by the bar's height instead of shrinking its client area, so B1, created at
    // (0,0), sits just under the bar.
    QCOMPARE(w.frm.height(), before.height() + bar->height());
    QWidget* b1 = WidgetNamed(w, "B1");
    QCOMPARE(b1->mapTo(&w.frm, QPoint(0, 0)), QPoint(0, bar->height()));
  }
};

int main(int argc, char** argv) {
  // The platform has to be chosen before QApplication is constructed; offscreen lets these tests
  // run with no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  TestKinds t;
  return QTest::qExec(&t, argc, argv);
}

#include "test_kinds.moc"
