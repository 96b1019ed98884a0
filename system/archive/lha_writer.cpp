#include "system/archive/lha_writer.h"

#include <algorithm>
#include <array>
#include <queue>
#include <vector>

namespace kobu {

namespace {

// -lh5- parameters.
constexpr int kWindow = 8192;      // dictionary size
constexpr int kMaxMatch = 256;     // longest copy
constexpr int kMinMatch = 3;       // shortest copy
constexpr int kNC = 256 + kMaxMatch - kMinMatch + 1;  // literal and length symbols: 510
constexpr int kNP = 14;            // position symbols (bit lengths 0..13)
constexpr int kNT = 19;            // symbols of the code-length code
constexpr int kCBit = 9, kPBit = 4, kTBit = 5;
constexpr int kMaxCodeLen = 16;
constexpr int kBlockTokens = 0xFFFF;
constexpr int kMaxChain = 256;
constexpr int kHashBits = 15;

class TBitWriter {
 public:
  void Put(int count, uint32_t value) {
    acc_ = (acc_ << count) | (value & ((count == 32) ? 0xFFFFFFFFu : ((1u << count) - 1)));
    bits_ += count;
    while (bits_ >= 8) {
      bits_ -= 8;
      out_.push_back(static_cast<char>((acc_ >> bits_) & 0xFF));
    }
  }
  std::string Finish() {
    if (bits_ > 0) out_.push_back(static_cast<char>((acc_ << (8 - bits_)) & 0xFF));
    bits_ = 0;
    return std::move(out_);
  }

 private:
  uint64_t acc_ = 0;
  int bits_ = 0;
  std::string out_;
};

// Huffman code lengths of at most kMaxCodeLen bits for the frequencies. At
// least two symbols always get a code (a dummy one is added), so every table
// is a complete code of the ordinary form.
std::vector<uint8_t> CodeLengths(std::vector<uint32_t> freq) {
  const int n = static_cast<int>(freq.size());
  int used = 0;
  for (uint32_t f : freq) used += f != 0;
  for (int i = 0; used < 2 && i < n; ++i)
    if (freq[i] == 0) freq[i] = 1, ++used;
  std::vector<uint8_t> len(n, 0);
  for (;;) {
    // Nodes: leaves 0..n-1, inner nodes after them.
    std::vector<int> parent(2 * n, -1);
    using TItem = std::pair<uint64_t, int>;
    std::priority_queue<TItem, std::vector<TItem>, std::greater<TItem>> heap;
    for (int i = 0; i < n; ++i)
      if (freq[i]) heap.push({freq[i], i});
    int next = n;
    while (heap.size() > 1) {
      TItem a = heap.top();
      heap.pop();
      TItem b = heap.top();
      heap.pop();
      parent[a.second] = parent[b.second] = next;
      heap.push({a.first + b.first, next++});
    }
    int longest = 0;
    for (int i = 0; i < n; ++i) {
      if (!freq[i]) continue;
      int d = 0;
      for (int p = parent[i]; p != -1; p = parent[p]) ++d;
      len[i] = static_cast<uint8_t>(d);
      longest = std::max(longest, d);
    }
    if (longest <= kMaxCodeLen) return len;
    for (uint32_t& f : freq)
      if (f) f = std::max<uint32_t>(1, f >> 1);
  }
}

// Canonical codes: shorter codes first, equal lengths in symbol order.
std::vector<uint16_t> CanonicalCodes(const std::vector<uint8_t>& len) {
  std::array<uint32_t, kMaxCodeLen + 2> count{}, next{};
  for (uint8_t l : len) ++count[l];
  count[0] = 0;
  uint32_t code = 0;
  for (int bits = 1; bits <= kMaxCodeLen; ++bits) {
    code = (code + count[bits - 1]) << 1;
    next[bits] = code;
  }
  std::vector<uint16_t> codes(len.size(), 0);
  for (size_t i = 0; i < len.size(); ++i)
    if (len[i]) codes[i] = static_cast<uint16_t>(next[len[i]]++);
  return codes;
}

int UsedCount(const std::vector<uint8_t>& len) {
  int n = static_cast<int>(len.size());
  while (n > 0 && len[n - 1] == 0) --n;
  return n;
}

// The lengths of the code-length code and of the position code: three bits
// up to 6, longer ones as ones ended by a zero; after the third length of
// the code-length code, two bits tell how many zero lengths follow.
void WritePtLengths(TBitWriter& bw, const std::vector<uint8_t>& len, int nbit, int special) {
  const int n = UsedCount(len);
  bw.Put(nbit, static_cast<uint32_t>(n));
  int i = 0;
  while (i < n) {
    int k = len[i++];
    if (k <= 6) bw.Put(3, static_cast<uint32_t>(k));
    else bw.Put(k - 3, (1u << (k - 3)) - 2);
    if (i == special) {
      while (i < 6 && i < n && len[i] == 0) ++i;
      bw.Put(2, static_cast<uint32_t>(i - 3));
    }
  }
}

// The code-length sequence of the literal/length code as symbols of the
// code-length code: 0 one zero, 1 + 4 bits 3..18 zeros, 2 + 9 bits 20.. zeros,
// k + 2 the length k.
struct TLenSymbol {
  uint8_t symbol;
  uint16_t extra;
};

std::vector<TLenSymbol> CLengthSymbols(const std::vector<uint8_t>& clen) {
  std::vector<TLenSymbol> out;
  const int n = UsedCount(clen);
  int i = 0;
  while (i < n) {
    int k = clen[i++];
    if (k != 0) {
      out.push_back({static_cast<uint8_t>(k + 2), 0});
      continue;
    }
    int count = 1;
    while (i < n && clen[i] == 0) ++i, ++count;
    if (count <= 2) {
      for (int j = 0; j < count; ++j) out.push_back({0, 0});
    } else if (count <= 18) {
      out.push_back({1, static_cast<uint16_t>(count - 3)});
    } else if (count == 19) {
      out.push_back({0, 0});
      out.push_back({1, 15});
    } else {
      out.push_back({2, static_cast<uint16_t>(count - 20)});
    }
  }
  return out;
}

int PositionSymbol(uint32_t offset) {
  int bits = 0;
  while (offset) ++bits, offset >>= 1;
  return bits;
}

struct TToken {
  uint16_t c;       // literal byte or 256 + length - 3
  uint16_t offset;  // distance - 1, for copies
};

void WriteBlock(TBitWriter& bw, const std::vector<TToken>& tokens) {
  std::vector<uint32_t> cfreq(kNC, 0), pfreq(kNP, 0);
  for (const TToken& t : tokens) {
    ++cfreq[t.c];
    if (t.c >= 256) ++pfreq[PositionSymbol(t.offset)];
  }
  std::vector<uint8_t> clen = CodeLengths(cfreq);
  std::vector<uint8_t> plen = CodeLengths(pfreq);
  std::vector<TLenSymbol> csyms = CLengthSymbols(clen);
  std::vector<uint32_t> tfreq(kNT, 0);
  for (const TLenSymbol& s : csyms) ++tfreq[s.symbol];
  std::vector<uint8_t> tlen = CodeLengths(tfreq);
  std::vector<uint16_t> ccode = CanonicalCodes(clen), pcode = CanonicalCodes(plen), tcode = CanonicalCodes(tlen);

  bw.Put(16, static_cast<uint32_t>(tokens.size()));
  WritePtLengths(bw, tlen, kTBit, 3);
  bw.Put(kCBit, static_cast<uint32_t>(UsedCount(clen)));
  for (const TLenSymbol& s : csyms) {
    bw.Put(tlen[s.symbol], tcode[s.symbol]);
    if (s.symbol == 1) bw.Put(4, s.extra);
    else if (s.symbol == 2) bw.Put(kCBit, s.extra);
  }
  WritePtLengths(bw, plen, kPBit, -1);
  for (const TToken& t : tokens) {
    bw.Put(clen[t.c], ccode[t.c]);
    if (t.c < 256) continue;
    int p = PositionSymbol(t.offset);
    bw.Put(plen[p], pcode[p]);
    if (p > 1) bw.Put(p - 1, t.offset & ((1u << (p - 1)) - 1));
  }
}

class TMatcher {
 public:
  explicit TMatcher(std::string_view data)
      : d_(reinterpret_cast<const uint8_t*>(data.data())), n_(data.size()), head_(1u << kHashBits, -1), prev_(n_, -1) {}

  // Records position `pos` in the hash chains.
  void Insert(size_t pos) {
    if (pos + kMinMatch > n_) return;
    uint32_t h = Hash(pos);
    prev_[pos] = head_[h];
    head_[h] = static_cast<int64_t>(pos);
  }

  // The longest earlier copy for `pos` (before inserting `pos`).
  int Longest(size_t pos, uint32_t& distance) const {
    if (pos + kMinMatch > n_) return 0;
    const size_t limit = std::min<size_t>(kMaxMatch, n_ - pos);
    int best = 0;
    int chain = kMaxChain;
    for (int64_t cand = head_[Hash(pos)]; cand >= 0 && chain-- > 0; cand = prev_[cand]) {
      size_t dist = pos - static_cast<size_t>(cand);
      if (dist > static_cast<size_t>(kWindow)) break;
      if (d_[cand + best] != d_[pos + best]) continue;
      size_t len = 0;
      while (len < limit && d_[cand + len] == d_[pos + len]) ++len;
      if (static_cast<int>(len) > best) {
        best = static_cast<int>(len);
        distance = static_cast<uint32_t>(dist);
        if (len == limit) break;
      }
    }
    return best >= kMinMatch ? best : 0;
  }

 private:
  uint32_t Hash(size_t pos) const {
    uint32_t v = (uint32_t(d_[pos]) << 16) | (uint32_t(d_[pos + 1]) << 8) | d_[pos + 2];
    return (v * 2654435761u) >> (32 - kHashBits);
  }
  const uint8_t* d_;
  size_t n_;
  std::vector<int64_t> head_, prev_;
};

}  // namespace

uint16_t LhaCrc16(std::string_view data, uint16_t crc) {
  static const std::array<uint16_t, 256> table = [] {
    std::array<uint16_t, 256> t{};
    for (unsigned i = 0; i < 256; ++i) {
      unsigned r = i;
      for (int k = 0; k < 8; ++k) r = (r & 1) ? (r >> 1) ^ 0xA001 : r >> 1;
      t[i] = static_cast<uint16_t>(r);
    }
    return t;
  }();
  for (unsigned char c : data) crc = static_cast<uint16_t>(table[(crc ^ c) & 0xFF] ^ (crc >> 8));
  return crc;
}

std::string LhaEncodeLh5(std::string_view data) {
  TBitWriter bw;
  TMatcher m(data);
  std::vector<TToken> tokens;
  tokens.reserve(std::min<size_t>(data.size(), kBlockTokens));
  size_t pos = 0;
  const size_t n = data.size();
  auto emit = [&](TToken t) {
    tokens.push_back(t);
    if (tokens.size() == static_cast<size_t>(kBlockTokens)) {
      WriteBlock(bw, tokens);
      tokens.clear();
    }
  };
  while (pos < n) {
    uint32_t dist = 0;
    int len = m.Longest(pos, dist);
    if (len > 0 && len < kMaxMatch && pos + 1 < n) {
      // One step of lazy matching: a longer copy at the next byte wins.
      m.Insert(pos);
      uint32_t dist2 = 0;
      int len2 = m.Longest(pos + 1, dist2);
      if (len2 > len) {
        emit({static_cast<uint8_t>(data[pos]), 0});
        ++pos;
        len = len2;
        dist = dist2;
      } else {
        emit({static_cast<uint16_t>(256 + len - kMinMatch), static_cast<uint16_t>(dist - 1)});
        for (size_t k = 1; k < static_cast<size_t>(len); ++k) m.Insert(pos + k);
        pos += static_cast<size_t>(len);
        continue;
      }
    }
    if (len == 0) {
      m.Insert(pos);
      emit({static_cast<uint8_t>(data[pos]), 0});
      ++pos;
      continue;
    }
    emit({static_cast<uint16_t>(256 + len - kMinMatch), static_cast<uint16_t>(dist - 1)});
    for (size_t k = 0; k < static_cast<size_t>(len); ++k) m.Insert(pos + k);
    pos += static_cast<size_t>(len);
  }
  if (!tokens.empty()) WriteBlock(bw, tokens);
  return bw.Finish();
}

namespace {

void Put16(std::string& s, uint32_t v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>((v >> 8) & 0xFF));
}

void Put32(std::string& s, uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}

}  // namespace

void LhaAppendMember(std::string& archive, std::string_view name, std::string_view data, int64_t mtime) {
  std::string packed = LhaEncodeLh5(data);
  const bool stored = packed.size() >= data.size();
  std::string_view body = stored ? data : std::string_view(packed);

  // The name splits at the last "/" (a single byte: names reach us as CP932
  // whose separators were already made single-byte "/").
  std::string dir, file(name);
  size_t cut = std::string_view::npos;
  for (size_t i = 0; i < name.size();) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
    if (!lead && c == '/') cut = i;
    i += (lead && i + 1 < name.size()) ? 2 : 1;
  }
  if (cut != std::string_view::npos) {
    file = std::string(name.substr(cut + 1));
    // Single-byte separators become 0xFF; double-byte characters pass whole.
    for (size_t i = 0; i <= cut;) {
      unsigned char c = static_cast<unsigned char>(name[i]);
      bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
      if (lead && i + 1 <= cut) {
        dir.append(name.substr(i, 2));
        i += 2;
      } else {
        dir.push_back(c == '/' ? '\xFF' : name[i]);
        ++i;
      }
    }
  }

  std::string h;
  Put16(h, 0);  // header size, filled in below
  h += stored ? "-lh0-" : "-lh5-";
  Put32(h, static_cast<uint32_t>(body.size()));
  Put32(h, static_cast<uint32_t>(data.size()));
  Put32(h, static_cast<uint32_t>(mtime < 0 ? 0 : mtime));
  h.push_back('\x20');  // attribute of a plain file
  h.push_back('\x02');  // header level
  Put16(h, LhaCrc16(data));
  h.push_back('M');     // names are Shift-JIS
  // Extended headers: each is its type, its data and the size of the next.
  Put16(h, 5);
  const size_t crcAt = h.size() + 1;
  h.push_back('\x00');  // header CRC
  Put16(h, 0);
  Put16(h, static_cast<uint32_t>(3 + file.size()));
  h.push_back('\x01');  // file name
  h += file;
  Put16(h, dir.empty() ? 0 : static_cast<uint32_t>(3 + dir.size()));
  if (!dir.empty()) {
    h.push_back('\x02');  // folder name, parts ended by 0xFF
    h += dir;
    Put16(h, 0);
  }
  // A header whose size ends in a zero byte would read as the end mark.
  if ((h.size() & 0xFF) == 0) h.push_back('\0');
  h[0] = static_cast<char>(h.size() & 0xFF);
  h[1] = static_cast<char>((h.size() >> 8) & 0xFF);
  uint16_t crc = LhaCrc16(h);
  h[crcAt] = static_cast<char>(crc & 0xFF);
  h[crcAt + 1] = static_cast<char>(crc >> 8);
  archive += h;
  archive.append(body);
}

}  // namespace kobu
