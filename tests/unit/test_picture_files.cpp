// Pictures in files: device-independent bitmaps written and read back, icons
// found in icon files and programs, and the picture plug-in loader driven
// with the test plug-ins the build makes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "commands/dib.h"
#include "commands/icon_files.h"
#include "platform/image_plugins.h"

using namespace kobu;
namespace fs = std::filesystem;

namespace {

uint32_t Le32(const std::string& s, size_t at) {
  return static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8 | static_cast<uint8_t>(s[at + 2]) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[at + 3])) << 24;
}

// Decodes a .bmp file through the header and rows it holds.
TDibImage ReadBmp(const std::string& file) {
  TDibImage image;
  std::string why;
  const size_t offset = Le32(file, 10);
  EXPECT_TRUE(DecodeDib(reinterpret_cast<const uint8_t*>(file.data()) + 14, offset - 14,
                        reinterpret_cast<const uint8_t*>(file.data()) + offset, file.size() - offset, image, why))
      << why;
  return image;
}

// 5 x 3 at every depth: odd widths show row padding, three rows show the
// bottom-up order.
TEST(Dib, BmpFilesRoundTripAtEveryDepth) {
  const std::vector<uint32_t> palette = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0x808080};
  for (int bits : {1, 4, 8, 16, 24, 32}) {
    SCOPED_TRACE(bits);
    TDibPicture pic;
    pic.Width = 5, pic.Height = 3, pic.Bits = bits;
    std::vector<uint32_t> expected;
    for (int i = 0; i < 15; ++i) {
      const uint8_t index = static_cast<uint8_t>(bits == 1 ? i % 2 : i % palette.size());
      if (bits <= 8) {
        pic.Indices.push_back(index);
        expected.push_back(0xFF000000u | palette[index]);
      } else {
        const uint32_t c = 0x10FF08u * static_cast<uint32_t>(i) + 0x7F;
        pic.Colours.push_back(c & 0xFFFFFF);
        // 16 bits keep five bits a channel, widened again to eight.
        auto five = [](uint32_t v) { return ((v >> 3) * 255 + 15) / 31; };
        expected.push_back(bits == 16 ? 0xFF000000u | five((c >> 16) & 255) << 16 | five((c >> 8) & 255) << 8 |
                                            five(c & 255)
                                      : 0xFF000000u | (c & 0xFFFFFF));
      }
    }
    if (bits <= 8) pic.Palette.assign(palette.begin(), palette.begin() + (bits == 1 ? 2 : palette.size()));
    const std::string file = BmpFile(pic);
    ASSERT_EQ(file.substr(0, 2), "BM");
    EXPECT_EQ(Le32(file, 2), file.size());
    EXPECT_EQ(static_cast<uint8_t>(file[28]), bits);
    const size_t stride = (5 * bits + 31) / 32 * 4;
    EXPECT_EQ(file.size() - Le32(file, 10), stride * 3);
    TDibImage back = ReadBmp(file);
    EXPECT_EQ(back.Width, 5);
    EXPECT_EQ(back.Height, 3);
    EXPECT_EQ(back.Colours, expected);
  }
}

TEST(Dib, IconFileHoldsOnePictureWithItsMask) {
  TDibPicture pic;
  pic.Width = 3, pic.Height = 2, pic.Bits = 4;
  pic.Indices = {0, 1, 2, 3, 4, 5};
  pic.Palette = std::vector<uint32_t>(16, 0x123456);
  const std::string ico = IcoFile(pic);
  // Directory, one entry of 16 colours, the header at 22 with the height doubled.
  EXPECT_EQ(ico.substr(0, 6), std::string("\0\0\1\0\1\0", 6));
  EXPECT_EQ(static_cast<uint8_t>(ico[6]), 3);
  EXPECT_EQ(static_cast<uint8_t>(ico[8]), 16);
  EXPECT_EQ(Le32(ico, 18), 22u);
  EXPECT_EQ(Le32(ico, 14), ico.size() - 22);
  EXPECT_EQ(Le32(ico, 22 + 8), 4u);
  EXPECT_EQ(static_cast<uint8_t>(ico[22 + 14]), 4);
  // 40 + 64 palette + 2 rows of 4 bytes + 2 mask rows of 4 bytes.
  EXPECT_EQ(ico.size(), 22u + 40 + 64 + 8 + 8);
}

std::string Header(int width, int height, int bits, uint32_t compression = 0, uint32_t used = 0) {
  std::string h(40, '\0');
  auto put = [&h](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) h[at + i] = static_cast<char>(v >> (8 * i));
  };
  put(0, 40);
  put(4, static_cast<uint32_t>(width));
  put(8, static_cast<uint32_t>(height));
  h[12] = 1;
  h[14] = static_cast<char>(bits);
  put(16, compression);
  put(32, used);
  return h;
}

TEST(Dib, HostileHeadersAreRefused) {
  struct TCase {
    const char* name;
    std::string info;
    size_t bitsSize;
  } cases[] = {
      {"short header", Header(1, 1, 24).substr(0, 39), 4},
      {"header size beyond the block", Header(1, 1, 24).replace(0, 1, "\x80"), 4},
      {"zero width", Header(0, 1, 24), 4},
      {"negative width", Header(-4, 1, 24), 64},
      {"zero height", Header(1, 0, 24), 4},
      {"most negative height", Header(1, INT32_MIN, 24), 4},
      {"absurd size", Header(30000, 30000, 24), 4},
      {"side over the limit", Header(kDibMaxSide + 1, 1, 24), 1 << 20},
      {"unknown depth", Header(1, 1, 7), 4},
      {"run-length compressed", Header(1, 1, 8, 1) + std::string(1024, '\0'), 4},
      {"masks missing", Header(1, 1, 16, 3), 4},
      {"colour table cut short", Header(1, 1, 8, 0, 16) + std::string(60, '\0'), 4},
      {"rows cut short", Header(5, 3, 24), 47},
  };
  const std::string bits(1 << 20, '\x7F');
  for (const TCase& c : cases) {
    TDibImage out;
    std::string why;
    EXPECT_FALSE(DecodeDib(reinterpret_cast<const uint8_t*>(c.info.data()), c.info.size(),
                           reinterpret_cast<const uint8_t*>(bits.data()), c.bitsSize, out, why))
        << c.name;
    EXPECT_FALSE(why.empty()) << c.name;
  }
}

TEST(Dib, TopDownRowsMasksAndPaletteGaps) {
  // Two rows top-down at 24 bits: the first row given is the top.
  std::string rows = std::string("\x01\x02\x03", 3) + std::string(1, '\0') + std::string("\x04\x05\x06", 3) + '\0';
  TDibImage out;
  std::string why;
  std::string info = Header(1, -2, 24);
  ASSERT_TRUE(DecodeDib(reinterpret_cast<const uint8_t*>(info.data()), info.size(),
                        reinterpret_cast<const uint8_t*>(rows.data()), rows.size(), out, why));
  EXPECT_EQ(out.Colours, (std::vector<uint32_t>{0xFF030201u, 0xFF060504u}));

  // 16 bits with 5-6-5 masks after a plain header.
  info = Header(1, 1, 16, 3);
  for (uint32_t m : {0xF800u, 0x07E0u, 0x001Fu})
    for (int i = 0; i < 4; ++i) info += static_cast<char>(m >> (8 * i));
  const std::string pixel("\xE0\x07\0\0", 4);  // pure green
  ASSERT_TRUE(DecodeDib(reinterpret_cast<const uint8_t*>(info.data()), info.size(),
                        reinterpret_cast<const uint8_t*>(pixel.data()), pixel.size(), out, why));
  EXPECT_EQ(out.Colours, (std::vector<uint32_t>{0xFF00FF00u}));

  // An index past a two-entry table is black.
  info = Header(1, 1, 8, 0, 2) + std::string("\xFF\xFF\xFF\0\x10\x20\x30\0", 8);
  const std::string index("\x05\0\0\0", 4);
  ASSERT_TRUE(DecodeDib(reinterpret_cast<const uint8_t*>(info.data()), info.size(),
                        reinterpret_cast<const uint8_t*>(index.data()), index.size(), out, why));
  EXPECT_EQ(out.Colours, (std::vector<uint32_t>{0xFF000000u}));
}

void Put(std::string& s, size_t at, uint32_t v, int bytes = 4) {
  if (s.size() < at + bytes) s.resize(at + bytes, '\0');
  for (int i = 0; i < bytes; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
}

// A program file in the portable executable format (64-bit) whose only
// section holds the resources: the pictures as type 3, the groups as 14.
std::string Program(const std::vector<std::pair<uint32_t, std::string>>& pictures,
                    const std::vector<std::pair<uint32_t, std::string>>& groups) {
  std::string rsrc;
  const std::vector<std::pair<uint32_t, std::string>>* types[2] = {&pictures, &groups};
  const uint32_t typeIds[2] = {3, 14};
  size_t typeDirAt[2], langAt = 0, entryAt = 0, dataAt = 0;
  typeDirAt[0] = 32;
  typeDirAt[1] = typeDirAt[0] + 16 + 8 * pictures.size();
  langAt = typeDirAt[1] + 16 + 8 * groups.size();
  const size_t all = pictures.size() + groups.size();
  entryAt = langAt + 24 * all;
  dataAt = entryAt + 16 * all;
  Put(rsrc, 14, 2, 2);
  size_t n = 0;
  for (int t = 0; t < 2; ++t) {
    Put(rsrc, 16 + 8 * t, typeIds[t]);
    Put(rsrc, 20 + 8 * t, 0x80000000u | static_cast<uint32_t>(typeDirAt[t]));
    Put(rsrc, typeDirAt[t] + 14, static_cast<uint32_t>(types[t]->size()), 2);
    for (size_t i = 0; i < types[t]->size(); ++i, ++n) {
      Put(rsrc, typeDirAt[t] + 16 + 8 * i, (*types[t])[i].first);
      Put(rsrc, typeDirAt[t] + 20 + 8 * i, 0x80000000u | static_cast<uint32_t>(langAt + 24 * n));
      Put(rsrc, langAt + 24 * n + 14, 1, 2);
      Put(rsrc, langAt + 24 * n + 16, 1041);
      Put(rsrc, langAt + 24 * n + 20, static_cast<uint32_t>(entryAt + 16 * n));
      Put(rsrc, entryAt + 16 * n, static_cast<uint32_t>(0x1000 + dataAt));
      Put(rsrc, entryAt + 16 * n + 4, static_cast<uint32_t>((*types[t])[i].second.size()));
      rsrc.resize(dataAt, '\0');
      rsrc += (*types[t])[i].second;
      dataAt = rsrc.size();
    }
  }
  std::string pe;
  Put(pe, 0, 0x5A4D, 2);
  Put(pe, 0x3C, 0x40);
  Put(pe, 0x40, 0x4550);
  Put(pe, 0x44, 0x8664, 2);
  Put(pe, 0x46, 1, 2);     // one section
  Put(pe, 0x54, 240, 2);   // the optional header's size
  Put(pe, 0x58, 0x20B, 2);
  Put(pe, 0x58 + 108, 16);
  Put(pe, 0x58 + 112 + 16, 0x1000);
  Put(pe, 0x58 + 112 + 20, static_cast<uint32_t>(rsrc.size()));
  const size_t section = 0x58 + 240;
  pe.resize(section, '\0');
  pe += ".rsrc";
  Put(pe, section + 8, static_cast<uint32_t>(rsrc.size()));
  Put(pe, section + 12, 0x1000);
  Put(pe, section + 16, static_cast<uint32_t>(rsrc.size()));
  Put(pe, section + 20, 0x200);
  pe.resize(0x200, '\0');
  return pe + rsrc;
}

TDibPicture Solid(int side, uint32_t colour) {
  TDibPicture pic;
  pic.Width = pic.Height = side;
  pic.Bits = 32;
  pic.Colours.assign(static_cast<size_t>(side * side), colour);
  return pic;
}

// A group naming pictures by id, with the fields of each picture's entry.
std::string Group(const std::vector<std::pair<uint32_t, std::string>>& icoOf) {
  std::string g;
  Put(g, 2, 1, 2);
  Put(g, 4, static_cast<uint32_t>(icoOf.size()), 2);
  for (auto& [id, ico] : icoOf) {
    g += ico.substr(6, 12);  // size, colours, planes, depth, bytes
    std::string idBytes;
    Put(idBytes, 0, id, 2);
    g += idBytes;
  }
  return g;
}

TEST(Icons, ProgramsHoldNumberedGroupsAndIconFilesOneIcon) {
  const std::string small = IcoFile(Solid(16, 0xFF0000)), large = IcoFile(Solid(32, 0x00FF00)),
                    other = IcoFile(Solid(32, 0x0000FF));
  const std::string pe = Program({{1, small.substr(22)}, {2, large.substr(22)}, {7, other.substr(22)}},
                                 {{100, Group({{1, small}, {2, large}})}, {200, Group({{7, other}})}});
  std::string ico, why;
  ASSERT_TRUE(IconAt(pe, 0, ico, why)) << why;
  // Two pictures, their data after a directory of two entries.
  EXPECT_EQ(Le32(ico, 4) & 0xFFFF, 2u);
  EXPECT_EQ(Le32(ico, 6 + 12), 6u + 32);
  EXPECT_EQ(ico.substr(38, small.size() - 22), small.substr(22));
  EXPECT_EQ(ico.substr(38 + small.size() - 22), large.substr(22));
  ASSERT_TRUE(IconAt(pe, 1, ico, why)) << why;
  EXPECT_EQ(ico, other);  // one picture: the same bytes as the icon file
  EXPECT_FALSE(IconAt(pe, 2, ico, why));
  EXPECT_FALSE(IconAt(pe, -1, ico, why));

  ASSERT_TRUE(IconAt(large, 0, ico, why));
  EXPECT_EQ(ico, large);
  EXPECT_FALSE(IconAt(large, 1, ico, why));
  EXPECT_FALSE(IconAt("\x7F" "ELF and no icons at all", 0, ico, why));

  // A group naming a picture the program lacks.
  EXPECT_FALSE(IconAt(Program({{1, small.substr(22)}}, {{100, Group({{9, small}})}}), 0, ico, why));
  // Every cut of the file is refused or read, never read past its end.
  for (size_t n = 0; n < pe.size(); n += 7) IconAt(pe.substr(0, n), 0, ico, why);
}

// A folder of plug-ins copied from the build, and a log of the questions
// they were asked.
class ImagePlugins : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kobu_spi_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    log_ = dir_ + "/questions.log";
    setenv("KOBU_TEST_SPI_LOG", log_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("KOBU_TEST_SPI_LOG");
    fs::remove_all(dir_);
  }
  void Copy(const std::string& plugin, const std::string& as) {
    fs::copy_file(std::string(KOBU_TEST_PLUGIN_DIR) + "/" + plugin + ".spi", dir_ + "/" + as);
  }
  std::string Questions() {
    std::ifstream in(log_);
    std::stringstream s;
    s << in.rdbuf();
    fs::remove(log_);
    return s.str();
  }
  // "KTP", the tag, 2 x 2 pixels (red, green / blue, white).
  static std::string Picture(char tag) {
    return std::string("KTP") + tag + std::string("\x02\x02\xFF\0\0\0\xFF\0\0\0\xFF\xFF\xFF\xFF", 14);
  }
  std::string dir_, log_;
};

TEST_F(ImagePlugins, OnlyPicturePluginsAreKeptAndTheirPatternsClaimExtensions) {
  Copy("second", "b.spi");
  Copy("first", "A.SPI");  // any case, and found in name order
  Copy("archive", "c.Spi");
  { std::ofstream(dir_ + "/d.spi") << "not a library"; }
  TSpiLib32 loader;
  loader.LoadPlugins(dir_);
  ASSERT_EQ(loader.PicPlugs().size(), 2u);
  EXPECT_EQ(loader.PicPlugs()[0].Info[1], "first 1.0");
  EXPECT_EQ(loader.PicPlugs()[1].Info[1], "second 1.0");
  EXPECT_EQ(loader.PicPlugs()[0].Folder, dir_ + "/");
  EXPECT_EQ(loader.Filter(), "*.kt1;*.kt2;*.KT2;*.kt3;");
  // The archive plug-in was asked for its version only, then unloaded.
  EXPECT_EQ(Questions(), "");

  struct {
    const char* name;
    bool claimed;
  } cases[] = {{"a.kt1", true}, {"A.KT3", true}, {"dir.kt1/b", false}, {"x.kt4", false},
               {"x.png", false}, {"noext", false}, {"\x95\x5C.kt2", true}, {"x.kt", false}};
  for (auto& c : cases) EXPECT_EQ(loader.SupportsExtension(c.name), c.claimed) << c.name;
}

TEST_F(ImagePlugins, PluginsAreAskedInOrderAndTheFirstThatAcceptsDecodes) {
  Copy("first", "a.spi");
  Copy("second", "b.spi");
  Copy("archive", "0.spi");
  TSpiLib32 loader;
  loader.LoadPlugins(dir_);
  const std::vector<uint32_t> expected = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
  TDibImage pic;
  std::string why;
  // Both accept tag 1: the first found decodes it (bottom-up rows).
  ASSERT_EQ(loader.LoadPicture(Picture('1'), pic, why), TSpiLib32::lpDone) << why;
  EXPECT_EQ(pic.Colours, expected);
  EXPECT_EQ(Questions(), "first IsSupported\nfirst GetPicture\n");
  // The first refuses tag 2: the second decodes it (top-down rows).
  pic = {};
  ASSERT_EQ(loader.LoadPicture(Picture('2'), pic, why), TSpiLib32::lpDone) << why;
  EXPECT_EQ(pic.Colours, expected);
  EXPECT_EQ(Questions(), "first IsSupported\nsecond IsSupported\nsecond GetPicture\n");
  // Nobody reads tag 3, and the archive plug-in is never asked.
  EXPECT_EQ(loader.LoadPicture(Picture('3'), pic, why), TSpiLib32::lpRefused);
  EXPECT_EQ(Questions(), "first IsSupported\nsecond IsSupported\n");
  // A broken header from the plug-in, and data too short to hold a picture.
  EXPECT_EQ(loader.LoadPicture(Picture('9'), pic, why), TSpiLib32::lpFailed);
  EXPECT_NE(why.find("size"), std::string::npos) << why;
  EXPECT_EQ(loader.LoadPicture("KTP1", pic, why), TSpiLib32::lpFailed);
  EXPECT_EQ(pic.Colours, expected);
}

TEST_F(ImagePlugins, APluginThatCrashesOrHangsCostsThePictureNotTheProgram) {
  Copy("faulty", "a.spi");
  Copy("first", "b.spi");
  TSpiLib32 loader;
  loader.LoadPlugins(dir_);
  loader.TimeLimitMs = 500;
  TDibImage pic;
  std::string why;
  EXPECT_EQ(loader.LoadPicture(Picture('C'), pic, why), TSpiLib32::lpFailed);
  EXPECT_NE(why.find("crashed"), std::string::npos) << why;
  EXPECT_EQ(loader.LoadPicture(Picture('H'), pic, why), TSpiLib32::lpFailed);
  EXPECT_NE(why.find("in time"), std::string::npos) << why;
  // The next picture reads as before.
  ASSERT_EQ(loader.LoadPicture(Picture('1'), pic, why), TSpiLib32::lpDone) << why;
  EXPECT_EQ(pic.Width, 2);
}

TEST_F(ImagePlugins, PluginsOthersCanWriteAreNotLoaded) {
  Copy("first", "a.spi");
  chmod((dir_ + "/a.spi").c_str(), 0666);
  TSpiLib32 loader;
  loader.LoadPlugins(dir_);
  EXPECT_TRUE(loader.PicPlugs().empty());
  EXPECT_FALSE(loader.SupportsExtension("x.kt1"));
  // An empty or missing folder leaves the loader empty as well.
  loader.LoadPlugins(dir_ + "/none");
  EXPECT_TRUE(loader.PicPlugs().empty());
  TDibImage pic;
  std::string why;
  EXPECT_EQ(loader.LoadPicture(Picture('1'), pic, why), TSpiLib32::lpRefused);
}

}  // namespace
