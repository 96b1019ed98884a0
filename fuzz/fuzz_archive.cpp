// Archives: the LHA encoder must give back what it was given (read back by
// libarchive), and the unpacker, fed damaged archives of every format it
// reads, must fail cleanly and never write beside its destination.
#include <archive.h>
#include <archive_entry.h>
#include <dirent.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz/fuzz_support.h"
#include "system/archive/archive_formats.h"
#include "system/archive/lha_writer.h"

KOBUFUZZ_ALLOCATOR

namespace {

void RoundTrip(std::string_view data) {
  std::string arc;
  kobu::LhaAppendMember(arc, "f", data, 0);
  kobu::LhaAppendEnd(arc);
  archive* a = archive_read_new();
  archive_read_support_format_lha(a);
  if (archive_read_open_memory(a, arc.data(), arc.size()) != ARCHIVE_OK) std::abort();
  archive_entry* e = nullptr;
  if (archive_read_next_header(a, &e) != ARCHIVE_OK) std::abort();
  std::string back;
  char buf[8192];
  la_ssize_t n;
  while ((n = archive_read_data(a, buf, sizeof buf)) > 0) back.append(buf, static_cast<size_t>(n));
  if (n != 0 || back != data) std::abort();
  archive_read_free(a);
}

size_t EntriesIn(const std::string& folder) {
  size_t count = 0;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d)) count += std::string(e->d_name) != "." && std::string(e->d_name) != "..";
    closedir(d);
  }
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 256 * 1024) return 0;
  std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  static const int kTypes[] = {kobu::kArcLha, kobu::kArcZip, kobu::kArcCab, kobu::kArcTar,
                               kobu::kArcTgz, kobu::kArcRar, kobu::kArc7z};
  const unsigned mode = data[0] % 8;
  if (mode == 7) {
    RoundTrip(bytes);
    return 0;
  }
  const std::string work = kobufuzz::WorkFolder() + "/archive";
  std::error_code ec;
  std::filesystem::remove_all(work, ec);
  std::filesystem::create_directories(work + "/dest", ec);
  const std::string in = work + "/in.bin";
  if (FILE* f = std::fopen(in.c_str(), "wb")) {
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  } else {
    std::abort();
  }
  try {
    kobu::ExtractArchive(in, kTypes[mode], work + "/dest", data[0] & 8, nullptr, nullptr);
  } catch (const kobu::EArchive&) {
  }
  // Only the input and the destination may be there.
  if (EntriesIn(work) != 2) std::abort();
  return 0;
}
