// What the HTTP and FTP commands share: libcurl set-up, downloads into a
// temporary file beside the target, the progress dialog with its stop
// button, and the checks of names that go on the wire.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace kobu {

struct TKobuBase;

// Initialises libcurl once per process.
void EnsureCurl();

// The hosts reached without a proxy: the loopback always, then those the
// environment's no_proxy names (a proxy set in the environment still serves
// the rest).
const std::string& NoProxyList();

// A byte below 0x20 or 0x7F anywhere in the (CP932) text, stepping whole
// characters. Such a text would end or split a protocol line.
bool HasControlChar(std::string_view text);

// A download streams into a hidden temporary file in the target's folder and
// replaces the target only when it is complete: a failure leaves neither a
// partial target nor the temporary file. A symbolic link is written through;
// an existing target keeps its permission bits.
class TDownloadFile {
 public:
  TDownloadFile() = default;
  ~TDownloadFile();
  TDownloadFile(const TDownloadFile&) = delete;
  TDownloadFile& operator=(const TDownloadFile&) = delete;
  // Creates the temporary file for the native (UTF-8) target path.
  bool Open(const std::string& nativeTarget);
  bool Write(const char* data, size_t size);
  // Flushes, closes and renames onto the target.
  bool Commit();
  // A libcurl write callback; `user` is the TDownloadFile.
  static size_t CurlWrite(char* data, size_t size, size_t count, void* user);

 private:
  int fd_ = -1;
  unsigned mode_ = 0;
  std::string temp_, target_;
};

// The progress dialog for the length of one transfer: shown on construction,
// hidden on destruction (every exit). Its stop button sets Stopped, which
// makes the libcurl progress callback abort the transfer.
class TTransferProgress {
 public:
  TTransferProgress(TKobuBase& base, const std::string& message);
  ~TTransferProgress();
  TTransferProgress(const TTransferProgress&) = delete;
  TTransferProgress& operator=(const TTransferProgress&) = delete;
  bool Stopped() const { return stopped_; }
  // Moves the bar to now/total (total 0: unknown), lets window messages run
  // and answers whether the transfer goes on.
  bool Update(long long total, long long now);

 private:
  TKobuBase& base_;
  bool stopped_ = false;
  int percent_ = -1;
};

// Sets the progress callback of a curl easy handle to `progress`.
void AttachProgress(void* curl, TTransferProgress& progress);

// "name=value" lines as an application/x-www-form-urlencoded body; names and
// values are encoded byte for byte as the script holds them.
std::string FormEncode(std::string_view lines);

}  // namespace kobu
