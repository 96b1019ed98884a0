// HTTP and FTP commands (libcurl).
#pragma once
#include <span>

#include "core/commandrow.h"

namespace kobu {

std::span<const TCommandRow> TransferCommandRows();

}  // namespace kobu
