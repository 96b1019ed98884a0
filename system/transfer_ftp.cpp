// The FTP commands. libcurl speaks FTP one transfer at a time, so the
// connection is an easy handle that has logged in once and is kept for the
// run: curl reuses its control connection (and logs in again by itself
// should the server have dropped it). The current remote folder is ours: an
// absolute path, learnt from the server at login and changed only after the
// server accepted the new folder. Names go on the wire in UTF-8; every
// command that names something refuses control characters, which would
// otherwise end the protocol line and start another command.
#include "system/transfer_ftp.h"

#include <curl/curl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cctype>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "commands/args.h"
#include "commands/wildcard.h"
#include "core/errors.h"
#include "core/kobubase.h"
#include "core/sjis.h"
#include "host/security.h"
#include "platform/cp932.h"
#include "platform/paths.h"
#include "system/file_commands.h"
#include "system/transfer_curl.h"

namespace kobu {

namespace {

class TFtpService : public TRunResource {
 public:
  ~TFtpService() override { Close(); }

  bool Connected() const { return curl_ != nullptr; }

  void Close() {
    if (curl_) curl_easy_cleanup(curl_);  // says QUIT on the open connection
    curl_ = nullptr;
    folder.clear();
  }

  // Opens the handle for `baseUrl` ("ftp://host:port") and logs in.
  bool Open(const std::string& url, const std::string& userName, const std::string& pass, bool passiveMode) {
    Close();
    EnsureCurl();
    curl_ = curl_easy_init();
    if (!curl_) return false;
    baseUrl = url;
    user = userName;
    password = pass;
    passive = passiveMode;
    // An empty path: curl connects and logs in, and transfers nothing.
    CURL* h = Prepare("");
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    if (curl_easy_perform(h) != CURLE_OK) {
      Close();
      return false;
    }
    const char* entry = nullptr;
    curl_easy_getinfo(h, CURLINFO_FTP_ENTRY_PATH, &entry);
    folder = entry && entry[0] == '/' ? entry : "/";
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return true;
  }

  // The handle set up for one request. `path` is an absolute remote path in
  // UTF-8 (empty: no path at all); a folder ends in "/".
  CURL* Prepare(const std::string& path) {
    curl_easy_reset(curl_);  // keeps the live connection
    error[0] = 0;
    std::string url = baseUrl + "/";
    if (!path.empty()) {
      // "%2F" makes the path absolute rather than relative to the login folder.
      url += "%2F";
      size_t start = 1;
      while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        if (slash > start) {
          char* esc = curl_easy_escape(curl_, path.data() + start, static_cast<int>(slash - start));
          if (esc) url += esc;
          curl_free(esc);
        }
        if (slash < path.size()) url += '/';
        start = slash + 1;
      }
    }
    curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl_, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(curl_, CURLOPT_USERNAME, user.c_str());
    curl_easy_setopt(curl_, CURLOPT_PASSWORD, password.c_str());
    curl_easy_setopt(curl_, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_SINGLECWD));
    curl_easy_setopt(curl_, CURLOPT_FTPPORT, passive ? nullptr : "-");
    curl_easy_setopt(curl_, CURLOPT_TRANSFERTEXT, binary ? 0L : 1L);
    curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl_, CURLOPT_CONNECTTIMEOUT, 30L);
    curl_easy_setopt(curl_, CURLOPT_NOPROXY, NoProxyList().c_str());
    // A server that stops answering or sending is given up after two minutes.
    curl_easy_setopt(curl_, CURLOPT_SERVER_RESPONSE_TIMEOUT, 120L);
    curl_easy_setopt(curl_, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl_, CURLOPT_LOW_SPEED_TIME, 120L);
    curl_easy_setopt(curl_, CURLOPT_ERRORBUFFER, error);
    return curl_;
  }

  // The library's message about the last failure, in script text.
  std::string Error(CURLcode rc) const { return sj(error[0] ? error : curl_easy_strerror(rc)); }

  std::string baseUrl, user, password;
  std::string folder;  // absolute, UTF-8, no final "/" except the root
  bool passive = true;
  bool binary = true;  // FTP転送モード holds even without a connection
  char error[CURL_ERROR_SIZE] = {};

 private:
  CURL* curl_ = nullptr;
};

TFtpService& Ftp(TKobuBase& base) {
  auto& slot = base.Services["ftp"];
  if (!slot) slot = std::make_unique<TFtpService>();
  return static_cast<TFtpService&>(*slot);
}

TFtpService& Connected(TKobuBase& base) {
  TFtpService& ftp = Ftp(base);
  if (!ftp.Connected()) ScriptError(base, "FTPで接続が確立されていません。");
  return ftp;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// A script's remote name in UTF-8, a single-byte "\" taken as "/".
std::string WireName(const std::string& name) {
  std::string s = name;
  for (size_t i = 0; i < s.size(); i += CharLenAt(s, i))
    if (s[i] == '\\') s[i] = '/';
  return Cp932ToUtf8(s);
}

// The absolute remote path of a name (UTF-8) seen from `folder`, with "."
// and ".." resolved.
std::string RemotePath(const std::string& folder, const std::string& wireName) {
  std::string joined = !wireName.empty() && wireName[0] == '/' ? wireName : folder + "/" + wireName;
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= joined.size()) {
    size_t slash = joined.find('/', start);
    if (slash == std::string::npos) slash = joined.size();
    std::string part = joined.substr(start, slash - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = slash + 1;
  }
  std::string out;
  for (const auto& p : parts) out += "/" + p;
  return out.empty() ? "/" : out;
}

std::string AsFolder(const std::string& path) { return path == "/" ? path : path + "/"; }

// Runs protocol commands (absolute paths, so the server's own current folder
// does not matter) with the progress dialog showing `message`.
bool RunCommands(TKobuBase& base, TFtpService& ftp, std::initializer_list<std::string> commands,
                 const std::string& message, CURLcode& rc) {
  TTransferProgress progress(base, message);
  CURL* h = ftp.Prepare("");
  curl_slist* list = nullptr;
  for (const auto& c : commands) list = curl_slist_append(list, c.c_str());
  curl_easy_setopt(h, CURLOPT_QUOTE, list);
  curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  AttachProgress(h, progress);
  rc = list ? curl_easy_perform(h) : CURLE_OUT_OF_MEMORY;
  curl_easy_setopt(h, CURLOPT_QUOTE, nullptr);
  curl_slist_free_all(list);
  return rc == CURLE_OK;
}

// Whether the server accepts `folder` (absolute) as its current folder.
bool FolderExists(TKobuBase& base, TFtpService& ftp, const std::string& folder, const std::string& message) {
  TTransferProgress progress(base, message);
  CURL* h = ftp.Prepare(AsFolder(folder));
  curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  AttachProgress(h, progress);
  return curl_easy_perform(h) == CURLE_OK;
}

size_t AppendText(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

// A listing of the current folder: `command` ("LIST x", "NLST x") replaces
// the plain LIST (or NLST with `namesOnly`) when given. The lines in script
// text; none when the server refused.
std::vector<std::string> Listing(TKobuBase& base, TFtpService& ftp, const std::string& command, bool namesOnly,
                                 const std::string& message) {
  std::string text;
  {
    TTransferProgress progress(base, message);
    CURL* h = ftp.Prepare(AsFolder(ftp.folder));
    // Listings are text whatever the transfer mode.
    curl_easy_setopt(h, CURLOPT_TRANSFERTEXT, 1L);
    if (!command.empty()) curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, command.c_str());
    if (namesOnly) curl_easy_setopt(h, CURLOPT_DIRLISTONLY, 1L);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, AppendText);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &text);
    AttachProgress(h, progress);
    if (curl_easy_perform(h) != CURLE_OK) return {};
  }
  std::vector<std::string> lines;
  for (auto& line : SplitLines(Utf8ToCp932(text)))
    if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

// A listing argument: a name that begins with "-" would be read as options
// of the server's listing program.
std::string ListArgument(const std::string& wireName) {
  return !wireName.empty() && wireName[0] == '-' ? "./" + wireName : wireName;
}

std::string LinesText(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\r\n";
  return out;
}

// The blank-separated tokens of a listing line.
std::vector<std::string> Tokens(const std::string& line) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') i += CharLenAt(line, i);
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

bool IsTotal(const std::string& token) {
  if (token.size() != 5) return false;
  for (size_t i = 0; i < 5; ++i)
    if ((token[i] | 0x20) != "total"[i]) return false;
  return true;
}

// "host", "host:port", "[v6]" or "[v6]:port" (port 21 when not given) as
// "ftp://host:port"; empty when the host is not a plain host name or address.
std::string FtpBaseUrl(const std::string& hostText) {
  std::string host = hostText, port = "21";
  if (!host.empty() && host[0] == '[') {
    size_t close = host.find(']');
    if (close == std::string::npos) return {};
    if (close + 1 < host.size()) {
      if (host[close + 1] != ':') return {};
      port = host.substr(close + 2);
    }
    host = host.substr(0, close + 1);
    for (size_t i = 1; i + 1 < host.size(); ++i) {
      char c = host[i];
      if (!(std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.')) return {};
    }
  } else {
    size_t colon = host.find(':');
    if (colon != std::string::npos) {
      port = host.substr(colon + 1);
      host = host.substr(0, colon);
    }
    if (host.empty()) return {};
    for (char c : host)
      if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_')) return {};
  }
  if (port.empty() || port.size() > 5) return {};
  for (char c : port)
    if (!std::isdigit(static_cast<unsigned char>(c))) return {};
  int n = std::stoi(port);
  if (n < 1 || n > 65535) return {};
  return "ftp://" + host + ":" + std::to_string(n);
}

bool EqualsNoCase(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i)
    if ((a[i] | 0x20) != (b[i] | 0x20)) return false;
  return i == a.size() && !b[i];
}

}  // namespace

void CmdFtpConnect(TKobuBase& base) {
  TFtpService& ftp = Ftp(base);
  ftp.Close();
  std::string host = TrimText(static_cast<const std::string&>(base.Settings[swFtpHost]->Value));
  std::string user = TrimText(static_cast<const std::string&>(base.Settings[swFtpUser]->Value));
  std::string password = TrimText(static_cast<const std::string&>(base.Settings[swFtpPassword]->Value));
  bool passive = EqualsNoCase(TrimText(static_cast<const std::string&>(base.Settings[swFtpMode]->Value)), "PASV");
  std::string url = FtpBaseUrl(host);
  if (url.empty() || HasControlChar(user) || HasControlChar(password) ||
      !ftp.Open(url, Cp932ToUtf8(user), Cp932ToUtf8(password), passive))
    ScriptError(base, "FTPのエラー。%s", {sj("接続に失敗。")});
}

void CmdFtpDisconnect(TKobuBase& base) { Connected(base).Close(); }

void CmdFtpTransferMode(TKobuBase& base) {
  std::string mode = ArgText(base);
  Ftp(base).binary = SjisFindFrom(sj("バイナリ"), mode, 0) != std::string::npos;
}

void CmdFtpUpload(TKobuBase& base) {
  std::string remote = ArgText(base);
  std::string local = ArgText(base);
  TFtpService& ftp = Connected(base);
  auto fail = [&] { ScriptError(base, "\"%s\"へのFTPアップロードに失敗", {remote}); };
  if (remote.empty() || HasControlChar(remote)) fail();
  std::string path = ResolveReadPath(base, local);
  FILE* in = fopen(NativePath(path).c_str(), "rb");
  if (!in) fail();
  struct stat st {};
  if (fstat(fileno(in), &st) != 0 || !S_ISREG(st.st_mode)) {
    fclose(in);
    fail();
  }
  CURLcode rc;
  {
    TTransferProgress progress(base, local + sj("をアップロード中"));
    CURL* h = ftp.Prepare(RemotePath(ftp.folder, WireName(remote)));
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(h, CURLOPT_READDATA, in);  // the default reader is fread
    curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(st.st_size));
    AttachProgress(h, progress);
    rc = curl_easy_perform(h);
  }
  fclose(in);
  if (rc != CURLE_OK) fail();
}

void CmdFtpDownload(TKobuBase& base) {
  std::string local = ArgText(base);
  std::string remote = ArgText(base);
  TFtpService& ftp = Connected(base);
  auto fail = [&] { ScriptError(base, "\"%s\"へのFTPダウンロードに失敗", {local}); };
  if (remote.empty() || HasControlChar(remote)) fail();
  if (!CheckFileAccess(base, local, Quoted(local) + sj("へダウンロードします。"))) return;
  TDownloadFile out;
  if (!out.Open(NativePath(local))) fail();
  CURLcode rc;
  {
    TTransferProgress progress(base, remote + sj("をダウンロード中"));
    CURL* h = ftp.Prepare(RemotePath(ftp.folder, WireName(remote)));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, TDownloadFile::CurlWrite);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &out);
    AttachProgress(h, progress);
    rc = curl_easy_perform(h);
  }
  if (rc != CURLE_OK || !out.Commit()) fail();
}

void CmdFtpChangeFolder(TKobuBase& base) {
  std::string folder = ArgText(base);
  TFtpService& ftp = Connected(base);
  if (folder.empty() || HasControlChar(folder)) ScriptError(base, "\"%s\"へのFTPフォルダ変更に失敗", {folder});
  std::string target = RemotePath(ftp.folder, WireName(folder));
  if (!FolderExists(base, ftp, target, folder + sj(" へFTPフォルダ変更")))
    ScriptError(base, "\"%s\"へのFTPフォルダ変更に失敗", {folder});
  ftp.folder = target;
}

void CmdFtpParentFolder(TKobuBase& base) {
  TFtpService& ftp = Connected(base);
  std::string target = RemotePath(ftp.folder, "..");
  if (!FolderExists(base, ftp, target, sj("FTP親ディレクトリに移動")))
    ScriptError(base, "FTP親ディレクトリに移動に失敗");
  ftp.folder = target;
}

void CmdFtpMakeFolder(TKobuBase& base) {
  std::string folder = ArgText(base);
  TFtpService& ftp = Connected(base);
  if (folder.empty() || HasControlChar(folder))
    ScriptError(base, "\"%s\"へのFTPフォルダ作成に失敗。%s", {folder, sj("名前に使えない文字があります。")});
  CURLcode rc;
  if (!RunCommands(base, ftp, {"MKD " + RemotePath(ftp.folder, WireName(folder))}, folder + sj(" へFTPフォルダ作成"),
                   rc))
    ScriptError(base, "\"%s\"へのFTPフォルダ作成に失敗。%s", {folder, ftp.Error(rc)});
}

void CmdFtpDeleteFile(TKobuBase& base) {
  std::string name = ArgText(base);
  TFtpService& ftp = Connected(base);
  CURLcode rc;
  if (name.empty() || HasControlChar(name) ||
      !RunCommands(base, ftp, {"DELE " + RemotePath(ftp.folder, WireName(name))}, name + sj(" のFTPファイル削除"), rc))
    ScriptError(base, "\"%s\"のFTPファイル削除に失敗", {name});
}

void CmdFtpRemoveFolder(TKobuBase& base) {
  std::string folder = ArgText(base);
  TFtpService& ftp = Connected(base);
  CURLcode rc;
  if (folder.empty() || HasControlChar(folder) ||
      !RunCommands(base, ftp, {"RMD " + RemotePath(ftp.folder, WireName(folder))}, folder + sj(" へFTPフォルダ削除"),
                   rc))
    ScriptError(base, "\"%s\"へのFTPフォルダ削除に失敗", {folder});
}

void CmdFtpRename(TKobuBase& base) {
  std::string newName = ArgText(base);
  std::string oldName = ArgText(base);
  TFtpService& ftp = Connected(base);
  CURLcode rc;
  if (oldName.empty() || newName.empty() || HasControlChar(oldName) || HasControlChar(newName) ||
      !RunCommands(
          base, ftp,
          {"RNFR " + RemotePath(ftp.folder, WireName(oldName)), "RNTO " + RemotePath(ftp.folder, WireName(newName))},
          oldName + sj("をファイル名変更中"), rc))
    ScriptError(base, "\"%s\"へのFTPファイル名変更に失敗", {newName});
}

void CmdFtpChmod(TKobuBase& base) {
  long double modeNumber = ArgNumber(base);
  std::string name = ArgText(base);
  TFtpService& ftp = Connected(base);
  long double rounded = std::nearbyint(modeNumber);
  CURLcode rc;
  if (name.empty() || HasControlChar(name) || !(rounded >= 0 && rounded <= 07777777) ||
      !RunCommands(base, ftp,
                   {"SITE chmod " + std::to_string(static_cast<long long>(rounded)) + " " +
                    RemotePath(ftp.folder, WireName(name))},
                   name + sj(" のFTPファイル属性変更"), rc))
    ScriptError(base, "\"%s\" のFTPファイル属性変更に失敗", {name});
}

void CmdFtpListFiles(TKobuBase& base) {
  std::string mask = ArgText(base);
  TFtpService& ftp = Connected(base);
  std::string message = Quoted(mask) + sj(" のファイル一覧を取得中");
  // A control character would start a second command: such a mask lists nothing.
  if (HasControlChar(mask)) return SetResult(base, "", "s");
  // The last part of the mask ("*.txt" in "sub/*.txt"), stepping whole characters.
  size_t cut = 0;
  for (size_t i = 0; i < mask.size(); i += CharLenAt(mask, i))
    if (mask[i] == '/' || mask[i] == '\\') cut = i + 1;
  std::string folderPart = mask.substr(0, cut), namePart = mask.substr(cut);
  // "*" and "?" lie below the trail bytes: a byte search finds only real ones.
  bool wild = namePart.find_first_of("*?") != std::string::npos;
  std::vector<std::string> lines;
  if (!wild) {
    lines = Listing(base, ftp, mask.empty() ? std::string() : "NLST " + ListArgument(WireName(mask)), true, message);
  } else {
    // Servers differ in whether NLST takes a pattern: the folder is listed and
    // the pattern matched here, as the file commands match theirs.
    std::string folderWire = WireName(folderPart);
    while (folderWire.size() > 1 && folderWire.back() == '/') folderWire.pop_back();
    for (auto& line :
         Listing(base, ftp, folderWire.empty() ? std::string() : "NLST " + ListArgument(folderWire), true, message)) {
      size_t lineCut = 0;
      for (size_t i = 0; i < line.size(); i += CharLenAt(line, i))
        if (line[i] == '/') lineCut = i + 1;
      if (FileMaskMatches(std::string_view(line).substr(lineCut), namePart)) lines.push_back(std::move(line));
    }
  }
  SetResult(base, LinesText(lines), "s");
}

void CmdFtpFileInfo(TKobuBase& base) {
  std::string name = ArgText(base);
  TFtpService& ftp = Connected(base);
  if (name.empty() || HasControlChar(name)) return SetResult(base, "", "s");
  auto lines = Listing(base, ftp, "LIST " + ListArgument(WireName(name)), false, Quoted(name) + sj(" の情報を取得中"));
  SetResult(base, LinesText(lines), "s");
}

void CmdFtpListFolders(TKobuBase& base) {
  std::string pattern = ArgText(base);
  TFtpService& ftp = Connected(base);
  std::string result;
  for (const auto& line : Listing(base, ftp, "", false, Quoted(pattern) + sj(" のディレクトリ一覧を取得中"))) {
    auto tokens = Tokens(line);
    if (tokens.empty() || IsTotal(tokens[0]) || tokens[0][0] != 'd') continue;
    const std::string& name = tokens.back();
    bool keep = pattern.empty();
    if (!keep) {
      try {
        keep = WildcardMatch(name, pattern);
      } catch (const EWildcard& e) {
        ScriptErrorSj(base, e.what());
      }
    }
    if (keep) result += name + "\r\n";
  }
  SetResult(base, TrimText(result), "s");
}

}  // namespace kobu
