// Our own LHA (.lzh) writer: level-2 headers, members compressed with -lh5-
// (LZSS over an 8 KiB window, static Huffman blocks) or stored as -lh0- when
// compression does not gain. Names are Shift-JIS (CP932), as LHA archives
// carry them.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace kobu {

// CRC-16 of LHA (reflected polynomial 0xA001, starting at `crc`).
uint16_t LhaCrc16(std::string_view data, uint16_t crc = 0);

// The -lh5- bit stream of `data` (without a header).
std::string LhaEncodeLh5(std::string_view data);

// Appends one member: a level-2 header and its data. `name` is the stored
// path, CP932, parts separated by "/"; `mtime` Unix seconds.
void LhaAppendMember(std::string& archive, std::string_view name, std::string_view data, int64_t mtime);

// The byte that ends an LHA archive.
inline void LhaAppendEnd(std::string& archive) { archive.push_back('\0'); }

}  // namespace kobu
