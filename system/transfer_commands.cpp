// HTTP and FTP commands (libcurl).
#include "system/transfer_commands.h"

#include "core/commandrow.h"

namespace kobu {

namespace {

const TCommandRow kRows[] = {
    {"FTP接続", "", "FTPサーバーに接続する", 393, nullptr},
    {"FTPアップロード", "?を,?へ", "ファイルをFTPでアップロードする", 394, nullptr},
    {"FTPダウンロード", "?を,?へ", "ファイルをFTPでダウンロードする", 395, nullptr},
    {"FTP切断", "", "FTPサーバーから切断する", 396, nullptr},
    {"FTP転送モード", "?の", "FTPの転送モードを変更する", 397, nullptr},
    {"FTP作業フォルダ", "?へ", "FTPの作業フォルダを変更する", 402, nullptr},
    {"FTPフォルダ作成", "?の", "FTPサーバーにフォルダを作成する", 404, nullptr},
    {"FTPファイル削除", "?の", "FTPサーバーのファイルを削除する", 405, nullptr},
    {"FTPフォルダ削除", "?の", "FTPサーバーのフォルダを削除する", 406, nullptr},
    {"FTPファイル列挙", "?の", "FTPサーバーのファイルを列挙する", 407, nullptr},
    {"FTPファイル情報", "?の", "FTPサーバーのファイルの情報を得る", 408, nullptr},
    {"FTPフォルダ列挙", "?の", "FTPサーバーのフォルダを列挙する", 409, nullptr},
    {"FTPファイル属性変更", "?を,?に", "FTPサーバーのファイルの属性を変更する", 410, nullptr},
    {"FTPファイル名変更", "?から,?へ", "FTPサーバーのファイル名を変更する", 411, nullptr},
    {"FTP親フォルダ移動", "", "FTPの作業フォルダを親フォルダへ移す", 412, nullptr},
    {"HTTPダウンロード", "?を,?へ", "URLのデータをファイルへダウンロードする", 413, nullptr},
    {"HTTPポスト", "?を,?へ", "URLへデータをポストし、応答を得る", 415, nullptr},
};

}  // namespace

std::span<const TCommandRow> TransferCommandRows() { return kRows; }

}  // namespace kobu
