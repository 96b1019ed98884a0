// What the HTTP and FTP commands share.
#include "system/transfer_curl.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>

#include "core/kobubase.h"
#include "core/sjis.h"
#include "core/ui.h"
#include "platform/file_io.h"

namespace kobu {

void EnsureCurl() {
  // call_once runs curl_global_init a single time per process, however many services call this.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

const std::string& NoProxyList() {
  static const std::string list = [] {
    std::string l = "localhost,127.0.0.1,::1";
    const char* env = getenv("no_proxy");
    if (!env || !*env) env = getenv("NO_PROXY");
    if (env && *env) l += std::string(",") + env;
    return l;
  }();
  return list;
}

bool HasControlChar(std::string_view text) {
  // Only character starts are tested, stepping by CharLenAt.
  for (size_t i = 0; i < text.size(); i += CharLenAt(text, i)) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) return true;
  }
  return false;
}

// Downloads ---------------------------------------------------------------


TDownloadFile::~TDownloadFile() {
  // A download never committed leaves the target untouched, because its temporary file is closed
  // and removed here.
  if (fd_ >= 0) close(fd_);
  if (!temp_.empty()) unlink(temp_.c_str());
}

bool TDownloadFile::Open(const std::string& nativeTarget) {
  if (nativeTarget.empty() || fd_ >= 0) return false;
  target_ = WriteTarget(nativeTarget);
  struct stat st {};
  mode_t mode = 0666;
  // An existing target keeps its permission bits; a folder or an unwritable file refuses the
  // download before anything is created.
  if (stat(target_.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode) || access(target_.c_str(), W_OK) != 0) return false;
    mode = st.st_mode & 07777;
  } else {
    // The umask can only be read by setting it, so it is set to 0 and restored at once. With mask
    // 022, the new file gets 0644.
    mode_t mask = umask(0);
    umask(mask);
    mode &= ~mask;
  }
  mode_ = mode;
  size_t cut = target_.rfind('/');
  // The temporary file sits in the target's folder so the rename at commit stays on one file
  // system.
  std::string temp = (cut == std::string::npos ? std::string() : target_.substr(0, cut + 1)) + ".kobutmp-XXXXXX";
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  fd_ = fd;
  temp_ = temp;
  return true;
}

bool TDownloadFile::Write(const char* data, size_t size) {
  return fd_ >= 0 && WriteAllBytes(fd_, std::string_view(data, size));
}

bool TDownloadFile::Commit() {
  if (fd_ < 0) return false;
  // mkostemp creates the file 0600, hence the fchmod. fsync puts the data on disk before the file
  // replaces the target.
  bool ok = fchmod(fd_, static_cast<mode_t>(mode_)) == 0 && fsync(fd_) == 0;
  // The descriptor is closed even when an earlier step failed, and fd_ is cleared so the
  // destructor does not close it again.
  ok = close(fd_) == 0 && ok;
  fd_ = -1;
  if (ok) ok = rename(temp_.c_str(), target_.c_str()) == 0;
  // After a failure, temp_ stays set so the destructor removes the leftover file.
  if (ok) temp_.clear();  // nothing left to remove
  return ok;
}

size_t TDownloadFile::CurlWrite(char* data, size_t size, size_t count, void* user) {
  auto* file = static_cast<TDownloadFile*>(user);
  size_t n = size * count;
  // Returning 0 makes libcurl end the transfer with a write error, so a failed write stops the
  // download.
  return file->Write(data, n) ? n : 0;
}

// Progress ----------------------------------------------------------------

TTransferProgress::TTransferProgress(TKobuBase& base, const std::string& message) : base_(base) {
  base_.UI->ShowProgress(message, [this] { stopped_ = true; });
  base_.UI->SetProgress(0);
}

TTransferProgress::~TTransferProgress() { base_.UI->HideProgress(); }

bool TTransferProgress::Update(long long total, long long now) {
  if (total > 0) {
    // Example: total 200 and now 50 give 25, and now past total gives 100; the bar is redrawn only
    // when the percentage changes.
    int percent = static_cast<int>(now >= total ? 100 : now * 100 / total);
    if (percent != percent_) {
      percent_ = percent;
      base_.UI->SetProgress(percent);
    }
  }
  // Runs on every call, known total or not, so that a cancel can be seen; stopped_ is set only by
  // the cancel action passed to ShowProgress.
  base_.UI->ProcessMessages();
  return !stopped_;
}

namespace {

int CurlProgress(void* user, curl_off_t downTotal, curl_off_t downNow, curl_off_t upTotal, curl_off_t upNow) {
  auto* progress = static_cast<TTransferProgress*>(user);
  // The upload figures are used when there is an upload total; a nonzero return makes libcurl
  // abort the transfer.
  bool goOn = upTotal > 0 ? progress->Update(upTotal, upNow) : progress->Update(downTotal, downNow);
  return goOn ? 0 : 1;
}

}  // namespace

void AttachProgress(void* curl, TTransferProgress& progress) {
  CURL* h = static_cast<CURL*>(curl);
  // Without turning NOPROGRESS off, libcurl never calls the progress function. The progress object
  // must outlive curl_easy_perform.
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, CurlProgress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &progress);
}

// Forms -------------------------------------------------------------------

namespace {

void AppendEncoded(std::string& out, std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    // Letters, digits and -_.* are kept, a blank becomes "+", and every other byte, including
    // Shift-JIS bytes, becomes %XX. For example, "a b&" gives "a+b%26".
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '*') {
      out += ch;
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
}

}  // namespace

std::string FormEncode(std::string_view lines) {
  std::string out;
  for (const std::string& line : SplitLines(lines)) {
    // Empty lines are skipped, so "&" only ever joins two pairs. For example, lines "q=a b" and
    // "flag" give "q=a+b&flag=".
    if (line.empty()) continue;
    if (!out.empty()) out += '&';
    // "=" is a single byte that never is a trail byte, so the first one found
    // stepping characters separates name and value.
    size_t eq = SjisFindFrom("=", line, 0);
    if (eq == std::string::npos) {
      AppendEncoded(out, line);
      out += '=';
    } else {
      AppendEncoded(out, std::string_view(line).substr(0, eq));
      out += '=';
      AppendEncoded(out, std::string_view(line).substr(eq + 1));
    }
  }
  return out;
}

}  // namespace kobu
