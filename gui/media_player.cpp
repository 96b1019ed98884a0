// The players behind 演奏 and MCI送信, and the beep.
//
// Every player has an audio output attached from the start: without a sound
// device the pipeline still runs at the media's own pace, so modes, lengths,
// positions and the end of a piece are real on a machine that cannot sound.
#include "gui/media_player.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QAudioOutput>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMediaPlayer>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "commands/args.h"
#include "commands/registry.h"
#include "core/errors.h"
#include "core/kobubase.h"
#include "core/sjis.h"
#include "gui/gui_objects.h"
#include "host/filemix.h"
#include "platform/cp932.h"
#include "platform/paths.h"
#include "system/file_commands.h"

namespace kobu {

namespace {

// How long opening a file may take before the command goes on regardless
// (the player then reports itself as still getting ready).
constexpr qint64 kOpenLimitMs = 15000;

// A player's mode in the terms of the media control strings.
enum TMediaMode { mmNotReady, mmStopped, mmPlaying, mmSeeking, mmPaused, mmOpen };

// Waits, letting window messages run, until `done` holds, the run is asked
// to stop, or `limitMs` (when not negative) has passed.
void WaitFor(TKobuBase& base, QMediaPlayer& player, const std::function<bool()>& done, qint64 limitMs) {
  if (done()) return;
  QEventLoop loop;
  QElapsedTimer clock;
  clock.start();
  auto check = [&] {
    if (done() || base.StopRequested || (limitMs >= 0 && clock.elapsed() >= limitMs)) loop.quit();
  };
  QObject::connect(&player, &QMediaPlayer::mediaStatusChanged, &loop, check);
  QObject::connect(&player, &QMediaPlayer::playbackStateChanged, &loop, check);
  QObject::connect(&player, &QMediaPlayer::errorOccurred, &loop, check);
  // The state signals end the wait; the tick only notices a close request
  // or the time limit.
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, &loop, check);
  tick.start(100);
  loop.exec();
}

// One open device: a player with its output, and the script's name of the
// file it holds.
class TMediaDevice {
 public:
  TMediaDevice() {
    player_.setAudioOutput(&output_);
    QObject::connect(&player_, &QMediaPlayer::errorOccurred, &player_, [this](QMediaPlayer::Error, const QString& text) {
      if (error_.isEmpty()) error_ = text.isEmpty() ? QStringLiteral("media error") : text;
    });
    QObject::connect(&player_, &QMediaPlayer::positionChanged, &player_, [this](qint64 position) {
      if (stopAt_ >= 0 && position >= stopAt_ && player_.playbackState() == QMediaPlayer::PlayingState) {
        stopAt_ = -1;
        userPaused_ = false;
        player_.pause();
      }
    });
  }
  TMediaDevice(const TMediaDevice&) = delete;
  TMediaDevice& operator=(const TMediaDevice&) = delete;

  QMediaPlayer& Player() { return player_; }
  QAudioOutput& Output() { return output_; }
  const std::string& File() const { return file_; }
  const QString& Error() const { return error_; }

  // Gives the player the file (a native path); the file name is the script's.
  void Open(const std::string& nativePath, const std::string& scriptName) {
    error_.clear();
    file_ = scriptName;
    started_ = false;
    userPaused_ = false;
    stopAt_ = -1;
    player_.setLoops(1);
    player_.setSource(QUrl::fromLocalFile(QFileInfo(QString::fromStdString(nativePath)).absoluteFilePath()));
  }
  // Waits until the file is read far enough to know whether it plays.
  void WaitOpened(TKobuBase& base) {
    WaitFor(base, player_, [this] { return !error_.isEmpty() || player_.mediaStatus() != QMediaPlayer::LoadingMedia; },
            kOpenLimitMs);
  }
  void Play(bool repeat = false) {
    started_ = true;
    userPaused_ = false;
    player_.setLoops(repeat ? QMediaPlayer::Infinite : 1);
    player_.play();
  }
  // Stopped, in the sense of the media control strings, keeps the position:
  // underneath, the player is paused.
  void Stop() {
    userPaused_ = false;
    stopAt_ = -1;
    if (player_.playbackState() == QMediaPlayer::PlayingState) player_.pause();
  }
  void Pause() {
    if (player_.playbackState() != QMediaPlayer::PlayingState) return;
    userPaused_ = true;
    player_.pause();
  }
  void Resume() {
    if (!userPaused_ || player_.playbackState() != QMediaPlayer::PausedState) return;
    userPaused_ = false;
    player_.play();
  }
  void Seek(qint64 position) {
    stopAt_ = -1;
    userPaused_ = false;
    started_ = true;
    player_.pause();
    player_.setPosition(position);
  }
  void StopAt(qint64 position) { stopAt_ = position; }
  void Close() {
    file_.clear();
    error_.clear();
    started_ = false;
    userPaused_ = false;
    stopAt_ = -1;
    player_.stop();
    player_.setSource(QUrl());
  }

  TMediaMode Mode() const {
    if (file_.empty() || player_.source().isEmpty()) return mmNotReady;
    switch (player_.mediaStatus()) {
      case QMediaPlayer::NoMedia:
      case QMediaPlayer::InvalidMedia:
        return mmNotReady;
      case QMediaPlayer::LoadingMedia:
      case QMediaPlayer::StalledMedia:
      case QMediaPlayer::BufferingMedia:
        return mmSeeking;
      default:
        break;
    }
    switch (player_.playbackState()) {
      case QMediaPlayer::PlayingState:
        return mmPlaying;
      case QMediaPlayer::PausedState:
        return userPaused_ ? mmPaused : mmStopped;
      default:
        return started_ ? mmStopped : mmOpen;
    }
  }

 private:
  // The output outlives the player that plays into it.
  QAudioOutput output_;
  QMediaPlayer player_;
  std::string file_;
  QString error_;          // the first error since the file was given
  bool started_ = false;   // played or moved since it was opened
  bool userPaused_ = false;
  qint64 stopAt_ = -1;     // "play ... to n": where playing stops
};

// A device opened through the media control strings.
struct TMciDevice {
  std::string alias;  // compared without regard to ASCII case
  bool autoClose = false;  // opened by "play" naming a file: closed when it ends
  bool finished = false;
  std::unique_ptr<TMediaDevice> device;
};

// What the sound commands keep for the run. The players are made when first
// needed: making one loads the media framework.
class TMediaState : public TRunResource {
 public:
  // The player behind 演奏 for everything but ".wav".
  TMediaDevice& Media() {
    if (!media_) media_ = std::make_unique<TMediaDevice>();
    return *media_;
  }
  TMediaDevice* MediaIfMade() { return media_.get(); }
  // The player of ".wav" files, which stands apart from the media player.
  QMediaPlayer& Sound() {
    if (!sound_) {
      soundOutput_ = std::make_unique<QAudioOutput>();
      sound_ = std::make_unique<QMediaPlayer>();
      sound_->setAudioOutput(soundOutput_.get());
    }
    return *sound_;
  }
  QMediaPlayer* SoundIfMade() { return sound_.get(); }

  void DetachCompletion() { QObject::disconnect(completion_); }
  void AttachCompletion() {
    DetachCompletion();
    TMediaDevice& d = Media();
    // Queued: the handler may close the player, which it must not do from
    // inside the player's own notification.
    completion_ = QObject::connect(
        &d.Player(), &QMediaPlayer::mediaStatusChanged, &d.Player(),
        [this](QMediaPlayer::MediaStatus status) {
          if (status == QMediaPlayer::EndOfMedia) Completed();
        },
        Qt::QueuedConnection);
  }

  bool repeat = false;  // the repeat flag of the current media file
  std::vector<TMciDevice> mci;

  ~TMediaState() override {
    DetachCompletion();
    mci.clear();
  }

 private:
  void Completed() {
    TMediaDevice& d = Media();
    if (d.File().empty()) return;
    if (repeat) {
      d.Player().setPosition(0);
      d.Play();
    } else {
      d.Close();
    }
  }

  std::unique_ptr<TMediaDevice> media_;
  std::unique_ptr<QAudioOutput> soundOutput_;
  std::unique_ptr<QMediaPlayer> sound_;
  QMetaObject::Connection completion_;
};

const char kServiceKey[] = "media";

TMediaState* StateIfMade(TKobuBase& base) {
  auto it = base.Services.find(kServiceKey);
  return it == base.Services.end() ? nullptr : static_cast<TMediaState*>(it->second.get());
}

TMediaState& State(TKobuBase& base) {
  if (TMediaState* s = StateIfMade(base)) return *s;
  auto made = std::make_unique<TMediaState>();
  TMediaState& s = *made;
  base.Services[kServiceKey] = std::move(made);
  return s;
}

bool IsRegularFile(const std::string& nativePath) {
  struct stat st{};
  return stat(nativePath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// ASCII letters lower-cased; double-byte characters are left whole.
std::string AsciiLower(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    size_t n = CharLenAt(s, i);
    if (n == 1 && s[i] >= 'A' && s[i] <= 'Z') out += static_cast<char>(s[i] - 'A' + 'a');
    else out.append(s, i, n);
    i += n;
  }
  return out;
}

// The extension of the path's file name from its last ".", lower-cased.
std::string LowerExtension(const std::string& path) {
  std::string name = FileNamePart(path);
  size_t dot = std::string::npos;
  for (size_t i = 0; i < name.size(); i += CharLenAt(name, i))
    if (name[i] == '.') dot = i;
  return dot == std::string::npos ? std::string() : AsciiLower(name.substr(dot));
}

const std::string& RepeatSetting(TKobuBase& base) { return base.Settings[swPlayRepeat]->Value; }

// ----- 演奏, 繰り返し演奏, 演奏停止, 演奏状態

void PlayFile(TKobuBase& base, const std::string& name) {
  TMediaState& state = State(base);
  state.DetachCompletion();
  std::string path = ResolvePackedFile(base, name);
  if (path.empty()) path = ResolveReadPath(base, name);
  std::string native = NativePath(path);
  if (!IsRegularFile(native)) ScriptError(base, "ファイル\"%s\"が、ありません。", {name});

  if (LowerExtension(path) == ".wav") {
    // Asynchronous like the desktop's own sounds: nothing waits and nothing
    // is reported; a new sound replaces the one before.
    QMediaPlayer& sound = state.Sound();
    sound.stop();
    sound.setSource(QUrl::fromLocalFile(QFileInfo(QString::fromStdString(native)).absoluteFilePath()));
    sound.setLoops(RepeatSetting(base) != "0" ? QMediaPlayer::Infinite : 1);
    sound.play();
    return;
  }

  state.repeat = RepeatSetting(base) == "1";
  TMediaDevice& media = state.Media();
  media.Close();
  media.Open(native, path);
  media.Play();
  media.WaitOpened(base);
  if (!media.Error().isEmpty()) {
    std::string message = FromQt(base, media.Error());
    media.Close();
    ScriptErrorSj(base, message);
  }
  state.AttachCompletion();
}

// 演奏 (?を)
void CmdPlay(TKobuBase& base) { PlayFile(base, ArgText(base)); }

// 繰り返し演奏 (?を): 演奏 with 演奏繰り返し at "1" for the time of it; a failed
// 演奏 leaves it at "1".
void CmdPlayRepeated(TKobuBase& base) {
  std::string name = ArgText(base);
  THashNode* setting = base.Settings[swPlayRepeat];
  std::string saved = setting->Value;
  setting->Value = "1";
  PlayFile(base, name);
  setting->Value = saved;
}

// 演奏停止: both players stop, and the media player lets its file go.
void CmdStopPlaying(TKobuBase& base) {
  TMediaState* state = StateIfMade(base);
  if (!state) return;
  if (QMediaPlayer* sound = state->SoundIfMade()) sound->stop();
  if (TMediaDevice* media = state->MediaIfMade()) media->Close();
}

// 演奏状態
void CmdPlayState(TKobuBase& base) {
  TMediaState* state = StateIfMade(base);
  TMediaDevice* media = state ? state->MediaIfMade() : nullptr;
  const char* name = "未設定";
  switch (media ? media->Mode() : mmNotReady) {
    case mmStopped: name = "停止中"; break;
    case mmPlaying: name = "演奏中"; break;
    case mmSeeking: name = "準備中"; break;
    case mmPaused: name = "一時停止"; break;
    case mmOpen: name = "再生待ち"; break;
    case mmNotReady: break;
  }
  SetResult(base, sj(name), "s");
}

// ----- MCI送信: the common verbs of the media control strings

// A failed command string: the reply is "MCIエラー:" and this text.
struct EMci {
  std::string text;  // CP932
};

[[noreturn]] void MciFail(const char* utf8) { throw EMci{sj(utf8)}; }

constexpr const char kMciNoCommand[] = "コマンド文字列がありません。";
constexpr const char kMciUnknownCommand[] = "指定されたコマンドは認識されません。";
constexpr const char kMciNoDevice[] = "デバイス名が指定されていません。";
constexpr const char kMciUnknownDevice[] = "指定されたデバイスは開かれていないか、認識されません。";
constexpr const char kMciUnknownKeyword[] = "指定されたキーワードは、このコマンドでは使えません。";
constexpr const char kMciMissingValue[] = "コマンドにパラメータが足りません。";
constexpr const char kMciBadNumber[] = "数値の指定が正しくありません。";
constexpr const char kMciNoFile[] = "指定されたファイルが見つかりません。";
constexpr const char kMciAliasTaken[] = "指定されたエイリアスは既に使われています。";
constexpr const char kMciUnsupported[] = "この機能は、このデバイスでは使えません。";
constexpr const char kMciOutOfRange[] = "指定された位置が範囲外です。";
constexpr const char kMciCannotOpen[] = "デバイスがファイルを開けません。";

// Splits at blanks; double quotes group a part that holds blanks.
std::vector<std::string> MciTokens(const std::string& s) {
  std::vector<std::string> out;
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  size_t i = 0;
  while (i < s.size()) {
    if (blank(s[i])) {
      ++i;
      continue;
    }
    std::string token;
    if (s[i] == '"') {
      ++i;
      while (i < s.size() && s[i] != '"') {
        size_t n = CharLenAt(s, i);
        token.append(s, i, n);
        i += n;
      }
      if (i < s.size()) ++i;
    } else {
      while (i < s.size() && !blank(s[i])) {
        size_t n = CharLenAt(s, i);
        token.append(s, i, n);
        i += n;
      }
    }
    out.push_back(std::move(token));
  }
  return out;
}

qint64 MciNumber(const std::string& text) {
  if (text.empty() || text.size() > 12) MciFail(kMciBadNumber);
  qint64 v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') MciFail(kMciBadNumber);
    v = v * 10 + (c - '0');
  }
  return v;
}

class TMciInterpreter {
 public:
  TMciInterpreter(TKobuBase& base, TMediaState& state) : base_(base), state_(state) {}

  std::string Run(const std::string& command) {
    Sweep();
    tokens_ = MciTokens(command);
    if (tokens_.empty()) MciFail(kMciNoCommand);
    std::string verb = AsciiLower(tokens_[0]);
    if (verb == "open") return Open();
    if (tokens_.size() < 2) {
      if (verb == "play" || verb == "stop" || verb == "pause" || verb == "resume" || verb == "seek" ||
          verb == "close" || verb == "status" || verb == "set")
        MciFail(kMciNoDevice);
      MciFail(kMciUnknownCommand);
    }
    if (verb == "close") return Close();
    if (verb == "play") return Play();
    if (verb == "status") return Status();
    if (verb == "set") return Set();
    if (verb != "stop" && verb != "pause" && verb != "resume" && verb != "seek") MciFail(kMciUnknownCommand);
    TMediaDevice& d = *Device(tokens_[1]).device;
    if (verb == "seek") return Seek(d);
    Flags(2);
    if (verb == "stop") d.Stop();
    else if (verb == "pause") d.Pause();
    else d.Resume();
    return {};
  }

 private:
  // Devices that closed themselves at their end leave the list now.
  void Sweep() {
    std::erase_if(state_.mci, [](const TMciDevice& m) { return m.autoClose && m.finished; });
  }

  TMciDevice* Find(const std::string& name) {
    std::string key = AsciiLower(name);
    for (TMciDevice& m : state_.mci)
      if (m.alias == key) return &m;
    return nullptr;
  }
  TMciDevice& Device(const std::string& name) {
    TMciDevice* m = Find(name);
    if (!m) MciFail(kMciUnknownDevice);
    return *m;
  }

  // Only "wait" and "notify" may follow from `from` on.
  void Flags(size_t from) {
    for (size_t i = from; i < tokens_.size(); ++i) Flag(tokens_[i]);
  }
  bool Flag(const std::string& token) {
    std::string k = AsciiLower(token);
    if (k == "wait") wait_ = true;
    else if (k != "notify") MciFail(kMciUnknownKeyword);
    return true;
  }
  const std::string& ValueAfter(size_t& i) {
    if (i + 1 >= tokens_.size()) MciFail(kMciMissingValue);
    return tokens_[++i];
  }

  // Opens a file for a device named `alias`; the file as the script names it.
  TMciDevice& OpenDevice(const std::string& file, const std::string& alias, bool autoClose) {
    std::string path = ResolveReadPath(base_, file);
    std::string native = NativePath(path);
    if (!IsRegularFile(native)) MciFail(kMciNoFile);
    auto device = std::make_unique<TMediaDevice>();
    device->Open(native, path);
    device->WaitOpened(base_);
    if (!device->Error().isEmpty() || device->Player().mediaStatus() == QMediaPlayer::InvalidMedia) {
      std::string why = device->Error().isEmpty() ? std::string() : FromQt(base_, device->Error());
      throw EMci{sj(kMciCannotOpen) + (why.empty() ? std::string() : "(" + why + ")")};
    }
    TMciDevice m;
    m.alias = AsciiLower(alias);
    m.autoClose = autoClose;
    m.device = std::move(device);
    state_.mci.push_back(std::move(m));
    TMciDevice& added = state_.mci.back();
    if (autoClose) {
      // Marked here, removed by the next command string: a device is not
      // deleted from inside its own notification.
      TMediaDevice* d = added.device.get();
      TMediaState* state = &state_;
      QObject::connect(&d->Player(), &QMediaPlayer::mediaStatusChanged, &d->Player(), [state, d](QMediaPlayer::MediaStatus s) {
        if (s != QMediaPlayer::EndOfMedia) return;
        for (TMciDevice& m : state->mci)
          if (m.device.get() == d) m.finished = true;
      });
    }
    return added;
  }

  // open <file> [type <device type>] [alias <name>] [shareable] [wait|notify]
  std::string Open() {
    if (tokens_.size() < 2) MciFail(kMciNoDevice);
    std::string file = tokens_[1];
    // "waveaudio!a.wav": a device type, then the file.
    for (size_t i = 0; i < file.size(); i += CharLenAt(file, i))
      if (file[i] == '!') {
        file.erase(0, i + 1);
        break;
      }
    std::string alias = file;
    for (size_t i = 2; i < tokens_.size(); ++i) {
      std::string k = AsciiLower(tokens_[i]);
      if (k == "alias") alias = ValueAfter(i);
      else if (k == "type") ValueAfter(i);
      else if (k != "shareable") Flag(tokens_[i]);
    }
    if (AsciiLower(file) == "new" || file.empty()) MciFail(kMciUnsupported);
    if (AsciiLower(alias) == "all" || Find(alias)) MciFail(kMciAliasTaken);
    OpenDevice(file, alias, false);
    return {};
  }

  // close <device>|all
  std::string Close() {
    Flags(2);
    if (AsciiLower(tokens_[1]) == "all") {
      state_.mci.clear();
      return {};
    }
    TMciDevice* m = &Device(tokens_[1]);
    std::erase_if(state_.mci, [m](const TMciDevice& x) { return &x == m; });
    return {};
  }

  // play <device> [from n] [to n] [repeat] [wait|notify]; a device name that
  // is a file opens it for this play and closes it at its end.
  std::string Play() {
    qint64 from = -1, to = -1;
    bool repeat = false;
    for (size_t i = 2; i < tokens_.size(); ++i) {
      std::string k = AsciiLower(tokens_[i]);
      if (k == "from") from = MciNumber(ValueAfter(i));
      else if (k == "to") to = MciNumber(ValueAfter(i));
      else if (k == "repeat") repeat = true;
      else Flag(tokens_[i]);
    }
    TMciDevice* m = Find(tokens_[1]);
    if (!m) {
      if (!IsRegularFile(NativePath(ResolveReadPath(base_, tokens_[1])))) MciFail(kMciUnknownDevice);
      m = &OpenDevice(tokens_[1], tokens_[1], true);
    }
    TMediaDevice& d = *m->device;
    qint64 length = d.Player().duration();
    if ((from >= 0 && length > 0 && from > length) || (to >= 0 && length > 0 && to > length) ||
        (from >= 0 && to >= 0 && to < from))
      MciFail(kMciOutOfRange);
    if (from >= 0) d.Player().setPosition(from);
    d.Play(repeat);
    if (to >= 0) d.StopAt(to);
    if (wait_) {
      QMediaPlayer& p = d.Player();
      WaitFor(base_, p, [&p] { return p.playbackState() != QMediaPlayer::PlayingState; }, -1);
    }
    if (!d.Error().isEmpty()) throw EMci{sj(kMciCannotOpen) + "(" + FromQt(base_, d.Error()) + ")"};
    return {};
  }

  // seek <device> to <n>|start|end
  std::string Seek(TMediaDevice& d) {
    qint64 position = -1;
    for (size_t i = 2; i < tokens_.size(); ++i) {
      std::string k = AsciiLower(tokens_[i]);
      if (k == "to") {
        std::string v = AsciiLower(ValueAfter(i));
        if (v == "start") position = 0;
        else if (v == "end") position = std::max<qint64>(d.Player().duration(), 0);
        else position = MciNumber(v);
      } else if (k == "start" || k == "end") {
        // "seek x to start" is also written "seek x start"
        position = k == "start" ? 0 : std::max<qint64>(d.Player().duration(), 0);
      } else {
        Flag(tokens_[i]);
      }
    }
    if (position < 0) MciFail(kMciMissingValue);
    qint64 length = d.Player().duration();
    if (length > 0 && position > length) MciFail(kMciOutOfRange);
    d.Seek(position);
    return {};
  }

  // The item words after the device, without "wait" and "notify".
  std::string Item() {
    std::string item;
    for (size_t i = 2; i < tokens_.size(); ++i) {
      std::string k = AsciiLower(tokens_[i]);
      if (k == "wait" || k == "notify") continue;
      if (!item.empty()) item += ' ';
      item += k;
    }
    return item;
  }

  // status <device> mode|length|position|ready|time format|media present
  std::string Status() {
    TMediaDevice& d = *Device(tokens_[1]).device;
    std::string item = Item();
    if (item.empty()) MciFail(kMciMissingValue);
    if (item == "mode") {
      switch (d.Mode()) {
        case mmPlaying: return "playing";
        case mmPaused: return "paused";
        case mmSeeking: return "seeking";
        case mmStopped:
        case mmOpen: return "stopped";
        case mmNotReady: return "not ready";
      }
    }
    if (item == "length") return std::to_string(std::max<qint64>(d.Player().duration(), 0));
    if (item == "position") return std::to_string(std::max<qint64>(d.Player().position(), 0));
    if (item == "ready") return d.Mode() == mmSeeking || d.Mode() == mmNotReady ? "false" : "true";
    if (item == "time format") return "milliseconds";
    if (item == "media present") return "true";
    MciFail(kMciUnknownKeyword);
  }

  // set <device> time format milliseconds|ms; set <device> audio all on|off
  std::string Set() {
    TMediaDevice& d = *Device(tokens_[1]).device;
    std::string item = Item();
    if (item == "time format milliseconds" || item == "time format ms") return {};
    if (item.rfind("time format ", 0) == 0) MciFail(kMciUnsupported);
    if (item == "audio all off" || item == "audio all on") {
      d.Output().setMuted(item == "audio all off");
      return {};
    }
    if (item.empty()) MciFail(kMciMissingValue);
    MciFail(kMciUnknownKeyword);
  }

  TKobuBase& base_;
  TMediaState& state_;
  std::vector<std::string> tokens_;
  bool wait_ = false;
};

// MCI送信 (?を): never a script error; a failure answers "MCIエラー:" and why.
void CmdSendMci(TKobuBase& base) {
  std::string command = ArgText(base);
  SetResult(base, std::string(), "s");
  std::string reply;
  try {
    reply = TMciInterpreter(base, State(base)).Run(command);
  } catch (const EMci& e) {
    std::string text = e.text;
    // At most 511 characters of the reason.
    size_t count = 0, end = 0;
    while (end < text.size() && count < 511) {
      end += CharLenAt(text, end);
      ++count;
    }
    text.resize(end);
    reply = sj("MCIエラー:") + text;
  }
  SetResult(base, std::move(reply), "s");
}

// BEEP: the desktop's bell; on a terminal the terminal's own, and only when
// one of the outputs is a terminal, so output sent to files stays clean.
void CmdBeep(TKobuBase&) {
  if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
    QApplication::beep();
    return;
  }
  int fd = isatty(STDERR_FILENO) ? STDERR_FILENO : isatty(STDOUT_FILENO) ? STDOUT_FILENO : -1;
  if (fd < 0) return;
  std::fflush(fd == STDOUT_FILENO ? stdout : stderr);
  [[maybe_unused]] ssize_t written = write(fd, "\a", 1);
}

const THandlerBinding kBindings[] = {
    {383, CmdPlay},      {384, CmdPlayRepeated}, {386, CmdStopPlaying},
    {387, CmdPlayState}, {388, CmdSendMci},      {389, CmdBeep},
};

}  // namespace

void BindMediaHandlers() { BindHandlers(kBindings); }

bool SoundEffectActive(TKobuBase& base) {
  TMediaState* state = StateIfMade(base);
  QMediaPlayer* sound = state ? state->SoundIfMade() : nullptr;
  return sound && sound->playbackState() == QMediaPlayer::PlayingState;
}

}  // namespace kobu
