#include "system/network_commands.h"

#include <iterator>
#include <vector>

#include "core/commandrow.h"
#include "system/mail_commands.h"
#include "system/transfer_commands.h"

namespace kobu {

namespace {

const TCommandRow kRows[] = {
    {"ネットワークコンピューター列挙", "?の", "ネットワークのコンピューター名を列挙する", 416, nullptr},
    {"ネットワークコンピューター列挙ドメイン付き", "?の", "ネットワークのコンピューター名をドメイン付きで列挙する", 417, nullptr},
    {"ネットワークドメイン列挙", "", "ネットワークのドメインを列挙する", 419, nullptr},
    {"共有フォルダ列挙", "?の", "コンピューターの共有フォルダを列挙する", 420, nullptr},
    {"ユーザー名取得", "", "ログオン中のユーザー名を得る", 421, nullptr},
    {"コンピューター名取得", "", "コンピューター名を得る", 423, nullptr},
    {"IPアドレス取得", "?の", "ホストのIPアドレスを得る", 425, nullptr},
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
