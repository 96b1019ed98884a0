// HTTP responses: the download command fetches from a server on the loopback
// that answers every request with the input's bytes, once into a new file and
// once over an old one. A download that fails leaves no file where there was
// none and the old file whole; one that succeeds leaves its file, the same
// in both places; neither leaves a temporary file behind.
//
// The process runs in a network namespace of its own, where only its own
// loopback exists, so whatever a response redirects to, nothing but
// 127.0.0.1 is ever reached. Where no namespace can be made, every other
// host goes through the proxy settings to the same server, and responses
// that could redirect are passed over.
#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "core/errors.h"
#include "core/statement.h"
#include "fuzz/fuzz_support.h"
#include "platform/cp932.h"

KOBUFUZZ_ALLOCATOR

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "http: %s\n", what);
  std::abort();
}

// A namespace with only a loopback of its own, for this thread and the
// threads it starts (the server, the name lookups of libcurl).
bool OwnNetwork() {
  if (unshare(CLONE_NEWNET) != 0) return false;
  int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s < 0) return false;
  ifreq ifr{};
  std::strcpy(ifr.ifr_name, "lo");
  bool up = ioctl(s, SIOCGIFFLAGS, &ifr) == 0;
  ifr.ifr_flags |= IFF_UP | IFF_RUNNING;
  up = up && ioctl(s, SIOCSIFFLAGS, &ifr) == 0;
  close(s);
  return up;
}

// The server: each request read up to its empty line and answered with the
// present response, then the connection closed.
class TResponder {
 public:
  TResponder() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd_, 16) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      Fail("cannot listen on the loopback");
    port_ = ntohs(a.sin_port);
    std::thread([this] { Serve(); }).detach();
  }
  int Port() const { return port_; }
  void Answer(std::string_view bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    response_.assign(bytes);
  }

 private:
  static bool Readable(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, ms) > 0;
  }
  void Serve() {
    for (;;) {
      int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c >= 0) std::thread([this, c] { Reply(c); }).detach();
    }
  }
  void Reply(int c) {
    std::string request;
    char buf[4096];
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536 && Readable(c, 2000)) {
      ssize_t n = recv(c, buf, sizeof buf, 0);
      if (n <= 0) break;
      request.append(buf, static_cast<size_t>(n));
    }
    std::string response;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      response = response_;
    }
    for (size_t at = 0; at < response.size();) {
      ssize_t n = send(c, response.data() + at, response.size() - at, MSG_NOSIGNAL);
      if (n <= 0) break;
      at += static_cast<size_t>(n);
    }
    // Closed for writing, then read until the client lets go, so it has every
    // byte before the connection goes.
    shutdown(c, SHUT_WR);
    while (Readable(c, 5000) && recv(c, buf, sizeof buf, 0) > 0) {
    }
    close(c);
  }
  int fd_ = -1;
  int port_ = 0;
  std::mutex mutex_;
  std::string response_;
};

struct TNetwork {
  bool isolated = false;
  TResponder* server = nullptr;
};

const TNetwork& Network() {
  static const TNetwork net = [] {
    TNetwork n;
    n.isolated = OwnNetwork();
    if (!n.isolated) std::fprintf(stderr, "http: no network namespace; responses that redirect are passed over\n");
    n.server = new TResponder;  // lives as long as the process
    // Every host but the loopback goes to the same server.
    const std::string proxy = "http://127.0.0.1:" + std::to_string(n.server->Port());
    for (const char* v : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
      setenv(v, proxy.c_str(), 1);
    unsetenv("no_proxy");
    unsetenv("NO_PROXY");
    return n;
  }();
  return net;
}

// Lets nothing wait long: the stop button is pressed once a transfer has
// taken more than a few seconds.
class THttpUI : public kobufuzz::TFuzzUI {
 public:
  void ShowProgress(const std::string&, std::function<void()> onStop) override {
    onStop_ = std::move(onStop);
    started_ = std::chrono::steady_clock::now();
  }
  void HideProgress() override { onStop_ = nullptr; }
  void ProcessMessages() override {
    if (onStop_ && std::chrono::steady_clock::now() - started_ > std::chrono::seconds(3)) onStop_();
  }

 private:
  std::function<void()> onStop_;
  std::chrono::steady_clock::time_point started_;
};

bool Exists(const std::string& path) { return std::filesystem::exists(std::filesystem::symlink_status(path)); }

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool MayRedirect(std::string_view bytes) {
  std::string lower(bytes);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.find("location") != std::string::npos;
}

// The download command on `url` into `file`: true when it succeeded.
bool Download(kobu::TKobuBase& base, const std::string& url, const std::string& file) {
  auto set = [&](const char* name, const std::string& value) {
    if (kobu::THashNode* n = base.Words.Find(name, false)) n->Value = value;
    else base.Words.Add(std::make_unique<kobu::THashNode>(name, value, 0, false));
  };
  set("V0", url);
  set("V1", file);
  kobu::THashNode* command = base.Words.Find(kobu::sj("HTTPダウンロード"), true);
  if (!command) Fail("no download command");
  base.ArgumentStack = {"V0", "V1"};
  base.PositionalMode = true;
  bool ok = true;
  try {
    kobu::DispatchCommand(base, command);
  } catch (const kobu::EKobu&) {
    ok = false;
  }
  base.PositionalMode = false;
  return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64 * 1024) return 0;
  const TNetwork& net = Network();
  std::string_view response(reinterpret_cast<const char*>(data), size);
  if (!net.isolated && MayRedirect(response)) return 0;
  net.server->Answer(response);

  kobufuzz::EnterSandbox();
  const std::string work = kobufuzz::WorkFolder();
  const std::string url = "http://127.0.0.1:" + std::to_string(net.server->Port()) + "/file";
  const std::string oldText = "the old contents\r\n";
  std::ofstream(work + "/old.bin", std::ios::binary) << oldText;
  {
    THttpUI ui;
    kobu::TKobuBase base;
    base.UI = &ui;
    kobu::RegisterBuiltins(base);
    base.ScriptFileName = work + "/fuzz.kbr";
    base.ScriptFolder = work + "/";
    base.StartFolder = base.ScriptFolder;
    base.SecurityLevel = 1;

    const bool fresh = Download(base, url, "new.bin");
    if (fresh != Exists(work + "/new.bin")) Fail(fresh ? "a download left no file" : "a failed download left a file");
    const bool over = Download(base, url, "old.bin");
    if (!Exists(work + "/old.bin")) Fail("the old file is gone");
    if (!over && Contents(work + "/old.bin") != oldText) Fail("a failed download changed the old file");
    // The same answers give the same file, whether one was there before or not.
    if (fresh && over && Contents(work + "/old.bin") != Contents(work + "/new.bin"))
      Fail("the same response was saved otherwise over an old file");
  }
  // Nothing but the two files.
  for (const auto& e : std::filesystem::directory_iterator(work)) {
    const std::string f = e.path().filename().string();
    if (f != "new.bin" && f != "old.bin") Fail("a file left beside the downloads");
  }
  kobufuzz::CleanSandbox();
  return 0;
}
