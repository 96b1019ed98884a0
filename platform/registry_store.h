// The registry of scripts on Linux: one SQLite database holding every root
// key, shared by the runtimes of one user. Names are Shift-JIS (CP932) bytes
// and compare without regard to the case of ASCII letters. No Qt here.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace kobu {

// The roots scripts name: HKEY_CLASSES_ROOT 0, HKEY_CURRENT_USER 1,
// HKEY_LOCAL_MACHINE 2, HKEY_USERS 3.
constexpr int kRegistryRoots = 4;

enum TRegistryType { rtText = 1, rtBinary = 3, rtDword = 4 };

struct TRegistryValue {
  TRegistryType Type = rtText;
  std::string Data;  // text and binary: the bytes; a 32-bit value: 4 bytes, little-endian
};

// A failure of the store (cannot open, disk full, locked for too long ...);
// what() is a short reason in English for the log.
class ERegistryStore : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The pieces of a key path, split only at a single-byte "\" on a character
// start (the trail byte of 表 is 0x5C and splits nothing); empty pieces are
// dropped, so "\Software\\Test\" is Software, Test. False when the path is
// not whole Shift-JIS (a lone lead byte, a NUL byte).
bool SplitKeyPath(std::string_view path, std::vector<std::string>& pieces);

// The database file: $KOBURANE_REGISTRY when set, else
// $XDG_CONFIG_HOME/koburane/registry.db (~/.config when XDG_CONFIG_HOME is unset).
std::string RegistryStorePath();

class TRegistryStore {
 public:
  // Opens (creating it and its folder when missing) the database at `path`.
  explicit TRegistryStore(const std::string& path = RegistryStorePath());
  ~TRegistryStore();
  TRegistryStore(const TRegistryStore&) = delete;
  TRegistryStore& operator=(const TRegistryStore&) = delete;

  // Keys are given as a root and the pieces of SplitKeyPath; the root key
  // itself (no pieces) always exists.
  bool KeyExists(int root, const std::vector<std::string>& key);
  void CreateKey(int root, const std::vector<std::string>& key);  // and its parents
  // False when the key or the value does not exist. The default value of a
  // key has the empty name.
  bool ReadValue(int root, const std::vector<std::string>& key, std::string_view name, TRegistryValue& out);
  void WriteValue(int root, const std::vector<std::string>& key, std::string_view name, const TRegistryValue& value);
  bool DeleteValue(int root, const std::vector<std::string>& key, std::string_view name);
  // Deletes the key with all its subkeys and values; false when it does not exist.
  bool DeleteKey(int root, const std::vector<std::string>& key);
  // The names of the direct subkeys, in the spelling they were created with,
  // sorted without regard to ASCII case.
  std::vector<std::string> SubKeys(int root, const std::vector<std::string>& key);

 private:
  sqlite3* db_ = nullptr;
};

}  // namespace kobu
