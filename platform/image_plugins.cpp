#include "platform/image_plugins.h"

#include <dirent.h>
#include <dlfcn.h>
#include <malloc.h>
#include <sys/stat.h>

#include <algorithm>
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

TSpiLib32::TResult TSpiLib32::LoadPicture(const std::string& data, TDibImage& picture, std::string& why) const {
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
    if (rc != 0) {
      why = "the plug-in reported error " + std::to_string(rc);
      return lpFailed;
    }
    if (!DecodeDib(static_cast<const uint8_t*>(info.p), info.Size(), static_cast<const uint8_t*>(bits.p),
                   bits.Size(), picture, why))
      return lpFailed;
    return lpDone;
  }
  return lpRefused;
}

}  // namespace kobu
