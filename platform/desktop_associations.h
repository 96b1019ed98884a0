// File associations the freedesktop way: a MIME type for an extension, a
// desktop entry for the program, and that entry as the type's default for
// the user. No Qt here.
#pragma once
#include <string>

namespace kobu {

// The MIME type the runtime gives an extension (UTF-8, without the dot):
// "application/x-koburane-ext-" + the extension in lower case, characters
// other than ASCII letters, digits, "+", "-" and "." written as "_" + hex.
std::string AssociationMimeType(const std::string& extensionUtf8);

// Makes files "*.<extension>" open with `program` (a native path): writes the
// MIME type under $XDG_DATA_HOME/mime/packages/, a desktop entry under
// $XDG_DATA_HOME/applications/, sets it as the default in
// $XDG_CONFIG_HOME/mimeapps.list and refreshes the databases with
// update-mime-database / update-desktop-database when they are installed.
// Texts are UTF-8; a relative program path is taken from the current folder.
// False with a short reason in `error` when the extension is refused (empty,
// not UTF-8, or holding "/", a control character or one of * ? [ ] \), when
// a file cannot be written or a refresh fails; what the call had written is
// then put back. The files are replaced through a temporary file and a rename.
bool AssociateExtension(const std::string& extensionUtf8, const std::string& program,
                        const std::string& descriptionUtf8, std::string& error);

// Undoes AssociateExtension for the extension (what is not there is skipped):
// deletes our two files and takes our lines out of mimeapps.list, leaving
// every other line as it was. False with the first failure in `error`.
bool RemoveAssociation(const std::string& extensionUtf8, std::string& error);

}  // namespace kobu
