// Registry key paths and the store behind them. A path is split into whole
// Shift-JIS pieces or refused only when it is not whole Shift-JIS; a value
// written under a key reads back, under any ASCII letter case of its path
// and name, from that key only: the key hangs under its own root by exactly
// the path's pieces, and removing it leaves the store as empty as before.
// The store is a private file (KOBURANE_REGISTRY).
//
// Input: one byte (root and value type), the path, then the value's name
// and its data, each after a zero byte.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/sjis.h"
#include "fuzz/fuzz_support.h"
#include "platform/registry_store.h"

KOBUFUZZ_ALLOCATOR

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "registry: %s\n", what);
  std::abort();
}

const std::string& StoreFolder() {
  static const std::string folder = kobufuzz::Sandbox() + "/registry";
  return folder;
}

kobu::TRegistryStore& Store() {
  static kobu::TRegistryStore* store = [] {
    setenv("KOBURANE_REGISTRY", (StoreFolder() + "/registry.db").c_str(), 1);
    return new kobu::TRegistryStore();  // kept for the whole process
  }();
  return *store;
}

bool IsTrail(unsigned char c) { return c >= 0x40 && c <= 0xFC && c != 0x7F; }

// Whole Shift-JIS: no NUL, every lead byte followed by a trail byte.
bool Whole(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == 0) return false;
    if (kobu::IsLeadByte(c)) {
      if (i + 1 >= s.size() || !IsTrail(static_cast<unsigned char>(s[i + 1]))) return false;
      ++i;
    }
  }
  return true;
}

// The text without the separators, and with ASCII letters in the other case,
// stepping whole characters.
std::string WithoutSeparators(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); i += kobu::CharLenAt(s, i))
    if (s[i] != '\\') out.append(s.substr(i, kobu::CharLenAt(s, i)));
  return out;
}
std::string OtherCase(std::string_view s) {
  std::string out(s);
  for (size_t i = 0; i < out.size(); i += kobu::CharLenAt(out, i)) {
    char& c = out[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

void CheckPieces(std::string_view path, const std::vector<std::string>& pieces) {
  std::string joined, flat;
  for (const std::string& p : pieces) {
    if (p.empty()) Fail("an empty piece");
    if (WithoutSeparators(p) != p) Fail("a separator inside a piece");
    joined += (joined.empty() ? "" : "\\") + p;
    flat += p;
  }
  if (flat != WithoutSeparators(path)) Fail("the pieces are not the path");
  std::vector<std::string> again;
  if (!kobu::SplitKeyPath(joined, again) || again != pieces) Fail("the joined pieces split otherwise");
}

// The store holds nothing: no key under any root, no value on any root.
void CheckEmpty(kobu::TRegistryStore& store, std::string_view name) {
  for (int root = 0; root < kobu::kRegistryRoots; ++root) {
    kobu::TRegistryValue v;
    if (!store.SubKeys(root, {}).empty() || store.ReadValue(root, {}, name, v)) Fail("the store is not empty");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 16 * 1024) return 0;
  const int root = data[0] % kobu::kRegistryRoots;
  static const kobu::TRegistryType kTypes[] = {kobu::rtText, kobu::rtBinary, kobu::rtDword};
  const kobu::TRegistryType type = kTypes[(data[0] >> 2) % 3];
  auto [path, rest] = kobufuzz::SplitAtZero(data + 1, size - 1);
  auto [name, bytes] = kobufuzz::SplitAtZero(reinterpret_cast<const uint8_t*>(rest.data()), rest.size());

  std::vector<std::string> pieces;
  const bool split = kobu::SplitKeyPath(path, pieces);
  if (split != Whole(path)) Fail(split ? "a broken path was split" : "a whole path was refused");
  if (!split) return 0;
  CheckPieces(path, pieces);

  kobu::TRegistryStore& store = Store();
  kobu::TRegistryValue value;
  value.Type = type;
  value.Data = type == kobu::rtDword ? std::string(bytes.substr(0, 4)) : std::string(bytes);
  value.Data.resize(type == kobu::rtDword ? 4 : value.Data.size(), '\0');
  try {
    CheckEmpty(store, name);
    store.WriteValue(root, pieces, name, value);
    if (!store.KeyExists(root, pieces)) Fail("the key written is not there");
    // Read back by the path as written and by the path in the other letter case.
    std::vector<std::string> other;
    if (!kobu::SplitKeyPath(OtherCase(path), other)) Fail("the other case does not split");
    for (const auto* key : {&pieces, &other}) {
      kobu::TRegistryValue back;
      if (!store.ReadValue(root, *key, name, back) || back.Type != value.Type || back.Data != value.Data)
        Fail("the value written does not read back");
      if (!store.ReadValue(root, *key, OtherCase(name), back) || back.Data != value.Data)
        Fail("the value's name is not read in the other letter case");
    }
    // The key hangs by exactly its pieces, and nowhere else.
    std::vector<std::string> parent;
    for (const std::string& piece : pieces) {
      std::vector<std::string> subs = store.SubKeys(root, parent);
      if (subs.size() != 1 || kobufuzz::Folded(subs[0]) != kobufuzz::Folded(piece))
        Fail("the key is not under its path alone");
      parent.push_back(subs[0]);
    }
    if (!store.SubKeys(root, pieces).empty()) Fail("the key has subkeys of its own");
    for (int r = 0; r < kobu::kRegistryRoots; ++r) {
      kobu::TRegistryValue v;
      if (r != root && (!store.SubKeys(r, {}).empty() || store.ReadValue(r, {}, name, v)))
        Fail("another root changed");
    }
    // Removed again.
    if (pieces.empty()) {
      if (!store.DeleteValue(root, pieces, OtherCase(name))) Fail("the value could not be removed");
    } else if (!store.DeleteKey(root, {OtherCase(pieces[0])})) {
      Fail("the key could not be removed");
    }
    if (!pieces.empty() && store.KeyExists(root, pieces)) Fail("a removed key is still there");
    CheckEmpty(store, name);
  } catch (const kobu::ERegistryStore& e) {
    std::fprintf(stderr, "registry: the store failed: %s\n", e.what());
    std::abort();
  }
  // The store's files are all there is in its folder.
  for (const auto& e : std::filesystem::directory_iterator(StoreFolder())) {
    const std::string f = e.path().filename().string();
    if (f != "registry.db" && f != "registry.db-wal" && f != "registry.db-shm") Fail("a file beside the store");
  }
  return 0;
}
