// What scripts cannot see of the sound players: the ".wav" player behind
// 演奏, its looping, the media player's end and repeat, and 演奏停止 letting
// both go. No sound device is needed: the players run at the media's pace.
#include <QElapsedTimer>
#include <QFile>
#include <QtEndian>
#include <QtTest/QtTest>

#include "core/kobubase.h"
#include "gui/gui_objects.h"
#include "gui/media_player.h"
#include "script_window.h"
#include "wav.h"

namespace {

void WriteFile(const QTemporaryDir& dir, const char* name, const QByteArray& bytes) {
  QFile f(dir.filePath(QString::fromLatin1(name)));
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}


// One second of mu-law mono at 8000 Hz, as a Sun audio file.
QByteArray Au() {
  QByteArray out(24, '\0');
  const quint32 header[6] = {0x2E736E64, 24, 8000, 1, 8000, 1};
  for (int i = 0; i < 6; ++i) qToBigEndian(header[i], out.data() + 4 * i);
  for (int i = 0; i < 8000; ++i) out.append(static_cast<char>((i / 20) % 2 ? 0x9F : 0x1F));
  return out;
}

std::string PlayState(kobu::TKobuBase& base) {
  base.Handlers[387](base);
  return kobu::Cp932ToUtf8(base.Sore->Value);
}

void StopPlaying(kobu::TKobuBase& base) { base.Handlers[386](base); }

}  // namespace

class TestMedia : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { kobu::BindGuiHandlers(); }

  void stopLetsBothPlayersGo() {
    QTemporaryDir dir;
    WriteFile(dir, "a.wav", Wav());
    WriteFile(dir, "b.au", Au());
    TWindow w(dir, "m.kbr", "「a.wav」を繰り返し演奏\n「b.au」を演奏\n演奏状態\nそれを言う\n");
    w.frm.eventDoTimer();
    QVERIFY2(w.ui.errors.empty(), w.ui.errors.empty() ? "" : w.ui.errors[0].c_str());
    QCOMPARE(w.ui.messages, std::vector<std::string>{"演奏中"});
    kobu::TKobuBase& base = w.frm.Kobu();
    QVERIFY(kobu::SoundEffectActive(base));
    // The media file was played with 演奏繰り返し back at 0: at its end the
    // player closes. The ".wav" loops on past its own half second.
    QTRY_COMPARE_WITH_TIMEOUT(PlayState(base), std::string("未設定"), 15000);
    QVERIFY(kobu::SoundEffectActive(base));
    StopPlaying(base);
    QVERIFY(!kobu::SoundEffectActive(base));
    QCOMPARE(PlayState(base), std::string("未設定"));
  }

  void wavWithoutRepeatEnds() {
    QTemporaryDir dir;
    WriteFile(dir, "a.wav", Wav());
    TWindow w(dir, "m.kbr", "「a.wav」を演奏\n");
    w.frm.eventDoTimer();
    QVERIFY(w.ui.errors.empty());
    kobu::TKobuBase& base = w.frm.Kobu();
    QTRY_VERIFY_WITH_TIMEOUT(!kobu::SoundEffectActive(base), 15000);
  }

  void repeatedMediaPlaysAgainUntilStopped() {
    QTemporaryDir dir;
    WriteFile(dir, "b.au", Au());
    TWindow w(dir, "m.kbr", "「b.au」を繰り返し演奏\n");
    w.frm.eventDoTimer();
    QVERIFY(w.ui.errors.empty());
    kobu::TKobuBase& base = w.frm.Kobu();
    // Past two ends of the one-second file the player is still holding it.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 2500) {
      QTest::qWait(50);
      QVERIFY(PlayState(base) != "未設定");
    }
    StopPlaying(base);
    QCOMPARE(PlayState(base), std::string("未設定"));
  }
};

QTEST_MAIN(TestMedia)
#include "test_media.moc"
