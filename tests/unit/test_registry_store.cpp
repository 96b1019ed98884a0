// The registry store: key paths split on whole Shift-JIS characters, typed
// values, names without regard to ASCII case (and only ASCII), deletion of
// whole trees, and one file shared by several stores.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/registry_store.h"

namespace fs = std::filesystem;
using kobu::ERegistryStore;
using kobu::SplitKeyPath;
using kobu::TRegistryStore;
using kobu::TRegistryValue;
using Key = std::vector<std::string>;

namespace {

// Shift-JIS characters whose trail byte is an ASCII sign or letter.
const std::string kHyo = "\x95\x5C";   // 表, trail byte "\"
const std::string kSo = "\x83\x5C";    // ソ, trail byte "\"
const std::string kTrailA = "\x83\x41";  // ア, trail byte "A"
const std::string kTrailLowA = "\x83\x61";  // a katakana whose trail byte is "a"

TEST(SplitKeyPath, SplitsOnlyAtSingleByteBackslashes) {
  struct TCase {
    std::string path;
    bool ok;
    Key pieces;
  } cases[] = {
      {"", true, {}},
      {"\\", true, {}},
      {"\\\\", true, {}},
      {"Software\\Test", true, {"Software", "Test"}},
      {"\\Software\\\\Test\\", true, {"Software", "Test"}},
      {kHyo, true, {kHyo}},
      {kHyo + "\\" + kSo, true, {kHyo, kSo}},
      {"a\\" + kSo + kHyo + "\\b", true, {"a", kSo + kHyo, "b"}},
      {"a\\\x81", false, {}},                     // a lone lead byte at the end
      {std::string("a\0b", 3), false, {}},       // a NUL byte
      {"\x81\x20", false, {}},                    // a lead byte with no trail byte after it
  };
  for (const auto& c : cases) {
    Key got{"left over"};
    EXPECT_EQ(SplitKeyPath(c.path, got), c.ok) << c.path;
    if (c.ok) {
      EXPECT_EQ(got, c.pieces) << c.path;
    }
  }
}

class RegistryStore : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kobu-reg-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    file = dir + "/sub/registry.db";  // the folder is made by the store
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string dir, file;
};

TEST_F(RegistryStore, ValuesKeepTheirTypeAndBytes) {
  TRegistryStore s(file);
  const Key key{"Software", kHyo};
  const std::string binary("a\0\xff", 3);
  s.WriteValue(1, key, "t", {kobu::rtText, "abc"});
  s.WriteValue(1, key, "b", {kobu::rtBinary, binary});
  s.WriteValue(1, key, "d", {kobu::rtDword, std::string("\xfb\xff\xff\xff", 4)});
  s.WriteValue(1, key, "empty", {kobu::rtBinary, ""});
  s.WriteValue(1, {}, "", {kobu::rtText, "on the root"});

  TRegistryValue v;
  ASSERT_TRUE(s.ReadValue(1, key, "t", v));
  EXPECT_EQ(v.Type, kobu::rtText);
  EXPECT_EQ(v.Data, "abc");
  ASSERT_TRUE(s.ReadValue(1, key, "b", v));
  EXPECT_EQ(v.Type, kobu::rtBinary);
  EXPECT_EQ(v.Data, binary);
  ASSERT_TRUE(s.ReadValue(1, key, "d", v));
  EXPECT_EQ(v.Type, kobu::rtDword);
  EXPECT_EQ(v.Data, std::string("\xfb\xff\xff\xff", 4));
  ASSERT_TRUE(s.ReadValue(1, key, "empty", v));
  EXPECT_EQ(v.Data, "");
  ASSERT_TRUE(s.ReadValue(1, {}, "", v));
  EXPECT_EQ(v.Data, "on the root");

  // A value changes its type when written again; the other roots are other trees.
  s.WriteValue(1, key, "t", {kobu::rtDword, std::string(4, '\0')});
  ASSERT_TRUE(s.ReadValue(1, key, "t", v));
  EXPECT_EQ(v.Type, kobu::rtDword);
  EXPECT_FALSE(s.ReadValue(2, key, "t", v));
  EXPECT_FALSE(s.KeyExists(0, key));
  EXPECT_FALSE(s.ReadValue(1, key, "missing", v));
  EXPECT_FALSE(s.ReadValue(1, {"nowhere"}, "t", v));
  EXPECT_FALSE(s.DeleteValue(1, key, "missing"));
  EXPECT_TRUE(s.DeleteValue(1, key, "T"));
  EXPECT_FALSE(s.ReadValue(1, key, "t", v));
}

TEST_F(RegistryStore, NamesFoldAsciiLettersOnlyAndKeepTheirFirstSpelling) {
  TRegistryStore s(file);
  s.CreateKey(1, {"App", "Settings"});
  s.CreateKey(1, {"APP", "SETTINGS", "x"});
  EXPECT_EQ(s.SubKeys(1, {"app"}), Key{"Settings"});
  EXPECT_TRUE(s.KeyExists(1, {"aPp", "settings", "X"}));

  s.WriteValue(1, {"app"}, "Name", {kobu::rtText, "1"});
  s.WriteValue(1, {"app"}, "NAME", {kobu::rtText, "2"});
  TRegistryValue v;
  ASSERT_TRUE(s.ReadValue(1, {"App"}, "name", v));
  EXPECT_EQ(v.Data, "2");

  // Trail bytes are no letters: these two characters are two keys.
  s.CreateKey(1, {kTrailA});
  s.CreateKey(1, {kTrailLowA});
  EXPECT_EQ(s.SubKeys(1, {}).size(), 3u);
}

TEST_F(RegistryStore, DeletingAKeyTakesItsTreeAndSubKeysComeInNameOrder) {
  TRegistryStore s(file);
  for (const char* name : {"b", "A", "\x95\x5C", "C"}) s.CreateKey(1, {"Top", name});
  s.WriteValue(1, {"Top", "A", "deep", "deeper"}, "v", {kobu::rtText, "x"});
  EXPECT_EQ(s.SubKeys(1, {"Top"}), (Key{"A", "b", "C", kHyo}));

  EXPECT_TRUE(s.DeleteKey(1, {"top", "a"}));
  EXPECT_FALSE(s.KeyExists(1, {"Top", "A", "deep"}));
  s.CreateKey(1, {"Top", "A", "deep", "deeper"});
  TRegistryValue v;
  EXPECT_FALSE(s.ReadValue(1, {"Top", "A", "deep", "deeper"}, "v", v));  // nothing left over
  EXPECT_FALSE(s.DeleteKey(1, {"Top", "missing"}));
  EXPECT_FALSE(s.DeleteKey(1, {}));  // a root key stays
  EXPECT_TRUE(s.KeyExists(1, {}));
}

TEST_F(RegistryStore, TwoStoresOnOneFileSeeEachOthersWrites) {
  TRegistryStore a(file), b(file);
  a.WriteValue(1, {"Shared"}, "v", {kobu::rtText, "from a"});
  TRegistryValue v;
  ASSERT_TRUE(b.ReadValue(1, {"shared"}, "V", v));
  EXPECT_EQ(v.Data, "from a");
  EXPECT_TRUE(b.DeleteKey(1, {"Shared"}));
  EXPECT_FALSE(a.KeyExists(1, {"Shared"}));
}

TEST_F(RegistryStore, AStoreThatCannotBeOpenedThrows) {
  fs::create_directories(dir);
  std::ofstream(dir + "/file") << "a file where a folder should be";
  EXPECT_THROW(TRegistryStore(dir + "/file/registry.db"), ERegistryStore);
  std::ofstream(dir + "/junk.db") << std::string(4096, 'x');
  EXPECT_THROW(TRegistryStore(dir + "/junk.db"), ERegistryStore);
}

TEST(RegistryStorePath, FromTheEnvironment) {
  std::string keepReg = std::getenv("KOBURANE_REGISTRY") ? std::getenv("KOBURANE_REGISTRY") : "";
  std::string keepConfig = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
  setenv("KOBURANE_REGISTRY", "/tmp/other.db", 1);
  EXPECT_EQ(kobu::RegistryStorePath(), "/tmp/other.db");
  unsetenv("KOBURANE_REGISTRY");
  setenv("XDG_CONFIG_HOME", "/cfg", 1);
  EXPECT_EQ(kobu::RegistryStorePath(), "/cfg/koburane/registry.db");
  if (!keepReg.empty()) setenv("KOBURANE_REGISTRY", keepReg.c_str(), 1);
  if (keepConfig.empty()) unsetenv("XDG_CONFIG_HOME");
  else setenv("XDG_CONFIG_HOME", keepConfig.c_str(), 1);
}

}  // namespace
