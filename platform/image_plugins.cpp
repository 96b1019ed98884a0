#include "platform/image_plugins.h"

#include <dirent.h>
#include <dlfcn.h>
#include <malloc.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "core/sjis.h"
#include "platform/image_plugin_abi.h"

namespace kobu {

namespace {

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// The extension of the last path part, with its dot, upper-cased; empty
// when there is none. Steps whole characters, so a trail byte is never
// taken for a separator or a dot.
std::string UpperExtension(const std::string& name) {
  size_t dot = std::string::npos;
  for (size_t i = 0; i < name.size(); i += CharLenAt(name, i)) {
    if (name[i] == '/' || name[i] == '\\') dot = std::string::npos;
    else if (name[i] == '.') dot = i;
  }
  return dot == std::string::npos ? std::string() : Upper(name.substr(dot));
}

bool IsPluginName(const std::string& name) {
  return name.size() > 4 && Upper(name.substr(name.size() - 4)) == ".SPI";
}

// A regular file that only its owner (or root) may change.
bool SafeToLoad(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && !(st.st_mode & S_IWOTH);
}

// Information text `number`, read into a zeroed buffer that stays terminated
// whatever the plug-in writes.
std::string InfoText(void* fn, int number) {
  char buffer[256] = {};
  reinterpret_cast<TSpiGetPluginInfo>(fn)(number, buffer, 255);
  buffer[255] = '\0';
  return buffer;
}

// Frees a block a plug-in handed over.
struct TBlock {
  void* p = nullptr;
  ~TBlock() { std::free(p); }
  size_t Size() const { return p ? malloc_usable_size(p) : 0; }
};

}  // namespace

TSpiLib32::~TSpiLib32() { Release(); }

void TSpiLib32::Release() {
  for (TPicPlug& plug : pics_)
    if (plug.Library) dlclose(plug.Library);
  for (TArcPlug& plug : arcs_)
    if (plug.Library) dlclose(plug.Library);
  pics_.clear();
  arcs_.clear();
  filter_.clear();
}

void TSpiLib32::LoadPlugins(const std::string& folder) {
  Release();
  std::string dir = folder;
  if (dir.empty() || dir.back() != '/') dir += '/';
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (IsPluginName(e->d_name)) names.push_back(e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const std::string path = dir + name;
    if (!SafeToLoad(path)) continue;
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) continue;
    void* info = dlsym(library, "GetPluginInfo");
    if (!info || InfoText(info, 0) != "00IN") {
      dlclose(library);
      continue;
    }
    TPicPlug plug;
    plug.Library = library;
    plug.Folder = dir;
    for (int i = 0; i < 4; ++i) plug.Info[i] = InfoText(info, i);
    plug.GetPluginInfo = info;
    plug.IsSupported = dlsym(library, "IsSupported");
    plug.GetPictureInfo = dlsym(library, "GetPictureInfo");
    plug.GetPicture = dlsym(library, "GetPicture");
    plug.GetPreview = dlsym(library, "GetPreview");
    plug.ConfigurationDlg = dlsym(library, "ConfigurationDlg");
    filter_ += plug.Info[2] + ";";
    pics_.push_back(std::move(plug));
  }
}

bool TSpiLib32::SupportsExtension(const std::string& fileName) const {
  const std::string ext = UpperExtension(fileName);
  if (ext.empty()) return false;
  for (const TPicPlug& plug : pics_) {
    const std::string& patterns = plug.Info[2];
    size_t start = 0;
    while (start <= patterns.size()) {
      size_t end = patterns.find(';', start);
      if (end == std::string::npos) end = patterns.size();
      if (UpperExtension(patterns.substr(start, end - start)) == ext) return true;
      start = end + 1;
    }
  }
  return false;
}

namespace {

// What the child that asks the plug-ins writes back: a status byte, then for
// a decoded picture the information block and the bits, each after its size.
enum : char { kRefused = 'R', kFailed = 'F', kDone = 'D' };

void PutBlock(std::string& out, const void* p, size_t n) {
  const uint64_t size = n;
  out.append(reinterpret_cast<const char*>(&size), sizeof size);
  out.append(static_cast<const char*>(p), n);
}

bool TakeBlock(const std::string& in, size_t& at, std::string& block) {
  uint64_t size = 0;
  if (in.size() - at < sizeof size) return false;
  std::memcpy(&size, in.data() + at, sizeof size);
  at += sizeof size;
  if (in.size() - at < size) return false;
  block = in.substr(at, size);
  at += size;
  return true;
}

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

// In the child: asks the plug-ins in order and writes what the first that
// accepts the data hands over.
std::string TSpiLib32::AskPlugins(const std::string& data) const {
  // Plug-ins read the head of the file without knowing its length: a short
  // file is padded with zeros.
  std::string padded = data;
  padded.resize(std::max<size_t>(data.size(), 2048) + 16, '\0');
  for (const TPicPlug& plug : pics_) {
    if (!plug.IsSupported || !plug.GetPicture) continue;
    if (!reinterpret_cast<TSpiIsSupported>(plug.IsSupported)(nullptr, padded.data())) continue;
    TBlock info, bits;
    const int rc = reinterpret_cast<TSpiGetPicture>(plug.GetPicture)(
        padded.data(), static_cast<long>(data.size()), 1, &info.p, &bits.p, nullptr, 0);
    if (rc != 0 || !info.p || !bits.p) return std::string(1, kFailed) + std::to_string(rc);
    std::string answer(1, kDone);
    PutBlock(answer, info.p, info.Size());
    PutBlock(answer, bits.p, bits.Size());
    return answer;
  }
  return std::string(1, kRefused);
}

TSpiLib32::TResult TSpiLib32::LoadPicture(const std::string& data, TDibImage& picture, std::string& why) const {
  if (pics_.empty()) return lpRefused;
  // The plug-ins run in a child process: one that crashes or never answers
  // costs this picture, not the program.
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    why = "no pipe for the plug-ins";
    return lpFailed;
  }
  const pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    why = "the plug-ins could not be started";
    return lpFailed;
  }
  if (pid == 0) {
    close(fds[0]);
    _exit(WriteAll(fds[1], AskPlugins(data)) ? 0 : 1);
  }
  close(fds[1]);
  std::string answer;
  bool timedOut = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeLimitMs);
  char buffer[65536];
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) {
      timedOut = true;
      break;
    }
    pollfd p{fds[0], POLLIN, 0};
    const int r = poll(&p, 1, static_cast<int>(std::min<long long>(left, 1000)));
    if (r < 0 && errno != EINTR) break;
    if (r <= 0) continue;
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    answer.append(buffer, static_cast<size_t>(n));
    if (answer.size() > (static_cast<size_t>(kDibMaxPixels) + 1024) * 4 + 64) {
      timedOut = true;  // more than any picture can need
      break;
    }
  }
  close(fds[0]);
  if (timedOut) kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (timedOut) {
    why = "the plug-in did not answer in time";
    return lpFailed;
  }
  if (WIFSIGNALED(status) || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || answer.empty()) {
    why = WIFSIGNALED(status) ? "the plug-in crashed (signal " + std::to_string(WTERMSIG(status)) + ")"
                              : std::string("the plug-in ended without an answer");
    return lpFailed;
  }
  if (answer[0] == kRefused) return lpRefused;
  if (answer[0] == kFailed) {
    why = "the plug-in reported error " + answer.substr(1);
    return lpFailed;
  }
  std::string info, bits;
  size_t at = 1;
  if (answer[0] != kDone || !TakeBlock(answer, at, info) || !TakeBlock(answer, at, bits)) {
    why = "the plug-in's answer was cut short";
    return lpFailed;
  }
  if (!DecodeDib(reinterpret_cast<const uint8_t*>(info.data()), info.size(),
                 reinterpret_cast<const uint8_t*>(bits.data()), bits.size(), picture, why))
    return lpFailed;
  return lpDone;
}

}  // namespace kobu
