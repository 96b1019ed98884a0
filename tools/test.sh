#!/bin/sh
# Builds the runtime and runs every test: unit tests and script tests.
set -eu
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build
ctest --test-dir build --output-on-failure -j2 -LE sound
# The tests that play sound run apart: Qt Multimedia's GStreamer player can
# deadlock inside QMediaPlayer::setSource, between the flushing seek it makes
# there and its own handler of a decoder's new pad on a streaming thread. A
# test of these that hangs is run again, up to three times; any other
# failure fails at once.
ctest --test-dir build --output-on-failure -j2 -L sound --timeout 120 --repeat after-timeout:3
