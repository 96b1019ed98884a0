// Other programs' windows on an X display: the list of top-level windows and
// their titles, bringing one to the front, and typing keys into whatever
// window has the keyboard focus (synthetic input through XTest). Without an X
// display (no DISPLAY, or a Wayland session without X) there are no windows.
// No Qt here; titles are script text (CP932).
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace kobu {

// One step of typed input: a key, named by its X keysym name ("F4",
// "Control_L", "U0061" for the key that types "a"), held down, let go, or
// pressed and released `count` times. A key that the keyboard map has only
// with Shift gets Shift held around all its presses.
enum TKeyAction { kaDown, kaUp, kaTap };
struct TKeyStroke {
  TKeyAction action = kaTap;
  std::string keysym;
  int count = 1;
  bool operator==(const TKeyStroke&) const = default;
};

// Whether an X display can be reached.
bool HaveX11Display();

// The titles of the shown top-level windows that have one, topmost first,
// each cut to its first 255 characters.
std::vector<std::string> X11WindowTitles();

// Looks for a top-level window (hidden ones too) whose title is `title`, or
// else whose title begins with it (byte for byte), asks for it to become the
// active window and waits until it is, calling `pump` between the checks
// (about five seconds at most). Answers the window's id, or 0 when no window
// was found or it did not come to the front. An empty title finds nothing.
unsigned long FindWindowByTitle(const std::string& title, const std::function<void()>& pump = {});

// Types the strokes into the window that has the keyboard focus. Keys the
// keyboard map lacks (Japanese characters) are bound for the moment to a
// spare key code. Nothing happens without a display.
void SendKeyStrokes(const std::vector<TKeyStroke>& strokes);

}  // namespace kobu
