/*
 * Loads shared libraries for script-declared external words and calls their functions through
 * libffi. DeclareExternalWord opens a library through a search that maps Windows-style names to
 * shared-object names. It keeps one handle per library in a process-wide list and stores the
 * function's address, the list index and a signature string in a new word. CallExternalWord later
 * reads the statement's arguments and turns each into either a pointer to a private text buffer or
 * a 32- or 16-bit integer, as its signature letter says. It then makes the call with fault signals
 * turned into a script error, writes changed text back into plain variables and sets the result. A
 * signature is empty (int result, all text arguments), "P" (text result), or "=" followed by the
 * result letter and the argument letters.
 */
#include "system/dll_calls.h"

#include <dlfcn.h>
#include <ffi.h>
#include <setjmp.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "commands/args.h"
#include "core/errors.h"
#include "core/expression.h"
#include "core/kbhash.h"
#include "core/kobubase.h"
#include "core/statement.h"
#include "core/terms.h"
#include "platform/paths.h"

namespace kobu {

namespace {

// Libraries stay loaded for the whole run; a word's Number indexes this list.
std::vector<void*>& Modules() {
  // A function-local static, built on first use and never cleared, so an index stored in a word
  // stays valid for the whole run.
  static std::vector<void*> modules;
  return modules;
}

// Changes only the bytes 'A' to 'Z', so the bytes of multibyte characters pass through unchanged.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string RuntimeFolder() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return std::string();
  std::string path(buf, static_cast<size_t>(n));
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// RTLD_NOW resolves every symbol at load time, so a missing dependency fails here rather than at
// the first call. RTLD_LOCAL keeps the library's symbols out of the global namespace.
void* TryOpen(const std::string& path) { return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL); }

// The search: a name with a folder is a path; a bare name is looked for in
// the script's folder, the runtime's folder, then by the system's own search
// (which never looks in the current folder). A "x.dll" not found is tried as
// "libx.so" and "x.so"; the C runtime's names are the C library.
void* OpenLibrary(TKobuBase& base, const std::string& file) {
  std::string native = NativePath(file);
  // When the converted name is empty, no library is opened.
  if (native.empty()) return nullptr;
  // Any slash makes the name a path. It is opened as it is, with no folder search and no name
  // variants.
  if (native.find('/') != std::string::npos) return TryOpen(native);
  std::string lower = Lower(native);
  static const char* const kCRuntime[] = {"msvcrt.dll", "msvcrt", "crtdll.dll", "crtdll", "msvcr70.dll",
                                          "msvcr71.dll", "msvcr80.dll", "msvcr90.dll", "msvcr100.dll",
                                          "msvcr110.dll", "msvcr120.dll", "ucrtbase.dll"};
  // The comparison uses the lowered name, so "MSVCRT.DLL" also maps to libc.so.6.
  for (const char* name : kCRuntime)
    if (lower == name) return TryOpen("libc.so.6");
  // Candidate names in order: the name as given, then for "foo.dll" (any case of the suffix)
  // "libfoo.so" and "foo.so". The stem keeps the script's case.
  std::vector<std::string> names{native};
  if (EndsWith(lower, ".dll")) {
    std::string stem = native.substr(0, native.size() - 4);
    names.push_back("lib" + stem + ".so");
    names.push_back(stem + ".so");
  }
  std::vector<std::string> folders;
  // An empty script folder is not added. An empty runtime folder is skipped inside the loop.
  if (!base.ScriptFolder.empty()) folders.push_back(NativePath(base.ScriptFolder));
  folders.push_back(RuntimeFolder());
  for (const auto& name : names) {
    for (const auto& folder : folders) {
      if (folder.empty()) continue;
      std::string path = folder + (EndsWith(folder, "/") ? "" : "/") + name;
      // The access check skips a folder that lacks the file without a dlopen. A file that exists
      // but fails to load falls through to the next folder.
      if (access(path.c_str(), F_OK) != 0) continue;
      if (void* h = TryOpen(path)) return h;
    }
    // After both folders fail for this candidate, the bare name goes to the system's search,
    // before the next candidate name is tried.
    if (void* h = TryOpen(name)) return h;
  }
  return nullptr;
}

// Fault signals are turned into a jump back to the call for its duration only.
thread_local sigjmp_buf* gFaultJump = nullptr;
// The synchronous signals a bad call can raise. GuardedCall installs a handler for each one and
// restores the previous handler afterwards.
const int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};

// Inside a guarded call, this jumps back with the signal number. Otherwise it restores the default
// action and raises the signal again, so the process ends as it would have without the handler.
void OnFault(int sig) {
  if (gFaultJump) siglongjmp(*gFaultJump, sig);
  signal(sig, SIG_DFL);
  raise(sig);
}

bool GuardedCall(ffi_cif* cif, void* fn, void* result, void** args) {
  struct sigaction action{};
  action.sa_handler = OnFault;
  sigemptyset(&action.sa_mask);
  // SA_NODEFER leaves the signal unblocked while the handler runs. sigsetjmp with a nonzero second
  // argument saves the mask, so siglongjmp restores it.
  action.sa_flags = SA_NODEFER;
  // The previous handlers are saved per signal and put back after the call, whether it returned or
  // faulted.
  struct sigaction saved[std::size(kFaultSignals)];
  for (size_t i = 0; i < std::size(kFaultSignals); ++i) sigaction(kFaultSignals[i], &action, &saved[i]);
  sigjmp_buf jump;
  // The previous jump target is kept, so a guarded call made during another one restores the outer
  // target when it finishes.
  sigjmp_buf* outer = gFaultJump;
  gFaultJump = &jump;
  bool ok = false;
  // sigsetjmp returns 0 on the first pass. A fault comes back here with the signal number,
  // skipping the ok assignment.
  if (sigsetjmp(jump, 1) == 0) {
    ffi_call(cif, reinterpret_cast<void (*)()>(fn), result, args);
    ok = true;
  }
  gFaultJump = outer;
  for (size_t i = 0; i < std::size(kFaultSignals); ++i) sigaction(kFaultSignals[i], &saved[i], nullptr);
  return ok;
}

// One argument as the callee sees it.
struct TSlot {
  // The signature letter of this argument: 'p' for text, or 'd', 'i', 'w', 'b' for numbers.
  char letter = 'p';
  std::vector<char> buffer;  // text arguments: a private copy with slack
  THashNode* variable = nullptr;  // a plain variable: gets written bytes back
  // The length of the text copied in. Write-back compares and copies exactly this many bytes, so
  // bytes the callee writes past it are dropped.
  size_t length = 0;
  // Points into buffer. libffi receives the address of this field, so the slot must stay in place
  // until the call returns.
  char* pointer = nullptr;
  uint32_t u32 = 0;
  int32_t i32 = 0;
  uint16_t u16 = 0;
};

[[noreturn]] void CallFailed(TKobuBase& base, THashNode* node) {
  ScriptError(base, "外部DLLからの関数\"%s\"の呼び出しに失敗しました。", {node->Name});
}

}  // namespace

void DeclareExternalWord(TKobuBase& base, const std::string& file, const std::string& function,
                         const std::string& name, const std::string& pattern, const std::string& value) {
  void* module = OpenLibrary(base, file);
  if (!module) ScriptError(base, "DLL\"%s\"が見つかりません。", {file});
  auto& modules = Modules();
  auto known = std::find(modules.begin(), modules.end(), module);
  // For a new library, the index is the current list size, which is the position push_back gives
  // it.
  int32_t index = static_cast<int32_t>(known - modules.begin());
  // For a library already listed, dlopen raised its reference count, so the new handle is closed
  // and the index points at the existing entry.
  if (known == modules.end()) modules.push_back(module);
  else dlclose(module);  // already held once
  // Clears any pending dlerror state before the dlsym lookup.
  dlerror();
  void* entry = dlsym(modules[static_cast<size_t>(index)], function.c_str());
  // An empty function name is rejected even if dlsym returned an address.
  if (!entry || function.empty()) ScriptError(base, "DLL\"%s\"の関数\"%s\"が見つかりません。", {file, function});
  // The word's number is the module index and its data is the entry address. CallExternalWord
  // reads the data and the value, which holds the signature.
  auto node = std::make_unique<THashNode>(name, pattern, value, "\"" + file + "\"" + function, wkExternal, index,
                                          static_cast<const char*>(entry), false);
  try {
    base.Words.Add(std::move(node));
  } catch (const EWordReserved& e) {
    // A reserved name becomes a script error carrying the exception's own text.
    ScriptErrorSj(base, e.what());
  }
}

void CallExternalWord(TKobuBase& base, THashNode* node) {
  BindArguments(base, node);
  size_t count = node->Slots ? node->Slots->Particles.size() : 0;
  std::vector<std::string> texts(count);
  std::vector<THashNode*> variables(count, nullptr);
  // The slots are filled in reverse: the first name taken fills the last slot.
  for (size_t k = count; k-- > 0;) {
    std::string written = ArgName(base);
    THashNode* word = base.Words.Find(written, false);
    // Only a word that is a plain variable is remembered, for write-back of its text argument.
    if (word && word->Kind == wkVariable) variables[k] = word;
    texts[k] = EvaluateArgument(base, written);
  }
  const std::string signature = node->Value;
  std::string letters;
  char resultLetter;
  // An empty or "P" signature makes every argument text, up to five of them. The result is an int
  // for the empty signature and text for "P".
  if (signature.empty() || signature == "P") {
    if (count > 5) ScriptError(base, "DLLからインポートした命令\"%s\"の定義が間違っています。", {node->Name});
    letters.assign(count, 'p');
    resultLetter = signature.empty() ? 'i' : 'p';
  } else if (signature[0] == '=' && signature.size() >= 2) {
    resultLetter = signature[1];
    for (char c : signature.substr(2))
      if (c != 'v') letters += c;
    if (letters.size() != count) CallFailed(base, node);
  } else {
    ScriptError(base, "DLLからインポートした命令\"%s\"の定義が間違っています。", {node->Name});
  }

  std::vector<TSlot> slots(count);
  std::vector<ffi_type*> types(count);
  std::vector<void*> values(count);
  for (size_t k = 0; k < count; ++k) {
    TSlot& s = slots[k];
    s.letter = letters[k];
    const std::string& text = texts[k];
    if (s.letter == 'p') {
      s.length = text.size();
      // The buffer holds the text, then as much space again (at least 256 bytes), then a zero
      // byte. For 10 bytes of text that is 10+256+1 = 267 bytes.
      s.buffer.assign(text.size() + std::max<size_t>(256, text.size()) + 1, '\0');
      std::memcpy(s.buffer.data(), text.data(), text.size());
      s.pointer = s.buffer.data();
      s.variable = variables[k];
      types[k] = &ffi_type_pointer;
      values[k] = &s.pointer;
      continue;
    }
    // Number text is truncated toward zero and then range-checked by its letter. NaN fails every
    // comparison in within, so it fails the call.
    long double v = std::trunc(TextToNumber(text));
    auto within = [&](long double lo, long double hi) {
      if (!(v >= lo && v <= hi)) CallFailed(base, node);
    };
    switch (s.letter) {
      case 'd':
        within(0, 4294967295.0L);
        s.u32 = static_cast<uint32_t>(v);
        types[k] = &ffi_type_uint32;
        values[k] = &s.u32;
        break;
      case 'i':
        within(-2147483648.0L, 2147483647.0L);
        s.i32 = static_cast<int32_t>(v);
        types[k] = &ffi_type_sint32;
        values[k] = &s.i32;
        break;
      case 'w':
        within(0, 65535);
        s.u16 = static_cast<uint16_t>(v);
        types[k] = &ffi_type_uint16;
        values[k] = &s.u16;
        break;
      case 'b':
        if (std::isnan(v)) CallFailed(base, node);
        // A nonzero value, infinities included, is passed as -1 and zero as 0.
        s.i32 = v == 0 ? 0 : -1;
        types[k] = &ffi_type_sint32;
        values[k] = &s.i32;
        break;
      default:
        ScriptError(base, "DLLからインポートした命令\"%s\"の定義が間違っています。", {node->Name});
    }
  }
  ffi_type* resultType;
  switch (resultLetter) {
    // A 'b' result comes back as a signed int and is not folded to 0 or 1.
    case 'i': case 'b': resultType = &ffi_type_sint32; break;
    case 'd': resultType = &ffi_type_uint32; break;
    case 'w': resultType = &ffi_type_uint16; break;
    case 'p': resultType = &ffi_type_pointer; break;
    case 'v': resultType = &ffi_type_void; break;
    default: ScriptError(base, "DLLからインポートした命令\"%s\"の定義が間違っています。", {node->Name});
  }
  ffi_cif cif;
  if (ffi_prep_cif(&cif, FFI_DEFAULT_ABI, static_cast<unsigned>(count), resultType, types.data()) != FFI_OK)
    CallFailed(base, node);
  // libffi widens small integer results to ffi_arg, so they are read through the integer member.
  // The room member makes the buffer at least 16 bytes.
  union {
    ffi_arg integer;
    void* pointer;
    unsigned char room[16];
  } result{};
  void* entry = const_cast<char*>(node->Data);
  // A null entry and a fault in the callee both raise the same call-failed error.
  if (!entry || !GuardedCall(&cif, entry, &result, values.data())) CallFailed(base, node);

  // What the callee wrote into a plain variable's text goes back into it.
  for (auto& s : slots) {
    // A variable is rewritten only when the bytes differ over the original length, so an unchanged
    // variable keeps its current value.
    if (!s.variable || s.letter != 'p') continue;
    if (std::string_view(s.buffer.data(), s.length) != static_cast<const std::string&>(s.variable->Value))
      s.variable->Value = std::string(s.buffer.data(), s.length);
  }

  std::string text;
  // Only the low 32 bits of the widened result are used, and 'w' keeps the low 16 of those.
  uint32_t raw = static_cast<uint32_t>(result.integer);
  switch (resultLetter) {
    case 'i': case 'b': text = std::to_string(static_cast<int32_t>(raw)); break;
    case 'd': text = std::to_string(raw); break;
    case 'w': text = std::to_string(raw & 0xFFFF); break;
    // A text result is copied up to its zero byte, and a null pointer gives empty text. The
    // pointed-to memory is not freed here.
    case 'p': if (result.pointer) text = static_cast<const char*>(result.pointer); break;
    default: break;
  }
  // Text results get the type mark "s". All others, including void with its empty text, get "e".
  SetResult(base, std::move(text), resultLetter == 'p' ? "s" : "e");
}

}  // namespace kobu
