/*
 * Implements the script's registry and file-association commands on top of TRegistryStore, with
 * each command reading its arguments through ArgText or ArgInteger. At most one key is open at a
 * time, in base.RegistryKey: the open command creates it, the close command drops it, and every
 * other registry command goes through OpenKey first. Before a write or a delete, the command asks
 * through CheckFileAccess, and a refusal makes it return without an error. Store calls run inside
 * Guarded, so an ERegistryStore becomes a script error. The association commands use their own
 * store on root kClassesRoot, and they undo their key writes when the desktop side fails.
 */
#include "system/registry_commands.h"

#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "commands/args.h"
#include "core/commandrow.h"
#include "core/errors.h"
#include "core/kobubase.h"
#include "core/sjis.h"
#include "host/security.h"
#include "platform/cp932.h"
#include "platform/desktop_associations.h"
#include "platform/paths.h"
#include "platform/registry_store.h"
#include "system/file_commands.h"

namespace kobu {

// The key the registry commands work on: at most one per interpreter.
struct TOpenRegistryKey {
  // Overwritten by CmdRegistryOpen with a root index it has checked to lie in 0 to
  // kRegistryRoots-1.
  int Root = 1;
  std::vector<std::string> Key;
  std::string Path;  // the pieces joined with "\", as the questions show it
  // Any key stored in base.RegistryKey has a Store, because CmdRegistryOpen assigns the key only
  // after the store was made.
  std::unique_ptr<TRegistryStore> Store;
};

namespace {

// The root index under which the association commands write all their keys.
constexpr int kClassesRoot = 0;

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Example: {"Software","A"} gives "Software\A", and no pieces give the empty text.
std::string JoinKey(const std::vector<std::string>& pieces) {
  std::string out;
  for (const auto& p : pieces) out += (out.empty() ? "" : "\\") + p;
  return out;
}

// Marked noreturn so callers can go on as if the arguments were valid; the message names the
// command as RunningCommandName reports it.
[[noreturn]] void ArgumentError(TKobuBase& base, const char* commandUtf8) {
  ScriptError(base, "\"%s\"命令の引数に誤りがあります。", {RunningCommandName(base, commandUtf8)});
}

[[noreturn]] void StoreFailed(TKobuBase& base, const ERegistryStore& e) {
  // The store's reason is UTF-8 and is converted to CP932 before it goes into the message.
  ScriptError(base, "レジストリの読み書きに失敗しました。理由は,%s", {Utf8ToCp932(e.what())});
}

// Runs a store operation; a failure of the database becomes a script error.
template <typename F>
auto Guarded(TKobuBase& base, F f) -> decltype(f()) {
  // Only ERegistryStore is caught; other exceptions pass through. StoreFailed never returns, so no
  // value is needed after the catch.
  try {
    return f();
  } catch (const ERegistryStore& e) {
    StoreFailed(base, e);
  }
}

// The open key; the test comes before any argument is read or question asked.
TOpenRegistryKey& OpenKey(TKobuBase& base) {
  if (!base.RegistryKey) ScriptError(base, "レジストリが開かれていません。");
  return *base.RegistryKey;
}

[[noreturn]] void WrongType(TKobuBase& base, const std::string& name) {
  ScriptError(base, "レジストリの値\"%s\"の種類が違います。", {name});
}

// "レジストリ"path"の,"name"に,"CR LF"value"が書き込まれます。よろしいですか？"
bool MayWrite(TKobuBase& base, const TOpenRegistryKey& key, const std::string& name, const std::string& value) {
  // The file argument is "*", and the question puts the value on its own line after CR LF. A false
  // result means the user refused, and callers then stop silently.
  return CheckFileAccess(base, "*",
                         sj("レジストリ") + Quoted(key.Path) + sj("の,") + Quoted(name) + sj("に,") + "\r\n" +
                             Quoted(value) + sj("が書き込まれます。よろしいですか？"));
}

bool MayDelete(TKobuBase& base, const TOpenRegistryKey& key, const std::string& name, const char* endingUtf8) {
  // endingUtf8 ends the question, which lets the same wording serve both value and key deletions.
  return CheckFileAccess(base, "*", sj("レジストリ") + Quoted(key.Path) + sj("の,") + Quoted(name) + sj(endingUtf8));
}

// Reads up to four bytes as a little-endian number and prints it signed; for example, 01 00 00 00
// gives "1" and FF FF FF FF gives "-1".
std::string DwordText(const std::string& data) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4 && i < data.size(); ++i) v |= static_cast<uint32_t>(static_cast<unsigned char>(data[i])) << (8 * i);
  return std::to_string(static_cast<int32_t>(v));
}

// The inverse of DwordText: -2 becomes FE FF FF FF, least significant byte first.
std::string DwordBytes(int32_t value) {
  uint32_t v = static_cast<uint32_t>(value);
  std::string out(4, '\0');
  for (size_t i = 0; i < 4; ++i) out[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return out;
}

// Registry commands -------------------------------------------------------

void CmdRegistryOpen(TKobuBase& base) {
  // Both arguments are read before any key is dropped, in the order path then root.
  std::string path = ArgText(base);
  std::string rootText = ArgText(base);
  // Whatever fails below, no key is left open.
  base.RegistryKey.reset();
  // The -1 given as the second argument is outside 0 to kRegistryRoots-1, so the range test below
  // refuses it.
  long long root = IntegerText(rootText, -1);
  std::vector<std::string> pieces;
  if (root < 0 || root >= kRegistryRoots || !SplitKeyPath(path, pieces)) ArgumentError(base, "レジストリ開く");
  // The key is built aside and moved in only at the end, so a failed store call leaves
  // base.RegistryKey empty.
  auto key = std::make_shared<TOpenRegistryKey>();
  key->Root = static_cast<int>(root);
  key->Key = pieces;
  key->Path = JoinKey(pieces);
  Guarded(base, [&] {
    key->Store = std::make_unique<TRegistryStore>();
    // Opening a path that does not exist creates it.
    if (!key->Store->KeyExists(key->Root, key->Key)) key->Store->CreateKey(key->Root, key->Key);
  });
  base.RegistryKey = std::move(key);
}

void CmdRegistryClose(TKobuBase& base) {
  // Closing when nothing is open is a script error, not a silent no-op.
  OpenKey(base);
  base.RegistryKey.reset();
}

void CmdRegistryRead(TKobuBase& base) {
  TOpenRegistryKey& key = OpenKey(base);
  std::string name = ArgText(base);
  TRegistryValue v;
  // A missing value reads as empty text without an error, while a value that exists but is not
  // text is an error.
  if (!Guarded(base, [&] { return key.Store->ReadValue(key.Root, key.Key, name, v); })) v.Data.clear();
  else if (v.Type != rtText) WrongType(base, name);
  // Only the first byte decides the result's kind: "12ab" gives "e", while "ab" and "" give "s".
  bool number = !v.Data.empty() && (v.Data[0] == '$' || (v.Data[0] >= '0' && v.Data[0] <= '9'));
  SetResult(base, std::move(v.Data), number ? "e" : "s");
}

void CmdRegistryWrite(TKobuBase& base) {
  TOpenRegistryKey& key = OpenKey(base);
  std::string name = ArgText(base);
  // Only the value name comes from the arguments; the written text is the current value of
  // base.Sore.
  std::string value = base.Sore->Value.Text();
  if (!MayWrite(base, key, name, value)) return;
  Guarded(base, [&] { key.Store->WriteValue(key.Root, key.Key, name, {rtText, value}); });
}

void CmdRegistryReadDword(TKobuBase& base) {
  TOpenRegistryKey& key = OpenKey(base);
  std::string name = ArgText(base);
  TRegistryValue v;
  // Unlike the text read, a missing value is an error here.
  if (!Guarded(base, [&] { return key.Store->ReadValue(key.Root, key.Key, name, v); }))
    ScriptError(base, "レジストリの値\"%s\"がありません。", {name});
  // A DWORD value must hold exactly four bytes, so DwordText always gets a full number here.
  if (v.Type != rtDword || v.Data.size() != 4) WrongType(base, name);
  SetLastValue(base, DwordText(v.Data), "e");
}

void CmdRegistryWriteDword(TKobuBase& base) {
  TOpenRegistryKey& key = OpenKey(base);
  std::string name = ArgText(base);
  int32_t value = ArgInteger(base);
  // The question shows the number in decimal, not the four bytes that are stored.
  if (!MayWrite(base, key, name, std::to_string(value))) return;
  Guarded(base, [&] { key.Store->WriteValue(key.Root, key.Key, name, {rtDword, DwordBytes(value)}); });
}

// The stored bytes of a value of any type, and one zero byte after them; a
// value that is not there reads as the empty text. The size argument is
// taken only to keep the statement's shape: the stored size rules.
void CmdRegistryReadBinary(TKobuBase& base) {
  TOpenRegistryKey& key = OpenKey(base);
  // The first argument is the count; it is read so that the name comes next, and then it is
  // discarded.
  ArgText(base);
  std::string name = ArgText(base);
  TRegistryValue v;
  std::string out;
  // For example, stored bytes 01 02 give 01 02 00.
  if (Guarded(base, [&] { return key.Store->ReadValue(key.Root, key.Key, name, v); })) out = v.Data + '\0';
  SetResult(base, std::move(out), "s");
}

// Only the bytes the value has are written, however large the count: a
// count past its end never reads beyond it.
void CmdRegistryWriteBinary(TKobuBase& base) {
  TOpenRegistryKey& key = OpenKey(base);
  // The arguments are read in the order count, name, value.
  int32_t count = ArgInteger(base);
  std::string name = ArgText(base);
  std::string value = ArgText(base);
  if (count < 0) ArgumentError(base, "レジストリにバイナリを書く");
  // An empty value becomes a single zero byte before the cut. For example, value "abc" with count
  // 2 gives "ab", count 10 keeps "abc", and "" with count 0 gives nothing.
  if (value.empty()) value.assign(1, '\0');
  if (static_cast<size_t>(count) < value.size()) value.resize(static_cast<size_t>(count));
  // The question shows the bytes after the cut, as they will be written.
  if (!MayWrite(base, key, name, value)) return;
  Guarded(base, [&] { key.Store->WriteValue(key.Root, key.Key, name, {rtBinary, value}); });
}

void CmdRegistryDeleteValue(TKobuBase& base) {
  TOpenRegistryKey& key = OpenKey(base);
  std::string name = ArgText(base);
  if (!MayDelete(base, key, name, "の値が,削除されます。よろしいですか？")) return;
  if (!Guarded(base, [&] { return key.Store->DeleteValue(key.Root, key.Key, name); }))
    ScriptError(base, "\"%s\"が削除できません。", {name});
}

void CmdRegistryDeleteKey(TKobuBase& base) {
  TOpenRegistryKey& key = OpenKey(base);
  std::string name = ArgText(base);
  std::vector<std::string> sub;
  // The name is a path below the open key; a name SplitKeyPath cannot split is an argument error,
  // raised before any question.
  if (!SplitKeyPath(name, sub)) ArgumentError(base, "レジストリキー削除");
  if (!MayDelete(base, key, name, "キーが,削除されます。よろしいですか？")) return;
  // The deleted key is the open key's path with the name's pieces added.
  std::vector<std::string> path = key.Key;
  path.insert(path.end(), sub.begin(), sub.end());
  // An empty name names no subkey: the open key itself is not deleted by it.
  if (sub.empty() || !Guarded(base, [&] { return key.Store->DeleteKey(key.Root, path); }))
    ScriptError(base, "\"%s\"が削除できません。", {name});
}

void CmdRegistrySubKeys(TKobuBase& base) {
  TOpenRegistryKey& key = OpenKey(base);
  std::vector<std::string> names = Guarded(base, [&] { return key.Store->SubKeys(key.Root, key.Key); });
  std::string text;
  // Each subkey name gets its own CR LF-ended line, and the whole text then goes through TrimText.
  for (const auto& n : names) text += n + "\r\n";
  SetLastValue(base, TrimText(text), "s");
}

// File associations -------------------------------------------------------

// The runtime's folder as scripts see it (ending in "/").
std::string RuntimeFolder(TKobuBase& base) {
  // A script variable with this name wins, but only when the word is a variable; any other kind
  // falls back to the executable's folder.
  if (THashNode* n = base.Words.Find(sj("ランタイムのパス"), false); n && n->Kind == wkVariable) return n->Value.Text();
  return FolderPart(NormalisedPath(base.ExecutablePath));
}

bool IsRegularFile(const std::string& native) {
  struct stat st {};
  // stat follows links, so a link to a regular file passes, while folders and devices fail.
  return stat(native.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A script extension that could leave its key, or name a folder or another
// MIME type, is no extension.
bool IsPlainExtension(std::string_view ext) {
  // Stepping whole characters keeps a Shift-JIS trail byte such as 0x5C from being taken for "\".
  for (size_t i = 0; i < ext.size(); i += CharLenAt(ext, i)) {
    unsigned char c = static_cast<unsigned char>(ext[i]);
    if (c < 0x20 || c == '\\' || c == '/' || c == 0x7F) return false;
  }
  return true;
}

std::string DropLeadingPoint(std::string ext) {
  // Only one point is removed: "..txt" becomes ".txt", and "." becomes empty.
  if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
  return ext;
}

// What one key held before an association wrote it: put back as it was when
// the desktop side fails.
struct TKeyBefore {
  std::vector<std::string> key;
  // hadDefault and value mean something only when existed is true.
  bool existed = false;
  bool hadDefault = false;
  TRegistryValue value;
};

void Restore(TRegistryStore& store, std::vector<TKeyBefore>& before) {
  // Values first, then the keys that were not there, deepest first.
  for (auto& b : before) {
    // A key that was not there has no old value and is removed in the second loop instead.
    if (!b.existed) continue;
    if (b.hadDefault) store.WriteValue(kClassesRoot, b.key, "", b.value);
    else store.DeleteValue(kClassesRoot, b.key, "");
  }
  // The list is built parents first, so walking it backwards deletes children before their
  // parents.
  for (auto it = before.rbegin(); it != before.rend(); ++it)
    if (!it->existed) store.DeleteKey(kClassesRoot, it->key);
}

void CmdAssociate(TKobuBase& base) {
  // The arguments are read in the order description, program, extension; an empty program or
  // extension does nothing and raises no error.
  std::string description = TrimText(ArgText(base));
  std::string program = TrimText(ArgText(base));
  std::string ext = TrimText(ArgText(base));
  if (program.empty() || ext.empty()) return;
  std::string programPath = ResolveReadPath(base, program);
  if (!IsRegularFile(NativePath(programPath)))
    ScriptError(base, "\"%s\"命令の引数に誤りがあります。:\"%s\"が存在しません。",
                {RunningCommandName(base, "関連付ける"), program});
  // An extension that was only "." becomes empty and returns below without an error.
  ext = DropLeadingPoint(std::move(ext));
  std::vector<std::string> extKey;
  if (ext.empty()) return;
  if (!IsPlainExtension(ext) || !SplitKeyPath("." + ext, extKey)) ArgumentError(base, "関連付ける");

  // A store of its own, independent of any key the registry commands have open.
  std::unique_ptr<TRegistryStore> store = Guarded(base, [] { return std::make_unique<TRegistryStore>(); });
  // Whether the extension key already exists only changes the question's wording; the writes are
  // the same.
  bool associated = Guarded(base, [&] { return store->KeyExists(kClassesRoot, extKey); });
  std::string question = associated ? sj("既に関連付けされている拡張子") + Quoted(ext) + sj("を、") + Quoted(program) +
                                          sj("へ関連付けを変更します。")
                                    : sj("拡張子") + Quoted(ext) + sj("を、") + Quoted(program) + sj("へ関連付けます。");
  if (!CheckFileAccess(base, "*", question)) return;

  // Example: "txt" gives the type "txtFile", and its command key is txtFile\shell\open\command.
  const std::string type = ext + "File";
  const std::vector<std::string> typeKey = {type};
  struct TWrite {
    std::vector<std::string> key;
    std::string value;
  };
  const std::vector<TWrite> writes = {
      {extKey, type},
      {typeKey, description},
      {{type, "DefaultIcon"}, Quoted(RuntimeFolder(base) + "koburane.ico")},
      {{type, "shell", "open", "command"}, Quoted(program) + " " + Quoted("%1")},
  };
  // Every key the writes may create, parents before their children.
  const std::vector<std::vector<std::string>> touched = {
      extKey, typeKey, {type, "DefaultIcon"}, {type, "shell"}, {type, "shell", "open"}, {type, "shell", "open", "command"}};
  // The snapshot must be taken before any write, because Restore puts back exactly what it
  // records.
  std::vector<TKeyBefore> before;
  Guarded(base, [&] {
    for (const auto& k : touched) {
      TKeyBefore b;
      b.key = k;
      b.existed = store->KeyExists(kClassesRoot, k);
      if (b.existed) b.hadDefault = store->ReadValue(kClassesRoot, k, "", b.value);
      before.push_back(std::move(b));
    }
  });

  std::string error;
  try {
    // Each write sets the key's default value, and a failure partway rolls back whatever was
    // already written.
    for (const auto& w : writes) store->WriteValue(kClassesRoot, w.key, "", {rtText, w.value});
  } catch (const ERegistryStore& e) {
    try {
      Restore(*store, before);
    } catch (const ERegistryStore&) {
      // The first failure is the one worth reporting.
    }
    StoreFailed(base, e);
  }
  // The desktop side gets UTF-8 text and the canonical native path of the program.
  if (AssociateExtension(Cp932ToUtf8(ext), CanonicalTarget(NativePath(programPath)), Cp932ToUtf8(description), error))
    return;
  // If this rollback itself fails, Guarded reports the store failure and the desktop error is
  // never shown.
  Guarded(base, [&] { Restore(*store, before); });
  ScriptError(base, "拡張子\"%s\"の関連付けに失敗しました。理由は,%s", {ext, Utf8ToCp932(error)});
}

void CmdRemoveAssociation(TKobuBase& base) {
  std::string ext = TrimText(ArgText(base));
  // An empty extension, and one that cannot name a key, both return silently; the second case
  // returns only after the question has been asked.
  if (ext.empty()) return;
  ext = DropLeadingPoint(std::move(ext));
  if (!CheckFileAccess(base, "*", sj("拡張子") + Quoted(ext) + sj("の関連付けを削除します。"))) return;
  std::vector<std::string> extKey;
  // A name no key can have is associated with nothing.
  if (ext.empty() || !IsPlainExtension(ext) || !SplitKeyPath("." + ext, extKey)) return;
  std::unique_ptr<TRegistryStore> store = Guarded(base, [] { return std::make_unique<TRegistryStore>(); });
  TRegistryValue type;
  bool hasType = false;
  // A missing extension key means there is nothing to remove, and the command returns without an
  // error.
  if (!Guarded(base, [&] {
        if (!store->KeyExists(kClassesRoot, extKey)) return false;
        // The type key's name is taken from the extension key's default value, and only when that
        // value is text.
        hasType = store->ReadValue(kClassesRoot, extKey, "", type) && type.Type == rtText;
        return true;
      }))
    return;
  // The desktop side goes first: when it fails, the keys still tell what is associated.
  std::string error;
  if (!RemoveAssociation(Cp932ToUtf8(ext), error))
    ScriptError(base, "拡張子\"%s\"の関連付けを削除できません。理由は,%s", {ext, Utf8ToCp932(error)});
  // DeleteKey results are not checked: the extension key goes first, then the type key its value
  // named, for example "txtFile".
  Guarded(base, [&] {
    store->DeleteKey(kClassesRoot, extKey);
    std::vector<std::string> typeKey;
    if (hasType && SplitKeyPath(type.Data, typeKey) && !typeKey.empty()) store->DeleteKey(kClassesRoot, typeKey);
  });
}

// Each row gives the command name, its argument pattern, a description, a number and the handler.
const TCommandRow kRows[] = {
    {"レジストリ開く", "?の,?を", "ルートキーの下のレジストリキーを開く", 440, CmdRegistryOpen},
    {"レジストリ閉じる", "", "開いているレジストリキーを閉じる", 441, CmdRegistryClose},
    {"レジストリ読む", "?を", "レジストリから文字列の値を読む", 442, CmdRegistryRead},
    {"レジストリ書く", "?に", "それの値をレジストリに書く", 163, CmdRegistryWrite},
    {"レジストリのバイナリを読む", "?を,?つ", "レジストリからバイナリの値を読む", 443, CmdRegistryReadBinary},
    {"レジストリにバイナリを書く", "?を,?に,?つ", "レジストリにバイナリの値を書く", 418, CmdRegistryWriteBinary},
    {"レジストリのDWORDを読む", "?を", "レジストリからDWORDの値を読む", 444, CmdRegistryReadDword},
    {"レジストリにDWORDを書く", "?を,?に", "レジストリにDWORDの値を書く", 424, CmdRegistryWriteDword},
    {"レジストリ値削除", "?を", "レジストリの値を削除する", 166, CmdRegistryDeleteValue},
    {"レジストリキー削除", "?を", "レジストリのキーを削除する", 167, CmdRegistryDeleteKey},
    {"レジストリサブキー取得", "", "開いているキーのサブキーの一覧を得る", 445, CmdRegistrySubKeys},
    {"関連付ける", "?を,?に,?として", "拡張子をプログラムに関連付ける", 295, CmdAssociate},
    {"関連付けを削除", "?の", "拡張子の関連付けを削除する", 296, CmdRemoveAssociation},
};

}  // namespace

std::span<const TCommandRow> RegistryCommandRows() { return kRows; }

}  // namespace kobu
