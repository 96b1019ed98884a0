// Received mail: any bytes as a message from the server, read into headers,
// body and attachments, the attachments saved under their safe names as the
// receiving command saves them (a name taken gets "_" in front), and the
// message's text made with their names. Whatever the sender wrote, every file
// lands directly in the mail folder, under a name the file system takes,
// and the header texts hold no control character.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/sjis.h"
#include "fuzz/fuzz_support.h"
#include "platform/cp932.h"
#include "system/mail_message.h"

KOBUFUZZ_ALLOCATOR

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "mail: %s\n", what);
  std::abort();
}

bool HasControl(std::string_view s) {
  for (size_t i = 0; i < s.size(); i += kobu::CharLenAt(s, i))
    if (static_cast<unsigned char>(s[i]) < 0x20 || s[i] == 0x7F) return true;
  return false;
}

// Every line ends in CR LF: no CR or LF byte stands alone.
bool CrLfOnly(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r' && (i + 1 >= s.size() || s[i + 1] != '\n')) return false;
    if (s[i] == '\n' && (i == 0 || s[i - 1] != '\r')) return false;
  }
  return true;
}

// The name as a native file name: one component, not "." or "..", no control character,
// short enough for the "_" a taken name gets in front.
void CheckName(const std::string& sjis) {
  if (sjis.empty()) Fail("an empty attachment name");
  const std::string native = kobu::Cp932ToUtf8(sjis);
  for (char c : native)
    if (c == '/' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
      Fail("an attachment name holds a separator or a control character");
  if (native == "." || native == "..") Fail("an attachment name is a folder");
  if (native.size() > 200) Fail("an attachment name is too long");
  if (kobu::SafeAttachmentName(sjis) != sjis) Fail("a safe name is made safe otherwise");
}

// Saves as the receiving command does: the first free name of name, _name, __name ...
std::string Save(const std::string& folder, const kobu::TMailAttachment& a) {
  std::string name = kobu::SafeAttachmentName(a.name);
  CheckName(name);
  for (int tries = 0; tries < 1000; ++tries, name = "_" + name) {
    const std::string native = folder + "/" + kobu::Cp932ToUtf8(name);
    int fd = open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      Fail("an attachment could not be created");
    }
    if (!a.bytes.empty() && write(fd, a.bytes.data(), a.bytes.size()) != static_cast<ssize_t>(a.bytes.size()))
      Fail("an attachment could not be written");
    close(fd);
    return name;
  }
  Fail("no free name");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 256 * 1024) return 0;
  std::string_view raw(reinterpret_cast<const char*>(data), size);
  const kobu::TReceivedMail mail = kobu::ParseMailMessage(raw);
  for (const std::string* h : {&mail.replyTo, &mail.from, &mail.to, &mail.subject, &mail.date})
    if (HasControl(*h)) Fail("a header text holds a control character");
  if (!CrLfOnly(mail.body)) Fail("the body has a bare line break");

  kobufuzz::EnterSandbox();
  const std::string folder = kobufuzz::WorkFolder() + "/mail";
  std::filesystem::create_directories(folder);
  std::vector<std::string> saved;
  for (const kobu::TMailAttachment& a : mail.attachments) saved.push_back(Save(folder, a));
  const std::string text = kobu::ReceivedMailText(mail, saved);

  // Only the attachments are in the mail folder, and nothing beside it.
  std::set<std::string> expected;
  for (const std::string& n : saved) expected.insert(kobu::Cp932ToUtf8(n));
  std::set<std::string> found;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    if (!e.is_regular_file()) Fail("something else than a file in the mail folder");
    found.insert(e.path().filename().string());
  }
  if (found != expected) Fail("the mail folder does not hold exactly the attachments");
  size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(kobufuzz::WorkFolder())) ++entries;
  if (entries != 1) Fail("a file beside the mail folder");
  // Each saved name is on a line of its own in the text file.
  for (const std::string& n : saved)
    if (text.find(kobu::sj("添付ファイル:") + n + "\r\n") == std::string::npos) Fail("a saved name is not listed");
  kobufuzz::CleanSandbox();
  return 0;
}
