// Mail commands: sending over SMTP and receiving over POP3 (libcurl).
#include "system/mail_commands.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <random>
#include <thread>

#include "commands/args.h"
#include "core/commandrow.h"
#include "core/errors.h"
#include "core/expression.h"
#include "core/kobubase.h"
#include "core/sjis.h"
#include "core/ui.h"
#include "host/filemix.h"
#include "host/security.h"
#include "platform/cp932.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "system/file_commands.h"
#include "system/mail_message.h"

namespace kobu {

namespace {

// Returns a reference either to the setting's stored text or to a static empty string, so an unset
// setting reads as "" and the reference stays valid as long as the node does.
const std::string& Setting(TKobuBase& base, TSettingWord word) {
  static const std::string empty;
  THashNode* node = base.Settings[word];
  return node ? node->Value.Text() : empty;
}

// Strips only ASCII spaces and tabs from both ends; a full-width blank is kept.
std::string TrimBlanks(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return std::string(s.substr(b, e - b));
}

// Splits at CR, LF or CRLF and keeps only the lines that are not blank after trimming, e.g.
// "a\r\n\r\n b " gives {"a", "b"}.
std::vector<std::string> Lines(std::string_view s) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < s.size()) {
    size_t eol = s.find_first_of("\r\n", i);
    size_t end = eol == std::string_view::npos ? s.size() : eol;
    if (std::string t = TrimBlanks(s.substr(i, end - i)); !t.empty()) out.push_back(std::move(t));
    if (eol == std::string_view::npos) break;
    // A CRLF pair is consumed as one line end, so it never yields an extra empty line.
    i = eol + ((s[eol] == '\r' && eol + 1 < s.size() && s[eol + 1] == '\n') ? 2 : 1);
  }
  return out;
}

// Steps one character at a time, so only single bytes and lead bytes are tested and the trail byte
// of a two-byte character is never taken for a control code.
bool HasControl(std::string_view s) {
  for (size_t i = 0; i < s.size(); i += CharLenAt(s, i))
    if (static_cast<unsigned char>(s[i]) < 0x20 || s[i] == 0x7F) return true;
  return false;
}

// A host as the URL takes it: a name or address, perhaps with ":port".
bool IsPlainHost(std::string_view host) {
  if (host.empty()) return false;
  // Only ASCII letters, digits and . - _ : [ ] pass, so a host such as "a/b", "a@b" or "a b" is
  // refused before it is pasted into the URL.
  for (char c : host)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
          c == '_' || c == ':' || c == '[' || c == ']'))
      return false;
  return true;
}

std::string ServerUrl(const char* scheme, const std::string& host, int defaultPort) {
  // "host:port" names its port; a bare IPv6 address in brackets may too.
  size_t colon = host.rfind(':');
  // "mail.example:587" has a port; for "[::1]" the last colon is inside the brackets and
  // host[colon-1] is ':' rather than ']', so no port; "[::1]:2525" has ']' before its last colon
  // and keeps 2525. Callers have already refused an empty host, so front() is safe to call.
  bool hasPort = colon != std::string::npos && (host.front() != '[' || host[colon - 1] == ']');
  // The trailing "/" leaves the path empty; for POP3 the message number is appended to it later.
  return std::string(scheme) + "://" + host + (hasPort ? "" : ":" + std::to_string(defaultPort)) + "/";
}

// The progress dialog, hidden on every way out; its stop button aborts the transfer.
struct TProgress {
  TKobuBase& base;
  // Set by the dialog's stop button through the callback given to ShowProgress; it is never
  // cleared.
  bool stop = false;
  TProgress(TKobuBase& b, const std::string& message) : base(b) {
    if (base.UI) base.UI->ShowProgress(message, [this] { stop = true; });
  }
  ~TProgress() {
    if (base.UI) base.UI->HideProgress();
  }
  TProgress(const TProgress&) = delete;
  TProgress& operator=(const TProgress&) = delete;
  void Message(const std::string& m) {
    if (base.UI) base.UI->SetProgressMessage(m);
  }
  void Percent(int p) {
    if (base.UI) base.UI->SetProgress(p);
  }
  // Pumps pending UI messages first so a press of the stop button is seen even while libcurl is
  // busy.
  bool Aborted() {
    if (base.UI) base.UI->ProcessMessages();
    return stop || base.StopRequested;
  }
};

// libcurl's transfer-info callback: a nonzero return makes libcurl abort the transfer with
// CURLE_ABORTED_BY_CALLBACK.
int OnProgress(void* data, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<TProgress*>(data)->Aborted() ? 1 : 0;
}

// libcurl's write callback; taking all size*count bytes tells libcurl that none were refused.
size_t AppendBytes(char* p, size_t size, size_t count, void* data) {
  static_cast<std::string*>(data)->append(p, size * count);
  return size * count;
}

// One libcurl session; its connection lives as long as it does, and the
// POP3 QUIT (which carries out the deletions) is sent when it ends.
class TCurlSession {
 public:
  // When curl_easy_init fails the handle stays null, no options are set, and Perform reports
  // CURLE_FAILED_INIT.
  TCurlSession(TProgress& progress, const char* protocol) : h_(curl_easy_init()) {
    if (!h_) return;
    error_[0] = 0;
    curl_easy_setopt(h_, CURLOPT_ERRORBUFFER, error_);
    curl_easy_setopt(h_, CURLOPT_NOSIGNAL, 1L);
    // An empty proxy string makes libcurl use no proxy, including any named in the environment.
    curl_easy_setopt(h_, CURLOPT_PROXY, "");
    curl_easy_setopt(h_, CURLOPT_PROTOCOLS_STR, protocol);
    curl_easy_setopt(h_, CURLOPT_CONNECTTIMEOUT, 30L);
    // A transfer that moves less than one byte per second for 60 seconds ends with
    // CURLE_OPERATION_TIMEDOUT.
    curl_easy_setopt(h_, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h_, CURLOPT_LOW_SPEED_TIME, 60L);
    // Progress callbacks are off by default in libcurl; they must be on for the stop button to
    // work.
    curl_easy_setopt(h_, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h_, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(h_, CURLOPT_XFERINFODATA, &progress);
  }
  ~TCurlSession() {
    if (h_) curl_easy_cleanup(h_);
  }
  TCurlSession(const TCurlSession&) = delete;
  TCurlSession& operator=(const TCurlSession&) = delete;

  CURL* Handle() const { return h_; }
  // The error buffer is cleared before each transfer so Message reports only this transfer's
  // failure.
  CURLcode Perform() {
    if (!h_) return CURLE_FAILED_INIT;
    error_[0] = 0;
    return curl_easy_perform(h_);
  }
  // The library's own words, printable ASCII only (they may quote the server).
  std::string Message(CURLcode code) const {
    // The detailed buffer text is preferred; when it is empty, the generic text for the code is
    // used.
    std::string m = error_[0] ? error_ : curl_easy_strerror(code), out;
    for (char c : m)
      if (c >= 0x20 && c < 0x7F) out += c;
    return out;
  }

 private:
  CURL* h_;
  // Handed to libcurl by address in the constructor, which is one reason the session must not be
  // copied or moved.
  char error_[CURL_ERROR_SIZE];
};

// ---- sending -------------------------------------------------------------

[[noreturn]] void SendError(TKobuBase& base, const std::string& reasonSj) {
  ScriptError(base, "メールの送信エラー。%s", {reasonSj});
}

// Each generator draw gives 16 hex digits and the result is cut to length: 12 digits take one
// draw, 24 take two draws, cut from 32 digits.
std::string RandomHex(size_t digits) {
  static std::mt19937_64 gen{std::random_device{}()};
  std::string out;
  while (out.size() < digits) {
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(gen()));
    out += buf;
  }
  out.resize(digits);
  return out;
}

// State for the SMTP upload: the message, how many bytes are already handed over, and whether any
// were asked for yet.
struct TUpload {
  const std::string* data;
  size_t at = 0;
  TProgress* progress;
  bool started = false;
};

size_t ReadUpload(char* p, size_t size, size_t count, void* user) {
  auto* up = static_cast<TUpload*>(user);
  if (!up->started) {  // the server took the envelope: now the message itself
    up->started = true;
    up->progress->Message(sj("メール送信"));
  }
  // Once at reaches the message size this returns 0, which ends the upload for libcurl.
  size_t n = std::min(size * count, up->data->size() - up->at);
  std::copy_n(up->data->data() + up->at, n, p);
  up->at += n;
  return n;
}

// Checks run in a fixed order (host set, recipients, body, host form) so the first missing setting
// is the one reported; each SendError leaves the command.
void CmdMailSend(TKobuBase& base) {
  const std::string host = TrimBlanks(Setting(base, swMailHost));
  if (host.empty()) SendError(base, sj("ホスト名が未設定です。"));
  TOutgoingMail mail;
  mail.to = SplitAddressList(Setting(base, swMailTo));
  if (mail.to.empty()) SendError(base, sj("送信先が未設定です。"));
  mail.body = Setting(base, swMailBody);
  if (mail.body.empty()) SendError(base, sj("本文が未設定です。"));
  if (!IsPlainHost(host)) SendError(base, sj("ホスト名\"") + host + sj("\"が正しくありません。"));
  mail.cc = SplitAddressList(Setting(base, swMailCc));
  mail.bcc = SplitAddressList(Setting(base, swMailBcc));
  mail.from = TrimBlanks(Setting(base, swMailFrom));
  mail.senderName = Setting(base, swMailSenderName);
  mail.subject = Setting(base, swMailSubject);

  // Each non-blank line of the attachments setting is one file; its name in the mail is the
  // file-name part of that line.
  for (const std::string& line : Lines(Setting(base, swMailAttachments))) {
    // Found as pictures are: a packed file of the program first, then the disk.
    std::string packed = ResolvePackedFile(base, line), bytes;
    std::string path = packed.empty() ? ResolveReadPath(base, line) : packed;
    if (!ReadWholeFile(NativePath(path), bytes)) SendError(base, sj("メールのデコードに失敗"));
    mail.attachments.push_back({FileNamePart(line), std::move(bytes)});
  }
  // Refuses control codes and malformed addresses before anything is built or any connection made.
  if (std::string why = RefuseOutgoingMail(mail); !why.empty()) SendError(base, why);

  std::time_t now = std::time(nullptr);
  mail.date = MailDateText(now);
  std::string from = EnvelopeAddress(mail.from);
  size_t at = from.rfind('@');
  std::string domain = at == std::string::npos || at + 1 >= from.size() ? "localhost" : from.substr(at + 1);
  // Seconds since the epoch, the process id and 12 random hex digits, joined by dots, form the
  // unique part left of "@".
  mail.messageId = "<" + std::to_string(now) + "." + std::to_string(getpid()) + "." + RandomHex(12) + "@" + domain + ">";
  mail.boundary = "=_kobu_" + RandomHex(24);
  const std::string message = BuildMailMessage(mail);

  TProgress progress(base, sj("サーバーに接続中"));
  TCurlSession session(progress, "smtp");
  CURL* h = session.Handle();
  curl_slist* rcpt = nullptr;
  // The envelope recipients are To, Cc and Bcc together, each in angle brackets; Bcc appears only
  // here and in no header.
  for (const auto* list : {&mail.to, &mail.cc, &mail.bcc})
    for (const std::string& e : *list) rcpt = curl_slist_append(rcpt, ("<" + EnvelopeAddress(e) + ">").c_str());
  TUpload up{&message, 0, &progress};
  std::string url = ServerUrl("smtp", host, 25);
  // With no handle, the options are skipped and Perform below fails with CURLE_FAILED_INIT, which
  // is reported as a connection failure.
  if (h) {
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_MAIL_FROM, ("<" + from + ">").c_str());
    curl_easy_setopt(h, CURLOPT_MAIL_RCPT, rcpt);
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(h, CURLOPT_READFUNCTION, ReadUpload);
    curl_easy_setopt(h, CURLOPT_READDATA, &up);
    curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(message.size()));
  }
  CURLcode rc = session.Perform();
  // The recipient list is freed only after the transfer, because libcurl uses it during perform.
  curl_slist_free_all(rcpt);
  // A timeout before ReadUpload ran means the server never got as far as the message, so it counts
  // as a connection failure; after that, a timeout is a send failure with libcurl's message.
  if (rc == CURLE_COULDNT_CONNECT || rc == CURLE_COULDNT_RESOLVE_HOST || rc == CURLE_FAILED_INIT ||
      (rc == CURLE_OPERATION_TIMEDOUT && !up.started))
    SendError(base, sj("接続に失敗"));
  if (rc != CURLE_OK) SendError(base, sj("送信に失敗。") + session.Message(rc));
  progress.Percent(100);
  progress.Message(sj("完了(^v^)Y"));
  // Keeps the completion message on screen for about 100 ms while still pumping UI messages.
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
  while (std::chrono::steady_clock::now() < until) {
    if (base.UI) base.UI->ProcessMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// ---- receiving -----------------------------------------------------------

[[noreturn]] void ReceiveError(TKobuBase& base, const std::string& reasonSj) {
  ScriptError(base, "メールの受信エラー。%s", {reasonSj});
}

// Outcome of PlaceAs: the file got the name, the name was already used, or some other error.
enum TPlacement { plPlaced, plTaken, plFailed };

// Writes the bytes to a temporary file in the folder, then gives it the name
// only when no file of that name exists: nothing is ever replaced.
class TNewFile {
 public:
  // mkstemp replaces the XXXXXX and creates the file with mode 0600; the folder is expected to end
  // with "/".
  TNewFile(const std::string& nativeFolder, std::string_view bytes) {
    std::string pattern = nativeFolder + ".kobumail-XXXXXX";
    int fd = mkstemp(pattern.data());
    if (fd < 0) return;
    temp_ = pattern;
    // umask can only be read by setting it, so it is set to 0 and put back at once; the file then
    // gets the mode a plain create would have given it.
    mode_t mask = umask(0);
    umask(mask);
    // Write and fsync happen before the name is given, so a placed file is never seen
    // half-written; any failure, close included, removes the temporary file and leaves Ready
    // false.
    bool ok = fchmod(fd, 0666 & ~mask) == 0 && WriteAllBytes(fd, bytes) && fsync(fd) == 0;
    if (close(fd) != 0 || !ok) Discard();
  }
  ~TNewFile() { Discard(); }
  TNewFile(const TNewFile&) = delete;
  TNewFile& operator=(const TNewFile&) = delete;

  bool Ready() const { return !temp_.empty(); }
  // Without the temporary file, as after a failed write or an earlier success, the result is
  // plFailed.
  TPlacement PlaceAs(const std::string& nativeTarget) {
    if (temp_.empty()) return plFailed;
    if (renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, nativeTarget.c_str(), RENAME_NOREPLACE) == 0) {
      // The temporary name no longer exists, so clearing it keeps the destructor from unlinking
      // the placed file.
      temp_.clear();
      return plPlaced;
    }
    // On plTaken the temporary file stays so the caller can try another name with the same object.
    if (errno == EEXIST) return plTaken;
    if (errno != EINVAL && errno != ENOSYS) return plFailed;
    // A file system without the no-replace rename: a hard link never replaces either.
    if (link(temp_.c_str(), nativeTarget.c_str()) != 0) return errno == EEXIST ? plTaken : plFailed;
    // The link made a second name for the data; removing the temporary name leaves only the
    // target.
    Discard();
    return plPlaced;
  }

 private:
  void Discard() {
    if (!temp_.empty()) unlink(temp_.c_str());
    temp_.clear();
  }
  std::string temp_;
};

// lstat, so a dangling symbolic link also counts as an existing name.
bool Exists(const std::string& native) {
  struct stat st {};
  return lstat(native.c_str(), &st) == 0;
}

// What a received mail writes: refused by the user (stop quietly), or failed.
struct TRefused {};

[[noreturn]] void CannotSave(TKobuBase& base, const std::string& name) {
  ReceiveError(base, sj("メールの受信に失敗しました。") + "\"" + name + "\"" + sj("を保存できません。"));
}

// False means the user refused; the callers then throw TRefused.
bool MaySave(TKobuBase& base, const std::string& path) {
  return CheckFileAccess(base, path, sj("受信したメールを") + "\"" + path + "\"" + sj("へ保存します。"));
}

// An attachment under its own name, "_" put in front until the name is free.
std::string SaveAttachment(TKobuBase& base, const std::string& folder, const TMailAttachment& a) {
  // The name is Shift-JIS; it is turned into UTF-8 only when a native path is formed.
  std::string name = SafeAttachmentName(a.name);
  const std::string nativeFolder = NativePath(folder);
  TNewFile file(nativeFolder, a.bytes);
  if (!file.Ready()) CannotSave(base, name);
  // Names tried run "a.txt", "_a.txt", "__a.txt" and so on, at most 1000 of them; the same
  // temporary file is offered to each.
  for (int tries = 0; tries < 1000; ++tries, name = "_" + name) {
    // A name already present is skipped before the user is asked, so permission is only sought for
    // a free name.
    if (Exists(nativeFolder + Cp932ToUtf8(name))) continue;
    if (!MaySave(base, folder + name)) throw TRefused{};
    // PlaceAs can still find the name taken if the file appeared after the check; the loop then
    // moves on to the next name.
    switch (file.PlaceAs(nativeFolder + Cp932ToUtf8(name))) {
      case plPlaced: return name;
      case plTaken: continue;
      case plFailed: CannotSave(base, name);
    }
  }
  CannotSave(base, name);
}

// N.txt and N.eml under the first number free for both.
void SaveNumbered(TKobuBase& base, const std::string& folder, const std::string& text, const std::string& raw) {
  // Numbers run from 1 up to 999999, and a number is used only when neither "N.txt" nor "N.eml"
  // exists, e.g. with "1.txt" present the pair becomes "2.txt" and "2.eml".
  const std::string nativeFolder = NativePath(folder);
  for (long n = 1; n < 1000000; ++n) {
    std::string stem = std::to_string(n);
    std::string txtNative = nativeFolder + stem + ".txt", emlNative = nativeFolder + stem + ".eml";
    if (Exists(txtNative) || Exists(emlNative)) continue;
    // Both files are asked for before either is written, so a refusal leaves nothing behind for
    // this number.
    if (!MaySave(base, folder + stem + ".txt") || !MaySave(base, folder + stem + ".eml")) throw TRefused{};
    // A fresh temporary file for each number tried; when PlaceAs does not succeed it is removed as
    // the object goes out of scope.
    TNewFile txt(nativeFolder, text);
    TPlacement p = txt.PlaceAs(txtNative);
    if (p == plTaken) continue;
    if (p == plFailed) CannotSave(base, stem + ".txt");
    TNewFile eml(nativeFolder, raw);
    p = eml.PlaceAs(emlNative);
    if (p == plPlaced) return;
    // Never half a pair: the text file goes again.
    unlink(txtNative.c_str());
    // When the .eml name was taken, the loop goes on to the next number with both files written
    // again.
    if (p == plFailed) CannotSave(base, stem + ".eml");
  }
  CannotSave(base, "*.txt");
}

// The folder named by the script: relative to the program's folder.
std::string MailFolder(TKobuBase& base, const std::string& name) {
  std::string path = NormalisedPath(name);
  // A relative name is put after base.ScriptFolder, and a trailing "/" is always added, e.g.
  // "mail" becomes ScriptFolder + "mail/".
  if (!IsAbsolutePath(path)) path = base.ScriptFolder + path;
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

// Creates the folder and its missing parents; false when it cannot be had.
bool MakeFolder(const std::string& native) {
  struct stat st {};
  if (stat(native.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  // Walks each "/" after the first byte, so a leading root slash is not created; each prefix that
  // stat cannot find is made, and EEXIST from a race is accepted.
  for (size_t slash = native.find('/', 1); slash != std::string::npos; slash = native.find('/', slash + 1)) {
    std::string part = native.substr(0, slash);
    if (stat(part.c_str(), &st) != 0 && mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
  }
  // The final stat confirms the whole path is a directory, which also catches a prefix that exists
  // but is a file.
  return stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// libcurl counts a message cut off by a closed connection as received: only
// a connection the server still holds open shows that the end marker came.
bool StillOpen(CURL* h) {
  curl_socket_t sock = CURL_SOCKET_BAD;
  if (curl_easy_getinfo(h, CURLINFO_ACTIVESOCKET, &sock) != CURLE_OK || sock == CURL_SOCKET_BAD) return false;
  char c;
  // A non-blocking peek: data waiting or EAGAIN means the peer still holds the connection; 0 means
  // it closed; any other error counts as closed.
  ssize_t n = recv(sock, &c, 1, MSG_PEEK | MSG_DONTWAIT);
  return n > 0 || (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR));
}

// Settings are checked before connecting; each ReceiveError leaves the command.
void ReceiveAll(TKobuBase& base, const std::string& folder) {
  const std::string host = TrimBlanks(Setting(base, swMailHost));
  const std::string& user = Setting(base, swMailId);
  const std::string& password = Setting(base, swMailPassword);
  if (host.empty()) ReceiveError(base, sj("ホスト名が未設定です。"));
  if (user.empty()) ReceiveError(base, sj("ユーザーＩＤが未設定です。"));
  if (password.empty()) ReceiveError(base, sj("パスワードが未設定です。"));
  if (!IsPlainHost(host)) ReceiveError(base, sj("ホスト名\"") + host + sj("\"が正しくありません。"));
  // They travel as POP3 command lines.
  if (HasControl(user)) ReceiveError(base, sj("ユーザーＩＤに改行などの制御文字は使えません。"));
  if (HasControl(password)) ReceiveError(base, sj("パスワードに改行などの制御文字は使えません。"));
  std::string remove = TrimBlanks(Setting(base, swMailDeleteOnServer));
  // Any nonzero number in the setting turns on deleting each message from the server after it is
  // saved.
  bool deleteOnServer = TextToNumber(remove) != 0;

  TProgress progress(base, sj("メールの受信：ホストに接続中"));
  TCurlSession session(progress, "pop3");
  CURL* h = session.Handle();
  const std::string url = ServerUrl("pop3", host, 110);
  // Credentials are kept as CP932 in the settings and given to libcurl as UTF-8.
  const std::string userUtf8 = Cp932ToUtf8(user), passwordUtf8 = Cp932ToUtf8(password);
  std::string data;
  if (h) {
    curl_easy_setopt(h, CURLOPT_USERNAME, userUtf8.c_str());
    curl_easy_setopt(h, CURLOPT_PASSWORD, passwordUtf8.c_str());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, AppendBytes);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &data);
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  }
  // A URL ending in "/" makes libcurl send LIST; its reply lines start with the message numbers.
  CURLcode rc = session.Perform();  // LIST
  if (rc == CURLE_LOGIN_DENIED) ReceiveError(base, sj("ユーザー認証に失敗"));
  if (rc != CURLE_OK) ReceiveError(base, sj("メールの受信に失敗しました。") + session.Message(rc));
  std::vector<std::string> numbers;
  // Only the leading digits of each listing line are kept, e.g. "3 1024" gives "3"; a line without
  // leading digits is skipped.
  for (const std::string& line : Lines(data)) {
    size_t digits = 0;
    while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
    if (digits) numbers.push_back(line.substr(0, digits));
  }
  const std::string count = std::to_string(numbers.size());
  progress.Message(sj("メールの受信：") + count + sj(" 通のメール"));
  for (size_t i = 0; i < numbers.size(); ++i) {
    const std::string ordinal = std::to_string(i + 1);
    progress.Message(ordinal + "/" + count + sj("番目のメールを受信中"));
    // Percent before each message: with 4 messages it shows 0, 25, 50 and 75, then 100 after the
    // loop.
    progress.Percent(static_cast<int>(i * 100 / numbers.size()));
    std::string messageUrl = url + numbers[i];
    data.clear();
    curl_easy_setopt(h, CURLOPT_URL, messageUrl.c_str());
    rc = session.Perform();  // RETR
    // An OK result from a connection the server has closed may be a cut-off message, so it is
    // treated as CURLE_PARTIAL_FILE.
    if (rc == CURLE_OK && !StillOpen(h)) rc = CURLE_PARTIAL_FILE;
    if (rc != CURLE_OK) ReceiveError(base, ordinal + sj("番のメール受信に失敗しました。"));

    // Attachments are saved first so that their final names, after any "_" prefixes, can be listed
    // in the text file.
    TReceivedMail mail = ParseMailMessage(data);
    std::vector<std::string> saved;
    for (const TMailAttachment& a : mail.attachments) saved.push_back(SaveAttachment(base, folder, a));
    SaveNumbered(base, folder, ReceivedMailText(mail, saved), data);

    if (deleteOnServer) {  // only now that both files are written
      // DELE is sent for the URL still set to this message's number, with no body expected.
      curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "DELE");
      curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
      rc = session.Perform();
      // Both options are reset, or the next RETR would be sent as DELE.
      curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, nullptr);
      curl_easy_setopt(h, CURLOPT_NOBODY, 0L);
      if (rc != CURLE_OK) ReceiveError(base, sj("メールの受信に失敗しました。") + session.Message(rc));
    }
  }
  progress.Percent(100);
}

// メール受信 (?へ): every message on the server into the folder.
void CmdMailReceive(TKobuBase& base) {
  const std::string folder = MailFolder(base, ArgText(base));
  const std::string native = NativePath(folder);
  struct stat st {};
  // A missing folder is created only after the user allows it; a refusal ends the command quietly,
  // without an error.
  if (stat(native.c_str(), &st) != 0) {
    if (!CheckFileAccess(base, folder, "\"" + folder + "\"" + sj(" にフォルダを作成します。"))) return;
    if (!MakeFolder(native)) ScriptError(base, "メール受信用フォルダが作成できません。");
  } else if (!S_ISDIR(st.st_mode)) {
    ScriptError(base, "メール受信用フォルダが作成できません。");
  }
  // TRefused thrown by SaveAttachment or SaveNumbered ends the receive here; messages already
  // saved stay saved.
  try {
    ReceiveAll(base, folder);
  } catch (const TRefused&) {
    // The user kept a file from being written: the rest stays on the server.
  }
}

const TCommandRow kRows[] = {
    {"メール送信", "", "メールを送信する", 391, CmdMailSend},
    {"メール受信", "?へ", "メールを受信してフォルダへ保存する", 392, CmdMailReceive},
};

}  // namespace

// The span covers the static array, so it stays valid for the life of the program.
std::span<const TCommandRow> MailCommandRows() { return kRows; }

}  // namespace kobu
