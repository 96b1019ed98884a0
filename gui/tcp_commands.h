// The TCP client and server commands, and what the network notifications
// share with the local links: running a script label as a network event.
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace kobu {

struct TKobuBase;

// Runs `target` (a label position) as a network event: the setting words
// `words` (index into the settings, text) are set just before the label
// runs. Busy: it waits for the statement and keeps its arrival order among
// the network events; idle: it runs now, in a frame of its own.
void RaiseNetworkEvent(TKobuBase& base, const char* target, std::vector<std::pair<int, std::string>> words);

// The handlers of the TCP commands, bound by number.
void BindTcpHandlers();

}  // namespace kobu
