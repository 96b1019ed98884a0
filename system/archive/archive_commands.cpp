#include "system/archive/archive_commands.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "commands/args.h"
#include "core/commandrow.h"
#include "core/errors.h"
#include "core/kbhash.h"
#include "core/kobubase.h"
#include "core/sjis.h"
#include "core/ui.h"
#include "host/filemix.h"
#include "host/security.h"
#include "platform/cp932.h"
#include "platform/paths.h"
#include "platform/temp_folder.h"
#include "system/archive/archive_formats.h"
#include "system/file_commands.h"

namespace kobu {

namespace {

std::string SettingText(TKobuBase& base, int word) {
  THashNode* node = base.Settings[word];
  return node ? static_cast<const std::string&>(node->Value) : std::string();
}

// The progress dialog for the length of a command; its stop button ends the
// work at the next file.
class TProgressGuard {
 public:
  TProgressGuard(TKobuBase& base, const std::string& message) : base_(base) {
    if (base_.UI) base_.UI->ShowProgress(message, [this] { stopped_ = true; });
  }
  ~TProgressGuard() {
    if (base_.UI) base_.UI->HideProgress();
  }
  TProgressGuard(const TProgressGuard&) = delete;
  TProgressGuard& operator=(const TProgressGuard&) = delete;
  TArchiveProgress Callback() {
    return [this](const std::string& name, int percent) {
      if (base_.UI) {
        base_.UI->SetProgressMessage(name);
        base_.UI->SetProgress(percent);
        base_.UI->ProcessMessages();
      }
      return !stopped_;
    };
  }

 private:
  TKobuBase& base_;
  bool stopped_ = false;
};

std::string Trimmed(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r' || s[b] == '\n')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n')) --e;
  return s.substr(b, e - b);
}

std::vector<std::string> ListLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string t = Trimmed(text), cur;
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '\r' || t[i] == '\n') {
      if (t[i] == '\r' && i + 1 < t.size() && t[i + 1] == '\n') ++i;
      lines.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(t[i]);
    }
  }
  if (!t.empty()) lines.push_back(cur);
  return lines;
}

std::string WithLzh(const std::string& name) { return ArchiveExtension(name).empty() ? name + ".lzh" : name; }

// The archiver of an archive name: by extension, ".exe" by content.
int SelectArchiver(TKobuBase& base, const std::string& archive, bool& sfx) {
  sfx = false;
  std::string ext = ArchiveExtension(archive);
  if (ext == ".exe") return ArchiverTypeOfContent(NativePath(ResolveReadPath(base, archive)), sfx);
  return ArchiverTypeOfExtension(ext);
}

// Packs the list into the archive; failures come back as EArchive, a type-10
// name as an ordinary error. The command line sent is left in `commandLine`.
void PackList(TKobuBase& base, const std::string& listText, const std::string& archive, std::string& commandLine) {
  std::vector<std::string> lines = ListLines(listText);
  // The base folder is the folder of the longest line (the first of equally
  // long ones); the lines under it are named relative to it.
  std::string longest;
  for (const std::string& l : lines)
    if (l.size() > longest.size()) longest = l;
  std::string baseFolder = FolderPart(longest);
  std::vector<TPackLine> packLines;
  for (const std::string& l : lines) {
    if (l.empty()) continue;
    if (baseFolder.empty() || l.compare(0, baseFolder.size(), baseFolder) != 0) {
      packLines.push_back({l, l});  // named as written, found from the current folder
      continue;
    }
    std::string rest = l.substr(baseFolder.size());
    if (rest.empty()) rest = ".";  // the base folder itself
    packLines.push_back({baseFolder + rest, rest});
  }
  bool sfx = false;
  int type = SelectArchiver(base, archive, sfx);
  if (type == kArcGca) ScriptError(base, "書庫の形式を特定できませんでした。");
  TArchiverOptions o = ParseArchiverOptions(SettingText(base, swPackOptions));
  o["x"] = 1;
  o["jso"] = 1;
  CheckArchiverAvailable(type);
  if (type == kArcRar || type == kArcCab || sfx)
    throw EArchive{sj("この形式では書庫ファイルの作成をサポートしておりません。")};
  std::map<std::string, TPackFile> files = ExpandPackList(packLines, o);
  o["r"] = -1;
  o["p"] = 1;
  std::vector<std::string> names;
  for (const auto& [stored, f] : files) names.push_back(Utf8ToCp932(stored));
  commandLine = ArchiverCommandLine("u", o, archive, baseFolder, names);
  std::string nativeArchive = NativePath(archive);
  if (files.empty()) {
    unlink(nativeArchive.c_str());  // packing nothing leaves no archive
    return;
  }
  std::string ext = ArchiveExtension(archive);
  if (ext == ".exe") ext = type == kArcZip ? ".zip" : type == kArc7z ? ".7z" : type == kArcBz2 ? ".bz2" : type == kArcTgz ? ".tgz" : type == kArcTar ? ".tar" : ".lzh";
  TProgressGuard progress(base, sj("圧縮中..."));
  WriteArchive(nativeArchive, ext, files, progress.Callback());
}

[[noreturn]] void PackFailed(TKobuBase& base, const std::string& commandLine, const std::string& message) {
  ScriptErrorSj(base, FillArgs(sj("ファイル圧縮のエラー。コマンドライン=\"%s\"。オプション=\"%s\"。"),
                               {commandLine, SettingText(base, swPackOptions)}) +
                          message);
}

// 圧縮 (?を,?へ): file list, archive.
void CmdPack(TKobuBase& base) {
  std::string archive = WithLzh(ArgText(base));
  std::string list = ArgText(base);
  if (!CheckFileAccess(base, archive, "\"" + archive + "\"" + sj("へ圧縮します。"))) return;
  std::string commandLine;
  try {
    PackList(base, list, archive, commandLine);
  } catch (const EArchive& e) {
    PackFailed(base, commandLine, e.message);
  }
}

// The archive a command reads: a packed file of the run's container first.
std::string ArchiveReadPath(TKobuBase& base, const std::string& name) {
  std::string packed = ResolvePackedFile(base, name);
  return packed.empty() ? ResolveReadPath(base, name) : packed;
}

// A private copy of the archive a self-extracting program carries.
std::string SfxInnerArchive(const std::string& nativeProgram) {
  uint64_t offset = 0;
  TFileMixReader reader;
  std::string error;
  const std::string& temp = PrivateTempFolder();
  if (temp.empty() || !FindAttachedContainer(nativeProgram, offset) ||
      !reader.Open(nativeProgram, offset, ScriptPath(nativeProgram), error))
    throw EArchive{error.empty() ? sj("書庫の形式を判別できません。") : error};
  std::string pattern = temp + "/sfx-XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  int fd = mkstemp(buf.data());
  if (fd < 0) throw EArchive{sj("書庫の形式を判別できません。")};
  close(fd);
  if (!reader.ExtractEntry(kSfxEntry, buf.data())) {
    unlink(buf.data());
    throw EArchive{sj("書庫の形式を判別できません。")};
  }
  return buf.data();
}

// 解凍 (?を,?へ): archive, destination folder.
void CmdUnpack(TKobuBase& base) {
  std::string dest = ArgText(base);
  std::string archive = WithLzh(ArgText(base));
  if (!CheckFileAccess(base, dest, "\"" + dest + "\"" + sj("へ解凍します。"))) return;
  std::string optionText = SettingText(base, swUnpackOptions);
  try {
    std::string path = ArchiveReadPath(base, archive);
    bool sfx = false;
    std::string ext = ArchiveExtension(archive);
    int type = ext == ".exe" ? ArchiverTypeOfContent(NativePath(path), sfx) : ArchiverTypeOfExtension(ext);
    if (type == kArcGca) throw EArchive{sj("書庫の形式を特定できませんでした。")};
    CheckArchiverAvailable(type);
    TArchiverOptions o = ParseArchiverOptions(optionText);
    o["jse"] = 1;
    o["jso"] = 1;
    std::string native = NativePath(path);
    struct TRemove {
      std::string path;
      ~TRemove() {
        if (!path.empty()) unlink(path.c_str());
      }
    } inner;
    if (sfx) native = inner.path = SfxInnerArchive(native);
    TProgressGuard progress(base, sj("解凍中..."));
    auto refuse = [&base](const std::string& pathSj) { return IsPolicyFile(base, pathSj); };
    ExtractArchive(native, type, NativePath(dest.empty() ? std::string(".") : dest), o["x"] != 0, refuse,
                   progress.Callback());
  } catch (const EArchive& e) {
    ScriptErrorSj(base, FillArgs(sj("解凍のエラー。解凍先\"%s\"、解凍元\"%s\"。オプション=\"%s\"。"),
                                 {dest, archive, optionText}) +
                            e.message);
  }
}

// The script a self-extracting program runs: it unpacks its archive into
// the folder it was started in.
std::string SfxScript() { return sj("「") + kSfxEntry + sj("」を「./」へ解凍\r\n"); }

// Makes the program from an LHA archive (native path).
void MakeSfxProgram(TKobuBase& base, const std::string& nativeArchive, const std::string& program) {
  TArchiverOptions o = ParseArchiverOptions(SettingText(base, swSfxOptions));
  o["jso"] = 1;
  // The archive must be one: unpacking it into nowhere reads every header.
  bool sfx = false;
  if (ArchiverTypeOfContent(nativeArchive, sfx) != kArcLha || sfx)
    ScriptError(base, "書庫の形式を判別できません。");
  const std::string& temp = PrivateTempFolder();
  std::string pattern = temp + "/sfx-XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (temp.empty() || !mkdtemp(buf.data())) ScriptError(base, "ファイル\"%s\"の、読み込みか書き込みに、失敗しました。", {program});
  std::string folder = buf.data();
  std::string carried = folder + "/" + kSfxEntry;
  std::error_code ec;
  std::filesystem::copy_file(nativeArchive, carried, ec);
  std::string error;
  bool ok = !ec && PackProgram(NativePath(base.ExecutablePath), SfxScript(), {ScriptPath(carried)},
                               NativePath(program), error);
  std::filesystem::remove_all(folder, ec);
  if (!ok) ScriptErrorSj(base, error.empty() ? FillArgs(sj("ファイル\"%s\"の、読み込みか書き込みに、失敗しました。"), {program}) : error);
}

// 自己解凍書庫作成 (?を,?へ): file list or ".lzh" archive, program file.
void CmdMakeSfx(TKobuBase& base) {
  std::string program = ArgText(base);
  std::string source = ArgText(base);
  if (!CheckFileAccess(base, program, "\"" + program + "\"" + sj("へ自己解凍書庫を作成します。"))) return;
  std::string ext = ArchiveExtension(source);
  if (ext == ".lzh") {
    std::string path = ResolveReadPath(base, Trimmed(source));
    struct stat st {};
    if (stat(NativePath(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
      ScriptError(base, "ファイル\"%s\"が、ありません。", {path});
    MakeSfxProgram(base, NativePath(path), program);
    return;
  }
  // A file list: packed first into a temporary archive of our own.
  const std::string& temp = PrivateTempFolder();
  if (temp.empty()) ScriptError(base, "ファイル\"%s\"の、読み込みか書き込みに、失敗しました。", {program});
  std::string archive;
  for (int n = 1;; ++n) {
    archive = temp + "/kbpack" + std::to_string(n) + ".lzh";
    struct stat st {};
    if (lstat(archive.c_str(), &st) != 0) break;
  }
  std::string archiveSj = ScriptPath(archive), commandLine;
  try {
    PackList(base, source, archiveSj, commandLine);
  } catch (const EArchive& e) {
    PackFailed(base, commandLine, e.message);
  }
  struct stat st {};
  if (stat(archive.c_str(), &st) != 0) return;  // an empty list makes nothing
  MakeSfxProgram(base, archive, program);
  unlink(archive.c_str());
}

const TCommandRow kRows[] = {
    {"圧縮", "?を,?へ", "ファイルの一覧を書庫へ圧縮する", 135, CmdPack},
    {"解凍", "?を,?へ", "書庫をフォルダへ解凍する", 136, CmdUnpack},
    {"自己解凍書庫作成", "?を,?へ", "ファイルの一覧か書庫から自己解凍書庫を作る", 137, CmdMakeSfx},
};

}  // namespace

std::span<const TCommandRow> ArchiveCommandRows() { return kRows; }

}  // namespace kobu
