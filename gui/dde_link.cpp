#include "gui/dde_link.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTimer>
#include <QtEndian>
#include <cerrno>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "commands/args.h"
#include "commands/registry.h"
#include "core/errors.h"
#include "core/kobubase.h"
#include "core/readers.h"
#include "core/sjis.h"
#include "core/terms.h"
#include "core/ui.h"
#include "gui/gui_objects.h"
#include "gui/tcp_commands.h"
#include "platform/cp932.h"
#include "platform/paths.h"

namespace kobu {

void (*EditorPauseHook)(TKobuBase& base) = nullptr;

namespace {

constexpr quint32 kMaxCommand = 16u << 20;  // a larger length is refused
constexpr int kMaxServers = 10;
constexpr int kConnectMs = 1000;
constexpr int kAnswerMs = 10000;
constexpr int kStartRetryMs = 5000;


// A folder of ours: made with mode 0700 when missing; an existing one must be
// a real folder owned by this user that nobody else can enter.
bool OwnFolder(const QString& path) {
  QByteArray p = QFile::encodeName(path);
  if (::mkdir(p.constData(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st {};
  if (::lstat(p.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return false;
  return (st.st_mode & 077) == 0;
}

// The folder of all links, made on demand; empty when it cannot be had.
QString LinksFolder() {
  QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
  QString top = !runtime.isEmpty() && QDir::isAbsolutePath(QFile::decodeName(runtime))
                    ? QFile::decodeName(runtime) + QStringLiteral("/koburane")
                    : QStringLiteral("/tmp/koburane-%1").arg(::getuid());
  if (!OwnFolder(top) || !OwnFolder(top + QStringLiteral("/dde"))) return {};
  return top + QStringLiteral("/dde");
}

bool UsableName(const std::string& utf8) {
  return !utf8.empty() && utf8 != "." && utf8 != ".." && utf8.find('/') == std::string::npos &&
         utf8.find('\0') == std::string::npos;
}

// The socket path, with the service's folder made; empty when unusable.
QString PreparedPath(const std::string& service, const std::string& topic, bool makeFolder) {
  std::string s = Cp932ToUtf8(service), t = Cp932ToUtf8(topic);
  if (!UsableName(s) || !UsableName(t)) return {};
  QString root = LinksFolder();
  if (root.isEmpty()) return {};
  QString folder = root + '/' + QString::fromStdString(s);
  if (makeFolder && !OwnFolder(folder)) return {};
  return folder + '/' + QString::fromStdString(t);
}

// One topic served by this program: commands go to `handler` after the
// client has had its answer.
class TLinkServer {
 public:
  explicit TLinkServer(std::function<void(const std::string&)> handler) : handler_(std::move(handler)) {
    QObject::connect(&server_, &QLocalServer::newConnection, &server_, [this] {
      while (QLocalSocket* s = server_.nextPendingConnection()) Accept(s);
    });
  }
  // Listens at `path` unless another live program serves it already.
  bool Listen(const QString& path) {
    if (path.isEmpty()) return false;
    QLocalSocket probe;
    probe.connectToServer(path);
    if (probe.waitForConnected(200)) {
      probe.abort();
      return false;
    }
    QLocalServer::removeServer(path);  // a socket file left by a program that ended
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    return server_.listen(path);
  }
  bool Listening() const { return server_.isListening(); }

 private:
  void Accept(QLocalSocket* s) {
    QObject::connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
    auto buffer = std::make_shared<QByteArray>();
    QObject::connect(s, &QLocalSocket::readyRead, s, [this, s, buffer] {
      buffer->append(s->readAll());
      if (buffer->size() < 4) return;
      quint32 length = qFromBigEndian<quint32>(buffer->constData());
      if (length > kMaxCommand) {
        s->write("\0", 1);
        s->flush();
        s->disconnectFromServer();
        return;
      }
      if (static_cast<quint32>(buffer->size()) - 4 < length) return;
      std::string command(buffer->constData() + 4, length);
      buffer->clear();
      s->write("\1", 1);
      s->flush();
      handler_(command);
    });
  }

  QLocalServer server_;
  std::function<void(const std::string&)> handler_;
};

// The DDE servers a script made, and the editor link; freed with the run.
struct TLinks : TRunResource {
  struct TTopic {
    std::string Name;
    const char* Target = nullptr;
    std::unique_ptr<TLinkServer> Server;
  };
  std::vector<TTopic> Topics;  // creation order, at most kMaxServers
  std::unique_ptr<TLinkServer> EditorLink;
  bool EditorLinkTried = false;
};

TLinks& Links(TKobuBase& base) {
  auto& slot = base.Services["links"];
  if (!slot) {
    slot = std::make_unique<TLinks>();
    // A served topic can still start a run.
    Objects(base).AddKeepAlive([&base] {
      auto it = base.Services.find("links");
      auto* links = it == base.Services.end() ? nullptr : dynamic_cast<TLinks*>(it->second.get());
      if (!links) return false;
      for (const auto& t : links->Topics)
        if (t.Server && t.Server->Listening()) return true;
      return false;
    });
  }
  return *static_cast<TLinks*>(slot.get());
}

TLinkResult SendOnce(TKobuBase& base, const QString& path, const std::string& command, bool& connected) {
  QLocalSocket s;
  s.connectToServer(path);
  connected = s.waitForConnected(kConnectMs);
  if (!connected) return TLinkResult::NoLink;
  QByteArray frame(4, '\0');
  qToBigEndian<quint32>(static_cast<quint32>(command.size()), frame.data());
  frame.append(command.data(), static_cast<qsizetype>(command.size()));
  if (s.write(frame) != frame.size()) return TLinkResult::SendFailed;
  QByteArray answer;
  bool closed = false;
  QObject::connect(&s, &QLocalSocket::disconnected, &s, [&closed] { closed = true; });
  // The server may be this program: its side runs while we wait.
  WaitWhileMessagesRun(base, kAnswerMs, [&] {
    if (s.bytesAvailable() > 0) answer += s.readAll();
    return !answer.isEmpty() || closed || s.state() == QLocalSocket::UnconnectedState;
  });
  if (answer.isEmpty() && s.bytesAvailable() > 0) answer = s.readAll();
  s.abort();
  return !answer.isEmpty() && answer[0] == '\1' ? TLinkResult::Accepted : TLinkResult::SendFailed;
}

// "line" and "break" of the editor send the current line back this way.
void SendCurrentRow(TKobuBase& base) { SendEditorMacro(base, "row " + std::to_string(base.CurrentLine)); }

// The editor's macros: a command word, a blank, the rest (the editor's name).
void EditorMacro(TKobuBase& base, const std::string& macro) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  size_t i = 0;
  while (i < macro.size() && blank(macro[i])) ++i;
  size_t wordEnd = i;
  while (wordEnd < macro.size() && !blank(macro[wordEnd])) wordEnd += CharLenAt(macro, wordEnd);
  std::string word = macro.substr(i, wordEnd - i);
  size_t b = std::min(wordEnd, macro.size()), e = macro.size();
  while (b < e && blank(macro[b])) ++b;
  while (e > b && blank(macro[e - 1])) --e;
  std::string rest = macro.substr(b, e - b);
  bool loaded = !base.ScriptFileName.empty();
  if (word == "line") {
    if (rest.empty()) {
      if (base.UI) base.UI->MessageBox(sj("実行ライン:") + std::to_string(base.CurrentLine), sj("こぶらね"));
    } else if (rest == "kobupad") {
      SendCurrentRow(base);
    }
  } else if (word == "pause") {
    if (loaded && EditorPauseHook) EditorPauseHook(base);
  } else if (word == "break") {
    if (!loaded) return;
    if (rest == "kobupad") SendCurrentRow(base);
    // The run stops at its next statement; the window closes (and the
    // termination step runs) from the message loop, not inside this callback.
    base.StopRequested = true;
    TKobuBase* b = &base;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [b] {
          if (b->UI) b->UI->CloseMainWindow();
          QCoreApplication::quit();
        },
        Qt::QueuedConnection);
  }
}

// The label that a DDE server runs: its name as written, or quoted.
std::string LabelNameArg(TKobuBase& base) {
  std::string name = ArgName(base);
  return (!name.empty() && name[0] == '"') ? EvaluateArgument(base, name) : UnquoteName(name);
}

// DDE送信 (?の,?に,?を): service, topic, command.
void CmdDdeSend(TKobuBase& base) {
  std::string command = ArgText(base);
  std::string topic = ArgText(base);
  std::string service = ArgText(base);
  StartEditorLink(base);
  std::string file = base.Settings[swDdeFile] ? static_cast<const std::string&>(base.Settings[swDdeFile]->Value)
                                               : std::string();
  TLinkResult r = SendLinkCommand(base, service, topic, command, file);
  if (r == TLinkResult::Accepted) return;
  ScriptErrorSj(base, sj("サーバー\"%s\"トピック\"%s\"でエラー。") +
                          sj(r == TLinkResult::NoLink ? "リンク出来ませんでした。" : "コマンドの送信に失敗"),
                {service, topic});
}

// DDEサーバー作成 (?を呼ぶ,?という): the label, the topic.
void CmdDdeServer(TKobuBase& base) {
  std::string topic = ArgText(base);
  std::string name = LabelNameArg(base);
  StartEditorLink(base);
  auto fail = [&](const char* why) {
    ScriptErrorSj(base, sj("サーバー\"%s\"トピック\"%s\"でエラー。") + sj(why), {sj("自身"), topic});
  };
  THashNode* label = name.empty() ? nullptr : base.Words.Find(name, false);
  if (!label || label->Kind != wkLabel) fail("ジャンプ先ラベルが見つかりません。");
  const char* target = static_cast<const char*>(label->Data);
  TLinks& links = Links(base);
  // Serving a topic again only changes its label.
  for (auto& t : links.Topics)
    if (t.Name == topic) {
      t.Target = target;
      return;
    }
  if (static_cast<int>(links.Topics.size()) >= kMaxServers) fail("これ以上サーバーを立ち上げられません。");
  TKobuBase* b = &base;
  size_t index = links.Topics.size();
  auto server = std::make_unique<TLinkServer>([b, index](const std::string& text) {
    TLinks& l = Links(*b);
    if (index < l.Topics.size() && l.Topics[index].Target)
      RaiseNetworkEvent(*b, l.Topics[index].Target, {{swDdeText, text}});
  });
  if (!server->Listen(PreparedPath(OwnLinkService(base), topic, true))) fail("サーバー作成に失敗");
  links.Topics.push_back({topic, target, std::move(server)});
}

const THandlerBinding kBindings[] = {
    {438, CmdDdeSend},
    {439, CmdDdeServer},
};

}  // namespace

std::string OwnLinkService(const TKobuBase& base) {
  std::string name = FileNamePart(base.ExecutablePath);
  if (name.empty()) name = FromQt(const_cast<TKobuBase&>(base), QFileInfo(QCoreApplication::applicationFilePath()).fileName());
  return name;
}

std::string LinkSocketPath(const std::string& service, const std::string& topic) {
  std::string s = Cp932ToUtf8(service), t = Cp932ToUtf8(topic);
  if (!UsableName(s) || !UsableName(t)) return {};
  QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
  QString top = !runtime.isEmpty() && QDir::isAbsolutePath(QFile::decodeName(runtime))
                    ? QFile::decodeName(runtime) + QStringLiteral("/koburane")
                    : QStringLiteral("/tmp/koburane-%1").arg(::getuid());
  return (top + QStringLiteral("/dde/") + QString::fromStdString(s) + '/' + QString::fromStdString(t)).toStdString();
}

TLinkResult SendLinkCommand(TKobuBase& base, const std::string& service, const std::string& topic,
                            const std::string& command, const std::string& startProgram) {
  QString path = PreparedPath(service, topic, false);
  if (path.isEmpty()) return TLinkResult::NoLink;
  bool connected = false;
  TLinkResult r = SendOnce(base, path, command, connected);
  if (connected || startProgram.empty()) return r;
  // Nobody serves the topic: start the program that does, then try again
  // while it comes up. An argument vector, never a shell.
  QString program = QString::fromStdString(Cp932ToUtf8(NativePath(startProgram)));
  if (program.startsWith('-')) program.prepend(QStringLiteral("./"));
  if (!QProcess::startDetached(program, {})) return TLinkResult::NoLink;
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < kStartRetryMs && !base.StopRequested) {
    WaitWhileMessagesRun(base, 100, [] { return false; });
    r = SendOnce(base, path, command, connected);
    if (connected) return r;
  }
  return TLinkResult::NoLink;
}

bool SendEditorMacro(TKobuBase& base, const std::string& macro) {
  return SendLinkCommand(base, "kobupad", "command", macro) == TLinkResult::Accepted;
}

void StartEditorLink(TKobuBase& base) {
  if (!base.ObjectSystem) return;
  TLinks& links = Links(base);
  if (links.EditorLinkTried) return;
  links.EditorLinkTried = true;
  TKobuBase* b = &base;
  // Macros arrive through the message loop, also while a modal dialog is open.
  auto server = std::make_unique<TLinkServer>([b](const std::string& macro) { EditorMacro(*b, macro); });
  if (server->Listen(PreparedPath(OwnLinkService(base), "command", true))) links.EditorLink = std::move(server);
}

void BindDdeHandlers() { BindHandlers(kBindings); }

}  // namespace kobu
