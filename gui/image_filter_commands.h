// The handlers of the image filters and the blend, bound by number.
#pragma once

namespace kobu {

void BindImageFilterHandlers();

}  // namespace kobu
