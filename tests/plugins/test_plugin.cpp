// A picture plug-in for the loader's tests, built in several variants.
// Its files: "KTP", a tag byte, the width and height (one byte each), then
// red, green, blue for every pixel from the top. The variant accepts the
// tags in PLUG_TAGS, claims PLUG_PATTERNS and answers GetPluginInfo(0) with
// PLUG_VERSION. When KOBU_TEST_SPI_LOG names a file, each question asked is
// appended to it as "<name> <question>". Tag C crashes and tag H hangs in
// GetPicture.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <unistd.h>

#include "platform/image_plugin_abi.h"

namespace {

void Log(const char* question) {
  const char* path = getenv("KOBU_TEST_SPI_LOG");
  if (!path) return;
  FILE* f = fopen(path, "a");
  if (!f) return;
  fprintf(f, "%s %s\n", PLUG_NAME, question);
  fclose(f);
}

}  // namespace

extern "C" {

int GetPluginInfo(int number, char* buffer, int size) {
  const char* texts[4] = {PLUG_VERSION, PLUG_NAME " 1.0", PLUG_PATTERNS, "test pictures"};
  if (number < 0 || number > 3) return 0;
  strncpy(buffer, texts[number], (size_t)size);
  // The build cannot pass ";" inside a definition: patterns come with "|".
  for (char* c = buffer; c < buffer + size && *c; ++c)
    if (*c == '|') *c = ';';
  return (int)strlen(texts[number]);
}

int IsSupported(const char* name, const void* data) {
  const unsigned char* d = (const unsigned char*)data;
  (void)name;
  Log("IsSupported");
  return memcmp(d, "KTP", 3) == 0 && d[3] && strchr(PLUG_TAGS, d[3]) != NULL;
}

static void Put32(unsigned char* p, long v) {
  p[0] = (unsigned char)v; p[1] = (unsigned char)(v >> 8); p[2] = (unsigned char)(v >> 16); p[3] = (unsigned char)(v >> 24);
}

int GetPicture(const char* data, long length, unsigned int flag, void** info, void** bits, TSpiProgress progress,
               long user) {
  const unsigned char* d = (const unsigned char*)data;
  int w, h, x, y, stride;
  unsigned char* header;
  unsigned char* rows;
  (void)progress; (void)user;
  Log("GetPicture");
  if (flag != 1 || length < 6) return 2;
  if (d[3] == 'C') raise(SIGSEGV);  // a plug-in that crashes
  if (d[3] == 'H')
    for (;;) pause();  // one that never answers
  w = d[4];
  h = d[5];
  if (d[3] == '9') w = -w; /* a broken header, for the loader to refuse */
  if (length < 6 + 3L * (w < 0 ? -w : w) * h) return 2;
  stride = ((w < 0 ? -w : w) * 3 + 3) / 4 * 4;
  header = static_cast<unsigned char*>(calloc(1, 40));
  rows = static_cast<unsigned char*>(calloc(1, (size_t)(stride * h + 1)));
  Put32(header, 40);
  Put32(header + 4, w);
  Put32(header + 8, PLUG_TOP_DOWN ? -h : h);
  header[12] = 1;
  header[14] = 24;
  for (y = 0; y < h; ++y)
    for (x = 0; x < (w < 0 ? 0 : w); ++x) {
      const unsigned char* s = d + 6 + 3 * (y * w + x);
      unsigned char* t = rows + stride * (PLUG_TOP_DOWN ? y : h - 1 - y) + 3 * x;
      t[0] = s[2]; t[1] = s[1]; t[2] = s[0];
    }
  *info = header;
  *bits = rows;
  return 0;
}

}  // extern "C"
