// The archiver front end: the option record and its command line, the
// archiver table, the expansion of a file list, and packing and unpacking
// through libarchive (and our own LHA writer). Failures are thrown as
// EArchive carrying a CP932 message; the commands wrap it in their own.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kobu {

struct EArchive {
  std::string message;  // CP932
};

// The number switches, in the order of the option record (and of the
// command line).
constexpr int kArchiverSwitchCount = 57;
const std::array<const char*, kArchiverSwitchCount>& ArchiverSwitchNames();

struct TArchiverOptions {
  std::array<int8_t, kArchiverSwitchCount> Number;  // -1: not given
  std::string UserOptions, UserFileList;
  TArchiverOptions() { Number.fill(-1); }
  int8_t& operator[](std::string_view name);
  int8_t operator[](std::string_view name) const;
};

// "-a1 -r2 ..." into a fresh record: a piece's last character is its value
// (one digit), the rest its switch name; anything else is ignored.
TArchiverOptions ParseArchiverOptions(std::string_view text);

// The LHA-style command line sent for a command letter ("u" pack, "x"
// unpack, "s" self-extracting), used in error messages.
std::string ArchiverCommandLine(std::string_view command, const TArchiverOptions& o, const std::string& archive,
                                const std::string& baseFolder, const std::vector<std::string>& files);

// Archiver types of the table.
enum : int {
  kArcLha = 0, kArcZip = 1, kArcCab = 2, kArcArj = 3, kArcTar = 4, kArcTgz = 5, kArcBz2 = 6, kArcRar = 7,
  kArcBga = 8, kArcGca = 10, kArc7z = 12, kArcUnknown = 13
};

// The archive's lower-cased extension (".lzh"), empty when it has none.
std::string ArchiveExtension(std::string_view nameSj);
// The type for an extension (not ".exe").
int ArchiverTypeOfExtension(std::string_view extLower);
// The type of a file by its content: one of our self-extracting programs is
// LHA (`sfx` set), otherwise what libarchive recognises.
int ArchiverTypeOfContent(const std::string& nativePath, bool& sfx);
// Throws the table's message for a type no library here handles (type 10 is
// left to the caller), and answers nothing for the others.
void CheckArchiverAvailable(int type);

// The entry of a self-extracting program that holds its archive.
inline constexpr const char* kSfxEntry = "KOBUSFX.LZH";

// One file to pack: where it is and the relative name it is stored under
// ("/"-separated, UTF-8, no root, no ".." parts).
struct TPackFile {
  std::string source;  // native path
  int64_t mtime = 0;
  uint32_t mode = 0644;
};
// The expansion of the list, relative to the base folder: folders (r > 1),
// masks, recursion (r > 0 unless p > 0 without a wildcard), hidden files
// (a > 0). Sorted by stored name, no duplicates. The process's current
// folder is never changed.
// Each line as the system finds it (`path`) and as it is named in the
// archive (`named`, relative to the base folder when it lay under it).
struct TPackLine {
  std::string path, named;  // CP932
};
std::map<std::string, TPackFile> ExpandPackList(const std::vector<TPackLine>& lines, const TArchiverOptions& o);

// Progress: a text and a percentage; false stops the work.
using TArchiveProgress = std::function<bool(const std::string& nameSj, int percent)>;

// Writes the archive `nativeArchive` for the extension through a temporary
// file beside it and a rename; the old archive stays until the new one is
// complete.
void WriteArchive(const std::string& nativeArchive, std::string_view extLower,
                  const std::map<std::string, TPackFile>& files, const TArchiveProgress& progress);

// Unpacks into `nativeDest` (made when missing). Entries that would land
// outside it (absolute names, "..", links leading out, through links) stop
// the work with an error; device files and the like are skipped; set-id bits
// are dropped and the umask applies. `x` = 0 drops the folders of the names.
// `refuse` is asked for every file path (script text) and may skip it.
void ExtractArchive(const std::string& nativeArchive, int type, const std::string& nativeDest, bool keepFolders,
                    const std::function<bool(const std::string& pathSj)>& refuse, const TArchiveProgress& progress);

}  // namespace kobu
