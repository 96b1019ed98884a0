// Turns a picture name of a script into a bitmap: a packed or disk file, the
// clipboard, or a copy of an イメージ's or a form's bitmap.
#pragma once
#include <QImage>
#include <string>

namespace kobu {

struct TKobuBase;

// The picture `name` names, as a QImage::Format_RGB32 bitmap owned by the
// caller. Empty when the clipboard holds no picture. Fails with the loader's
// messages.
QImage LoadImage(TKobuBase& base, const std::string& name);

// The picture of the bytes of an icon file: of the sizes it holds, the one
// nearest the standard 32 pixels, drawn over white. Null when none reads.
QImage IconPicture(const std::string& ico);

}  // namespace kobu
