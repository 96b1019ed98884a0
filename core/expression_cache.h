// The compiled forms of argument texts and expressions, by their text.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace kobu {

struct TCompiled;

class TExpressionCache {
 public:
  struct TEntry {
    uint64_t Generation = 0;
    bool Compiled = false;                  // seen once only, not compiled yet
    std::shared_ptr<const TCompiled> Form;  // null: the text is read as written
  };
  // [0] argument texts, [1] expressions.
  TEntry* Find(int kind, std::string_view text);
  TEntry& Add(int kind, std::string_view text);
  void Clear() {
    entries_[0].clear();
    entries_[1].clear();
  }

 private:
  struct THashText {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  static constexpr size_t kMaxEntries = 8192;
  std::unordered_map<std::string, TEntry, THashText, std::equal_to<>> entries_[2];
};

}  // namespace kobu
