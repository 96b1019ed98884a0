// Mail commands: sending over SMTP and receiving over POP3 (libcurl).
#include "system/mail_commands.h"

#include "core/commandrow.h"

namespace kobu {

namespace {

const TCommandRow kRows[] = {
    {"メール送信", "", "メールを送信する", 391, nullptr},
    {"メール受信", "?へ", "メールを受信してフォルダへ保存する", 392, nullptr},
};

}  // namespace

std::span<const TCommandRow> MailCommandRows() { return kRows; }

}  // namespace kobu
