// Icons kept in files: an icon file (.ico) holds one icon in several sizes;
// a program or library in the portable executable format holds numbered
// icon groups among its resources. No toolkit here.
#pragma once
#include <string>

namespace kobu {

// The icon at `index` (counting from 0) of the file whose bytes are `file`,
// as the bytes of a whole .ico file. False, with the reason in `why`, when
// the file is neither kind or holds no icon at that index.
bool IconAt(const std::string& file, int index, std::string& ico, std::string& why);

}  // namespace kobu
