/*
 * Produces the bytes of a standalone .ico file from either an icon file or a portable executable.
 * IconAt checks for an icon-file header; if it finds one, it checks each picture's extent and
 * returns the input unchanged. Otherwise IconOfProgram finds the resource section through
 * FindResources and walks the resource tree with TResources: type, then name, then the first
 * language. It then reads the chosen icon group and builds a new icon directory around the
 * pictures that group names. Every read goes through TReader, so an offset past the end reads as
 * 0, and lengths are checked with Has before bytes are copied.
 */
#include "commands/icon_files.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace kobu {

namespace {

// Little-endian reads that answer 0 past the end of the bytes.
struct TReader {
  const std::string& s;
  // at <= size is checked first, so the sum at + n is never formed and cannot wrap: at = size with
  // n = 0 passes, at = size + 1 does not.
  bool Has(uint64_t at, uint64_t n) const { return at <= s.size() && n <= s.size() - at; }
  uint32_t U8(uint64_t at) const { return Has(at, 1) ? static_cast<uint8_t>(s[at]) : 0; }
  uint32_t U16(uint64_t at) const { return U8(at) | U8(at + 1) << 8; }
  uint32_t U32(uint64_t at) const { return U16(at) | U16(at + 2) << 16; }
};

void Put16(std::string& s, uint32_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}

void Put32(std::string& s, uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}

bool Fail(std::string& why, const char* text) {
  why = text;
  return false;
}

// The standard resource type numbers: 3 for a single icon picture, 14 for an icon group.
constexpr uint32_t kIconType = 3, kGroupType = 14;

// The resources of a portable executable: the section that holds them and
// how its addresses map to file offsets.
struct TResources {
  const TReader& r;
  uint64_t Start = 0;      // file offset of the resource directory
  uint32_t Rva = 0;        // its address once loaded
  uint64_t SectionVa = 0, SectionRaw = 0, SectionSize = 0;

  // The file offset of a loaded address inside the resource section.
  bool Offset(uint32_t rva, uint32_t size, uint64_t& at) const {
    // Each subtraction runs only after the comparison that keeps it non-negative. The resulting
    // file offset is still checked against the real bytes, because the section size is the larger
    // of its loaded and file sizes.
    if (rva < SectionVa || rva - SectionVa > SectionSize || size > SectionSize - (rva - SectionVa)) return false;
    at = SectionRaw + (rva - SectionVa);
    return r.Has(at, size);
  }
  // The entries of the directory at `dir` (offset within the resources).
  bool Entries(uint32_t dir, std::vector<std::pair<uint32_t, uint32_t>>& out) const {
    const uint64_t at = Start + dir;
    // A resource directory is a 16-byte header whose last two 16-bit fields count named and
    // numbered entries, followed by 8-byte entries of identifier and data.
    if (!r.Has(at, 16)) return false;
    const uint32_t count = r.U16(at + 12) + r.U16(at + 14);
    if (!r.Has(at + 16, 8ull * count)) return false;
    out.clear();
    for (uint32_t i = 0; i < count; ++i) out.emplace_back(r.U32(at + 16 + 8 * i), r.U32(at + 20 + 8 * i));
    return true;
  }
  // The directory of a resource type: the offset of its subdirectory.
  bool TypeDirectory(uint32_t type, uint32_t& dir) const {
    std::vector<std::pair<uint32_t, uint32_t>> types;
    if (!Entries(0, types)) return false;
    for (auto& [name, data] : types)
      if (name == type && (data & 0x80000000u)) {
        dir = data & 0x7FFFFFFFu;
        return true;
      }
    return false;
  }
  // The bytes of a resource: its entry's first language.
  bool Data(uint32_t entryData, std::string& bytes) const {
    // A name entry that points to a language directory yields only its first language; a further
    // level of nesting is refused.
    if (entryData & 0x80000000u) {
      std::vector<std::pair<uint32_t, uint32_t>> languages;
      if (!Entries(entryData & 0x7FFFFFFFu, languages) || languages.empty()) return false;
      entryData = languages[0].second;
      if (entryData & 0x80000000u) return false;
    }
    // A data entry holds the loaded address of the bytes at offset 0 and their size at 4.
    const uint64_t at = Start + entryData;
    if (!r.Has(at, 16)) return false;
    uint64_t from = 0;
    const uint32_t size = r.U32(at + 4);
    if (!Offset(r.U32(at), size, from)) return false;
    bytes = r.s.substr(from, size);
    return true;
  }
};

bool FindResources(const TReader& r, TResources& res) {
  if (r.U16(0) != 0x5A4D) return false;  // "MZ"
  const uint64_t pe = r.U32(0x3C);
  // The header offset comes from 0x3C; an offset past the end reads as zeros, which fail this
  // signature test.
  if (r.U32(pe) != 0x00004550) return false;  // "PE\0\0"
  const uint32_t sections = r.U16(pe + 6);
  const uint64_t optional = pe + 24, optionalSize = r.U16(pe + 20);
  const uint32_t magic = r.U16(optional);
  // The data directories follow the optional header's fixed fields: 96 bytes in for magic 0x10B
  // and 112 for 0x20B. Their count sits four bytes before them.
  const uint64_t dirs = optional + (magic == 0x20B ? 112 : 96);
  const uint32_t dirCount = r.U32(optional + (magic == 0x20B ? 108 : 92));
  // The resource table is the third data directory, 16 bytes in, so at least three must be
  // declared.
  if ((magic != 0x10B && magic != 0x20B) || dirCount < 3 || !r.Has(dirs + 16, 8)) return false;
  res.Rva = r.U32(dirs + 16);
  if (!res.Rva) return false;
  for (uint32_t i = 0; i < sections; ++i) {
    // Section headers are 40 bytes each and start right after the optional header, whose size
    // comes from the file header.
    const uint64_t h = optional + optionalSize + 40ull * i;
    if (!r.Has(h, 40)) return false;
    const uint64_t va = r.U32(h + 12), raw = r.U32(h + 20);
    const uint64_t size = std::max(r.U32(h + 8), r.U32(h + 16));
    if (res.Rva >= va && res.Rva < va + size) {
      res.SectionVa = va, res.SectionRaw = raw, res.SectionSize = size;
      res.Start = raw + (res.Rva - va);
      return r.Has(res.Start, 16);
    }
  }
  return false;
}

bool IconOfProgram(const TReader& r, int index, std::string& ico, std::string& why) {
  TResources res{r};
  if (!FindResources(r, res)) return Fail(why, "the file is neither an icon file nor a program with resources");
  uint32_t groupDir = 0, iconDir = 0;
  std::vector<std::pair<uint32_t, uint32_t>> groups, icons;
  // The index counts group entries in directory order, so index 0 is the first group listed.
  if (!res.TypeDirectory(kGroupType, groupDir) || !res.Entries(groupDir, groups) ||
      static_cast<size_t>(index) >= groups.size())
    return Fail(why, "the file holds no icon at that index");
  std::string group;
  if (!res.Data(groups[static_cast<size_t>(index)].second, group) || !res.TypeDirectory(kIconType, iconDir) ||
      !res.Entries(iconDir, icons))
    return Fail(why, "the icon group is damaged");
  const TReader g{group};
  const uint32_t count = g.U16(4);
  // A group is a 6-byte header with its picture count at 4, followed by 14-byte entries whose
  // picture id sits at 12.
  if (!count || !g.Has(6, 14ull * count)) return Fail(why, "the icon group is damaged");
  // The icon file: its directory, then the pictures the group names.
  std::string head, pictures;
  Put16(head, 0);
  Put16(head, 1);
  Put16(head, count);
  // An .ico directory is 6 bytes plus 16 per entry, so with 2 pictures the first starts at 38 and
  // the second at 38 plus the first's size.
  const uint32_t firstPicture = 6 + 16 * count;
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t e = 6 + 14ull * i;
    const uint32_t id = g.U16(e + 12);
    std::string picture;
    bool found = false;
    for (auto& [name, data] : icons)
      if (name == id) found = res.Data(data, picture);
    if (!found) return Fail(why, "the icon group names a missing picture");
    head += group.substr(e, 8);  // width, height, colours, reserved, planes, depth
    Put32(head, static_cast<uint32_t>(picture.size()));
    Put32(head, static_cast<uint32_t>(firstPicture + pictures.size()));
    pictures += picture;
  }
  ico = head + pictures;
  return true;
}

}  // namespace

bool IconAt(const std::string& file, int index, std::string& ico, std::string& why) {
  const TReader r{file};
  if (index < 0) return Fail(why, "the index is negative");
  // An icon file is one icon, whatever sizes it holds.
  if (r.U16(0) == 0 && r.U16(2) == 1 && r.U16(4) > 0) {
    if (index > 0) return Fail(why, "an icon file holds one icon");
    const uint32_t count = r.U16(4);
    if (!r.Has(6, 16ull * count)) return Fail(why, "the icon file is damaged");
    for (uint32_t i = 0; i < count; ++i)
      if (!r.Has(r.U32(6 + 16 * i + 12), r.U32(6 + 16 * i + 8))) return Fail(why, "the icon file is damaged");
    ico = file;
    return true;
  }
  return IconOfProgram(r, index, ico, why);
}

}  // namespace kobu
