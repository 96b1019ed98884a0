// Writing INI files: values written, replaced and removed in place, names in
// any ASCII letter case, Shift-JIS names kept whole, and a file that is
// replaced in one step or not at all.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/cp932.h"
#include "system/inifile.h"

namespace fs = std::filesystem;
using kobu::sj;

namespace {

class IniFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kobu-ini-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    file = dir + "/a.ini";
  }
  void TearDown() override {
    chmod(dir.c_str(), 0700);
    fs::remove_all(dir);
  }
  void Put(const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }
  std::string Get() {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string dir, file;
};

TEST_F(IniFile, WritesReplacesAndDeletesKeepingTheRestOfTheFile) {
  // A new file, section and key.
  ASSERT_TRUE(kobu::WriteIniValue(file, "s", "k", "1"));
  EXPECT_EQ(Get(), "[s]\r\nk=1\r\n");

  // Another file's own line ends, comments and other sections stay as they are.
  Put("; note\n[One]\nA = 1\n\n[Two]\nB=2\nC=3");
  struct TCase {
    const char* what;
    const char* section;
    const char* key;
    const char* value;  // nullptr: delete
    const char* after;
  } cases[] = {
      {"replace, names in another case", "ONE", "a", "9", "; note\n[One]\nA=9\n\n[Two]\nB=2\nC=3"},
      {"new key after the last line of the section", "one", "Z", "z",
       "; note\n[One]\nA=9\nZ=z\n\n[Two]\nB=2\nC=3"},
      {"new key where the last line has no line end", "Two", "D", "4",
       "; note\n[One]\nA=9\nZ=z\n\n[Two]\nB=2\nC=3\nD=4\n"},
      {"delete", "two", "b", nullptr, "; note\n[One]\nA=9\nZ=z\n\n[Two]\nC=3\nD=4\n"},
      {"delete of a missing key changes nothing", "Two", "nope", nullptr,
       "; note\n[One]\nA=9\nZ=z\n\n[Two]\nC=3\nD=4\n"},
      {"new section at the end", "Three", "E", "5",
       "; note\n[One]\nA=9\nZ=z\n\n[Two]\nC=3\nD=4\n[Three]\nE=5\n"},
  };
  for (const TCase& c : cases) {
    bool ok = c.value ? kobu::WriteIniValue(file, c.section, c.key, c.value) : kobu::DeleteIniKey(file, c.section, c.key);
    EXPECT_TRUE(ok) << c.what;
    EXPECT_EQ(Get(), c.after) << c.what;
  }
  bool found = false;
  EXPECT_EQ(kobu::ReadIniValue(file, "one", "z", &found), "z");
  EXPECT_TRUE(found);
  EXPECT_EQ(kobu::ReadIniKeys(file, "ONE"), (std::vector<std::string>{"A", "Z"}));
}

TEST_F(IniFile, OnlyTheFirstSectionOfANameIsWrittenAndDuplicatesAreDeletedAll) {
  Put("[s]\r\nk=1\r\nk=2\r\n[s]\r\nk=3\r\n");
  ASSERT_TRUE(kobu::WriteIniValue(file, "S", "K", "x"));
  EXPECT_EQ(Get(), "[s]\r\nk=x\r\nk=2\r\n[s]\r\nk=3\r\n");
  ASSERT_TRUE(kobu::DeleteIniKey(file, "s", "k"));
  EXPECT_EQ(Get(), "[s]\r\n[s]\r\nk=3\r\n");
}

TEST_F(IniFile, ShiftJisNamesAndValuesStayWhole) {
  // ゾ ends in 0x5D ("]"), ソ and 表 in 0x5C ("\\"), ア and ヂ in "A" and "a":
  // none of those trail bytes may be taken for a character of its own.
  const std::string section = sj("ゾソフト表");
  const std::string key = sj("表示ア");
  const std::string value = sj("ソース\\表");
  ASSERT_EQ(section[1], ']');
  ASSERT_TRUE(kobu::WriteIniValue(file, section, key, value));
  EXPECT_EQ(Get(), "[" + section + "]\r\n" + key + "=" + value + "\r\n");
  EXPECT_EQ(kobu::ReadIniValue(file, section, key), value);
  // ヂ is not ア in another letter case.
  bool found = true;
  EXPECT_EQ(kobu::ReadIniValue(file, section, sj("表示ヂ"), &found), "");
  EXPECT_FALSE(found);
  ASSERT_TRUE(kobu::WriteIniValue(file, section, sj("表示ヂ"), "2"));
  ASSERT_TRUE(kobu::WriteIniValue(file, section, key, "1"));
  EXPECT_EQ(Get(), "[" + section + "]\r\n" + key + "=1\r\n" + sj("表示ヂ") + "=2\r\n");
}

TEST_F(IniFile, NamesAndValuesTheFormatCannotHoldAreRefused) {
  Put("[s]\nk=1\n");
  EXPECT_FALSE(kobu::WriteIniValue(file, "s", "k", "a\nb"));
  EXPECT_FALSE(kobu::WriteIniValue(file, "s", "a=b", "1"));
  EXPECT_FALSE(kobu::WriteIniValue(file, "s", "", "1"));
  EXPECT_FALSE(kobu::WriteIniValue(file, "a]b", "k", "1"));
  EXPECT_FALSE(kobu::WriteIniValue(file, "s", ";k", "1"));
  // A last lead byte without its second byte would take the "]" or "=" after
  // it for one: such a name could never be read back.
  EXPECT_FALSE(kobu::WriteIniValue(file, "s\xEF", "k", "1"));
  EXPECT_FALSE(kobu::WriteIniValue(file, "s", "k\x81 ", "1"));
  EXPECT_EQ(Get(), "[s]\nk=1\n");
}

// The reader drops a CR at the end of the file as it drops one before a line
// feed: a line written after such a last line, or a last line removed after a
// line ending in CR CR LF, must not change what the other lines read.
TEST_F(IniFile, ACarriageReturnAtTheEndOfTheFileIsALineEnd) {
  struct TCase {
    const char* what;
    const char* before;
    const char* section;
    const char* key;
    const char* value;  // nullptr: delete
    const char* readKey;
    const char* expected;  // in section "s"
  } cases[] = {
      {"new section after it", "[s]\r\nk=v\r", "t", "n", "1", "k", "v"},
      {"new key after it", "[s]\r\nk=v\r", "s", "n", "1", "k", "v"},
      {"new key after CR CR, the file's lines ending in LF", "[s]\nk=v\r\r", "s", "n", "1", "k", "v\r"},
      {"new key after a one-line file", "[s]\r", "s", "n", "1", "n", "1"},
      {"last line removed after CR CR LF", "[s]\r\nk=v\r\r\nn=1", "s", "n", nullptr, "k", "v\r"},
      {"last line ending in CR removed", "[s]\nk=v\nn=1\r", "s", "n", nullptr, "k", "v"},
  };
  for (const TCase& c : cases) {
    Put(c.before);
    ASSERT_TRUE(c.value ? kobu::WriteIniValue(file, c.section, c.key, c.value)
                        : kobu::DeleteIniKey(file, c.section, c.key))
        << c.what;
    EXPECT_EQ(kobu::ReadIniValue(file, "s", c.readKey), c.expected) << c.what;
    if (c.value) {
      EXPECT_EQ(kobu::ReadIniValue(file, c.section, c.key), c.value) << c.what;
    }
  }
}

TEST_F(IniFile, AFailedWriteLeavesTheOldFileWhole) {
  Put("[s]\nk=old\n");
  // Nothing changes: the file is not even rewritten.
  struct stat before {}, after {};
  ASSERT_EQ(stat(file.c_str(), &before), 0);
  ASSERT_TRUE(kobu::WriteIniValue(file, "s", "k", "old"));
  ASSERT_EQ(stat(file.c_str(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino);
  // A change replaces the file: no temporary file is left beside it.
  ASSERT_TRUE(kobu::WriteIniValue(file, "s", "k", "new"));
  size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++entries;
  EXPECT_EQ(entries, 1u);
  if (geteuid() == 0) GTEST_SKIP() << "root writes into any folder";
  // The folder takes no new file, so the replacement cannot be made.
  ASSERT_EQ(chmod(dir.c_str(), 0500), 0);
  EXPECT_FALSE(kobu::WriteIniValue(file, "s", "k", "lost"));
  EXPECT_EQ(Get(), "[s]\nk=new\n");
}

}  // namespace
