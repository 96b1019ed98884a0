#include "gui/tcp_commands.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QHostInfo>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <functional>
#include <memory>
#include <netdb.h>

#include "commands/args.h"
#include "commands/registry.h"
#include "core/errors.h"
#include "core/kobubase.h"
#include "core/readers.h"
#include "core/sjis.h"
#include "core/terms.h"
#include "gui/dde_link.h"
#include "gui/gui_objects.h"
#include "platform/cp932.h"

namespace kobu {

void RaiseNetworkEvent(TKobuBase& base, const char* target, std::vector<std::pair<int, std::string>> words) {
  if (!target) return;
  TEventState ev;
  ev.Target = target;
  ev.Jump = true;  // idle: runs like the timer's label, without a return record
  ev.InOrder = true;
  ev.Words = std::move(words);
  bool idle = !InterpreterBusy(base);
  try {
    RaiseEvent(base, std::move(ev));
  } catch (const std::exception&) {
    // The run has reported its error already; nothing may cross the toolkit.
  }
  if (idle && base.ObjectSystem) base.ObjectSystem->Idle();
}

namespace {

constexpr int kConnectTimeoutMs = 20000;
constexpr int kCloseWaitMs = 5000;

std::string S(const char* utf8) { return sj(utf8); }


// A socket is released from the event loop: it may be the one whose
// notification is running the script right now.
struct TLaterDelete {
  void operator()(QObject* o) const {
    if (o) o->deleteLater();
  }
};
template <typename T>
using TLaterPtr = std::unique_ptr<T, TLaterDelete>;

struct TPeer {
  QPointer<QTcpSocket> Socket;
  std::string Address, Host;  // CP932 (ASCII in practice)
  std::string Text() const { return Address + "," + Host; }
};

// The TCP client and server of a run, freed with it.
struct TTcp : TRunResource {
  std::string Status;  // shared by the client and the server
  TLaterPtr<QTcpSocket> Client;
  TPeer ClientPeer;
  std::string ClientHostName;  // the name the script connected to ("" for an address)
  const char* ClientLabel = nullptr;
  TLaterPtr<QTcpServer> Server;
  std::vector<TPeer> Peers;  // connection order
  const char* ServerLabel = nullptr;
  const char* ConnectLabel = nullptr;
  ~TTcp() override {
    for (auto& p : Peers)
      if (p.Socket) p.Socket->deleteLater();
  }
};

// The run's TCP state when it exists: notifications that come while the run
// is being torn down find none.
TTcp* FindTcp(TKobuBase& base) {
  auto it = base.Services.find("tcp");
  return it == base.Services.end() ? nullptr : dynamic_cast<TTcp*>(it->second.get());
}

TTcp& Tcp(TKobuBase& base) {
  auto& slot = base.Services["tcp"];
  if (!slot) {
    slot = std::make_unique<TTcp>();
    // A listening or connected socket can still start a run.
    Objects(base).AddKeepAlive([&base] {
      TTcp* tcp = FindTcp(base);
      if (!tcp) return false;
      if (tcp->Server && tcp->Server->isListening()) return true;
      return tcp->Client && tcp->Client->state() != QAbstractSocket::UnconnectedState;
    });
  }
  return *static_cast<TTcp*>(slot.get());
}

// The address as scripts see it: IPv4 without its IPv6 dress.
std::string AddressText(const QHostAddress& address) {
  bool v4 = false;
  quint32 a = address.toIPv4Address(&v4);
  return (v4 ? QHostAddress(a) : address).toString().toStdString();
}

// Address and host name of a socket's peer. The loopback is "localhost";
// another address is looked up in reverse, nothing else is resolved.
TPeer PeerOf(TKobuBase& base, QTcpSocket* s, const std::string& knownName = {}) {
  TPeer p;
  p.Socket = s;
  QHostAddress address = s->peerAddress();
  p.Address = AddressText(address);
  if (address.isLoopback() || AddressText(address).rfind("127.", 0) == 0) p.Host = "localhost";
  else if (!knownName.empty()) p.Host = knownName;
  else p.Host = FromQt(base, QHostInfo::fromName(QString::fromStdString(p.Address)).hostName());
  return p;
}

// Hands every chunk waiting on `s` to the script, oldest first. A label that
// runs now (idle) may close the socket or make more data arrive.
void Deliver(TKobuBase& base, QTcpSocket* socket, const std::function<const char*()>& label,
             const std::function<std::string()>& peer) {
  QPointer<QTcpSocket> s(socket);
  while (s && s->bytesAvailable() > 0) {
    QByteArray data = s->readAll();
    std::string text(data.constData(), static_cast<size_t>(data.size()));
    std::string from = peer();
    if (const char* target = label()) {
      RaiseNetworkEvent(base, target, {{swTcpText, std::move(text)}, {swTcpPeer, std::move(from)}});
    } else {
      for (auto [index, value] : {std::pair{swTcpText, &text}, std::pair{swTcpPeer, &from}})
        if (THashNode* w = base.Settings[index]) {
          w->Value = *value;
          w->TypeMark = "s";
        }
    }
  }
}

// A label command's argument: empty clears, a label gives its position.
const char* LabelArg(TKobuBase& base) {
  std::string name = ArgName(base);
  name = (!name.empty() && name[0] == '"') ? EvaluateArgument(base, name) : UnquoteName(name);
  if (name.empty()) return nullptr;
  THashNode* label = base.Words.Find(name, false);
  if (!label || label->Kind != wkLabel) ScriptError(base, "未定義のラベル\"%s\"に、ジャンプしようとしました。", {name});
  return static_cast<const char*>(label->Data);
}

// The port from the settings: TCPポート, or TCPサービス名 when that is 0.
quint16 SettingPort(TKobuBase& base) {
  long long port = 0;
  if (THashNode* w = base.Settings[swTcpPort]) port = IntegerText(static_cast<const std::string&>(w->Value), 0);
  if (port == 0) {
    std::string service = base.Settings[swTcpService] ? TrimText(static_cast<const std::string&>(base.Settings[swTcpService]->Value)) : "";
    if (!service.empty())
      if (const servent* e = ::getservbyname(Cp932ToUtf8(service).c_str(), "tcp")) port = ntohs(static_cast<uint16_t>(e->s_port));
  }
  return static_cast<quint16>(port < 0 || port > 65535 ? 0 : port);
}

// "host:port" gives its own port; the part after the only ":" must be digits.
bool SplitHostPort(const std::string& text, std::string& host, quint16& port) {
  size_t colon = text.find(':');
  if (colon == std::string::npos || text.find(':', colon + 1) != std::string::npos) return false;
  std::string digits = text.substr(colon + 1);
  if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
  long n = std::stol(digits);
  if (n > 65535) return false;
  host = text.substr(0, colon);
  port = static_cast<quint16>(n);
  return true;
}

bool SameHost(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size();) {
    size_t n = CharLenAt(a, i);
    if (n == 1) {
      auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
      if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i]))) return false;
    } else if (a.compare(i, n, b, i, n) != 0) {
      return false;
    }
    i += n;
  }
  return true;
}

// TCP接続 (?へ).
void CmdConnect(TKobuBase& base) {
  std::string target = TrimText(ArgText(base));
  if (target.empty())
    ScriptError(base, "\"%s\"命令の引数に誤りがあります。接続先が設定されていません", {RunningCommandName(base, "TCP接続")});
  TTcp& tcp = Tcp(base);
  std::string host = target;
  quint16 port = 0;
  if (!SplitHostPort(target, host, port)) port = SettingPort(base);
  tcp.Status = S("接続準備中");
  if (!tcp.Client) {
    tcp.Client.reset(new QTcpSocket());
    QTcpSocket* s = tcp.Client.get();
    TKobuBase* b = &base;
    QObject::connect(s, &QTcpSocket::connected, s, [b, s] {
      if (TTcp* t = FindTcp(*b)) {
        t->Status = S("接続中");
        t->ClientPeer = PeerOf(*b, s, t->ClientHostName);
      }
    });
    QObject::connect(s, &QTcpSocket::disconnected, s, [b] {
      if (TTcp* t = FindTcp(*b)) t->Status = S("未接続");
    });
    QObject::connect(s, &QTcpSocket::errorOccurred, s, [b, s](QAbstractSocket::SocketError) {
      TTcp* t = FindTcp(*b);
      if (t && s->state() == QAbstractSocket::UnconnectedState) t->Status = S("未接続");
    });
    QObject::connect(s, &QTcpSocket::readyRead, s, [b, s] {
      if (!FindTcp(*b)) return;
      Deliver(
          *b, s, [b] { return Tcp(*b).ClientLabel; }, [b] { return Tcp(*b).ClientPeer.Text(); });
    });
  }
  QTcpSocket* s = tcp.Client.get();
  if (s->state() != QAbstractSocket::UnconnectedState) s->abort();
  tcp.Status = S("接続準備中");
  // A host that starts with a digit and holds a dot is an address.
  QHostAddress address;
  bool isAddress = !host.empty() && host[0] >= '0' && host[0] <= '9' && host.find('.') != std::string::npos &&
                   address.setAddress(QString::fromStdString(host));
  tcp.ClientHostName = isAddress ? std::string() : host;
  if (isAddress) s->connectToHost(address, port);
  else s->connectToHost(ToQt(host), port);
  std::string connecting = S("接続準備中");
  bool changed = WaitWhileMessagesRun(base, kConnectTimeoutMs, [&] { return Tcp(base).Status != connecting; });
  std::string prefix = FillArgs(S("TCP/IPのエラー。サーバー\"%s\"へ接続できませんでした。"), {target});
  if (!changed) {
    s->abort();
    tcp.Status = S("未接続");
    ScriptErrorSj(base, prefix + S("タイムアップ"));
  }
  if (tcp.Status != S("接続中")) ScriptErrorSj(base, prefix + tcp.Status);
  QThread::msleep(5);
}

// TCP切断.
void CmdDisconnect(TKobuBase& base) {
  TTcp& tcp = Tcp(base);
  if (tcp.Client) {
    QPointer<QTcpSocket> s(tcp.Client.get());
    s->disconnectFromHost();
    WaitWhileMessagesRun(base, kCloseWaitMs, [&] { return !s || s->state() == QAbstractSocket::UnconnectedState; });
    if (s) s->abort();
    Tcp(base).Client.reset();
  }
  Tcp(base).Status = S("切断");
}

void CmdStatus(TKobuBase& base) { SetResult(base, Tcp(base).Status, "s"); }

// TCP送信 (?を): the bytes as they are, nothing added.
void CmdSend(TKobuBase& base) {
  std::string text = ArgText(base);
  TTcp& tcp = Tcp(base);
  QTcpSocket* s = tcp.Client.get();
  if (!s || s->state() != QAbstractSocket::ConnectedState)
    ScriptErrorSj(base, S("サーバーへの送信に失敗。") + (tcp.Status.empty() ? S("未接続") : tcp.Status));
  if (s->write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()))
    ScriptErrorSj(base, S("サーバーへの送信に失敗。") + FromQt(base, s->errorString()));
  s->flush();
}

void CmdClientLabel(TKobuBase& base) {
  const char* target = LabelArg(base);
  Tcp(base).ClientLabel = target;
}

void ClosePeers(TTcp& tcp) {
  for (auto& p : tcp.Peers)
    if (p.Socket) {
      p.Socket->disconnect();
      p.Socket->abort();
      p.Socket->deleteLater();
    }
  tcp.Peers.clear();
}

// A client came to the server.
void Accept(TKobuBase& base, QTcpSocket* s) {
  TKobuBase* b = &base;
  TPeer peer = PeerOf(base, s);
  std::string text = peer.Text();
  Tcp(base).Peers.push_back(peer);
  QObject::connect(s, &QTcpSocket::disconnected, s, [b, s] {
    s->deleteLater();
    TTcp* t = FindTcp(*b);
    if (!t) return;
    auto& peers = t->Peers;
    for (auto it = peers.begin(); it != peers.end(); ++it)
      if (it->Socket == s) {
        peers.erase(it);
        break;
      }
  });
  QObject::connect(s, &QTcpSocket::readyRead, s, [b, s, text] {
    if (!FindTcp(*b)) return;
    Deliver(*b, s, [b] { return Tcp(*b).ServerLabel; }, [text] { return text; });
  });
  if (const char* target = Tcp(base).ConnectLabel) RaiseNetworkEvent(base, target, {{swTcpPeer, text}});
  else if (THashNode* w = base.Settings[swTcpPeer]) {
    w->Value = text;
    w->TypeMark = "s";
  }
  // Data may have come with the connection.
  if (s->bytesAvailable() > 0) QTimer::singleShot(0, s, [s] { emit s->readyRead(); });
}

// TCPサーバー起動.
void CmdServerStart(TKobuBase& base) {
  TTcp& tcp = Tcp(base);
  tcp.Status = S("起動準備中");
  if (!tcp.Server) {
    tcp.Server.reset(new QTcpServer());
    QTcpServer* server = tcp.Server.get();
    TKobuBase* b = &base;
    QObject::connect(server, &QTcpServer::newConnection, server, [b, server] {
      if (!FindTcp(*b)) return;
      while (QTcpSocket* s = server->nextPendingConnection()) Accept(*b, s);
    });
  }
  quint16 port = SettingPort(base);
  ClosePeers(tcp);
  tcp.ServerLabel = nullptr;  // the receive label is set after the start
  if (tcp.Server->isListening()) tcp.Server->close();
  if (!tcp.Server->listen(QHostAddress::Any, port))
    ScriptErrorSj(base, S("TCP/IPサーバーの起動に失敗。") + FromQt(base, tcp.Server->errorString()));
  tcp.Status = S("起動中");
}

// TCPサーバー終了.
void CmdServerStop(TKobuBase& base) {
  TTcp& tcp = Tcp(base);
  if (tcp.Server) tcp.Server->close();
  ClosePeers(tcp);
  tcp.Server.reset();
  tcp.Status = S("停止中");
}

void CmdServerPeers(TKobuBase& base) {
  std::string out;
  for (const auto& p : Tcp(base).Peers) out += p.Text() + "\r\n";
  SetResult(base, out, "s");
}

// The first connection whose address is the target, or whose host name is
// it in any letter case; null when none.
TPeer* FindPeer(TTcp& tcp, const std::string& target) {
  for (auto& p : tcp.Peers)
    if (p.Socket && (p.Address == target || SameHost(p.Host, target))) return &p;
  return nullptr;
}

// TCPサーバーから送信 (?へ,?を).
void CmdServerSend(TKobuBase& base) {
  std::string text = ArgText(base);
  std::string target = TrimText(ArgText(base));
  if (target.empty()) ScriptError(base, "TCP/IPのエラー。相手先が設定されていません");
  TTcp& tcp = Tcp(base);
  if (!tcp.Server || !tcp.Server->isListening()) ScriptError(base, "TCP/IPのエラー。サーバーがアクティブではありません。");
  if (TPeer* p = FindPeer(tcp, target)) {
    p->Socket->write(text.data(), static_cast<qint64>(text.size()));
    p->Socket->flush();
  }
}

// TCPサーバーから切断 (?を).
void CmdServerDrop(TKobuBase& base) {
  std::string target = TrimText(ArgText(base));
  if (target.empty())
    ScriptError(base, "\"%s\"命令の引数に誤りがあります。相手先が設定されていません",
                {RunningCommandName(base, "TCPサーバーから切断")});
  TTcp& tcp = Tcp(base);
  if (!tcp.Server || !tcp.Server->isListening()) ScriptError(base, "TCP/IPのエラー。サーバーがアクティブではありません。");
  if (TPeer* p = FindPeer(tcp, target)) {
    QPointer<QTcpSocket> s = p->Socket;
    tcp.Peers.erase(tcp.Peers.begin() + (p - tcp.Peers.data()));
    s->disconnectFromHost();  // its disconnect notification releases it
  }
}

void CmdServerLabel(TKobuBase& base) {
  const char* target = LabelArg(base);
  Tcp(base).ServerLabel = target;
}

void CmdConnectLabel(TKobuBase& base) {
  const char* target = LabelArg(base);
  Tcp(base).ConnectLabel = target;
}

const THandlerBinding kBindings[] = {
    {426, CmdConnect},     {427, CmdDisconnect}, {428, CmdStatus},      {429, CmdSend},
    {430, CmdClientLabel}, {431, CmdServerStart}, {432, CmdServerStop}, {433, CmdServerPeers},
    {434, CmdServerSend},  {435, CmdServerDrop}, {436, CmdServerLabel}, {437, CmdConnectLabel},
};

}  // namespace

void BindTcpHandlers() {
  BindHandlers(kBindings);
  BindDdeHandlers();
}

}  // namespace kobu
