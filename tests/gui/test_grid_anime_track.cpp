// What scripts cannot see of the grid, the animation box and the track box:
// the frames an animation box shows tick by tick and its sound, the grid's
// sort arrow and sorts beyond the old limits, the track box's cursors; and
// files dropped from the desktop arriving in drop order.
#include <QDropEvent>
#include <QEnterEvent>
#include <QFile>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTableWidget>
#include <QtTest/QtTest>

#include "core/kobubase.h"
#include "gui/anime_object.h"
#include "gui/grid_object.h"
#include "gui/gui_objects.h"
#include "gui/track_object.h"
#include "script_window.h"
#include "wav.h"

namespace {

QWidget* WidgetNamed(TWindow& w, const char* utf8) {
  kobu::TObjNode* rec = w.frm.Kobu().Objects.FindByName(kobu::Utf8ToCp932(utf8));
  return rec ? kobu::TGuiObjects::Widget(*rec) : nullptr;
}

// Three 20 by 20 frames, red, green and blue, as picture files.
void WriteFrames(const QTemporaryDir& dir) {
  const QColor colours[] = {Qt::red, Qt::green, Qt::blue};
  for (int i = 0; i < 3; ++i) {
    QImage frame(20, 20, QImage::Format_RGB32);
    frame.fill(colours[i]);
    QVERIFY(frame.save(dir.filePath(QStringLiteral("f%1.png").arg(i))));
  }
}

// The colour the box shows in its middle.
QColor Shown(QWidget* box) { return box->grab().toImage().pixelColor(10, 10); }

void Enter(QWidget* w) {
  QEnterEvent e(QPointF(5, 5), QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)));
  QApplication::sendEvent(w, &e);
}
void Leave(QWidget* w) {
  QEvent e(QEvent::Leave);
  QApplication::sendEvent(w, &e);
}
void Mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButtons held) {
  QMouseEvent e(type, at, w->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held,
                Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}


// A script with one animation box A1 playing the three frames; its timer is
// far too slow to tick by itself during a test, so the test ticks it.
const char* kAnimeScript =
    "(10,10)にA1をアニメとして作成\n"
    "A1の値は1000000\n"
    "A1の画像は『f0.png\nf1.png\nf2.png』\n";

std::vector<int> Ticks(QWidget* box, int n) {
  std::vector<int> frames;
  for (int i = 0; i < n; ++i) {
    kobu::AnimeTick(box);
    frames.push_back(kobu::AnimeFrame(box));
  }
  return frames;
}

}  // namespace

class TestGridAnimeTrack : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { kobu::BindGuiHandlers(); }

  void animeRepeatsThenStopsOnItsFirstFrame() {
    QTemporaryDir dir;
    WriteFrames(dir);
    TWindow w(dir, "a.kbr", (std::string(kAnimeScript) + "A1の繰り返し回数は2\nA1の画像は『f0.png\nf1.png\nf2.png』\n").c_str());
    w.frm.eventDoTimer();
    QVERIFY2(w.ui.errors.empty(), w.ui.errors.empty() ? "" : w.ui.errors[0].c_str());
    QWidget* box = WidgetNamed(w, "A1");
    QVERIFY(box);
    QCOMPARE(box->size(), QSize(20, 20));  // the frames' size
    QVERIFY(kobu::AnimeRunning(box));
    QCOMPARE(kobu::AnimeFrame(box), 0);
    QCOMPARE(Shown(box), QColor(Qt::red));
    QCOMPARE(Ticks(box, 2), (std::vector<int>{1, 2}));
    QCOMPARE(Shown(box), QColor(Qt::blue));
    // Two passes from the start, then stopped, showing the first frame.
    QCOMPARE(Ticks(box, 4), (std::vector<int>{0, 1, 2, -1}));
    QVERIFY(!kobu::AnimeRunning(box));
    QCOMPARE(Shown(box), QColor(Qt::red));
  }

  void animeWithoutRepeatCountPlaysOn() {
    QTemporaryDir dir;
    WriteFrames(dir);
    TWindow w(dir, "a.kbr", kAnimeScript);
    w.frm.eventDoTimer();
    QWidget* box = WidgetNamed(w, "A1");
    QCOMPARE(Ticks(box, 9), (std::vector<int>{1, 2, 0, 1, 2, 0, 1, 2, 0}));
    QVERIFY(kobu::AnimeRunning(box));
  }

  void hoverModePlaysWhileThePointerIsOver() {
    QTemporaryDir dir;
    WriteFrames(dir);
    TWindow w(dir, "a.kbr", (std::string(kAnimeScript) + "A1のボタン機能は2\n「{A1のボタン機能}」を言う\n").c_str());
    w.frm.eventDoTimer();
    QCOMPARE(w.ui.messages, std::vector<std::string>{"2"});
    QWidget* box = WidgetNamed(w, "A1");
    QVERIFY(!kobu::AnimeRunning(box));
    Enter(box);
    QCOMPARE(kobu::AnimeFrame(box), 0);
    // After the last frame it goes on from the second.
    QCOMPARE(Ticks(box, 5), (std::vector<int>{1, 2, 1, 2, 1}));
    Leave(box);
    QVERIFY(!kobu::AnimeRunning(box));
    QCOMPARE(Shown(box), QColor(Qt::red));
  }

  void oneFrameHoverBoxStaysOnItsFrame() {
    QTemporaryDir dir;
    WriteFrames(dir);
    TWindow w(dir, "a.kbr",
              "(10,10)にA1をアニメとして作成\nA1の値は1000000\nA1のボタン機能は2\nA1の画像は「f1.png」\n");
    w.frm.eventDoTimer();
    QWidget* box = WidgetNamed(w, "A1");
    Enter(box);
    for (int frame : Ticks(box, 100)) QCOMPARE(frame, 0);
    QCOMPARE(Shown(box), QColor(Qt::green));
  }

  void pushButtonClicksOnPressAndHoldsItsFrame() {
    QTemporaryDir dir;
    WriteFrames(dir);
    TWindow w(dir, "a.kbr",
              (std::string(kAnimeScript) +
               "A1のボタン機能は1\nA1のクリックした時は「押した」\nA1のマウス押した時は「下」\n待機\n"
               "*押した\n「クリック{A1の値}」を言う\n戻る\n*下\n「押下」を言う\n戻る\n")
                  .c_str());
    w.frm.eventDoTimer();
    QVERIFY2(w.ui.errors.empty(), w.ui.errors.empty() ? "" : w.ui.errors[0].c_str());
    QWidget* box = WidgetNamed(w, "A1");
    kobu::StartAnime(box);
    Mouse(box, QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton);
    // The mouse-down event, then the click, both on the press.
    QCOMPARE(w.ui.messages, (std::vector<std::string>{"押下", "クリック1000000"}));
    QCOMPARE(Ticks(box, 3), (std::vector<int>{0, 0, 0}));
    // Held down, the box shows its frame inverted.
    QCOMPARE(Shown(box), QColor(0, 255, 255));
    Mouse(box, QEvent::MouseButtonRelease, QPoint(5, 5), Qt::NoButton);
    QCOMPARE(Ticks(box, 2), (std::vector<int>{1, 2}));
    QCOMPARE(w.ui.messages.size(), size_t{2});  // nothing more on the release
  }

  void soundLoopsWhileThePointerIsOver() {
    QTemporaryDir dir;
    WriteFrames(dir);
    QFile f(dir.filePath(QStringLiteral("s.wav")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(Wav());
    f.close();
    TWindow w(dir, "a.kbr", (std::string(kAnimeScript) + "A1の効果音は「s.wav」\n「{A1の効果音}」を言う\n").c_str());
    w.frm.eventDoTimer();
    QCOMPARE(w.ui.messages, std::vector<std::string>{"s.wav"});
    QWidget* box = WidgetNamed(w, "A1");
    QVERIFY(!kobu::AnimeSoundPlaying(box));
    Enter(box);
    QVERIFY(kobu::AnimeSoundPlaying(box));
    Leave(box);
    QVERIFY(!kobu::AnimeSoundPlaying(box));
    // Hiding the box stops it too.
    Enter(box);
    QVERIFY(kobu::AnimeSoundPlaying(box));
    kobu::SetAnimeVisible(box, false);
    QVERIFY(!kobu::AnimeSoundPlaying(box));
  }

  void droppedFilesArriveInDropOrder() {
    QTemporaryDir dir;
    TWindow w(dir, "d.kbr",
              "(10,10)にL1をリストとして作成\nL1のファイルドロップは1\nL1のファイルドロップした時は「落ちた」\n"
              "(10,150)にM1をメモとして作成\nM1のファイルドロップは1\n待機\n"
              "*落ちた\n「{イベントの値}」を言う\n戻る\n");
    w.frm.eventDoTimer();
    QVERIFY2(w.ui.errors.empty(), w.ui.errors.empty() ? "" : w.ui.errors[0].c_str());
    // Names are never cut short, however long.
    QString longName = QStringLiteral("/tmp/") + QString(300, QChar(u'長')) + QStringLiteral(".txt");
    const QList<QUrl> urls = {QUrl::fromLocalFile(QStringLiteral("/tmp/c.txt")),
                              QUrl::fromLocalFile(QStringLiteral("/tmp/フォルダ/a.txt")), QUrl::fromLocalFile(longName)};
    auto drop = [&urls](QWidget* target) {
      QMimeData mime;
      mime.setUrls(urls);
      QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(target, &enter);
      QVERIFY(enter.isAccepted());
      QDropEvent dropped(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(target, &dropped);
    };
    auto viewport = [](QWidget* w) { return static_cast<QAbstractScrollArea*>(w)->viewport(); };
    drop(viewport(WidgetNamed(w, "L1")));
    std::string expected = "/tmp/c.txt\r\n/tmp/フォルダ/a.txt\r\n" + longName.toStdString();
    QCOMPARE(w.ui.messages, std::vector<std::string>{expected});
    // Without a handler a memo takes the names as lines.
    drop(viewport(WidgetNamed(w, "M1")));
    QCOMPARE(static_cast<QPlainTextEdit*>(WidgetNamed(w, "M1"))->toPlainText().toStdString(),
             "/tmp/c.txt\n/tmp/フォルダ/a.txt\n" + longName.toStdString());
  }

  void gridHeaderShowsTheSortArrow() {
    QTemporaryDir dir;
    TWindow w(dir, "g.kbr",
              "(10,10)にG1をグリッドとして作成\nG1のテキストは『名前,値\nb,1\nC,2\na,3』\n"
              "G1に「513,0,$00050005」をメッセージ送信\n");
    w.frm.eventDoTimer();
    QVERIFY2(w.ui.errors.empty(), w.ui.errors.empty() ? "" : w.ui.errors[0].c_str());
    QWidget* grid = WidgetNamed(w, "G1");
    bool ascending = true;
    QCOMPARE(kobu::GridSortColumn(grid, &ascending), 0);
    QVERIFY(!ascending);  // a new grid's first sort is descending
    // The arrow stands after the caption and the spacing, in the header row.
    auto* t = static_cast<QTableWidget*>(grid);
    QImage shot = t->viewport()->grab().toImage();
    int captionEnd = QFontMetrics(t->font()).horizontalAdvance(QStringLiteral("名前")) + 1;
    int dark = 0;
    for (int x = captionEnd + 10; x < captionEnd + 20; ++x)
      for (int y = 2; y < t->rowHeight(0); ++y)
        if (qGray(shot.pixel(x, y)) < 100) ++dark;
    QVERIFY2(dark >= 10, qPrintable(QStringLiteral("%1 dark pixels where the arrow should be").arg(dark)));
  }

  void gridHeaderStaysWhenScrolled() {
    QTemporaryDir dir;
    TWindow w(dir, "g.kbr", "(10,10)にG1をグリッドとして作成\nG1で0にグリッド一行選択変更\n");
    w.frm.eventDoTimer();
    QVERIFY2(w.ui.errors.empty(), w.ui.errors.empty() ? "" : w.ui.errors[0].c_str());
    auto* t = static_cast<QTableWidget*>(WidgetNamed(w, "G1"));
    QCOMPARE(t->selectionBehavior(), QAbstractItemView::SelectItems);
    std::string text = "head\r\n";
    for (int i = 0; i < 40; ++i) text += "r" + std::to_string(i) + "\r\n";
    kobu::SetGridText(t, text);
    QCoreApplication::processEvents();  // the view lays its rows out
    t->verticalScrollBar()->setValue(10);
    QVERIFY(t->rowViewportPosition(0) < 0);
    // The header's button colour across the top, not a row's white.
    QImage shot = t->viewport()->grab().toImage();
    QCOMPARE(shot.pixelColor(t->columnWidth(0) - 3, 3), t->palette().color(QPalette::Button));
    // Scrolled to the end, the last row shows whole below the header.
    t->verticalScrollBar()->setValue(t->verticalScrollBar()->maximum());
    int last = t->rowCount() - 1;
    QVERIFY2(t->rowViewportPosition(last) >= t->rowHeight(0) &&
                 t->rowViewportPosition(last) + t->rowHeight(last) <= t->viewport()->height(),
             qPrintable(QStringLiteral("last row at %1, viewport %2").arg(t->rowViewportPosition(last)).arg(t->viewport()->height())));
    t->verticalScrollBar()->setValue(10);
    // And a press there is a press on the header.
    Mouse(t->viewport(), QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton);
    QCOMPARE(kobu::GridSortColumn(t), 0);
    QCOMPARE(t->item(1, 0)->text(), QStringLiteral("r9"));  // descending, as text
  }

  void gridSortsLongKeysAndManyRows() {
    QTemporaryDir dir;
    TWindow w(dir, "g.kbr", "(10,10)にG1をグリッドとして作成\n");
    w.frm.eventDoTimer();
    QWidget* grid = WidgetNamed(w, "G1");
    // 70000 rows whose keys run backwards, and two keys of 300 bytes that
    // differ only at the end.
    std::string text = "k,n\r\n" + std::string(300, 'x') + "b,long b\r\n" + std::string(300, 'x') + "a,long a\r\n";
    for (int i = 70000; i > 0; --i) text += "r" + std::to_string(1000000 + i) + "," + std::to_string(i) + "\r\n";
    kobu::SetGridText(grid, text);
    QCOMPARE(kobu::GridRowCount(grid), 70004);
    kobu::SortGrid(grid, 0, true);
    auto* t = static_cast<QTableWidget*>(grid);
    QCOMPARE(t->item(1, 1)->text(), QStringLiteral("1"));
    QCOMPARE(t->item(70000, 1)->text(), QStringLiteral("70000"));
    QCOMPARE(t->item(70001, 1)->text(), QStringLiteral("long a"));
    QCOMPARE(t->item(70002, 1)->text(), QStringLiteral("long b"));
    QVERIFY(!t->item(70003, 0));  // the last row keeps its place
  }

  void trackHandlesShowResizeCursorsUnlessSizingIsOff() {
    QTemporaryDir dir;
    TWindow w(dir, "t.kbr", "(10,10)にT1をトラックとして作成\n");
    w.frm.eventDoTimer();
    QWidget* box = WidgetNamed(w, "T1");
    QCOMPARE(box->size(), QSize(105, 105));
    struct {
      QPoint at;
      int handle;
      Qt::CursorShape cursor;
    } const cases[] = {
        {{0, 0}, 0, Qt::SizeFDiagCursor},    {{52, 2}, 1, Qt::SizeVerCursor},   {{103, 1}, 2, Qt::SizeBDiagCursor},
        {{104, 52}, 3, Qt::SizeHorCursor},   {{105, 105}, 4, Qt::SizeFDiagCursor}, {{50, 104}, 5, Qt::SizeVerCursor},
        {{0, 100}, 6, Qt::SizeBDiagCursor},  {{3, 55}, 7, Qt::SizeHorCursor},   {{50, 50}, 8, Qt::ArrowCursor},
    };
    for (const auto& c : cases) {
      Mouse(box, QEvent::MouseMove, c.at, Qt::NoButton);
      QCOMPARE(kobu::TrackHandle(box), c.handle);
      QCOMPARE(box->cursor().shape(), c.cursor);
    }
    kobu::SetTrackSizeEnable(box, false);
    Mouse(box, QEvent::MouseMove, QPoint(105, 105), Qt::NoButton);
    QCOMPARE(box->cursor().shape(), Qt::ArrowCursor);
    Mouse(box, QEvent::MouseButtonPress, QPoint(105, 105), Qt::LeftButton);
    Mouse(box, QEvent::MouseMove, QPoint(125, 135), Qt::LeftButton);
    Mouse(box, QEvent::MouseButtonRelease, QPoint(125, 135), Qt::NoButton);
    QCOMPARE(box->geometry(), QRect(10, 10, 105, 105));
  }
};

QTEST_MAIN(TestGridAnimeTrack)
#include "test_grid_anime_track.moc"
