// Mail commands: sending over SMTP and receiving over POP3 (libcurl).
#pragma once
#include <span>

#include "core/commandrow.h"

namespace kobu {

std::span<const TCommandRow> MailCommandRows();

}  // namespace kobu
