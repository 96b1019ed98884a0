// Local links between programs: the DDE-style conversations of DDE送信 and
// DDEサーバー作成, and the editor link of the main window. A conversation is a
// local socket at <links>/<service>/<topic>, where <links> is
// $XDG_RUNTIME_DIR/koburane/dde (or /tmp/koburane-<uid>/dde). A client sends
// one command as a 4-byte big-endian length followed by the command's bytes
// (CP932, as scripts hold them); the server answers one byte, 1 accepted or
// 0 refused, and the client closes. No Qt here.
#pragma once
#include <string>

namespace kobu {

struct TKobuBase;

// How a command sent over a link ended.
enum class TLinkResult {
  Accepted,    // the server took the command
  NoLink,      // nobody serves the service and topic (or the names are unusable)
  SendFailed,  // connected, but the command was refused or not answered
};

// This program's service name: its executable's base name (CP932).
std::string OwnLinkService(const TKobuBase& base);

// The socket path of a service and topic (CP932 names; UTF-8 path). Empty when
// a name cannot be a path component ("", ".", "..", or holding "/").
std::string LinkSocketPath(const std::string& service, const std::string& topic);

// Sends one command and waits for the answer while window messages run, so a
// topic served by this very program answers too. `startProgram` (a script
// path, CP932; may be empty) is started once when nobody serves the topic,
// and the link is retried for a few seconds.
TLinkResult SendLinkCommand(TKobuBase& base, const std::string& service, const std::string& topic,
                            const std::string& command, const std::string& startProgram = {});

// The editor link: the client call that sends a macro ("row 12" ...) to the
// editor's service "kobupad", topic "command". False when the editor does
// not listen or refused it.
bool SendEditorMacro(TKobuBase& base, const std::string& macro);

// Serves the topic "command" under this program's own service for the
// editor's macros "line", "pause" and "break". Started once per run (later
// calls do nothing); when another live program already serves that path,
// this run leaves it to it.
void StartEditorLink(TKobuBase& base);

// Set by the debugger: opens the debug dialog for the editor's "pause" macro
// (the macro does nothing while it is null).
extern void (*EditorPauseHook)(TKobuBase& base);

// The handlers of DDE送信 and DDEサーバー作成, bound by number.
void BindDdeHandlers();

}  // namespace kobu
