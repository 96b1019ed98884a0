#include "platform/x11_windows.h"

#include <algorithm>
#include <climits>
#include <map>

#include "core/sjis.h"
#include "platform/cp932.h"

// The X headers come last: they define macros with common names.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <stdlib.h>
#include <unistd.h>
#include <wchar.h>

extern "C" {
#include <xdo.h>
}

namespace kobu {

namespace {

// A window that goes away while we look at it answers with an error; the
// default handler would end the process.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// Our own connection for one command, with errors ignored while it is open.
class TXConnection {
 public:
  TXConnection() {
    const char* name = getenv("DISPLAY");
    if (!name || !*name) return;
    dpy_ = XOpenDisplay(nullptr);
    if (dpy_) previous_ = XSetErrorHandler(IgnoreXError);
  }
  ~TXConnection() {
    if (!dpy_) return;
    XSync(dpy_, False);
    XSetErrorHandler(previous_);
    XCloseDisplay(dpy_);
  }
  TXConnection(const TXConnection&) = delete;
  TXConnection& operator=(const TXConnection&) = delete;
  Display* Get() const { return dpy_; }
  Window Root() const { return DefaultRootWindow(dpy_); }
  Atom Intern(const char* name) const { return XInternAtom(dpy_, name, False); }

 private:
  Display* dpy_ = nullptr;
  XErrorHandler previous_ = nullptr;
};

// A whole property as bytes (format 8) or longs (format 32); empty when missing.
struct TProperty {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned char* data = nullptr;
  ~TProperty() {
    if (data) XFree(data);
  }
};

bool ReadProperty(Display* dpy, Window w, Atom name, Atom type, TProperty& out) {
  unsigned long after = 0;
  if (XGetWindowProperty(dpy, w, name, 0, LONG_MAX / 4, False, type, &out.type, &out.format, &out.count, &after,
                         &out.data) != Success)
    return false;
  return out.data && out.type != 0;
}

std::vector<Window> WindowListProperty(const TXConnection& x, const char* name) {
  TProperty p;
  std::vector<Window> list;
  if (ReadProperty(x.Get(), x.Root(), x.Intern(name), XA_WINDOW, p) && p.format == 32) {
    const unsigned long* ids = reinterpret_cast<const unsigned long*>(p.data);
    list.assign(ids, ids + p.count);
  }
  return list;
}

// The top-level windows, topmost first: the window manager's clients in
// stacking order when it keeps that list, else its plain client list, else
// the root window's children (no window manager).
std::vector<Window> TopLevelWindows(const TXConnection& x) {
  std::vector<Window> list = WindowListProperty(x, "_NET_CLIENT_LIST_STACKING");
  if (!list.empty()) {
    std::reverse(list.begin(), list.end());
    return list;
  }
  list = WindowListProperty(x, "_NET_CLIENT_LIST");
  if (!list.empty()) return list;
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int n = 0;
  if (XQueryTree(x.Get(), x.Root(), &root, &parent, &children, &n) && children) {
    list.assign(children, children + n);
    XFree(children);
    std::reverse(list.begin(), list.end());
  }
  return list;
}

std::string Latin1ToUtf8(const unsigned char* p, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    unsigned char c = p[i];
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// The title in UTF-8: _NET_WM_NAME, else WM_NAME in whatever encoding it has.
std::string TitleUtf8(const TXConnection& x, Window w) {
  {
    TProperty p;
    if (ReadProperty(x.Get(), w, x.Intern("_NET_WM_NAME"), x.Intern("UTF8_STRING"), p) && p.format == 8)
      return std::string(reinterpret_cast<const char*>(p.data), p.count);
  }
  XTextProperty text{};
  if (!XGetWMName(x.Get(), w, &text) || !text.value) return std::string();
  std::string title;
  char** list = nullptr;
  int count = 0;
  if (text.encoding == XA_STRING) {
    // Latin-1 by the rules, but many programs store their UTF-8 title there.
    std::string_view bytes(reinterpret_cast<const char*>(text.value), text.nitems);
    title = LooksLikeUtf8(bytes) ? std::string(bytes) : Latin1ToUtf8(text.value, text.nitems);
  } else if (Xutf8TextPropertyToTextList(x.Get(), &text, &list, &count) >= Success && list) {
    for (int i = 0; i < count; ++i) title += list[i];
    XFreeStringList(list);
  } else {
    title.assign(reinterpret_cast<const char*>(text.value), text.nitems);
  }
  XFree(text.value);
  return title;
}

// The title as script text, cut to its first 255 characters.
std::string Title(const TXConnection& x, Window w) {
  std::string title = Utf8ToCp932(TitleUtf8(x, w));
  size_t at = 0;
  for (int chars = 0; at < title.size() && chars < 255; ++chars) at += CharLenAt(title, at);
  title.resize(at);
  return title;
}

bool IsShown(const TXConnection& x, Window w) {
  XWindowAttributes a{};
  return XGetWindowAttributes(x.Get(), w, &a) && a.map_state == IsViewable;
}

// Whether the window manager takes activation requests (and says which
// window is active).
bool ManagerActivates(const TXConnection& x) {
  TProperty p;
  if (!ReadProperty(x.Get(), x.Root(), x.Intern("_NET_SUPPORTED"), XA_ATOM, p) || p.format != 32) return false;
  Atom wanted = x.Intern("_NET_ACTIVE_WINDOW");
  const unsigned long* atoms = reinterpret_cast<const unsigned long*>(p.data);
  return std::find(atoms, atoms + p.count, wanted) != atoms + p.count;
}

// The window the manager calls active, or the one with the focus (or a
// window inside it) when there is no manager.
bool IsActive(const TXConnection& x, Window w, bool managed) {
  if (managed) {
    TProperty p;
    return ReadProperty(x.Get(), x.Root(), x.Intern("_NET_ACTIVE_WINDOW"), XA_WINDOW, p) && p.format == 32 &&
           p.count > 0 && *reinterpret_cast<const unsigned long*>(p.data) == w;
  }
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(x.Get(), &focus, &revert);
  // The focus may sit in a child window; climb to the top (a bounded walk).
  for (int depth = 0; focus > PointerRoot && depth < 64; ++depth) {
    if (focus == w) return true;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(x.Get(), focus, &root, &parent, &children, &n)) return false;
    if (children) XFree(children);
    if (parent == root) return false;
    focus = parent;
  }
  return false;
}

// An xdo context on our connection; it never closes the display itself.
class TXdo {
 public:
  explicit TXdo(const TXConnection& x) : xdo_(xdo_new_with_opened_display(x.Get(), nullptr, 0)) {
    if (xdo_) xdo_->quiet = 1;
    // xdo may have put in its own error handler; ours stays while we work.
    XSetErrorHandler(IgnoreXError);
  }
  ~TXdo() {
    if (xdo_) xdo_free(xdo_);
  }
  TXdo(const TXdo&) = delete;
  TXdo& operator=(const TXdo&) = delete;
  xdo_t* Get() const { return xdo_; }

 private:
  xdo_t* xdo_;
};

// Time between keys for the receiving program, in microseconds.
constexpr useconds_t kKeyDelay = 4000;
// How long a receiver gets to read keys typed through a borrowed key code
// before the code is given back (it looks the key up when it reads the event).
constexpr useconds_t kUnbindDelay = 150000;

// Presses keys by keysym through XTest. A keysym the keyboard map lacks is
// bound for the moment to a key code that has no symbols, and the codes are
// given back when typing ends (or when every spare code is in use).
class TKeyTyper {
 public:
  TKeyTyper(Display* dpy, xdo_t* xdo) : dpy_(dpy), xdo_(xdo) {
    XDisplayKeycodes(dpy_, &minCode_, &maxCode_);
    shiftCode_ = XKeysymToKeycode(dpy_, XK_Shift_L);
  }
  ~TKeyTyper() { Unbind(); }
  TKeyTyper(const TKeyTyper&) = delete;
  TKeyTyper& operator=(const TKeyTyper&) = delete;

  void Press(KeySym sym, bool down) {
    TKey key = Resolve(sym);
    if (!key.code) return;
    if (sym == XK_Shift_L || sym == XK_Shift_R) shiftHeld_ += down ? 1 : -1;
    Send(key.code, down);
  }

  void Tap(KeySym sym, int count) {
    TKey key = Resolve(sym);
    if (!key.code || count <= 0) return;
    bool addShift = key.shift && shiftHeld_ <= 0 && shiftCode_;
    if (addShift) Send(shiftCode_, true);
    for (int i = 0; i < count; ++i) {
      Send(key.code, true);
      Send(key.code, false);
    }
    if (addShift) Send(shiftCode_, false);
  }

 private:
  struct TKey {
    KeyCode code = 0;
    bool shift = false;
  };

  void Send(KeyCode code, bool down) {
    charcodemap_t key{};
    key.code = code;
    xdo_send_keysequence_window_list_do(xdo_, CURRENTWINDOW, &key, 1, down ? True : False, nullptr, kKeyDelay);
  }

  TKey Resolve(KeySym sym) {
    KeyCode code = XKeysymToKeycode(dpy_, sym);
    if (code) {
      if (XkbKeycodeToKeysym(dpy_, code, 0, 0) == sym) return {code, false};
      if (XkbKeycodeToKeysym(dpy_, code, 0, 1) == sym) return {code, true};
    }
    auto it = bound_.find(sym);
    if (it != bound_.end()) return {it->second, false};
    return {Bind(sym), false};
  }

  KeyCode Bind(KeySym sym) {
    if (!sparesRead_) ReadSpares();
    if (spares_.empty() && !bound_.empty()) {
      Unbind();
      ReadSpares();
    }
    if (spares_.empty()) return 0;
    KeyCode code = spares_.back();
    spares_.pop_back();
    KeySym syms[2] = {sym, sym};
    XChangeKeyboardMapping(dpy_, code, 2, syms, 1);
    XSync(dpy_, False);
    bound_[sym] = code;
    return code;
  }

  // Key codes without any symbol, the highest first in line.
  void ReadSpares() {
    sparesRead_ = true;
    spares_.clear();
    int per = 0;
    int count = maxCode_ - minCode_ + 1;
    KeySym* map = XGetKeyboardMapping(dpy_, static_cast<KeyCode>(minCode_), count, &per);
    if (!map) return;
    for (int i = 0; i < count; ++i) {
      bool empty = true;
      for (int j = 0; j < per && empty; ++j) empty = map[i * per + j] == NoSymbol;
      if (empty) spares_.push_back(static_cast<KeyCode>(minCode_ + i));
    }
    XFree(map);
  }

  void Unbind() {
    if (bound_.empty()) return;
    XSync(dpy_, False);
    usleep(kUnbindDelay);
    for (const auto& [sym, code] : bound_) {
      KeySym none[2] = {NoSymbol, NoSymbol};
      XChangeKeyboardMapping(dpy_, code, 2, none, 1);
    }
    XSync(dpy_, False);
    bound_.clear();
  }

  Display* dpy_;
  xdo_t* xdo_;
  int minCode_ = 8, maxCode_ = 255;
  KeyCode shiftCode_ = 0;
  int shiftHeld_ = 0;
  bool sparesRead_ = false;
  std::vector<KeyCode> spares_;
  std::map<KeySym, KeyCode> bound_;
};

}  // namespace

bool HaveX11Display() { return TXConnection().Get() != nullptr; }

std::vector<std::string> X11WindowTitles() {
  std::vector<std::string> titles;
  TXConnection x;
  if (!x.Get()) return titles;
  for (Window w : TopLevelWindows(x)) {
    if (!IsShown(x, w)) continue;
    std::string title = Title(x, w);
    if (!title.empty()) titles.push_back(std::move(title));
  }
  return titles;
}

unsigned long FindWindowByTitle(const std::string& title, const std::function<void()>& pump) {
  if (title.empty()) return 0;
  TXConnection x;
  if (!x.Get()) return 0;
  std::vector<Window> windows = TopLevelWindows(x);
  std::vector<std::string> titles;
  titles.reserve(windows.size());
  for (Window w : windows) titles.push_back(Title(x, w));
  Window found = 0;
  for (size_t i = 0; i < windows.size() && !found; ++i)
    if (titles[i] == title) found = windows[i];
  for (size_t i = 0; i < windows.size() && !found; ++i)
    if (titles[i].compare(0, title.size(), title) == 0) found = windows[i];
  if (!found) return 0;

  bool managed = ManagerActivates(x);
  {
    TXdo xdo(x);
    if (managed && xdo.Get()) {
      xdo_activate_window(xdo.Get(), found);
    } else {
      XRaiseWindow(x.Get(), found);
      XSetInputFocus(x.Get(), found, RevertToParent, CurrentTime);
    }
    XSync(x.Get(), False);
  }
  for (int i = 0; i < 512; ++i) {
    if (IsActive(x, found, managed)) return found;
    if (pump) pump();
    usleep(10000);
  }
  return IsActive(x, found, managed) ? found : 0;
}

void SendKeyStrokes(const std::vector<TKeyStroke>& strokes) {
  if (strokes.empty()) return;
  TXConnection x;
  if (!x.Get()) return;
  TXdo xdo(x);
  if (!xdo.Get()) return;
  TKeyTyper typer(x.Get(), xdo.Get());
  for (const TKeyStroke& s : strokes) {
    KeySym sym = XStringToKeysym(s.keysym.c_str());
    if (sym == NoSymbol) continue;
    switch (s.action) {
      case kaDown:
        typer.Press(sym, true);
        break;
      case kaUp:
        typer.Press(sym, false);
        break;
      case kaTap:
        typer.Tap(sym, s.count);
        break;
    }
  }
}

}  // namespace kobu
