/*
 * Registers three script commands that declare external-library words, parsing their declaration
 * texts into the name, pattern and signature that DeclareExternalWord takes. DLL宣言 and 文字型DLL宣言
 * take "function(pattern)" and pass the empty or "P" signature. DLLを利用 parses a C-like prototype
 * "result function(type, ...)" into "=" plus one letter per type. Text is stepped by whole
 * Shift-JIS characters, so a trail byte is never read as '(', ',' or a blank.
 */
#include "system/dll_commands.h"

#include <string>
#include <vector>

#include "commands/args.h"
#include "core/commandrow.h"
#include "core/errors.h"
#include "core/sjis.h"
#include "system/dll_calls.h"

namespace kobu {

namespace {

// Blanks (and full-width ones) off both ends, as program text would have them.
std::string Clean(const std::string& s) { return SjisTrim(s); }

// Every blank removed, whole characters stepped.
std::string WithoutBlanks(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    size_t len = CharLenAt(s, i);
    // A blank is any single byte up to 0x20, or the two-byte full-width space.
    bool blank = (len == 1 && static_cast<unsigned char>(s[i]) <= 0x20) ||
                 (len == 2 && static_cast<unsigned char>(s[i]) == 0x81 && static_cast<unsigned char>(s[i + 1]) == 0x40);
    if (!blank) out.append(s, i, len);
    i += len;
  }
  return out;
}

// The first single-byte `c` at a character boundary, or npos.
size_t FindChar(const std::string& s, char c) {
  for (size_t i = 0; i < s.size(); i += CharLenAt(s, i))
    if (s[i] == c) return i;
  return std::string::npos;
}

// The type is lowercased, so "DWORD" and "Char*" are accepted. An unknown type gives no letter,
// which drops that parameter from the signature.
std::string TypeLetter(std::string type) {
  for (char& c : type)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (type == "void") return "v";
  if (type == "char*") return "p";
  if (type == "word") return "w";
  if (type == "dword") return "d";
  if (type == "bool") return "b";
  if (type == "int") return "i";
  return std::string();
}

// DLL宣言 and 文字型DLL宣言: file の, "function(pattern)" を, name で.
void DeclareSimple(TKobuBase& base, const char* signature) {
  // The arguments are taken in reverse order: name, then declaration, then file.
  std::string name = Clean(ArgText(base));
  std::string declaration = Clean(ArgText(base));
  std::string file = ArgText(base);
  std::string function = declaration, pattern;
  size_t open = FindChar(declaration, '(');
  if (open != std::string::npos) {
    function = Clean(declaration.substr(0, open));
    pattern = declaration.substr(open + 1);
    // Only one closing ')' is dropped. With no '(', the whole trimmed declaration is the function
    // name and the pattern is empty.
    if (!pattern.empty() && pattern.back() == ')') pattern.pop_back();
  }
  DeclareExternalWord(base, file, function, name, pattern, signature);
}

void CmdDeclareDll(TKobuBase& base) { DeclareSimple(base, ""); }
void CmdDeclareTextDll(TKobuBase& base) { DeclareSimple(base, "P"); }

// DLLを利用: file の, "result function(types)" を, pattern の, name として.
void CmdUseDll(TKobuBase& base) {
  std::string name = Clean(ArgText(base));
  std::string pattern = Clean(ArgText(base));
  std::string declaration = Clean(ArgText(base));
  std::string file = ArgText(base);
  std::string head = declaration, params;
  size_t open = FindChar(declaration, '(');
  if (open != std::string::npos) {
    head = Clean(declaration.substr(0, open));
    std::string inside = declaration.substr(open + 1);
    if (!inside.empty() && inside.back() == ')') inside.pop_back();
    size_t start = 0;
    for (;;) {
      // The comma is searched in the rest after start, so its offset is relative to start. For
      // "int, char *" the pieces "int" and " char *" give "i" then "p".
      size_t comma = FindChar(inside.substr(start), ',');
      std::string piece = inside.substr(start, comma == std::string::npos ? std::string::npos : comma);
      params += TypeLetter(WithoutBlanks(piece));
      if (comma == std::string::npos) break;
      start += comma + 1;
    }
  }
  std::string result = "v", function = head;
  // The result type is the text before the first space, or if there is none, before the first tab.
  // No blank means a void result and the whole head is the function name.
  size_t blank = FindChar(head, ' ');
  if (blank == std::string::npos) blank = FindChar(head, '\t');
  if (blank != std::string::npos) {
    std::string type = head.substr(0, blank);
    function = Clean(head.substr(blank + 1));
    // "char *name": the star belongs to the type.
    while (!function.empty() && function[0] == '*') {
      type += '*';
      function = Clean(function.substr(1));
    }
    result = TypeLetter(WithoutBlanks(type));
  }
  // The '?' marks of the pattern must equal the non-void parameters, so "(void)" counts as zero
  // arguments.
  size_t marks = 0;
  for (size_t i = 0; i < pattern.size(); i += CharLenAt(pattern, i))
    if (pattern[i] == '?') ++marks;
  size_t arguments = 0;
  for (char c : params)
    if (c != 'v') ++arguments;
  if (marks != arguments)
    ScriptError(base, "\"%s\"命令の引数に誤りがあります。", {RunningCommandName(base, "DLLを利用")});
  // "int f(char*, dword)" is declared with the signature "=ipd".
  DeclareExternalWord(base, file, function, name, pattern, "=" + result + params);
}

// Each row gives the command name, its argument pattern, a description, a number and the handler.
const TCommandRow kRows[] = {
    {"DLLを利用", "?の,?を,?の,?として", "外部DLL?の、関数宣言?を、引数?の、関数名?として、インポートする。", 390, CmdUseDll},
    {"DLL宣言", "?の,?を,?で", "DLL?の関数?を命令?で使えるようにする", 49, CmdDeclareDll},
    {"文字型DLL宣言", "?の,?を,?で", "文字列を返すDLL?の関数?を命令?で使えるようにする", 380, CmdDeclareTextDll},
};

}  // namespace

std::span<const TCommandRow> DllCommandRows() { return kRows; }

}  // namespace kobu
