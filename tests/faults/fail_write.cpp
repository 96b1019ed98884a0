// A full disk for one folder, loaded with LD_PRELOAD.
//
//   KOBU_FAULT_WRITE_DIR     the folder (absolute); files under it share one
//                            budget, every other file is left alone
//   KOBU_FAULT_WRITE_BUDGET  how many bytes may still be written there
//                            (default 0)
//
// Once the budget is spent, write, pwrite, writev, pwritev, fwrite and the
// space reservations (fallocate, posix_fallocate) on such files fail with
// ENOSPC; a write that crosses the line is cut short first, as a filling disk
// does. Everything else (the terminal, pipes, files elsewhere) works as usual.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <climits>

namespace {

std::atomic<long long> g_budget{-1};  // -1: not read yet
const char* g_dir = nullptr;
size_t g_dirLen = 0;

void Setup() {
  if (g_budget.load() >= 0) return;
  const char* dir = getenv("KOBU_FAULT_WRITE_DIR");
  if (dir && *dir) {
    g_dir = dir;
    g_dirLen = strlen(dir);
    while (g_dirLen > 1 && dir[g_dirLen - 1] == '/') --g_dirLen;
  }
  const char* budget = getenv("KOBU_FAULT_WRITE_BUDGET");
  long long b = budget ? atoll(budget) : 0;
  long long unset = -1;
  g_budget.compare_exchange_strong(unset, b < 0 ? 0 : b);
}

// Whether the open file is under the folder.
bool Watched(int fd) {
  Setup();
  if (!g_dir) return false;
  char link[64];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char path[PATH_MAX];
  ssize_t n = readlink(link, path, sizeof path - 1);
  if (n <= 0) return false;
  path[n] = 0;
  return static_cast<size_t>(n) > g_dirLen && strncmp(path, g_dir, g_dirLen) == 0 && path[g_dirLen] == '/';
}

// How many of `want` bytes may go to `fd`; -1 (errno ENOSPC) when none.
ssize_t Allow(int fd, size_t want) {
  if (want == 0 || !Watched(fd)) return static_cast<ssize_t>(want);
  long long left = g_budget.load();
  for (;;) {
    if (left <= 0) {
      errno = ENOSPC;
      return -1;
    }
    long long take = static_cast<long long>(want) < left ? static_cast<long long>(want) : left;
    if (g_budget.compare_exchange_weak(left, left - take)) return static_cast<ssize_t>(take);
  }
}

template <class F>
F Next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

size_t IovLength(const struct iovec* iov, int count) {
  size_t total = 0;
  for (int i = 0; i < count; ++i) total += iov[i].iov_len;
  return total;
}

}  // namespace

extern "C" {

ssize_t write(int fd, const void* buf, size_t count) {
  static auto real = Next<ssize_t (*)(int, const void*, size_t)>("write");
  ssize_t n = Allow(fd, count);
  return n < 0 ? -1 : real(fd, buf, static_cast<size_t>(n));
}

ssize_t pwrite(int fd, const void* buf, size_t count, off_t offset) {
  static auto real = Next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
  ssize_t n = Allow(fd, count);
  return n < 0 ? -1 : real(fd, buf, static_cast<size_t>(n), offset);
}

ssize_t pwrite64(int fd, const void* buf, size_t count, off64_t offset) {
  static auto real = Next<ssize_t (*)(int, const void*, size_t, off64_t)>("pwrite64");
  ssize_t n = Allow(fd, count);
  return n < 0 ? -1 : real(fd, buf, static_cast<size_t>(n), offset);
}

// A vector write is cut to the allowed length by writing its first buffers.
static ssize_t CutVector(int fd, const struct iovec* iov, int count, size_t allowed, bool positioned, off64_t offset) {
  static auto realWrite = Next<ssize_t (*)(int, const void*, size_t)>("write");
  static auto realPwrite = Next<ssize_t (*)(int, const void*, size_t, off64_t)>("pwrite64");
  size_t done = 0;
  for (int i = 0; i < count && done < allowed; ++i) {
    size_t len = iov[i].iov_len < allowed - done ? iov[i].iov_len : allowed - done;
    ssize_t n = positioned ? realPwrite(fd, iov[i].iov_base, len, offset + static_cast<off64_t>(done))
                           : realWrite(fd, iov[i].iov_base, len);
    if (n < 0) return done ? static_cast<ssize_t>(done) : -1;
    done += static_cast<size_t>(n);
    if (static_cast<size_t>(n) < len) break;
  }
  return static_cast<ssize_t>(done);
}

ssize_t writev(int fd, const struct iovec* iov, int count) {
  static auto real = Next<ssize_t (*)(int, const struct iovec*, int)>("writev");
  size_t total = IovLength(iov, count);
  ssize_t n = Allow(fd, total);
  if (n < 0) return -1;
  if (static_cast<size_t>(n) == total) return real(fd, iov, count);
  return CutVector(fd, iov, count, static_cast<size_t>(n), false, 0);
}

ssize_t pwritev(int fd, const struct iovec* iov, int count, off_t offset) {
  static auto real = Next<ssize_t (*)(int, const struct iovec*, int, off_t)>("pwritev");
  size_t total = IovLength(iov, count);
  ssize_t n = Allow(fd, total);
  if (n < 0) return -1;
  if (static_cast<size_t>(n) == total) return real(fd, iov, count, offset);
  return CutVector(fd, iov, count, static_cast<size_t>(n), true, offset);
}

ssize_t pwritev64(int fd, const struct iovec* iov, int count, off64_t offset) {
  static auto real = Next<ssize_t (*)(int, const struct iovec*, int, off64_t)>("pwritev64");
  size_t total = IovLength(iov, count);
  ssize_t n = Allow(fd, total);
  if (n < 0) return -1;
  if (static_cast<size_t>(n) == total) return real(fd, iov, count, offset);
  return CutVector(fd, iov, count, static_cast<size_t>(n), true, offset);
}

// A reservation takes its whole length from the budget or fails.
static bool Reserve(int fd, long long length) {
  if (length <= 0 || !Watched(fd)) return true;
  long long left = g_budget.load();
  while (left >= length) {
    if (g_budget.compare_exchange_weak(left, left - length)) return true;
  }
  return false;
}

int fallocate(int fd, int mode, off_t offset, off_t length) {
  static auto real = Next<int (*)(int, int, off_t, off_t)>("fallocate");
  if (!Reserve(fd, length)) {
    errno = ENOSPC;
    return -1;
  }
  return real(fd, mode, offset, length);
}

int fallocate64(int fd, int mode, off64_t offset, off64_t length) {
  static auto real = Next<int (*)(int, int, off64_t, off64_t)>("fallocate64");
  if (!Reserve(fd, length)) {
    errno = ENOSPC;
    return -1;
  }
  return real(fd, mode, offset, length);
}

int posix_fallocate(int fd, off_t offset, off_t length) {
  static auto real = Next<int (*)(int, off_t, off_t)>("posix_fallocate");
  if (!Reserve(fd, length)) return ENOSPC;
  return real(fd, offset, length);
}

int posix_fallocate64(int fd, off64_t offset, off64_t length) {
  static auto real = Next<int (*)(int, off64_t, off64_t)>("posix_fallocate64");
  if (!Reserve(fd, length)) return ENOSPC;
  return real(fd, offset, length);
}

// The C library's streams write through its own inner call, out of reach
// of the wrappers above: the budget is taken here before the bytes are
// buffered, and a stream past it stops short with ENOSPC.
size_t fwrite(const void* buf, size_t size, size_t count, FILE* stream) {
  static auto real = Next<size_t (*)(const void*, size_t, size_t, FILE*)>("fwrite");
  if (size == 0 || count == 0) return real(buf, size, count, stream);
  int fd = fileno(stream);
  if (fd < 0 || !Watched(fd)) return real(buf, size, count, stream);
  ssize_t n = Allow(fd, size * count);
  if (n < 0) return 0;
  size_t whole = static_cast<size_t>(n) / size;
  size_t done = whole ? real(buf, size, whole, stream) : 0;
  if (done < count) errno = ENOSPC;
  return done;
}

}  // extern "C"
