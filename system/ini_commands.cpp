// INI file commands: one open file per run, values read and written by
// section and key. The window-position commands share the family; their
// handlers live with the main window (gui/).
#include "system/ini_commands.h"

#include <sys/stat.h>
#include <unistd.h>

#include "commands/args.h"
#include "core/commandrow.h"
#include "core/errors.h"
#include "core/kobubase.h"
#include "host/security.h"
#include "platform/cp932.h"
#include "platform/paths.h"
#include "system/file_commands.h"
#include "system/inifile.h"

namespace kobu {

namespace {

// What a file name means to the INI commands: a relative name lies in the
// current folder.
std::string IniPath(TKobuBase& base, const std::string& name) { return ResolveReadPath(base, InCurrentFolder(name)); }

bool HighSecurity(TKobuBase& base) {
  if (base.SecurityLevel == -1) DetermineSecurityLevel(base);
  return base.SecurityLevel == 2;
}

const std::string& OpenIniFile(TKobuBase& base, const char* command) {
  if (base.IniFile.empty())
    ScriptError(base, "\"%s\"予めINIファイルを開いておく必要があります。", {RunningCommandName(base, command)});
  return base.IniFile;
}

[[noreturn]] void IniFailed(TKobuBase& base, const std::string& key, const std::string& section) {
  ScriptErrorSj(base, sj("INIファイル書き込みに失敗。ファイル名=") + base.IniFile + sj(" キー名=") + key +
                          sj(" セクション=") + section);
}

// INIファイル開く (?の): the file is made by the first write; making it is asked first.
void CmdIniOpen(TKobuBase& base) {
  std::string path = IniPath(base, ArgText(base));
  struct stat st {};
  bool exists = stat(NativePath(path).c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) ScriptError(base, "ファイル\"%s\"の、読み込みか書き込みに、失敗しました。", {path});
  if (!exists && !CheckFileAccess(base, path, sj("設定ファイル") + "\"" + path + "\"" + sj("を作成します。"))) return;
  base.IniFile = path;
}

void CmdIniClose(TKobuBase& base) { base.IniFile.clear(); }

// INIファイル書く (?を,?の,?へ): value, section, key.
void CmdIniWrite(TKobuBase& base) {
  std::string key = ArgText(base);
  std::string section = ArgText(base);
  std::string value = ArgText(base);
  if (HighSecurity(base)) return;
  const std::string& file = OpenIniFile(base, "INIファイル書く");
  std::string question = FillArgs(sj("設定ファイル\"%s\"にある[%s]の\"%s\"に値を書き込みます。"), {file, section, key});
  if (!CheckFileAccess(base, file, question)) return;
  // Names and values that would break a line of the file are refused there.
  if (!WriteIniValue(NativePath(file), section, key, value)) IniFailed(base, key, section);
}

// INIファイル読む (?に,?の,?を): variable, section, key.
void CmdIniRead(TKobuBase& base) {
  std::string key = ArgText(base);
  std::string section = ArgText(base);
  THashNode* var = ArgWord(base, true);
  if (HighSecurity(base)) return SetResult(base, std::string(), "s");
  const std::string& file = OpenIniFile(base, "INIファイル読む");
  if (var->Reserved) ScriptError(base, "\"%s\"は、読取専用です。", {var->Name});
  // A file that is missing holds no values; one that cannot be read fails.
  std::string native = NativePath(file);
  struct stat st {};
  if (stat(native.c_str(), &st) == 0 && (!S_ISREG(st.st_mode) || access(native.c_str(), R_OK) != 0))
    IniFailed(base, key, section);
  std::string value = ReadIniValue(native, section, key);
  var->Value = value;
  var->TypeMark = "s";
  SetResult(base, value, "s");
}

const TCommandRow kRows[] = {
    {"INIファイル開く", "?の", "INIファイルを開く", 271, CmdIniOpen},
    {"INIファイル閉じる", "", "INIファイルを閉じる", 446, CmdIniClose},
    {"INIファイル書く", "?を,?の,?へ", "INIファイルに値を書く", 273, CmdIniWrite},
    {"INIファイル読む", "?に,?の,?を", "INIファイルから値を変数に読む", 448, CmdIniRead},
    // The main window's handlers bind these (gui/).
    {"フォームの位置記録", "へ", "母艦の位置をINIファイルへ記録する", 275, nullptr},
    {"フォームの位置復元", "から", "母艦の位置をINIファイルから復元する", 449, nullptr},
};

}  // namespace

std::string InCurrentFolder(const std::string& name) {
  return IsAbsolutePath(name) ? name : CurrentFolderWithSlash() + name;
}

std::span<const TCommandRow> IniCommandRows() { return kRows; }

}  // namespace kobu
