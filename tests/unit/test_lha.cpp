// The LHA writer: members read back by libarchive, byte for byte.
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "system/archive/lha_writer.h"

namespace kobu {
namespace {

// One archive entry as libarchive reports it: its path and all of its data.
struct TMember {
  std::string name, data;
};

// Parses with only the LHA format enabled. Entries that raise a warning are still read. Reading
// must end at ARCHIVE_EOF, so a truncated archive or unreadable trailing bytes make the test fail.
std::vector<TMember> ReadBack(const std::string& archiveBytes) {
  std::vector<TMember> out;
  archive* a = archive_read_new();
  archive_read_support_format_lha(a);
  EXPECT_EQ(archive_read_open_memory(a, archiveBytes.data(), archiveBytes.size()), ARCHIVE_OK);
  archive_entry* e = nullptr;
  int r;
  while ((r = archive_read_next_header(a, &e)) == ARCHIVE_OK || r == ARCHIVE_WARN) {
    TMember m;
    m.name = archive_entry_pathname(e) ? archive_entry_pathname(e) : "";
    char buf[4096];
    la_ssize_t n;
    while ((n = archive_read_data(a, buf, sizeof buf)) > 0) m.data.append(buf, static_cast<size_t>(n));
    EXPECT_EQ(n, 0) << archive_error_string(a);
    out.push_back(std::move(m));
  }
  EXPECT_EQ(r, ARCHIVE_EOF) << archive_error_string(a);
  archive_read_free(a);
  return out;
}

// In an LHA header, bytes 2 to 6 hold the five-character method ID, such as "-lh5-".
std::string Method(const std::string& archiveBytes) { return archiveBytes.substr(2, 5); }

// 0xBB3D is the standard check value of CRC-16/ARC over "123456789".
TEST(LhaWriter, CrcIsTheArcCrc16) { EXPECT_EQ(LhaCrc16("123456789"), 0xBB3D); }

TEST(LhaWriter, MembersRoundTripThroughAnotherReader) {
  // A fixed seed keeps every input the same from run to run.
  std::mt19937 rng(7);
  std::string random, text, runs, skewed, farCopies;
  for (int i = 0; i < 5000; ++i) random.push_back(static_cast<char>(rng()));
  for (int i = 0; i < 20000; ++i) text += "line " + std::to_string(i % 97) + " of text\n";
  runs = std::string(100000, 'a') + std::string(300, 'b') + std::string(70000, '\0');
  // About two thirds of the bytes are 'x', which gives the coder a lopsided byte distribution.
  for (int i = 0; i < 200000; ++i) skewed.push_back(static_cast<char>(rng() % 3 ? 'x' : static_cast<char>(rng())));
  // Copies from the far end of the window (8 KiB back) and just beyond it.
  std::string block;
  for (int i = 0; i < 8190; ++i) block.push_back(static_cast<char>(rng()));
  // The second block starts 8190 bytes before itself. The third starts 8190 + 4 = 8194 bytes back,
  // past an 8192-byte window.
  farCopies = block + block + "tail" + block;
  std::string all256;
  for (int i = 0; i < 256; ++i) all256.push_back(static_cast<char>(i));
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"empty", ""},         {"one", "a"},          {"random", random},     {"text", text},
      {"runs", runs},        {"skewed", skewed},    {"far", farCopies},     {"all256", all256 + all256 + all256},
  };
  for (const auto& [name, data] : cases) {
    std::string arc;
    LhaAppendMember(arc, std::string("dir/") + name, data, 1700000000);
    LhaAppendEnd(arc);
    std::vector<TMember> back = ReadBack(arc);
    ASSERT_EQ(back.size(), 1u) << name;
    EXPECT_EQ(back[0].name, std::string("dir/") + name);
    EXPECT_TRUE(back[0].data == data) << name << ": " << back[0].data.size() << " of " << data.size() << " bytes";
  }
}

// Random bytes cannot shrink, so they are stored as -lh0-; 3000 equal bytes compress with -lh5- to
// under 200 bytes.
TEST(LhaWriter, StoresWhenCompressionDoesNotGain) {
  std::mt19937 rng(3);
  std::string random;
  for (int i = 0; i < 3000; ++i) random.push_back(static_cast<char>(rng()));
  std::string a, b;
  LhaAppendMember(a, "r", random, 0);
  LhaAppendMember(b, "t", std::string(3000, 'z'), 0);
  EXPECT_EQ(Method(a), "-lh0-");
  EXPECT_EQ(Method(b), "-lh5-");
  EXPECT_LT(b.size(), 200u);
}

TEST(LhaWriter, HeaderSizeNeverEndsInAZeroByte) {
  // Names of every length around 256 bytes of header: none may read as the end mark.
  for (size_t len = 200; len < 260; ++len) {
    std::string arc;
    LhaAppendMember(arc, std::string(len, 'n'), "data", 0);
    // The first byte is the header size, and a 0 there would read as the archive's end mark.
    EXPECT_NE(arc[0], '\0') << len;
    LhaAppendEnd(arc);
    ASSERT_EQ(ReadBack(arc).size(), 1u) << len;
  }
}

}  // namespace
}  // namespace kobu
