#include "host/toolkit.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "commands/args.h"
#include "commands/registry.h"
#include "core/kobubase.h"
#include "core/objects.h"
#include "gui/timer_commands.h"
#include "gui/toolkit_commands.h"
#include "host/gui_module.h"
#include "host/kobu_run.h"

namespace kobu {

namespace {

[[noreturn]] void Fatal(const std::string& what) {
  std::fflush(stdout);
  std::fprintf(stderr, "koburane: %s\n", what.c_str());
  std::exit(1);
}

// The object system of a console run until the toolkit starts: reaching an
// object starts it, and the real object system answers from then on.
class TObjectsOnDemand : public TObjectSystem {
 public:
  std::string GetProperty(const std::string& object, const std::string& property) override {
    return Real().GetProperty(object, property);
  }
  void SetProperty(const std::string& object, const std::string& property, const std::string& value) override {
    Real().SetProperty(object, property, value);
  }
  std::string ObjectValue(THashNode* word) override { return Real().ObjectValue(word); }
  void AssignObject(THashNode* word, const std::string& value) override { Real().AssignObject(word, value); }
  // No object exists yet, so none waits to be released.
  void Idle() override {}

 private:
  TObjectSystem& Real();
};

struct TToolkit {
  TKobuRun* run = nullptr;
  int argc = 0;  // the application keeps a reference to it
  std::vector<char*> argv;
  const TGuiModule* module = nullptr;
  bool started = false;
  TObjectsOnDemand objects;
};

TToolkit& G() {
  static TToolkit toolkit;
  return toolkit;
}

TObjectSystem& TObjectsOnDemand::Real() {
  EnsureToolkit();
  TObjectSystem* real = G().run->Kobu().ObjectSystem;
  if (!real || real == this) Fatal("GUI のオブジェクトが用意できません");
  return *real;
}

bool IsToolkitCommand(int number) {
  for (int n : kToolkitCommandNumbers)
    if (n == number) return true;
  return false;
}

// Binds the GUI side's handlers over the stand-ins, and checks that it bound
// exactly the toolkit commands: a stand-in left would call itself forever.
void BindRealHandlers(const THandler* table) {
  std::array<THandler, kCommandNumbers> before{};
  if (table) std::copy(table, table + kCommandNumbers, before.begin());
  G().module->BindHandlers();
  if (!table) return;
  for (int n = 0; n < kCommandNumbers; ++n)
    if ((table[n] != before[n]) != IsToolkitCommand(n))
      Fatal("GUI の命令 " + std::to_string(n) + " の結び付けが食い違っています");
}

template <size_t I>
void StandIn(TKobuBase& base) {
  EnsureToolkit();
  base.Handlers[kToolkitCommandNumbers[I]](base);
}

template <size_t... I>
constexpr std::array<THandlerBinding, sizeof...(I)> StandIns(std::index_sequence<I...>) {
  return {THandlerBinding{kToolkitCommandNumbers[I], &StandIn<I>}...};
}

constexpr auto kStandIns = StandIns(std::make_index_sequence<std::size(kToolkitCommandNumbers)>());

// 待つ before the toolkit starts: without it no event can come, so the wait
// is a plain sleep and the toolkit is not started for it.
void PauseWithoutToolkit(TKobuBase& base) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(PauseMilliseconds(ArgNumber(base)));
  if (!base.StopRequested) std::this_thread::sleep_until(deadline);
}

const THandlerBinding kPauseStandIn[] = {{kPauseCommandNumber, PauseWithoutToolkit}};

}  // namespace

const TGuiModule& GuiModule() {
  TToolkit& g = G();
  if (g.module) return *g.module;
  // Beside the program (a build), then the folders it is installed in,
  // relative ones taken from the program's folder.
  std::string folder;
  if (char* exe = realpath("/proc/self/exe", nullptr)) {
    folder = exe;
    free(exe);
    folder.erase(folder.rfind('/') + 1);
  }
  std::vector<std::string> candidates = {folder + KOBU_GUI_MODULE_FILE};
  std::string dirs = KOBU_GUI_MODULE_DIRS;
  for (size_t start = 0; start <= dirs.size();) {
    size_t end = std::min(dirs.find(':', start), dirs.size());
    std::string dir = dirs.substr(start, end - start);
    if (!dir.empty()) candidates.push_back((dir[0] == '/' ? dir : folder + dir) + "/" KOBU_GUI_MODULE_FILE);
    start = end + 1;
  }
  std::string failure = std::string(KOBU_GUI_MODULE_FILE) + " が見つかりません";
  for (const std::string& path : candidates) {
    if (access(path.c_str(), F_OK) != 0) continue;
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      failure = dlerror();
      break;
    }
    using TEntry = const TGuiModule* (*)();
    auto entry = reinterpret_cast<TEntry>(dlsym(handle, "koburane_gui_module"));
    const TGuiModule* m = entry ? entry() : nullptr;
    if (!m || m->abi != kGuiModuleAbi || std::string(m->version) != KOBU_VERSION || m->stateSize != sizeof(TKobuBase))
      Fatal("GUI 部品の版が合いません: " + path);
    g.module = m;
    return *m;
  }
  Fatal("GUI 部品を読み込めません: " + failure);
}

void BindToolkitStandIns() {
  BindHandlers(kStandIns);
  BindHandlers(kPauseStandIn);
}

void StartToolkitOnDemand(TKobuRun& run, int argc, char** argv) {
  TToolkit& g = G();
  g.run = &run;
  g.argc = argc;
  g.argv.assign(argv, argv + argc);
  g.argv.push_back(nullptr);
  run.Kobu().ObjectSystem = &g.objects;
}

void EnsureToolkit() {
  TToolkit& g = G();
  if (g.started) return;
  if (!g.run) Fatal("GUI を始める実行がありません");
  const TGuiModule& m = GuiModule();
  g.started = true;
  BindRealHandlers(g.run->Kobu().Handlers);
  m.AttachConsole(*g.run, g.argc, g.argv.data());
}

void RunToolkitWhileAlive() {
  TToolkit& g = G();
  if (g.started) g.module->RunWhileAlive(*g.run);
}

std::string ToolkitClipboardText() {
  EnsureToolkit();
  return G().module->ClipboardText();
}

void SetToolkitClipboardText(const std::string& text) {
  EnsureToolkit();
  G().module->SetClipboardText(text);
}

}  // namespace kobu
