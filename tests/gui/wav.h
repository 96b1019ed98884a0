// A short sound for the tests that play one.
#pragma once
#include <QByteArray>

namespace {

// Half a second of 8-bit mono at 8000 Hz.
inline QByteArray Wav() {
  const quint32 samples = 4000;
  QByteArray out;
  auto u32 = [&](quint32 v) { out.append(reinterpret_cast<const char*>(&v), 4); };  // little-endian host
  auto u16 = [&](quint16 v) { out.append(reinterpret_cast<const char*>(&v), 2); };
  out.append("RIFF");
  u32(36 + samples);
  out.append("WAVEfmt ");
  u32(16);
  u16(1);
  u16(1);
  u32(8000);
  u32(8000);
  u16(1);
  u16(8);
  out.append("data");
  u32(samples);
  for (quint32 i = 0; i < samples; ++i) out.append(static_cast<char>((i / 10) % 2 ? 0xA0 : 0x60));
  return out;
}

}  // namespace
