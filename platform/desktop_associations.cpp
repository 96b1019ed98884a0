#include "platform/desktop_associations.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/file_io.h"

extern char** environ;

namespace kobu {

namespace {

constexpr std::string_view kTypePrefix = "application/x-koburane-ext-";
constexpr std::string_view kFilePrefix = "koburane-ext-";
// A database refresh that takes longer than this is taken as hung.
constexpr int kToolSeconds = 30;

// The extension as it appears in the type and in our file names: lower-case
// ASCII, every other byte that is not a plain name character as "_" + hex.
std::string SafeExtension(const std::string& ext) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : ext) {
    if (c >= 'A' && c <= 'Z') {
      out += static_cast<char>(c - 'A' + 'a');
    } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.') {
      out += static_cast<char>(c);
    } else {
      out += '_';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

bool IsValidUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n;
    unsigned int cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      n = 1, cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 2, cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 3, cp = c & 0x07;
    } else {
      return false;
    }
    if (i + n >= s.size()) return false;
    for (size_t k = 1; k <= n; ++k) {
      unsigned char t = static_cast<unsigned char>(s[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (t & 0x3F);
    }
    // Overlong forms, surrogates and values past the last code point.
    if ((n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += n + 1;
  }
  return true;
}

bool HasControl(std::string_view s) {
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

// Why the extension cannot be associated, or "" when it can. It becomes a
// file pattern, so pattern characters (and the pattern escape) are refused.
std::string ExtensionProblem(const std::string& ext) {
  if (ext.empty()) return "the extension is empty";
  if (!IsValidUtf8(ext)) return "the extension is not valid UTF-8";
  if (HasControl(ext) || ext.find_first_of("/*?[]\\") != std::string::npos)
    return "the extension holds a character that cannot stand in a file pattern";
  return std::string();
}

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/') return pw->pw_dir;
  return std::string();
}

// An XDG base folder: the variable when it holds an absolute path, else the
// default under the home folder ("" when there is no home either).
std::string BaseFolder(const char* variable, const char* underHome) {
  const char* v = std::getenv(variable);
  if (v && v[0] == '/') return v;
  std::string home = HomeFolder();
  return home.empty() ? home : home + "/" + underHome;
}

bool MakeFolders(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string XmlEscape(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

// Bytes that are not valid UTF-8 become U+FFFD, and control characters a
// one-line value cannot hold become blanks: the description is free text.
std::string CleanText(std::string_view s) {
  std::string out;
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out += (c < 0x20 || c == 0x7F) ? ' ' : static_cast<char>(c);
      ++i;
      continue;
    }
    size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    if (i + n <= s.size() && IsValidUtf8(s.substr(i, n))) {
      out.append(s.substr(i, n));
      i += n;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

// A value of a desktop entry's string kind: the backslash is the escape
// character, and a leading blank would be taken as padding.
std::string DesktopString(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '\\') out += "\\\\";
    else if (c == ' ' && i == 0) out += "\\s";
    else if (c == '\t') out += "\\t";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else out += c;
  }
  return out;
}

// One argument of an Exec line, before the value's own escaping: quoted when
// it holds a reserved character, with " ` $ \ escaped inside the quotes, and
// "%" doubled so it is not read as a field code.
std::string ExecArgument(std::string_view arg) {
  bool quote = arg.empty() || arg.find_first_of(" \t\n\"'\\><~|&;$*?#()`") != std::string_view::npos;
  std::string out;
  if (quote) out += '"';
  for (char c : arg) {
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
    if (c == '%') out += '%';
    out += c;
  }
  if (quote) out += '"';
  return out;
}

// The program's full path when it is installed somewhere on PATH.
std::string FindTool(std::string_view name) {
  const char* path = std::getenv("PATH");
  std::string_view rest = path ? path : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    size_t cut = rest.find(':');
    std::string_view dir = rest.substr(0, cut);
    // An empty entry would mean the current folder: not a place to look.
    if (!dir.empty() && dir[0] == '/') {
      std::string full = std::string(dir) + "/" + std::string(name);
      struct stat st {};
      if (stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(full.c_str(), X_OK) == 0) return full;
    }
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + 1);
  }
  return std::string();
}

// Runs a database tool on one folder and waits for it, its output discarded.
// True when it is not installed (there is nothing to refresh) or it succeeded.
bool RefreshDatabase(std::string_view tool, const std::string& folder, std::string& error) {
  std::string program = FindTool(tool);
  if (program.empty()) return true;
  std::string name(tool);
  std::vector<char*> argv = {name.data(), const_cast<char*>(folder.c_str()), nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  // The caller's blocked or ignored signals are not the tool's business.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    error = name + " could not be started";
    return false;
  }

  const auto start = std::chrono::steady_clock::now();
  auto pause = std::chrono::milliseconds(1);
  int status = 0;
  while (true) {
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    // Children reaped behind our back (SIGCHLD ignored): it has finished,
    // how is not known.
    if (done < 0 && errno == ECHILD) return true;
    if (done < 0 && errno != EINTR) {
      error = name + " could not be waited for";
      return false;
    }
    if (std::chrono::steady_clock::now() - start >= std::chrono::seconds(kToolSeconds)) {
      kill(pid, SIGKILL);
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      error = name + " did not finish in time";
      return false;
    }
    std::this_thread::sleep_for(pause);
    if (pause < std::chrono::milliseconds(50)) pause *= 2;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    error = name + " failed";
    return false;
  }
  return true;
}

// A file as it was before this call touched it, so a failure can put it back.
struct Saved {
  std::string path;
  bool existed = false;
  std::string bytes;
};

Saved Save(const std::string& path) {
  Saved s;
  s.path = path;
  s.existed = ReadWholeFile(path, s.bytes);
  return s;
}

void Restore(const Saved& s) {
  if (s.existed) WriteWholeFile(s.path, s.bytes);
  else unlink(s.path.c_str());
}

// ---- mimeapps.list -------------------------------------------------------

struct Line {
  std::string text;  // without its line end
  std::string end;   // "\n", "\r\n" or "" for a last line without one
};

std::vector<Line> SplitLines(const std::string& bytes) {
  std::vector<Line> lines;
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t nl = bytes.find('\n', pos);
    Line l;
    if (nl == std::string::npos) {
      l.text = bytes.substr(pos);
      pos = bytes.size();
    } else {
      size_t stop = nl;
      if (stop > pos && bytes[stop - 1] == '\r') --stop;
      l.text = bytes.substr(pos, stop - pos);
      l.end = bytes.substr(stop, nl + 1 - stop);
      pos = nl + 1;
    }
    lines.push_back(std::move(l));
  }
  return lines;
}

std::string JoinLines(const std::vector<Line>& lines) {
  std::string out;
  for (const Line& l : lines) out += l.text + l.end;
  return out;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The section a header line opens, or "" for any other line.
std::string SectionOf(const std::string& text) {
  std::string_view t = Trim(text);
  if (t.size() < 2 || t.front() != '[' || t.back() != ']') return std::string();
  return std::string(t.substr(1, t.size() - 2));
}

bool IsKeyLine(const std::string& text, std::string_view key, std::string_view& value) {
  std::string_view t = Trim(text);
  if (t.empty() || t.front() == '#') return false;
  size_t eq = t.find('=');
  if (eq == std::string_view::npos || Trim(t.substr(0, eq)) != key) return false;
  value = Trim(t.substr(eq + 1));
  return true;
}

std::vector<std::string> SplitList(std::string_view value) {
  std::vector<std::string> items;
  while (!value.empty()) {
    size_t cut = value.find(';');
    std::string_view item = Trim(value.substr(0, cut));
    if (!item.empty()) items.emplace_back(item);
    if (cut == std::string_view::npos) break;
    value.remove_prefix(cut + 1);
  }
  return items;
}

constexpr std::string_view kDefaults = "Default Applications";
constexpr std::string_view kAdded = "Added Associations";

// Makes `id` the default for `type` and adds it to the type's associations;
// every other line keeps its bytes.
std::string SetInMimeApps(const std::string& bytes, const std::string& type, const std::string& id) {
  std::vector<Line> lines = SplitLines(bytes);
  std::string eol = "\n";
  for (const Line& l : lines)
    if (!l.end.empty()) {
      eol = l.end;
      break;
    }
  const std::string_view sections[] = {kDefaults, kAdded};
  for (std::string_view wanted : sections) {
    bool isDefault = wanted == kDefaults;
    std::string section;
    bool found = false;
    long lastOfSection = -1;  // the last non-blank line of the first such section
    bool inFirst = false, seenSection = false;
    for (size_t i = 0; i < lines.size(); ++i) {
      std::string header = SectionOf(lines[i].text);
      if (!header.empty()) {
        section = header;
        inFirst = section == wanted && !seenSection;
        if (section == wanted) seenSection = true;
        if (inFirst) lastOfSection = static_cast<long>(i);
        continue;
      }
      if (inFirst && !Trim(lines[i].text).empty()) lastOfSection = static_cast<long>(i);
      std::string_view value;
      if (section != wanted || !IsKeyLine(lines[i].text, type, value)) continue;
      if (found) continue;  // a repeated key is not ours to tidy
      found = true;
      std::string newText = type + "=" + id;
      if (!isDefault) {
        newText += ";";
        for (const std::string& item : SplitList(value))
          if (item != id) newText += item + ";";
      }
      std::vector<std::string> old = SplitList(value);
      bool same = isDefault ? (old.size() == 1 && old[0] == id) : (!old.empty() && old[0] == id);
      if (!same) lines[i].text = newText;
    }
    if (found) continue;
    std::string newText = type + "=" + id + (isDefault ? "" : ";");
    if (lastOfSection >= 0) {
      Line& after = lines[static_cast<size_t>(lastOfSection)];
      if (after.end.empty()) after.end = eol;
      lines.insert(lines.begin() + lastOfSection + 1, Line{newText, eol});
    } else {
      if (!lines.empty() && lines.back().end.empty()) lines.back().end = eol;
      if (!lines.empty() && !Trim(lines.back().text).empty()) lines.push_back(Line{"", eol});
      lines.push_back(Line{"[" + std::string(wanted) + "]", eol});
      lines.push_back(Line{newText, eol});
    }
  }
  return JoinLines(lines);
}

// Takes `id` out of the type's default and associations; a line left with
// no program goes, every other line keeps its bytes.
std::string RemoveFromMimeApps(const std::string& bytes, const std::string& type, const std::string& id) {
  std::vector<Line> lines = SplitLines(bytes);
  std::vector<Line> kept;
  std::string section;
  for (Line& l : lines) {
    std::string header = SectionOf(l.text);
    if (!header.empty()) section = header;
    std::string_view value;
    if (header.empty() && (section == kDefaults || section == kAdded) && IsKeyLine(l.text, type, value)) {
      std::vector<std::string> items = SplitList(value);
      std::string rest;
      bool ours = false;
      for (const std::string& item : items) {
        if (item == id) ours = true;
        else rest += item + ";";
      }
      if (ours) {
        if (rest.empty()) continue;
        l.text = type + "=" + rest;
      }
    }
    kept.push_back(std::move(l));
  }
  return JoinLines(kept);
}

struct Places {
  std::string type, id;
  std::string mimeFolder, packageFile;
  std::string applications, desktopFile;
  std::string configFolder, mimeApps;
};

bool FindPlaces(const std::string& ext, Places& p, std::string& error) {
  std::string data = BaseFolder("XDG_DATA_HOME", ".local/share");
  std::string config = BaseFolder("XDG_CONFIG_HOME", ".config");
  if (data.empty() || config.empty()) {
    error = "there is no home folder";
    return false;
  }
  std::string safe = SafeExtension(ext);
  p.type = std::string(kTypePrefix) + safe;
  std::string base = std::string(kFilePrefix) + safe;
  p.id = base + ".desktop";
  p.mimeFolder = data + "/mime";
  p.packageFile = p.mimeFolder + "/packages/" + base + ".xml";
  p.applications = data + "/applications";
  p.desktopFile = p.applications + "/" + p.id;
  p.configFolder = config;
  p.mimeApps = config + "/mimeapps.list";
  return true;
}

std::string BaseName(const std::string& path) {
  size_t cut = path.find_last_of('/');
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

}  // namespace

std::string AssociationMimeType(const std::string& extensionUtf8) {
  return std::string(kTypePrefix) + SafeExtension(extensionUtf8);
}

bool AssociateExtension(const std::string& extensionUtf8, const std::string& program,
                        const std::string& descriptionUtf8, std::string& error) {
  error = ExtensionProblem(extensionUtf8);
  if (!error.empty()) return false;
  if (program.empty()) {
    error = "the program is empty";
    return false;
  }
  // A desktop entry is UTF-8 text with one entry a line.
  if (!IsValidUtf8(program) || HasControl(program)) {
    error = "the program path cannot be written into a desktop entry";
    return false;
  }
  std::string programPath = program;
  if (programPath[0] != '/') {
    std::error_code ec;
    programPath = std::filesystem::absolute(program, ec).string();
    if (ec || programPath.empty() || programPath[0] != '/') {
      error = "the program path cannot be made absolute";
      return false;
    }
  }
  Places p;
  if (!FindPlaces(extensionUtf8, p, error)) return false;

  std::string description = CleanText(descriptionUtf8);
  std::string lowerExt;
  for (char c : extensionUtf8) lowerExt += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;

  std::vector<Saved> written;
  bool mimeRefreshed = false, desktopRefreshed = false;
  auto fail = [&](const std::string& why) {
    error = why;
    for (auto it = written.rbegin(); it != written.rend(); ++it) Restore(*it);
    std::string ignored;
    if (mimeRefreshed) RefreshDatabase("update-mime-database", p.mimeFolder, ignored);
    if (desktopRefreshed) RefreshDatabase("update-desktop-database", p.applications, ignored);
    return false;
  };
  auto write = [&](const std::string& path, const std::string& bytes) {
    Saved before = Save(path);
    if (before.existed && before.bytes == bytes) return true;
    written.push_back(std::move(before));
    return WriteWholeFile(path, bytes);
  };

  // The type: the description as its comment, the pattern weighted above the
  // generic types so a known extension is still ours.
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
      "  <mime-type type=\"" + p.type + "\">\n"
      "    <comment>" + XmlEscape(description.empty() ? extensionUtf8 + "File" : description) + "</comment>\n"
      "    <glob pattern=\"*." + XmlEscape(lowerExt) + "\" weight=\"60\"/>\n";
  // Some readers of the database (GLib's) walk its suffix tree byte by byte
  // and so never match a suffix beyond ASCII; the same pattern written as a
  // full glob reaches them through their pattern list.
  bool ascii = true;
  for (unsigned char c : lowerExt) ascii = ascii && c < 0x80;
  if (!ascii) xml += "    <glob pattern=\"*[.]" + XmlEscape(lowerExt) + "\" weight=\"60\"/>\n";
  xml +=
      "  </mime-type>\n"
      "</mime-info>\n";
  if (!MakeFolders(p.mimeFolder + "/packages") || !write(p.packageFile, xml))
    return fail("cannot write " + p.packageFile);
  std::string why;
  mimeRefreshed = true;
  if (!RefreshDatabase("update-mime-database", p.mimeFolder, why)) return fail(why);

  std::string name = description.empty() ? CleanText(BaseName(programPath)) : description;
  std::string entry =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=" + DesktopString(name) + "\n"
      "Exec=" + DesktopString(ExecArgument(programPath) + " %f") + "\n"
      "MimeType=" + p.type + ";\n"
      "NoDisplay=true\n";
  if (!MakeFolders(p.applications) || !write(p.desktopFile, entry))
    return fail("cannot write " + p.desktopFile);

  std::string list;
  if (!ReadWholeFile(p.mimeApps, list)) {
    struct stat st {};
    if (lstat(p.mimeApps.c_str(), &st) == 0) return fail("cannot read " + p.mimeApps);
    list.clear();
  }
  if (!MakeFolders(p.configFolder) || !write(p.mimeApps, SetInMimeApps(list, p.type, p.id)))
    return fail("cannot write " + p.mimeApps);

  desktopRefreshed = true;
  if (!RefreshDatabase("update-desktop-database", p.applications, why)) return fail(why);
  error.clear();
  return true;
}

bool RemoveAssociation(const std::string& extensionUtf8, std::string& error) {
  error = ExtensionProblem(extensionUtf8);
  if (!error.empty()) return false;
  Places p;
  if (!FindPlaces(extensionUtf8, p, error)) return false;
  // Every piece is undone even when one of them fails; the first failure is
  // the one reported.
  auto note = [&](const std::string& why) {
    if (error.empty()) error = why;
  };

  if (unlink(p.packageFile.c_str()) == 0) {
    std::string why;
    if (!RefreshDatabase("update-mime-database", p.mimeFolder, why)) note(why);
  } else if (errno != ENOENT && errno != ENOTDIR) {
    note("cannot delete " + p.packageFile);
  }

  bool desktopGone = unlink(p.desktopFile.c_str()) == 0;
  if (!desktopGone && errno != ENOENT && errno != ENOTDIR) note("cannot delete " + p.desktopFile);

  std::string list;
  if (ReadWholeFile(p.mimeApps, list)) {
    std::string changed = RemoveFromMimeApps(list, p.type, p.id);
    if (changed != list && !WriteWholeFile(p.mimeApps, changed)) note("cannot write " + p.mimeApps);
  }

  if (desktopGone) {
    std::string why;
    if (!RefreshDatabase("update-desktop-database", p.applications, why)) note(why);
  }
  return error.empty();
}

}  // namespace kobu
