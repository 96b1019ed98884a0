// HTTP and FTP commands (libcurl). The HTTP commands are here; the FTP
// connection and its commands are in transfer_ftp.cpp.
#include "system/transfer_commands.h"

#include <curl/curl.h>

#include <memory>
#include <string>

#include "commands/args.h"
#include "core/commandrow.h"
#include "core/errors.h"
#include "core/kobubase.h"
#include "host/security.h"
#include "platform/cp932.h"
#include "platform/paths.h"
#include "system/transfer_curl.h"
#include "system/transfer_ftp.h"

namespace kobu {

namespace {

// What the HTTP commands keep for the whole run: a cookie store (a cookie
// set by one request goes with the next), and the open connections, shared
// by the easy handle of each request.
class THttpService : public TRunResource {
 public:
  THttpService() {
    EnsureCurl();
    share_ = curl_share_init();
    if (share_) {
      curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
      curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
      curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
      curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    }
    headers_ = curl_slist_append(nullptr, "Accept: text/html, */*");
  }
  ~THttpService() override {
    if (share_) curl_share_cleanup(share_);
    curl_slist_free_all(headers_);
  }
  THttpService(const THttpService&) = delete;
  THttpService& operator=(const THttpService&) = delete;

  using TEasy = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;

  // A handle set up for one request to `url`, answered by `progress`; null
  // when libcurl could not make one.
  TEasy Prepare(const std::string& url, TTransferProgress& progress) {
    TEasy easy(share_ && headers_ ? curl_easy_init() : nullptr, curl_easy_cleanup);
    CURL* h = easy.get();
    if (!h) return easy;
    curl_easy_setopt(h, CURLOPT_SHARE, share_);
    curl_easy_setopt(h, CURLOPT_COOKIEFILE, "");  // the cookie engine, on the shared store
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    // Only the web: a URL or a redirect to file:, dict:, gopher: ... fails.
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h, CURLOPT_USERAGENT, "Mozilla/3.0 (compatible; Indy Library)");
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers_);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 30L);
    curl_easy_setopt(h, CURLOPT_NOPROXY, NoProxyList().c_str());
    // A server that stops sending altogether is given up after two minutes.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, 120L);
    AttachProgress(h, progress);
    return easy;
  }

 private:
  CURLSH* share_ = nullptr;
  curl_slist* headers_ = nullptr;
};

THttpService& Http(TKobuBase& base) {
  auto& slot = base.Services["http"];
  if (!slot) slot = std::make_unique<THttpService>();
  return static_cast<THttpService&>(*slot);
}

// The URL as it goes on the wire: bytes above 0x7F (the script's Shift-JIS)
// and blanks are percent-encoded. Empty when the URL holds a control
// character, which is refused.
std::string WireUrl(const std::string& url) {
  if (url.empty() || HasControlChar(url)) return {};
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : url) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c >= 0x80 || c == ' ') {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

size_t AppendBody(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

void CmdHttpDownload(TKobuBase& base) {
  std::string file = ArgText(base);
  std::string url = ArgText(base);
  std::string wire = WireUrl(url);
  if (wire.empty()) ScriptError(base, "\"%s\"からのダウンロードに失敗", {url});
  if (!CheckFileAccess(base, file, Quoted(file) + sj("へダウンロードします。"))) return;
  TDownloadFile out;
  if (!out.Open(NativePath(file))) ScriptError(base, "\"%s\"からのダウンロードに失敗", {url});
  CURLcode rc;
  {
    TTransferProgress progress(base, Quoted(url) + sj(" よりHTTPデータ取得中"));
    auto easy = Http(base).Prepare(wire, progress);
    CURL* h = easy.get();
    if (!h) ScriptError(base, "\"%s\"からのダウンロードに失敗", {url});
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, TDownloadFile::CurlWrite);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &out);
    rc = curl_easy_perform(h);
  }
  if (rc != CURLE_OK || !out.Commit()) ScriptError(base, "\"%s\"からのダウンロードに失敗", {url});
}

void CmdHttpPost(TKobuBase& base) {
  std::string url = ArgText(base);
  std::string data = ArgText(base);
  std::string wire = WireUrl(url);
  if (wire.empty()) ScriptError(base, "\"%s\"へのHTTPポストに失敗", {url});
  std::string form = FormEncode(data);
  std::string body;
  CURLcode rc;
  {
    TTransferProgress progress(base, Quoted(url) + sj(" よりHTTPポスト中"));
    auto easy = Http(base).Prepare(wire, progress);
    CURL* h = easy.get();
    if (!h) ScriptError(base, "\"%s\"へのHTTPポストに失敗", {url});
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(form.size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, form.data());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, AppendBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
    rc = curl_easy_perform(h);
  }
  if (rc != CURLE_OK) ScriptError(base, "\"%s\"へのHTTPポストに失敗", {url});
  SetResult(base, std::move(body), "s");
}

const TCommandRow kRows[] = {
    {"FTP接続", "", "FTPサーバーに接続する", 393, CmdFtpConnect},
    {"FTPアップロード", "?を,?へ", "ファイルをFTPでアップロードする", 394, CmdFtpUpload},
    {"FTPダウンロード", "?を,?へ", "ファイルをFTPでダウンロードする", 395, CmdFtpDownload},
    {"FTP切断", "", "FTPサーバーから切断する", 396, CmdFtpDisconnect},
    {"FTP転送モード", "?の", "FTPの転送モードを変更する", 397, CmdFtpTransferMode},
    {"FTP作業フォルダ", "?へ", "FTPの作業フォルダを変更する", 402, CmdFtpChangeFolder},
    {"FTPフォルダ作成", "?の", "FTPサーバーにフォルダを作成する", 404, CmdFtpMakeFolder},
    {"FTPファイル削除", "?の", "FTPサーバーのファイルを削除する", 405, CmdFtpDeleteFile},
    {"FTPフォルダ削除", "?の", "FTPサーバーのフォルダを削除する", 406, CmdFtpRemoveFolder},
    {"FTPファイル列挙", "?の", "FTPサーバーのファイルを列挙する", 407, CmdFtpListFiles},
    {"FTPファイル情報", "?の", "FTPサーバーのファイルの情報を得る", 408, CmdFtpFileInfo},
    {"FTPフォルダ列挙", "?の", "FTPサーバーのフォルダを列挙する", 409, CmdFtpListFolders},
    {"FTPファイル属性変更", "?を,?に", "FTPサーバーのファイルの属性を変更する", 410, CmdFtpChmod},
    {"FTPファイル名変更", "?から,?へ", "FTPサーバーのファイル名を変更する", 411, CmdFtpRename},
    {"FTP親フォルダ移動", "", "FTPの作業フォルダを親フォルダへ移す", 412, CmdFtpParentFolder},
    {"HTTPダウンロード", "?を,?へ", "URLのデータをファイルへダウンロードする", 413, CmdHttpDownload},
    {"HTTPポスト", "?を,?へ", "URLへデータをポストし、応答を得る", 415, CmdHttpPost},
};

}  // namespace

std::span<const TCommandRow> TransferCommandRows() { return kRows; }

}  // namespace kobu
