// The FTP commands: one connection per run, kept between commands.
#pragma once

namespace kobu {

struct TKobuBase;

// Closes any earlier connection first, then logs in with the host, user, password and PASV mode
// from the settings; any failure raises a script error.
void CmdFtpConnect(TKobuBase& base);
void CmdFtpDisconnect(TKobuBase& base);
void CmdFtpUpload(TKobuBase& base);
void CmdFtpDownload(TKobuBase& base);
void CmdFtpTransferMode(TKobuBase& base);
void CmdFtpChangeFolder(TKobuBase& base);
void CmdFtpParentFolder(TKobuBase& base);
void CmdFtpMakeFolder(TKobuBase& base);
void CmdFtpDeleteFile(TKobuBase& base);
void CmdFtpRemoveFolder(TKobuBase& base);
void CmdFtpRename(TKobuBase& base);
void CmdFtpChmod(TKobuBase& base);
// A mask whose last part holds "*" or "?" lists its folder and matches names here.
void CmdFtpListFiles(TKobuBase& base);
void CmdFtpListFolders(TKobuBase& base);
void CmdFtpFileInfo(TKobuBase& base);

}  // namespace kobu
