// The commands of the main window 母艦: text output with 表示, the layout
// cursor, clearing, window states, fades, printing, icons.
#pragma once

#include <string>

class QImage;
class QPainter;
class QPrinter;

namespace kobu {

struct TKobuBase;

// Binds the main-window handlers to their command rows.
void BindMainWindowHandlers();

// The one printer of the program: the print dialog sets it up, the print
// commands print on it.
QPrinter& SharedPrinter();
// Asks where to print (the print dialog, or a PDF file named on the
// terminal, which `pdf` receives). False when the user cancels.
bool PreparePrinter(TKobuBase& base, std::string& pdf);
// Starts a document on the shared printer; a printer that refuses fails as
// `command`'s wrong argument (or the PDF file's write failure).
void BeginPrinting(TKobuBase& base, QPainter& p, const std::string& pdf, const char* command);
// Prints one document titled with the main window's caption: the picture,
// scaled so that its longer side fills the page.
void PrintPicture(TKobuBase& base, const QImage& picture, const std::string& pdf, const char* command);

}  // namespace kobu
