// The handlers of the colour depth, saving, printing, window capture and
// icon commands of image objects, bound by number.
#pragma once

namespace kobu {

void BindImageFileHandlers();

}  // namespace kobu
