// The text editor's settings record. A record the decoder takes, written
// again and read over other settings, gives the same settings and the same
// record; a record it refuses changes nothing.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "commands/editor_settings.h"
#include "fuzz/fuzz_support.h"

KOBUFUZZ_ALLOCATOR

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "settings: %s\n", what);
  std::abort();
}

// Settings that differ from the defaults in every value.
kobu::TEditorSettings Others() {
  kobu::TEditorSettings s;
  s.Family = "\xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF";  // ゴシック
  s.Size = 17;
  s.Bold = s.Italic = true;
  for (uint32_t& c : s.Colours) c ^= 0x123456;
  s.Paper = 0x010203;
  s.CaretLine = false;
  s.CaretLineColour = 0xABCDEF;
  s.LineNumbers = false;
  s.MarginWidth = 33;
  s.TabWidth = 2;
  s.IndentGuides = true;
  s.AutoIndent = false;
  s.Wrap = kobu::TEditorWrap::Character;
  s.Whitespace = kobu::TEditorWhitespace::AfterIndent;
  s.EolVisible = true;
  s.Braces = kobu::TEditorBraces::Strict;
  s.EdgeColumn = 0;
  s.Edge = kobu::TEditorEdge::Background;
  s.EdgeColour = 0x00FF00;
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64 * 1024) return 0;
  std::string_view record(reinterpret_cast<const char*>(data), size);
  static const kobu::TEditorSettings others = Others();
  for (const kobu::TEditorSettings& start : {kobu::TEditorSettings(), others}) {
    kobu::TEditorSettings s = start;
    if (!kobu::DecodeEditorSettings(record, s)) {
      if (!(s == start)) Fail("a refused record changed the settings");
      continue;
    }
    const std::string written = kobu::EncodeEditorSettings(s);
    for (const kobu::TEditorSettings& over : {kobu::TEditorSettings(), others}) {
      kobu::TEditorSettings back = over;
      if (!kobu::DecodeEditorSettings(written, back)) Fail("a written record is refused");
      if (!(back == s)) Fail("a written record reads back otherwise");
      if (kobu::EncodeEditorSettings(back) != written) Fail("a record is written otherwise the second time");
    }
  }
  return 0;
}
