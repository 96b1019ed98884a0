// A word's value: its text, and beside it what was last computed from that
// text (its number, its table), so that a value used again and again as a
// number or a table is not read anew each time. Every change of the text
// forgets both. A value set from a number or changed through its table makes
// its text only when something reads it.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace kobu {

struct TTableForm;

class TValue {
 public:
  TValue() = default;
  explicit TValue(std::string text) { Set(std::move(text)); }
  // A copy shares a long text with the original until either changes it.
  TValue(const TValue& other) { CopyFrom(other); }
  TValue(TValue&& other) noexcept = default;
  TValue& operator=(const TValue& other) {
    if (this != &other) CopyFrom(other);
    return *this;
  }
  TValue& operator=(TValue&& other) noexcept = default;
  ~TValue();

  TValue& operator=(std::string text) {
    Set(std::move(text));
    Forget();
    return *this;
  }
  TValue& operator=(std::string_view text) { return *this = std::string(text); }
  TValue& operator=(const char* text) { return *this = std::string(text); }

  // The text, made first where it is due.
  const std::string& Text() const {
    if (due_ != dueNothing) MakeText();
    return shared_ ? *shared_ : text_;
  }
  operator const std::string&() const { return Text(); }
  operator std::string_view() const { return Text(); }
  size_t size() const { return Text().size(); }
  bool empty() const { return Text().empty(); }
  const char* c_str() const { return Text().c_str(); }
  const char* data() const { return Text().data(); }

  // The text to change in place; whatever was kept beside it goes.
  std::string& Edit();
  void clear() {
    shared_.reset();
    text_.clear();
    Forget();
  }
  void resize(size_t n, char c = '\0') { Edit().resize(n, c); }
  TValue& operator+=(std::string_view s) {
    Edit().append(s);
    return *this;
  }
  void append(std::string_view s) { Edit().append(s); }
  // Moves the text out, leaving the value empty.
  std::string Take();

  // A number result: its text (FormatNumber) is made when read. Only whole
  // numbers the text gives back unchanged are kept as numbers.
  void SetNumber(long double v);
  // The number TextToNumber gives for the text, when it is known without
  // reading the text.
  bool KnownNumber(long double& v) const {
    if (!numberKnown_) return false;
    v = number_;
    return true;
  }
  // Remembers what TextToNumber gave for the current text.
  void NoteNumber(long double v) const {
    number_ = v;
    numberKnown_ = true;
  }
  // True when the text is a plain decimal number as written by the evaluator
  // and known so without reading it.
  bool KnownPlainNumber() const { return due_ == dueNumber; }

  // The rows the table reader gives for the text, kept while the text stays.
  TTableForm* Table() const { return table_.get(); }
  // Keeps rows as the table form of the current text.
  void KeepTable(std::shared_ptr<TTableForm> table) const { table_ = std::move(table); }
  // The kept table form, made this value's own, to change; TableEdited()
  // then makes the text due from it.
  TTableForm* TableToEdit();
  void TableEdited() {
    numberKnown_ = false;
    due_ = dueTable;
  }

 private:
  // Texts up to this length are copied; longer ones are shared.
  static constexpr size_t kShareFrom = 256;
  enum TDue : uint8_t { dueNothing, dueNumber, dueTable };
  void Forget() {
    numberKnown_ = false;
    due_ = dueNothing;
    table_.reset();
  }
  void Set(std::string text) const;
  void CopyFrom(const TValue& other);
  void MakeText() const;

  mutable std::string text_;                     // a short text
  mutable std::shared_ptr<std::string> shared_;  // a long one, shared with copies
  mutable long double number_ = 0;
  mutable bool numberKnown_ = false;
  mutable TDue due_ = dueNothing;
  mutable std::shared_ptr<TTableForm> table_;
};

inline bool operator==(const TValue& a, std::string_view b) { return std::string_view(a.Text()) == b; }
inline bool operator!=(const TValue& a, std::string_view b) { return !(a == b); }
inline bool operator==(const TValue& a, const char* b) { return std::string_view(a.Text()) == b; }
inline bool operator!=(const TValue& a, const char* b) { return !(a == b); }
inline bool operator==(const TValue& a, const std::string& b) { return a.Text() == b; }
inline bool operator!=(const TValue& a, const std::string& b) { return a.Text() != b; }
inline std::string operator+(const TValue& a, std::string_view b) {
  std::string out = a.Text();
  out.append(b);
  return out;
}
inline std::string operator+(const TValue& a, const char* b) { return a + std::string_view(b); }
inline std::string operator+(const TValue& a, const std::string& b) { return a + std::string_view(b); }
inline std::string operator+(std::string a, const TValue& b) {
  a += b.Text();
  return a;
}
inline std::string operator+(const char* a, const TValue& b) { return std::string(a) + b; }

}  // namespace kobu
