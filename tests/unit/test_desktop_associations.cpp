// File associations on a freedesktop desktop: the files written into a
// private data and config folder, the user's mimeapps.list kept byte for
// byte around our lines, Exec quoting checked against a real launcher, and
// the result as the desktop's own tools see it.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/desktop_associations.h"

// posix_spawnp is given this environment, so the children see the XDG folders and KOBU_ASSOC_OUT
// that the tests set with setenv.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// A file that is missing or cannot be opened reads as an empty string. The wait loop in
// QuotesTheProgramInExec depends on this.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// lstat does not follow links, so a dangling symlink still counts as existing.
bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// An unset PATH and empty PATH entries are skipped, so a tool that is reachable only through the
// current directory counts as not installed.
bool Installed(const std::string& tool) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':'))
    if (!dir.empty() && access((dir + "/" + tool).c_str(), X_OK) == 0) return true;
  return false;
}

// Runs a program (found on PATH) with an argument vector and gives its
// standard output; stderr is discarded.
std::string RunOutput(const std::vector<std::string>& args) {
  int fds[2];
  // The marker strings never match a real query result, so a setup failure shows up as a failed
  // comparison.
  if (pipe(fds) != 0) return "<pipe failed>";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // In the child, stdout becomes the pipe's write end. Both original descriptors are closed so
  // that the child holds no spare copy of the read end.
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  // The argument strings must outlive the spawn. The const_cast is only there to fit the char*
  // argv signature.
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must close its write end before reading; otherwise read never sees end of file and
  // the loop blocks.
  close(fds[1]);
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  // After a failed spawn the read loop above ends at once, because no writer is left.
  if (rc != 0) return "<not started>";
  int status;
  waitpid(pid, &status, 0);
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// The value of `key=` in a desktop entry, as written (escapes kept).
std::string EntryLine(const std::string& entry, const std::string& key) {
  std::istringstream in(entry);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  // A missing key gives a visible marker rather than an empty string that could match an expected
  // empty value.
  return "<missing>";
}

class DesktopAssociations : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the XXXXXX in place. realpath then resolves any links in /tmp, so the paths
    // the tests build match the absolute paths written into Exec.
    char tmpl[] = "/tmp/kobu_assoc_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    char real[PATH_MAX];
    ASSERT_NE(realpath(tmpl, real), nullptr);
    dir = real;
    data = dir + "/data";
    config = dir + "/config";
    // Each variable records both whether it was set and its value, so TearDown can tell an unset
    // variable from an empty one.
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DATA_DIRS", "XDG_CURRENT_DESKTOP"}) {
      const char* v = std::getenv(name);
      saved.push_back({name, v != nullptr, v ? v : ""});
    }
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    // The desktop's tools look in the system folders too.
    setenv("XDG_DATA_DIRS", "/usr/local/share:/usr/share", 1);
    // Cleared so the tools run without a desktop-specific mode. DesktopToolsSeeIt sets it to GNOME
    // only around its filetype queries.
    unsetenv("XDG_CURRENT_DESKTOP");
    // A program to open files with, where which(1) finds it.
    fs::create_directories(dir + "/bin");
    opener = dir + "/bin/opener";
    // An executable that does nothing, so each association names a real program file.
    WriteText(opener, "#!/bin/sh\nexit 0\n");
    chmod(opener.c_str(), 0755);
  }
  void TearDown() override {
    // The environment is put back before the tree is removed. The error_code overload keeps a
    // failed removal from throwing out of TearDown.
    for (const Saved& s : saved) {
      if (s.had) setenv(s.name, s.value.c_str(), 1);
      else unsetenv(s.name);
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  // safe is the extension in its escaped form, as it appears after x-koburane-ext- in the MIME
  // type.
  std::string PackageFile(const std::string& safe) { return data + "/mime/packages/koburane-ext-" + safe + ".xml"; }
  std::string DesktopFile(const std::string& safe) { return data + "/applications/koburane-ext-" + safe + ".desktop"; }
  std::string MimeApps() { return config + "/mimeapps.list"; }

  struct Saved {
    // These point at the string literals in SetUp's list, which have static storage, so they stay
    // valid until TearDown.
    const char* name;
    bool had;
    std::string value;
  };
  std::vector<Saved> saved;
  std::string dir, data, config, opener;
};

// Extensions are lower-cased; letters, digits and '+', '.', '-' are kept, and every other byte
// becomes '_' plus two hex digits. For example "a_b c" gives a, _5f, b, _20, c, and the six UTF-8
// bytes of 日本 give six escapes.
TEST(DesktopAssociationType, NamesTheExtension) {
  const struct {
    const char* ext;
    const char* type;
  } cases[] = {
      {"kbt", "application/x-koburane-ext-kbt"},
      {"TxT", "application/x-koburane-ext-txt"},
      {"c++.x-1", "application/x-koburane-ext-c++.x-1"},
      {"a_b c", "application/x-koburane-ext-a_5fb_20c"},
      {"日本", "application/x-koburane-ext-_e6_97_a5_e6_9c_ac"},
  };
  for (const auto& c : cases) EXPECT_EQ(kobu::AssociationMimeType(c.ext), c.type) << c.ext;
}

TEST_F(DesktopAssociations, WritesTypeAndEntry) {
  std::string error;
  // The description is XML-escaped in the package's comment but written raw in the entry's Name.
  // The extension "KBT" is lower-cased everywhere.
  ASSERT_TRUE(kobu::AssociateExtension("KBT", opener, "Koburane <テスト> & \"co\"", error)) << error;
  EXPECT_EQ(error, "");
  EXPECT_EQ(ReadAll(PackageFile("kbt")),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
            "  <mime-type type=\"application/x-koburane-ext-kbt\">\n"
            "    <comment>Koburane &lt;テスト&gt; &amp; &quot;co&quot;</comment>\n"
            "    <glob pattern=\"*.kbt\" weight=\"60\"/>\n"
            "  </mime-type>\n"
            "</mime-info>\n");
  EXPECT_EQ(ReadAll(DesktopFile("kbt")),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=Koburane <テスト> & \"co\"\n"
            "Exec=" + opener + " %f\n"
            "MimeType=application/x-koburane-ext-kbt;\n"
            "NoDisplay=true\n");
  EXPECT_EQ(ReadAll(MimeApps()),
            "[Default Applications]\n"
            "application/x-koburane-ext-kbt=koburane-ext-kbt.desktop\n"
            "\n"
            "[Added Associations]\n"
            "application/x-koburane-ext-kbt=koburane-ext-kbt.desktop;\n");

  // Without a description the entry is named after the program; a Japanese
  // extension keeps its own characters in the pattern.
  ASSERT_TRUE(kobu::AssociateExtension("こぶ", opener, "", error)) << error;
  // The escaped UTF-8 bytes of こぶ, the same form AssociationMimeType uses.
  std::string safe = "_e3_81_93_e3_81_b6";
  EXPECT_EQ(EntryLine(ReadAll(DesktopFile(safe)), "Name"), "opener");
  // (The second pattern is there for readers that match suffixes byte-wise.)
  EXPECT_NE(ReadAll(PackageFile(safe)).find("    <glob pattern=\"*.こぶ\" weight=\"60\"/>\n"
                                            "    <glob pattern=\"*[.]こぶ\" weight=\"60\"/>\n"),
            std::string::npos);

  ASSERT_TRUE(kobu::RemoveAssociation("kbt", error)) << error;
  ASSERT_TRUE(kobu::RemoveAssociation("こぶ", error)) << error;
  for (const std::string& s : {std::string("kbt"), safe}) {
    EXPECT_FALSE(Exists(PackageFile(s)));
    EXPECT_FALSE(Exists(DesktopFile(s)));
  }
  // Removing the associations deletes our lines but leaves both section headers in place.
  EXPECT_EQ(ReadAll(MimeApps()), "[Default Applications]\n\n[Added Associations]\n");
  // Removing what is not there is not a failure.
  EXPECT_TRUE(kobu::RemoveAssociation("kbt", error)) << error;
}

TEST_F(DesktopAssociations, MimeAppsKeepsForeignLines) {
  const std::string type = "application/x-koburane-ext-kbt";
  const struct {
    const char* name;
    // An empty removed value means the removal must restore before byte for byte.
    std::string before, associated, removed;
  } cases[] = {
      {"sections and comments",
       "# mine\n[Default Applications]\ntext/plain=gedit.desktop\n\n[Added Associations]\n"
       "image/png=eog.desktop;gimp.desktop;\n" + type + "=other.desktop;\n\n[Removed Associations]\n"
       "text/html=firefox.desktop;\n",
       "# mine\n[Default Applications]\ntext/plain=gedit.desktop\n" + type + "=koburane-ext-kbt.desktop\n"
       "\n[Added Associations]\nimage/png=eog.desktop;gimp.desktop;\n" + type +
       "=koburane-ext-kbt.desktop;other.desktop;\n\n[Removed Associations]\ntext/html=firefox.desktop;\n",
       ""},
      {"another default replaced",
       "[Default Applications]\n" + type + "=other.desktop\ntext/plain=gedit.desktop\n",
       "[Default Applications]\n" + type + "=koburane-ext-kbt.desktop\ntext/plain=gedit.desktop\n\n"
       "[Added Associations]\n" + type + "=koburane-ext-kbt.desktop;\n",
       "[Default Applications]\ntext/plain=gedit.desktop\n\n[Added Associations]\n"},
      {"no final line end",
       "[Removed Associations]\ntext/html=firefox.desktop;",
       "[Removed Associations]\ntext/html=firefox.desktop;\n\n[Default Applications]\n" + type +
       "=koburane-ext-kbt.desktop\n\n[Added Associations]\n" + type + "=koburane-ext-kbt.desktop;\n",
       "[Removed Associations]\ntext/html=firefox.desktop;\n\n[Default Applications]\n\n[Added Associations]\n"},
      {"CR LF kept",
       "[Default Applications]\r\ntext/plain=gedit.desktop\r\n",
       "[Default Applications]\r\ntext/plain=gedit.desktop\r\n" + type + "=koburane-ext-kbt.desktop\r\n\r\n"
       "[Added Associations]\r\n" + type + "=koburane-ext-kbt.desktop;\r\n",
       "[Default Applications]\r\ntext/plain=gedit.desktop\r\n\r\n[Added Associations]\r\n"},
  };
  // ofstream does not create folders, so config must exist before the first WriteText.
  fs::create_directories(config);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteText(MimeApps(), c.before);
    std::string error;
    // In the cases, our default is appended to the end of the Default section, our id goes ahead
    // of any other ids in Added, the file's CR LF line ends are reused, and a missing final line
    // end is supplied before new sections are appended.
    ASSERT_TRUE(kobu::AssociateExtension("kbt", opener, "K", error)) << error;
    EXPECT_EQ(ReadAll(MimeApps()), c.associated);
    // Associating again changes nothing.
    ASSERT_TRUE(kobu::AssociateExtension("kbt", opener, "K", error)) << error;
    EXPECT_EQ(ReadAll(MimeApps()), c.associated);
    ASSERT_TRUE(kobu::RemoveAssociation("kbt", error)) << error;
    EXPECT_EQ(ReadAll(MimeApps()), c.removed.empty() ? c.before : c.removed);
  }
}

TEST_F(DesktopAssociations, QuotesTheProgramInExec) {
  // What the Exec line must hold, per the desktop entry quoting rules: the
  // value's own backslash escaping comes on top of the quoting.
  const struct {
    const char* program;
    const char* exec;
  } cases[] = {
      {"/opt/k/open", "/opt/k/open %f"},
      {"/opt/my apps/open", "\"/opt/my apps/open\" %f"},
      {"/opt/a\"b", "\"/opt/a\\\\\"b\" %f"},
      {"/opt/$HOME/x", "\"/opt/\\\\$HOME/x\" %f"},
      {"/opt/back\\slash", "\"/opt/back\\\\\\\\slash\" %f"},
      {"/opt/it's `x`", "\"/opt/it's \\\\`x\\\\`\" %f"},
      {"/opt/100%/x", "/opt/100%%/x %f"},
      {"/opt/a b%", "\"/opt/a b%%\" %f"},
  };
  for (const auto& c : cases) {
    std::string error;
    ASSERT_TRUE(kobu::AssociateExtension("kbt", c.program, "K", error)) << error;
    EXPECT_EQ(EntryLine(ReadAll(DesktopFile("kbt")), "Exec"), c.exec) << c.program;
  }
  // A relative path would mean nothing to the launcher.
  std::string error;
  ASSERT_TRUE(kobu::AssociateExtension("kbt", "rel/open", "K", error)) << error;
  // A relative program is resolved against the process's current directory before it is written.
  EXPECT_EQ(EntryLine(ReadAll(DesktopFile("kbt")), "Exec"), fs::current_path().string() + "/rel/open %f");

  // A real launcher reads the line back to the same path.
  if (!Installed("gio")) GTEST_SKIP() << "gio is not installed";
  // A folder name holding a space, quotes, $, a backtick, an apostrophe and a backslash, so every
  // quoting rule is exercised at once.
  std::string odd = dir + "/my \"odd\" $HOME `x` it's back\\slash";
  fs::create_directories(odd);
  std::string program = odd + "/open";
  std::string out = dir + "/launched";
  // The script writes its own path and first argument, joined by '|', into the file named by
  // KOBU_ASSOC_OUT. The variable reaches the script through the inherited environment.
  WriteText(program, "#!/bin/sh\nprintf '%s|%s' \"$0\" \"$1\" > \"$KOBU_ASSOC_OUT\"\n");
  chmod(program.c_str(), 0755);
  ASSERT_TRUE(kobu::AssociateExtension("kbt", program, "K", error)) << error;
  std::string doc = dir + "/doc.kbt";
  WriteText(doc, "x");
  setenv("KOBU_ASSOC_OUT", out.c_str(), 1);
  RunOutput({"gio", "launch", DesktopFile("kbt"), doc});
  unsetenv("KOBU_ASSOC_OUT");
  // The launcher does not wait for the program: wait for its output.
  for (int i = 0; i < 500 && ReadAll(out).find('|') == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(ReadAll(out), program + "|" + doc);
}

TEST_F(DesktopAssociations, RefusesBadExtensions) {
  // The three-argument constructor keeps the embedded NUL, which a literal would cut off. "\xff"
  // is a single byte that is not valid UTF-8.
  const std::string cases[] = {"", "a/b", "a*", "a?", "[a]", "a]", "a\nb", "a\rb", std::string("a\0b", 3),
                               "a\\b", "\xff"};
  for (const std::string& ext : cases) {
    std::string error;
    EXPECT_FALSE(kobu::AssociateExtension(ext, opener, "K", error)) << ext;
    EXPECT_NE(error, "") << ext;
    error.clear();
    EXPECT_FALSE(kobu::RemoveAssociation(ext, error)) << ext;
    EXPECT_NE(error, "") << ext;
  }
  // Refusal happens before anything is created: not even the data or config folders exist
  // afterwards.
  EXPECT_FALSE(Exists(data));
  EXPECT_FALSE(Exists(config));
}

TEST_F(DesktopAssociations, FailureUndoesTheCall) {
  std::string error;
  ASSERT_TRUE(kobu::AssociateExtension("kbt", opener, "Old", error)) << error;
  std::string xml = ReadAll(PackageFile("kbt"));
  std::string entry = ReadAll(DesktopFile("kbt"));
  // mimeapps.list cannot be written: its folder would have to be inside a file.
  WriteText(dir + "/plainfile", "x");
  // The folder for mimeapps.list would have to be made under a regular file, so writing it must
  // fail. TearDown restores the real value.
  setenv("XDG_CONFIG_HOME", (dir + "/plainfile/config").c_str(), 1);
  EXPECT_FALSE(kobu::AssociateExtension("kbt", opener, "New", error));
  EXPECT_NE(error.find("mimeapps.list"), std::string::npos) << error;
  // The failed call must leave the files from the earlier successful call exactly as they were.
  EXPECT_EQ(ReadAll(PackageFile("kbt")), xml);
  EXPECT_EQ(ReadAll(DesktopFile("kbt")), entry);
  // A new extension leaves nothing behind.
  EXPECT_FALSE(kobu::AssociateExtension("kbu", opener, "New", error));
  EXPECT_FALSE(Exists(PackageFile("kbu")));
  EXPECT_FALSE(Exists(DesktopFile("kbu")));
}

TEST_F(DesktopAssociations, DesktopToolsSeeIt) {
  if (!Installed("xdg-mime")) GTEST_SKIP() << "xdg-mime is not installed";
  const std::string ext = "こぶ";
  const std::string type = kobu::AssociationMimeType(ext);
  const std::string id = "koburane-ext-_e3_81_93_e3_81_b6.desktop";
  std::string error;
  ASSERT_TRUE(kobu::AssociateExtension(ext, opener, "Koburane", error)) << error;
  // xdg-mime prints the desktop id of the default application for the type.
  EXPECT_EQ(RunOutput({"xdg-mime", "query", "default", type}), id);

  // The type of a file: xdg-mime asks GLib on a GNOME-like desktop, which
  // reads the database update-mime-database built.
  std::string doc = dir + "/doc." + ext;
  WriteText(doc, "hello\n");
  // The filetype check runs only when both tools are present; without them the test checks only
  // the default.
  if (Installed("update-mime-database") && Installed("gio")) {
    setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
    EXPECT_EQ(RunOutput({"xdg-mime", "query", "filetype", doc}), type);
    unsetenv("XDG_CURRENT_DESKTOP");
  }

  ASSERT_TRUE(kobu::RemoveAssociation(ext, error)) << error;
  // After removal, no default is reported for the type.
  EXPECT_EQ(RunOutput({"xdg-mime", "query", "default", type}), "");
  if (Installed("update-mime-database") && Installed("gio")) {
    setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
    // Only checks that the type is no longer ours, since the fallback type is whatever the system
    // database reports; TearDown clears XDG_CURRENT_DESKTOP again.
    EXPECT_NE(RunOutput({"xdg-mime", "query", "filetype", doc}), type);
  }
}

}  // namespace
