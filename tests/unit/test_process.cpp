// Starting programs: the command text cut into program and parameters, the
// parameters cut into arguments; typed keys: the key text read into strokes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cp932.h"
#include "system/process_commands.h"

using kobu::sj;

namespace {

TEST(SplitCommandText, Table) {
  struct {
    std::string text, program, parameters;
  } cases[] = {
      {"notepad", "notepad", ""},
      {"prog a b ", "prog", "a b"},
      {"prog   a  ", "prog", "a"},
      {"\"/opt/my prog\" -x \"y z\"", "\"/opt/my prog\"", "-x \"y z\""},
      // The closing quotation mark ends the program even without a blank.
      {"\"a b\"c d", "\"a b\"", "c d"},
      {"a\"b c\" d", "a\"b c\"", "d"},
      {"\"unclosed x", "\"unclosed x", ""},
      {"", "", ""},
      // A trail byte is never a blank or a quotation mark (表 is 0x95 0x5C).
      {sj("表示.kbr 引数"), sj("表示.kbr"), sj("引数")},
      // A full-width blank does not end the program.
      {sj("あ　い う"), sj("あ　い"), sj("う")},
  };
  for (const auto& c : cases) {
    kobu::TCommandParts p = kobu::SplitCommandText(c.text);
    EXPECT_EQ(p.program, c.program) << c.text;
    EXPECT_EQ(p.parameters, c.parameters) << c.text;
  }
}

TEST(SplitArguments, Table) {
  using V = std::vector<std::string>;
  struct {
    std::string text;
    V args;
  } cases[] = {
      {"", V{}},
      {"  a \tb  ", V{"a", "b"}},
      {"\"a b\" c", V{"a b", "c"}},
      {"x\"y z\"w", V{"xy zw"}},
      {"\"\" a", V{"", "a"}},
      {"-x \"--y\"", V{"-x", "--y"}},
      {sj("\"ソ ソ\" 表"), V{sj("ソ ソ"), sj("表")}},
  };
  for (const auto& c : cases) EXPECT_EQ(kobu::SplitArguments(c.text), c.args) << c.text;
}

// Strokes written compactly: "+K" down, "-K" up, "K" a tap, "K*n" n taps.
std::string Strokes(const std::string& keys) {
  std::string out;
  for (const kobu::TKeyStroke& s : kobu::ReadKeyText(keys)) {
    if (!out.empty()) out += ' ';
    if (s.action == kobu::kaDown) out += '+';
    if (s.action == kobu::kaUp) out += '-';
    out += s.keysym;
    if (s.count != 1) out += '*' + std::to_string(s.count);
  }
  return out;
}

TEST(ReadKeyText, Table) {
  struct {
    std::string keys, strokes;
  } cases[] = {
      {"ab", "U0061 U0062"},
      {"A~", "U0041 Return"},
      {"%{F4}", "+Alt_L F4 -Alt_L"},
      {"{TAB 3}", "Tab*3"},
      {"{tab}{Tab}", "Tab Tab"},
      {"{F16}{F17}x", "F16 U0078"},
      {"{pgup}{PGDN}{bs}{BKSP}{ime}", "Prior Next BackSpace BackSpace Zenkaku_Hankaku"},
      // Modifiers hold for exactly one item: a key, a group or another modifier.
      {"^+a", "+Control_L +Shift_L U0061 -Shift_L -Control_L"},
      {"^(ac)d", "+Control_L U0061 U0063 -Control_L U0064"},
      {"+(a^b)c", "+Shift_L U0061 +Control_L U0062 -Control_L -Shift_L U0063"},
      {"(a(b)c", "U0061 U0062 U0063"},
      {"^", "+Control_L -Control_L"},
      {"%(a", "+Alt_L U0061 -Alt_L"},
      {"+{x 2}", "+Shift_L U0078*2 -Shift_L"},
      // Braces: the brace itself, counts, names of one character.
      {"{}}", "U007D"},
      {"{} 3}", "U007D*3"},
      {"{{}", "U007B"},
      {"{+}{^}{%}{~}{(}{)}", "U002B U005E U0025 U007E U0028 U0029"},
      {"{a 0}{a x}{a -2}b", "U0062"},
      {"{a 999999999}", "U0061*1000"},
      {"{NOSUCH}z", "U007A"},
      {"a{TAB", "U0061"},
      {"a{TAB 2", "U0061"},
      {"^{TAB", "+Control_L -Control_L"},
      {")", "U0029"},
      // Japanese characters, half-width katakana, and a lead byte at the end.
      {sj("あ"), "U3042"},
      {sj("{あ 2}"), "U3042*2"},
      {sj("ｱ"), "UFF71"},
      {"x\x82", "U0078"},
      // A trail byte is no syntax character (表 ends in 0x5C, ボ in "{", マ in "}").
      {sj("表{"), "U8868"},
      {sj("ボ}"), "U30DC U007D"},
      {sj("{マ}{マ 2}"), "U30DE U30DE*2"},
      {"a\r\nb\tc", "U0061 Return U0062 Tab U0063"},
  };
  for (const auto& c : cases) EXPECT_EQ(Strokes(c.keys), c.strokes) << c.keys;
}

}  // namespace
