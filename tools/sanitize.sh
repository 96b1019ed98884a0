#!/bin/sh
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer in
# build-asan and runs the whole test suite there. Any report fails the run:
# undefined behaviour aborts, and leaks are reported when a program ends.
# KOBU_SANITIZE_EXCLUDE, when set, is a regular expression of tests to leave
# out (ctest -E).
set -eu
cd "$(dirname "$0")/.."
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOBU_SANITIZE=ON >/dev/null
cmake --build build-asan
# Instrumented runs are several times slower: script tests get longer.
export KOBU_TEST_SECONDS=180 ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS=suppressions="$(pwd)/tools/lsan.supp":print_suppressions=0
ctest --test-dir build-asan --output-on-failure -j2 -LE sound ${KOBU_SANITIZE_EXCLUDE:+-E "$KOBU_SANITIZE_EXCLUDE"}
# The tests that play sound, apart, as in tools/test.sh: one that hangs in
# the media framework is run again.
ctest --test-dir build-asan --output-on-failure -j2 -L sound --timeout 120 --repeat after-timeout:3 \
  ${KOBU_SANITIZE_EXCLUDE:+-E "$KOBU_SANITIZE_EXCLUDE"}
