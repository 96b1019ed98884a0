#include "system/archive/archive_formats.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <filesystem>

#include "core/errors.h"
#include "core/sjis.h"
#include "host/filemix.h"
#include "platform/cp932.h"
#include "platform/paths.h"
#include "system/archive/lha_writer.h"
#include "system/file_commands.h"

namespace kobu {

namespace {

const std::array<const char*, kArchiverSwitchCount> kSwitches = {
    "a",   "c",   "e",   "f",   "h",   "i",   "l",   "m",   "n",   "o",   "p",   "r",   "s",   "t",   "u",
    "x",   "y",   "z",   "jc",  "jd",  "je",  "jf",  "jh",  "ji",  "jm",  "jn",  "jp",  "jr",  "jsb", "jsc",
    "jsd", "jse", "jsf", "jsl", "jso", "jss", "jst", "jsv", "jsz", "jw",  "jyc", "jyd", "jyk", "jyn", "jyo",
    "ga",  "gd",  "ge",  "gf",  "gj",  "gm",  "gn",  "go",  "gp",  "gs",  "gu",  "gw"};

int SwitchIndex(std::string_view name) {
  for (int i = 0; i < kArchiverSwitchCount; ++i)
    if (name == kSwitches[i]) return i;
  return -1;
}

[[noreturn]] void Fail(std::string messageSj) { throw EArchive{std::move(messageSj)}; }

[[noreturn]] void FailFile(const std::string& nativePath) {
  Fail(FillArgs(sj("ファイル\"%s\"の、読み込みか書き込みに、失敗しました。"), {ScriptPath(nativePath)}));
}

// libarchive's own words for its last failure.
[[noreturn]] void FailLibrary(archive* a) {
  const char* text = a ? archive_error_string(a) : nullptr;
  Fail(text && *text ? Utf8ToCp932(text) : sj("書庫の読み書きに失敗しました。"));
}

// Names inside archives travel as UTF-8 whatever the user's locale is:
// libarchive converts them through the locale of the thread.
class TUtf8Locale {
 public:
  TUtf8Locale() {
    loc_ = newlocale(LC_ALL_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (loc_) old_ = uselocale(loc_);
  }
  ~TUtf8Locale() {
    if (!loc_) return;
    uselocale(old_);
    freelocale(loc_);
  }
  TUtf8Locale(const TUtf8Locale&) = delete;
  TUtf8Locale& operator=(const TUtf8Locale&) = delete;

 private:
  locale_t loc_ = static_cast<locale_t>(0), old_ = static_cast<locale_t>(0);
};

struct TReadCloser {
  archive* a;
  ~TReadCloser() { archive_read_free(a); }
};

struct TFd {
  int fd = -1;
  explicit TFd(int f = -1) : fd(f) {}
  ~TFd() {
    if (fd >= 0) close(fd);
  }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  TFd(TFd&& o) noexcept : fd(o.fd) { o.fd = -1; }
  TFd& operator=(TFd&& o) noexcept {
    if (this != &o) {
      if (fd >= 0) close(fd);
      fd = o.fd;
      o.fd = -1;
    }
    return *this;
  }
};

mode_t CurrentUmask() {
  mode_t m = umask(022);
  umask(m);
  return m;
}

bool HasWildcard(std::string_view s) {
  for (size_t i = 0; i < s.size(); i += CharLenAt(s, i))
    if (s[i] == '*' || s[i] == '?') return true;
  return false;
}

// The parts of a stored or read name, split at "/" and "\" (UTF-8 text).
std::vector<std::string> NameParts(std::string_view name) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : name) {
    if (c == '/' || c == '\\') {
      if (!cur.empty()) parts.push_back(std::move(cur));
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  if (!cur.empty()) parts.push_back(std::move(cur));
  return parts;
}

}  // namespace

const std::array<const char*, kArchiverSwitchCount>& ArchiverSwitchNames() { return kSwitches; }

int8_t& TArchiverOptions::operator[](std::string_view name) { return Number[SwitchIndex(name)]; }
int8_t TArchiverOptions::operator[](std::string_view name) const { return Number[SwitchIndex(name)]; }

TArchiverOptions ParseArchiverOptions(std::string_view text) {
  TArchiverOptions o;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
    size_t start = i;
    while (i < text.size() && !(text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n'))
      i += CharLenAt(text, i);
    std::string_view piece = text.substr(start, std::min(i, text.size()) - start);
    if (piece.empty()) continue;
    if (piece[0] == '-') piece.remove_prefix(1);
    if (piece.size() < 2) continue;
    char last = piece.back();
    // A double-byte character never ends in a digit we could take: its
    // trail byte might be one, so the piece must end in a single-byte digit.
    size_t lastStart = 0;
    for (size_t k = 0; k < piece.size(); k += CharLenAt(piece, k)) lastStart = k;
    if (lastStart != piece.size() - 1 || last < '0' || last > '9') continue;
    int index = SwitchIndex(piece.substr(0, piece.size() - 1));
    if (index >= 0) o.Number[index] = static_cast<int8_t>(last - '0');
  }
  return o;
}

std::string ArchiverCommandLine(std::string_view command, const TArchiverOptions& o, const std::string& archive,
                                const std::string& baseFolder, const std::vector<std::string>& files) {
  std::string line(command);
  line += " -+";
  for (int i = 0; i < kArchiverSwitchCount; ++i)
    if (o.Number[i] != -1) line += std::string(" -") + kSwitches[i] + static_cast<char>('0' + o.Number[i]);
  line += " " + o.UserOptions;
  line += "\"" + archive + "\"";
  if (!baseFolder.empty()) {
    std::string folder = baseFolder;
    if (folder.back() != '/' && folder.back() != '\\') folder += "/";
    line += " \"" + folder + "\"";
  }
  for (const std::string& f : files) line += " \"" + f + "\"";
  line += o.UserFileList;
  return line;
}

std::string ArchiveExtension(std::string_view nameSj) {
  std::string file = FileNamePart(nameSj);
  size_t dot = std::string::npos;
  for (size_t i = 0; i < file.size(); i += CharLenAt(file, i))
    if (file[i] == '.') dot = i;
  if (dot == std::string::npos) return {};
  std::string ext = file.substr(dot);
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext;
}

int ArchiverTypeOfExtension(std::string_view ext) {
  struct TRow {
    const char* ext;
    int type;
  };
  static const TRow rows[] = {{".lzh", kArcLha}, {".zip", kArcZip},  {".jar", kArcZip}, {".cab", kArcCab},
                              {".arj", kArcArj}, {".tar", kArcTar},  {".a", kArcTar},   {".lib", kArcTar},
                              {".deb", kArcTar}, {".rpm", kArcTar},  {".cpio", kArcTar}, {".tgz", kArcTgz},
                              {".gz", kArcTgz},  {".z", kArcTgz},    {".taz", kArcTgz}, {".bz2", kArcBz2},
                              {".rar", kArcRar}, {".gza", kArcBga},  {".bza", kArcBga}, {".gca", kArcGca},
                              {".7z", kArc7z}};
  for (const TRow& r : rows)
    if (ext == r.ext) return r.type;
  return kArcUnknown;
}

int ArchiverTypeOfContent(const std::string& nativePath, bool& sfx) {
  sfx = false;
  uint64_t offset = 0;
  if (FindAttachedContainer(nativePath, offset)) {
    TFileMixReader reader;
    std::string error;
    if (reader.Open(nativePath, offset, ScriptPath(nativePath), error) && reader.HasEntry(kSfxEntry)) {
      sfx = true;
      return kArcLha;
    }
  }
  TUtf8Locale utf8;
  archive* a = archive_read_new();
  TReadCloser closer{a};
  archive_read_support_filter_all(a);
  archive_read_support_format_all(a);
  archive_entry* entry = nullptr;
  if (archive_read_open_filename(a, nativePath.c_str(), 65536) != ARCHIVE_OK) return kArcUnknown;
  if (archive_read_next_header(a, &entry) < ARCHIVE_WARN) return kArcUnknown;
  int filter = archive_filter_code(a, 0);
  switch (archive_format(a) & ARCHIVE_FORMAT_BASE_MASK) {
    case ARCHIVE_FORMAT_LHA: return kArcLha;
    case ARCHIVE_FORMAT_ZIP: return kArcZip;
    case ARCHIVE_FORMAT_CAB: return kArcCab;
    case ARCHIVE_FORMAT_RAR:
    case ARCHIVE_FORMAT_RAR_V5: return kArcRar;
    case ARCHIVE_FORMAT_7ZIP: return kArc7z;
    case ARCHIVE_FORMAT_TAR:
    case ARCHIVE_FORMAT_CPIO:
    case ARCHIVE_FORMAT_AR:
      if (filter == ARCHIVE_FILTER_BZIP2) return kArcBz2;
      if (filter == ARCHIVE_FILTER_NONE) return kArcTar;
      return kArcTgz;
    default: return kArcUnknown;
  }
}

void CheckArchiverAvailable(int type) {
  const char* description = nullptr;
  const char* library = nullptr;
  if (type == kArcArj) description = "ARJ 形式書庫", library = "UNARJ32J.DLL";
  else if (type == kArcBga) description = "BGA 形式書庫", library = "BGA32.DLL";
  if (type == kArcUnknown) Fail(sj("書庫の形式を判別できません。"));
  if (!description) return;
  // The message's placeholders are numbered: %0:s the format, %1:s the library.
  Fail(sj(description) + sj(" を扱うには ") + library + sj(" が 必要です。"));
}

// File-list expansion --------------------------------------------------------

namespace {

struct TExpander {
  const TArchiverOptions& o;
  std::map<std::string, TPackFile>& out;

  bool Hidden(const std::string& name) const { return name.size() > 1 && name[0] == '.' && o["a"] <= 0; }

  // Searches the native folder for names matching the mask; `stored` is the
  // stored-name prefix of that folder ("" or ending in "/").
  void Search(const std::string& nativeFolder, const std::string& stored, const std::string& maskSj, bool recurse) {
    DIR* dir = opendir(nativeFolder.empty() ? "." : nativeFolder.c_str());
    if (!dir) return;
    std::vector<std::string> names;
    while (dirent* e = readdir(dir)) {
      std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    std::vector<std::string> folders;
    for (const std::string& name : names) {
      if (Hidden(name)) continue;
      std::string path = nativeFolder.empty() ? name : nativeFolder + "/" + name;
      struct stat lst {}, st {};
      if (lstat(path.c_str(), &lst) != 0) continue;
      if (S_ISDIR(lst.st_mode)) {
        folders.push_back(name);
        continue;
      }
      if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
      if (!FileMaskMatches(ScriptPath(name), maskSj)) continue;
      TPackFile f;
      f.source = path;
      f.mtime = st.st_mtime;
      f.mode = st.st_mode & 0777;
      out[stored + name] = f;
    }
    if (!recurse) return;
    for (const std::string& name : folders)
      Search(nativeFolder.empty() ? name : nativeFolder + "/" + name, stored + name + "/", maskSj, true);
  }
};

// The stored form of a folder part: relative, without "." and "..".
std::string StoredPrefix(const std::string& nativeFolder) {
  std::string prefix;
  for (const std::string& part : NameParts(nativeFolder))
    if (part != "." && part != "..") prefix += part + "/";
  return prefix;
}

}  // namespace

std::map<std::string, TPackFile> ExpandPackList(const std::vector<TPackLine>& lines, const TArchiverOptions& o) {
  std::map<std::string, TPackFile> out;
  TExpander ex{o, out};
  for (const TPackLine& pl : lines) {
    const std::string& line = pl.named;
    const std::string& full = pl.path;
    if (line.empty() || full.empty()) continue;
    std::string native = NativePath(full);
    std::string nativeLine = NativePath(line);
    struct stat st {};
    std::string folderNative, storedPrefix, mask;
    if (o["r"] > 1 && stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      while (native.size() > 1 && native.back() == '/') native.pop_back();
      folderNative = native;
      storedPrefix = StoredPrefix(nativeLine);
      mask = "*.*";
    } else {
      std::string folderSj = FolderPart(full);
      folderNative = NativePath(folderSj);
      while (folderNative.size() > 1 && folderNative.back() == '/') folderNative.pop_back();
      storedPrefix = StoredPrefix(NativePath(FolderPart(line)));
      mask = FileNamePart(full);
    }
    if (mask.empty()) continue;
    bool recurse = o["r"] > 0 && (o["p"] <= 0 || HasWildcard(mask));
    ex.Search(folderNative, storedPrefix, mask, recurse);
  }
  return out;
}

// Packing ----------------------------------------------------------------------

namespace {

// A new file beside the archive, under a name nobody can guess, renamed over
// the archive when it is complete and removed otherwise.
class TTempBeside {
 public:
  explicit TTempBeside(const std::string& target) : target_(target) {
    std::string folder = target.substr(0, target.rfind('/') == std::string::npos ? 0 : target.rfind('/') + 1);
    std::string pattern = folder + ".kobu-archive-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    fd_ = mkstemp(buf.data());
    if (fd_ < 0) FailFile(target);
    path_ = buf.data();
  }
  ~TTempBeside() {
    if (fd_ >= 0) close(fd_);
    if (!done_) unlink(path_.c_str());
  }
  TTempBeside(const TTempBeside&) = delete;
  TTempBeside& operator=(const TTempBeside&) = delete;
  int Fd() const { return fd_; }
  void Commit() {
    struct stat st {};
    mode_t mode = (stat(target_.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ? (st.st_mode & 0777) : (0666 & ~CurrentUmask());
    if (fsync(fd_) != 0 || fchmod(fd_, mode) != 0 || close(fd_) != 0) {
      fd_ = -1;
      FailFile(target_);
    }
    fd_ = -1;
    if (rename(path_.c_str(), target_.c_str()) != 0) FailFile(target_);
    done_ = true;
  }

 private:
  std::string target_, path_;
  int fd_ = -1;
  bool done_ = false;
};

bool ReadAll(const std::string& path, std::string& data) {
  TFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.fd < 0) return false;
  data.clear();
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd.fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    data.append(buf, static_cast<size_t>(n));
  }
}

bool WriteAllFd(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

void WriteLha(int fd, const std::string& target, const std::map<std::string, TPackFile>& files,
              const TArchiveProgress& progress) {
  size_t done = 0;
  for (const auto& [stored, f] : files) {
    if (progress && !progress(Utf8ToCp932(stored), static_cast<int>(done++ * 100 / files.size())))
      Fail(sj("中断しました。"));
    std::string data, member;
    if (!ReadAll(f.source, data)) FailFile(f.source);
    if (data.size() > 0xFFFFFFFFu) Fail(sj("LHA 形式書庫には 4GB を超えるファイルを格納できません。"));
    LhaAppendMember(member, Utf8ToCp932(stored), data, f.mtime);
    if (!WriteAllFd(fd, member)) FailFile(target);
  }
  std::string end;
  LhaAppendEnd(end);
  if (!WriteAllFd(fd, end)) FailFile(target);
}

// Where libarchive's output goes. A failed write (a full disk) is remembered,
// not passed on: once a write has failed, libarchive's zip writer never frees
// its compressor, so the archive is finished into nothing and the failure is
// reported after it is closed.
struct TFdSink {
  int fd;
  bool failed = false;
  static la_ssize_t Write(archive*, void* user, const void* buf, size_t size) {
    auto* sink = static_cast<TFdSink*>(user);
    if (!sink->failed && !WriteAllFd(sink->fd, std::string_view(static_cast<const char*>(buf), size)))
      sink->failed = true;
    return static_cast<la_ssize_t>(size);
  }
};

void WriteWithLibarchive(int fd, const std::string& target, std::string_view ext,
                         const std::map<std::string, TPackFile>& files, const TArchiveProgress& progress) {
  TUtf8Locale utf8;
  archive* a = archive_write_new();
  struct TWriteCloser {
    archive* a;
    ~TWriteCloser() { archive_write_free(a); }
  } closer{a};
  int r = ARCHIVE_OK;
  if (ext == ".zip" || ext == ".jar") {
    r = archive_write_set_format_zip(a);
    if (r == ARCHIVE_OK) r = archive_write_set_options(a, "zip:hdrcharset=UTF-8");
  } else if (ext == ".7z") {
    r = archive_write_set_format_7zip(a);
  } else if (ext == ".cpio") {
    r = archive_write_set_format_cpio_newc(a);
  } else if (ext == ".a" || ext == ".lib") {
    r = archive_write_set_format_ar_svr4(a);
  } else {
    r = archive_write_set_format_pax_restricted(a);
    if (r == ARCHIVE_OK) {
      if (ext == ".tgz" || ext == ".gz") r = archive_write_add_filter_gzip(a);
      else if (ext == ".taz" || ext == ".z") r = archive_write_add_filter_compress(a);
      else if (ext == ".bz2") r = archive_write_add_filter_bzip2(a);
    }
  }
  if (r != ARCHIVE_OK) FailLibrary(a);
  // As archive_write_open_fd sets it up for a regular file.
  TFdSink sink{fd};
  struct stat st {};
  if (fstat(fd, &st) == 0) archive_write_set_skip_file(a, st.st_dev, st.st_ino);
  archive_write_set_bytes_in_last_block(a, 1);
  if (archive_write_open(a, &sink, nullptr, TFdSink::Write, nullptr) != ARCHIVE_OK) FailLibrary(a);
  size_t done = 0;
  for (const auto& [stored, f] : files) {
    if (progress && !progress(Utf8ToCp932(stored), static_cast<int>(done++ * 100 / files.size())))
      Fail(sj("中断しました。"));
    std::string data;
    if (!ReadAll(f.source, data)) FailFile(f.source);
    archive_entry* e = archive_entry_new();
    struct TEntryFree {
      archive_entry* e;
      ~TEntryFree() { archive_entry_free(e); }
    } entryFree{e};
    archive_entry_copy_pathname(e, stored.c_str());
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_perm(e, f.mode);
    archive_entry_set_size(e, static_cast<la_int64_t>(data.size()));
    archive_entry_set_mtime(e, f.mtime, 0);
    if (archive_write_header(a, e) < ARCHIVE_WARN) FailLibrary(a);
    size_t off = 0;
    while (off < data.size()) {
      la_ssize_t n = archive_write_data(a, data.data() + off, std::min<size_t>(data.size() - off, 1 << 20));
      if (n <= 0) FailLibrary(a);
      off += static_cast<size_t>(n);
    }
    if (archive_write_finish_entry(a) < ARCHIVE_WARN) FailLibrary(a);
  }
  if (archive_write_close(a) != ARCHIVE_OK) FailLibrary(a);
  if (sink.failed) FailFile(target);
}

}  // namespace

void WriteArchive(const std::string& nativeArchive, std::string_view ext, const std::map<std::string, TPackFile>& files,
                  const TArchiveProgress& progress) {
  int type = ArchiverTypeOfExtension(ext);
  bool writable = type == kArcLha || type == kArcZip || type == kArcTgz || type == kArcBz2 || type == kArc7z ||
                  ext == ".tar" || ext == ".cpio" || ext == ".a" || ext == ".lib";
  if (!writable) Fail(sj("この形式では書庫ファイルの作成をサポートしておりません。"));
  TTempBeside temp(nativeArchive);
  if (type == kArcLha) WriteLha(temp.Fd(), nativeArchive, files, progress);
  else WriteWithLibarchive(temp.Fd(), nativeArchive, ext, files, progress);
  temp.Commit();
}

// Unpacking --------------------------------------------------------------------

namespace {

[[noreturn]] void FailOutside(const std::string& nameUtf8) {
  Fail(FillArgs(sj("書庫の項目\"%s\"は解凍先の外を指すため、解凍しません。"), {Utf8ToCp932(nameUtf8)}));
}

// Opens (and with `create` makes) the folders of `parts` below `root`, never
// following a symbolic link. The descriptor of the last one.
TFd OpenFolders(int root, const std::vector<std::string>& parts, size_t count, bool create, const std::string& entry) {
  TFd cur(dup(root));
  if (cur.fd < 0) FailOutside(entry);
  for (size_t i = 0; i < count; ++i) {
    if (create && mkdirat(cur.fd, parts[i].c_str(), 0777) != 0 && errno != EEXIST) FailOutside(entry);
    TFd next(openat(cur.fd, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (next.fd < 0) FailOutside(entry);  // a link or a file stands in the way
    cur = std::move(next);
  }
  return cur;
}

// A name made of relative parts only: no root, no drive, no "..".
std::vector<std::string> SafeParts(const std::string& name) {
  if (!name.empty() && (name[0] == '/' || name[0] == '\\')) FailOutside(name);
  if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]))) FailOutside(name);
  std::vector<std::string> parts;
  for (std::string& p : NameParts(name)) {
    if (p == "..") FailOutside(name);
    if (p != ".") parts.push_back(std::move(p));
  }
  return parts;
}

// Whether a link written at `parts` (its own name last) with `target` stays
// inside the destination.
bool LinkStaysInside(const std::vector<std::string>& parts, const std::string& target) {
  if (target.empty() || target[0] == '/' || target[0] == '\\') return false;
  int depth = static_cast<int>(parts.size()) - 1;
  for (const std::string& p : NameParts(target)) {
    if (p == ".") continue;
    if (p == "..") {
      if (--depth < 0) return false;
    } else {
      ++depth;
    }
  }
  return true;
}

void RemoveOld(int folder, const std::string& name, const std::string& entry) {
  if (unlinkat(folder, name.c_str(), 0) != 0 && errno != ENOENT) FailOutside(entry);
}

// A new file in `folder` under a temporary name: an entry is written there and
// takes its own name only when whole, so a failure (a full disk) leaves the
// old file of that name as it was.
TFd OpenTemporary(int folder, mode_t perm, std::string& temp) {
  for (unsigned n = 0; n < 1000; ++n) {
    temp = ".kobutmp-" + std::to_string(getpid()) + "-" + std::to_string(n);
    TFd fd(openat(folder, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, perm));
    if (fd.fd >= 0 || errno != EEXIST) return fd;
  }
  return TFd(-1);
}

}  // namespace

void ExtractArchive(const std::string& nativeArchive, int type, const std::string& nativeDest, bool keepFolders,
                    const std::function<bool(const std::string& pathSj)>& refuse, const TArchiveProgress& progress) {
  TUtf8Locale utf8;
  archive* a = archive_read_new();
  TReadCloser closer{a};
  archive_read_support_filter_all(a);
  switch (type) {
    case kArcLha:
      archive_read_support_format_lha(a);
      archive_read_set_options(a, "lha:hdrcharset=CP932");
      break;
    case kArcZip:
      archive_read_support_format_zip(a);
      archive_read_set_options(a, "zip:hdrcharset=CP932");
      break;
    case kArcCab:
      archive_read_support_format_cab(a);
      archive_read_set_options(a, "cab:hdrcharset=CP932");
      break;
    case kArcRar:
      archive_read_support_format_rar(a);
      archive_read_support_format_rar5(a);
      archive_read_set_options(a, "rar:hdrcharset=CP932");
      break;
    case kArc7z: archive_read_support_format_7zip(a); break;
    default:
      archive_read_support_format_tar(a);
      archive_read_support_format_cpio(a);
      archive_read_support_format_ar(a);
      break;
  }
  if (archive_read_open_filename(a, nativeArchive.c_str(), 65536) != ARCHIVE_OK) FailLibrary(a);

  std::error_code ec;
  std::filesystem::create_directories(nativeDest, ec);
  TFd root(open(nativeDest.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (root.fd < 0) FailFile(nativeDest);
  struct stat ast {};
  const double total = stat(nativeArchive.c_str(), &ast) == 0 && ast.st_size > 0 ? static_cast<double>(ast.st_size) : 1;

  for (;;) {
    archive_entry* e = nullptr;
    int r = archive_read_next_header(a, &e);
    if (r == ARCHIVE_EOF) break;
    if (r < ARCHIVE_WARN) FailLibrary(a);
    const char* n8 = archive_entry_pathname_utf8(e);
    std::string name = n8 ? n8 : (archive_entry_pathname(e) ? archive_entry_pathname(e) : "");
    int percent = static_cast<int>(100.0 * static_cast<double>(archive_filter_bytes(a, -1)) / total);
    if (progress && !progress(Utf8ToCp932(name), std::min(percent, 100))) Fail(sj("中断しました。"));
    std::vector<std::string> parts = SafeParts(name);
    mode_t kind = archive_entry_filetype(e);
    const char* hardlink = archive_entry_hardlink(e);
    if (parts.empty()) continue;
    if (!keepFolders) {
      if (kind == AE_IFDIR) continue;
      parts.erase(parts.begin(), parts.end() - 1);
    }
    std::string joined;
    for (const std::string& p : parts) joined += (joined.empty() ? "" : "/") + p;
    if (refuse && refuse(ScriptPath(nativeDest + "/" + joined))) continue;

    if (kind == AE_IFDIR) {
      OpenFolders(root.fd, parts, parts.size(), true, name);
      continue;
    }
    TFd folder = OpenFolders(root.fd, parts, parts.size() - 1, true, name);
    const std::string& last = parts.back();
    if (hardlink) {
      std::vector<std::string> target = SafeParts(hardlink);
      if (target.empty()) FailOutside(hardlink);
      if (!keepFolders) target.erase(target.begin(), target.end() - 1);
      TFd from = OpenFolders(root.fd, target, target.size() - 1, false, hardlink);
      RemoveOld(folder.fd, last, name);
      if (linkat(from.fd, target.back().c_str(), folder.fd, last.c_str(), 0) != 0) FailOutside(name);
      continue;
    }
    if (kind == AE_IFLNK) {
      const char* t = archive_entry_symlink_utf8(e);
      if (!t) t = archive_entry_symlink(e);
      std::string target = t ? t : "";
      if (!keepFolders || !LinkStaysInside(parts, target)) FailOutside(name);
      RemoveOld(folder.fd, last, name);
      if (symlinkat(target.c_str(), folder.fd, last.c_str()) != 0) FailFile(nativeDest + "/" + joined);
      continue;
    }
    if (kind != AE_IFREG) continue;  // devices, pipes and sockets are never made
    mode_t perm = archive_entry_perm(e) & 0777;
    if (perm == 0) perm = 0644;  // formats without permissions
    std::string temp;
    TFd out = OpenTemporary(folder.fd, perm | 0600, temp);
    if (out.fd < 0) FailFile(nativeDest + "/" + joined);
    // Until it is renamed into place, any failure takes the temporary away.
    struct TDropTemp {
      int folder;
      const std::string& name;
      bool keep = false;
      ~TDropTemp() {
        if (!keep) unlinkat(folder, name.c_str(), 0);
      }
    } drop{folder.fd, temp};
    bool ok = true;
    for (;;) {
      const void* buf = nullptr;
      size_t size = 0;
      la_int64_t offset = 0;
      int rr = archive_read_data_block(a, &buf, &size, &offset);
      if (rr == ARCHIVE_EOF) break;
      if (rr < ARCHIVE_WARN) {
        ok = false;
        break;
      }
      if (lseek(out.fd, offset, SEEK_SET) < 0 || !WriteAllFd(out.fd, std::string_view(static_cast<const char*>(buf), size)))
        FailFile(nativeDest + "/" + joined);
    }
    if (!ok) FailLibrary(a);
    // Sparse entries may end in a hole.
    if (archive_entry_size_is_set(e) && ftruncate(out.fd, archive_entry_size(e)) != 0) FailFile(nativeDest + "/" + joined);
    if (archive_entry_mtime_is_set(e)) {
      // Access and modification times both become the entry's time.
      decltype(stat::st_mtim) times[2];
      times[0].tv_sec = archive_entry_mtime(e);
      times[0].tv_nsec = archive_entry_mtime_nsec(e);
      times[1] = times[0];
      futimens(out.fd, times);
    }
    // The kernel applied the umask to the new file; the owner could write it
    // while it was filled, now it gets the archive's bits (under the umask).
    int written = out.fd;
    out.fd = -1;
    bool closed = fchmod(written, perm & ~CurrentUmask()) == 0;
    closed = close(written) == 0 && closed;
    if (!closed) FailFile(nativeDest + "/" + joined);
    // A folder of that name stays: the entry cannot take its place.
    if (renameat(folder.fd, temp.c_str(), folder.fd, last.c_str()) != 0) {
      if (errno == EISDIR || errno == ENOTEMPTY || errno == EEXIST) FailOutside(name);
      FailFile(nativeDest + "/" + joined);
    }
    drop.keep = true;
  }
}

}  // namespace kobu
