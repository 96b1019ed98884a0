// The pieces the HTTP and FTP commands share: downloads that leave nothing
// half-written, the stop button of the progress dialog, form encoding and the
// refusal of names that would split a protocol line.
#include "system/transfer_curl.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/kobubase.h"
#include "core/ui.h"
#include "silent_ui.h"
#include "platform/cp932.h"

using kobu::sj;
namespace fs = std::filesystem;

namespace {

// Records the progress dialog; its stop button is "pressed" the first time
// the transfer lets window messages run.
class TProgressUI : public kobutest::TSilentUI {
 public:
  int shown = 0, hidden = 0, messagesRun = 0;
  std::function<void()> onStop;

  void ShowProgress(const std::string&, std::function<void()> stop) override {
    ++shown;
    onStop = std::move(stop);
  }
  void HideProgress() override { ++hidden; }
  void ProcessMessages() override {
    if (++messagesRun == 1 && onStop) onStop();
  }
};

class TTransferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("kobu-transfer-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  static std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  fs::path dir;
};

TEST_F(TTransferTest, AnUnfinishedDownloadLeavesTheTargetAndNoTemporaryFile) {
  std::ofstream(dir / "t.bin") << "old";
  {
    kobu::TDownloadFile file;
    ASSERT_TRUE(file.Open((dir / "t.bin").string()));
    ASSERT_TRUE(file.Write("partial", 7));
  }
  EXPECT_EQ(Names(), std::vector<std::string>{"t.bin"});
  EXPECT_EQ(Read(dir / "t.bin"), "old");
}

TEST_F(TTransferTest, ACompleteDownloadReplacesThroughALinkKeepingTheMode) {
  std::ofstream(dir / "real.bin") << "old";
  fs::permissions(dir / "real.bin", fs::perms(0640));
  fs::create_symlink("real.bin", dir / "link.bin");
  kobu::TDownloadFile file;
  ASSERT_TRUE(file.Open((dir / "link.bin").string()));
  ASSERT_TRUE(file.Write("new\0bytes", 9));
  ASSERT_TRUE(file.Commit());
  EXPECT_TRUE(fs::is_symlink(dir / "link.bin"));
  EXPECT_EQ(Read(dir / "real.bin"), std::string("new\0bytes", 9));
  EXPECT_EQ(fs::status(dir / "real.bin").permissions(), fs::perms(0640));
  EXPECT_EQ(Names(), (std::vector<std::string>{"link.bin", "real.bin"}));
}

TEST_F(TTransferTest, AFolderOrAMissingFolderIsNoTarget) {
  kobu::TDownloadFile a, b;
  EXPECT_FALSE(a.Open(dir.string()));
  EXPECT_FALSE(b.Open((dir / "no" / "x.bin").string()));
  EXPECT_TRUE(Names().empty());
}

// The stop button aborts a running libcurl transfer, and the dialog is
// hidden again. (A file: URL stands in for a server here.)
TEST_F(TTransferTest, TheStopButtonAbortsTheTransfer) {
  std::ofstream(dir / "big.bin") << std::string(1 << 20, 'x');
  TProgressUI ui;
  kobu::TKobuBase base;
  base.UI = &ui;
  kobu::EnsureCurl();
  CURL* h = curl_easy_init();
  ASSERT_NE(h, nullptr);
  std::string url = "file://" + (dir / "big.bin").string();
  CURLcode rc;
  {
    kobu::TTransferProgress progress(base, sj("取得中"));
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(
        h, CURLOPT_WRITEFUNCTION, +[](char*, size_t size, size_t n, void*) { return size * n; });
    kobu::AttachProgress(h, progress);
    rc = curl_easy_perform(h);
    EXPECT_TRUE(progress.Stopped());
  }
  curl_easy_cleanup(h);
  EXPECT_EQ(rc, CURLE_ABORTED_BY_CALLBACK);
  EXPECT_EQ(ui.shown, 1);
  EXPECT_EQ(ui.hidden, 1);
}

TEST(TransferText, FormFieldsAreEncodedByteForByte) {
  struct {
    const char* lines;  // UTF-8, converted to Shift-JIS
    const char* body;
  } cases[] = {
      {"a=1\r\nb=2", "a=1&b=2"},
      {"名前=表", "%96%BC%91O=%95%5C"},  // 表 ends in the byte of "\"
      {"k=a b&c=d+e%", "k=a+b%26c%3Dd%2Be%25"},
      {"only\r\n\r\nx=", "only=&x="},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(kobu::FormEncode(sj(c.lines)), c.body) << c.lines;
}

TEST(TransferText, ControlCharactersAreFoundButTrailBytesAreNot) {
  EXPECT_FALSE(kobu::HasControlChar(sj("表示ソ.txt")));
  EXPECT_FALSE(kobu::HasControlChar("a b/c"));
  using namespace std::string_view_literals;
  for (std::string_view bad : {"a\rb"sv, "a\nb"sv, "a\tb"sv, "\x7f"sv, "a\0b"sv})
    EXPECT_TRUE(kobu::HasControlChar(bad)) << bad;
}

}  // namespace
