#include "system/network_commands.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <iterator>
#include <vector>

#include "commands/args.h"
#include "core/commandrow.h"
#include "core/sjis.h"
#include "platform/cp932.h"
#include "system/mail_commands.h"
#include "system/transfer_commands.h"

namespace kobu {

namespace {

// ユーザー名取得: the login name of the user the run belongs to.
void CmdUserName(TKobuBase& base) {
  std::string name;
  if (const passwd* pw = getpwuid(getuid())) name = pw->pw_name;
  else if (const char* env = std::getenv("USER")) name = env;
  SetResult(base, Utf8ToCp932(name), "s");
}

// コンピューター名取得: the host name.
void CmdComputerName(TKobuBase& base) {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) name[0] = 0;
  SetResult(base, Utf8ToCp932(name), "s");
}

// IPアドレス取得 (?の): the first IPv4 address of a host; empty when the
// name does not resolve.
void CmdIpAddress(TKobuBase& base) {
  std::string host = TrimText(ArgText(base));
  std::string answer;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* found = nullptr;
  if (!host.empty() && getaddrinfo(Cp932ToUtf8(host).c_str(), nullptr, &hints, &found) == 0 && found) {
    char text[INET_ADDRSTRLEN] = {};
    const auto* address = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof text)) answer = text;
  }
  if (found) freeaddrinfo(found);
  SetResult(base, answer, "s");
}

// The enumerations of a Windows network: there is none to browse here, so
// every list is empty. The computer or domain argument is taken and unused.
void CmdEmptyListWithArgument(TKobuBase& base) {
  ArgText(base);
  SetResult(base, std::string(), "s");
}
void CmdEmptyList(TKobuBase& base) { SetResult(base, std::string(), "s"); }

const TCommandRow kRows[] = {
    {"ネットワークコンピューター列挙", "?の", "ネットワークのコンピューター名を列挙する", 416, CmdEmptyListWithArgument},
    {"ネットワークコンピューター列挙ドメイン付き", "?の", "ネットワークのコンピューター名をドメイン付きで列挙する", 417, CmdEmptyListWithArgument},
    {"ネットワークドメイン列挙", "", "ネットワークのドメインを列挙する", 419, CmdEmptyList},
    {"共有フォルダ列挙", "?の", "コンピューターの共有フォルダを列挙する", 420, CmdEmptyListWithArgument},
    {"ユーザー名取得", "", "ログオン中のユーザー名を得る", 421, CmdUserName},
    {"コンピューター名取得", "", "コンピューター名を得る", 423, CmdComputerName},
    {"IPアドレス取得", "?の", "ホストのIPアドレスを得る", 425, CmdIpAddress},
    {"TCP接続", "?へ", "TCP/IPでサーバーに接続する", 426, nullptr},
    {"TCP切断", "", "TCP/IPの接続を切断する", 427, nullptr},
    {"TCP接続状態", "", "TCP/IPの接続状態を得る", 428, nullptr},
    {"TCP送信", "?を", "TCP/IPで文字列を送信する", 429, nullptr},
    {"TCP受信処理設定", "?に", "TCP/IPで受信した時に呼ぶラベルを設定する", 430, nullptr},
    {"TCPサーバー起動", "", "TCP/IPサーバーを起動する", 431, nullptr},
    {"TCPサーバー終了", "", "TCP/IPサーバーを終了する", 432, nullptr},
    {"TCPサーバー接続先列挙", "", "TCP/IPサーバーの接続先を列挙する", 433, nullptr},
    {"TCPサーバーから送信", "?へ,?を", "TCP/IPサーバーから接続先へ文字列を送信する", 434, nullptr},
    {"TCPサーバーから切断", "?を", "TCP/IPサーバーから接続先を切断する", 435, nullptr},
    {"TCPサーバー受信処理設定", "?に", "TCP/IPサーバーで受信した時に呼ぶラベルを設定する", 436, nullptr},
    {"TCPサーバー接続処理設定", "?に", "TCP/IPサーバーに接続された時に呼ぶラベルを設定する", 437, nullptr},
    {"DDE送信", "?の,?に,?を", "DDEでサーバーのトピックにコマンドを送る", 438, nullptr},
    {"DDEサーバー作成", "?を呼ぶ,?という", "DDEのトピックを受けてラベルを呼ぶサーバーを作る", 439, nullptr},
};

}  // namespace

// The network family: these rows (the TCP and DDE handlers are the GUI
// side's, bound by number), then the transfer and mail rows.
std::span<const TCommandRow> NetworkCommandRows() {
  static const std::vector<TCommandRow> rows = [] {
    std::vector<TCommandRow> all(std::begin(kRows), std::end(kRows));
    for (auto family : {TransferCommandRows(), MailCommandRows()}) all.insert(all.end(), family.begin(), family.end());
    return all;
  }();
  return rows;
}

}  // namespace kobu
