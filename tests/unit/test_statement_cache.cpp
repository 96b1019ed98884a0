// Statements run from their ready form must do exactly what reading them
// anew does: every case runs twice, with and without the ready forms.
#include <gtest/gtest.h>

#include <string>

#include "core/kobubase.h"
#include "core/readers.h"
#include "core/runcontrol.h"
#include "core/statement_cache.h"
#include "platform/cp932.h"
#include "tests/unit/command_runner.h"

using kobu::sj;

namespace {

struct TOutcome {
  std::string words;  // name=value:mark of every variable asked for
  std::string errors;
};

TOutcome RunScript(const char* utf8, const char* names, bool ready) {
  kobu::TKobuBase base;
  base.StatementCache->SetEnabled(ready);
  kobutest::LoadProgram(base, utf8);
  kobu::RunLoop(base);
  TOutcome out;
  std::string list = sj(names);
  size_t i = 0;
  while (i < list.size()) {
    size_t comma = list.find(',', i);
    if (comma == std::string::npos) comma = list.size();
    std::string name = list.substr(i, comma - i);
    const kobu::THashNode* n = base.Words.Find(name, false);
    out.words += kobu::Cp932ToUtf8(name) + "=" +
                 (n ? kobu::Cp932ToUtf8(n->Value) + ":" + kobu::Cp932ToUtf8(n->TypeMark) : "(none)") + "\n";
    i = comma + 1;
  }
  out.errors = kobu::Cp932ToUtf8(base.ErrorLog);
  return out;
}

struct TCase {
  const char* script;
  const char* names;
};

const TCase kCases[] = {
    // The loop the ready forms exist for, with a counter read inside.
    {"A=0\n5回\n(\n  A=A+1\n  B=回数*2\n)\n", "A,B"},
    // Numbers as written, copies, precedence, division by zero. Every case
    // runs twice: the first pass makes the targets, the second finds them.
    {"2回\n(\n  A=007\n  B=A\n  C=A+1\n  D=1.50\n  E=D*2\n  F=D/0\n  G=7/2\n  H=2-5*3\n  I=H-1\n"
     "  J=10/4*2\n  K=B\n  L=2*3+4*5-6/3\n)\n",
     "A,B,C,D,E,F,G,H,I,J,K,L"},
    // Operands that are texts or numbers in other forms: the first one goes
    // into the expression as text, the others as values.
    {"2回\n(\n  A=「5」\n  B=A+1\n  C=「abc」\n  D=C+1\n  E=1+C\n  F=「 12」\n  G=F*2\n  H=2*F\n  I=$FF\n"
     "  J=I+1\n)\n",
     "A,B,C,D,E,F,G,H,I,J"},
    {"2回\n(\n  A=1E5\n  B=A+1\n  C=「1,000」\n  D=C+1\n  E=1+C\n  F=「-3」\n  G=F-1\n  H=「-0」\n  I=H+0\n)\n",
     "A,B,C,D,E,F,G,H,I"},
    // Several statements on a line; a copy keeps the source's mark.
    {"2回\n(\n  A=1;B=A+1;C=B*2\n  D=「x」;E=D\n  それ=C+1\n)\n", "A,B,C,D,E,それ"},
    // Words made while the loop runs; a target made on the way.
    {"A=1\nB=2\n3回\n(\n  C=A+B\n  A=C\n  X=回数\n  Y=X+1\n)\n", "A,B,C,X,Y"},
    // Two block bodies of the same length, one after the other.
    {"A=1\n2回\n  A=A+2\n2回\n  A=A*3\n3回\n  A=A-1\n", "A"},
    // A label run again and again, and a value that overflows on the way.
    {"A=2\nB=0\n12回\n  倍にする処理\n終わる\n*倍にする処理\nA=A*A*A\nB=B+1\n戻る\n", "A,B"},
    // One-word statements: at a line end, after ";", at the end of a block,
    // before a comma that continues the line, and words that cannot run.
    {"A=0\n3回\n  加える\nB=1;加える;加える\n2回\n(\n  加える,\n  加える\n)\n終わる\n*加える\nA=A+1\n戻る\n", "A,B"},
    {"A=1\n2回\n  A\n", "A"},
    {"2回\n  未定義の語\n", ""},
    // Appending in place: literals, numbers, variables, undefined words, the
    // target itself, and pieces that are not plain (a call that changes the
    // target, an element, a possessive, an operator) read as written.
    {"S=1\nT=「x」\nU=「a`b」\n2回\n(\n  S=S&「a」&T&12&$10&未定義&『q``r』&U\n  S=S & S\n)\n", "S"},
    {"S=「s」\nD=「」\nDの「k」は「v」\nL=「p\\nq」\n2回\n(\n  S=S&L#1&Dの「k」\n  S=S&変える()\n  S=S&1+2\n  S=S&&T\n)\n"
     "終わる\n*変える\nS=「z」\nそれ=「c」\n戻る\n",
     "S"},
    {"S=「a」\nS=S&「{1+1}」&「\\t」\nN=5\nN=N&N\nR=5\nR=R&\n", "S,N,R"},
    // Tables built element by element: cells, whole rows, a wider row, rows
    // far beyond the end, cells that do not read back as themselves (blanks,
    // quotes, commas, line ends, a lone lead byte), reads between writes, a
    // copy taken on the way, and texts written whole in between.
    {"T=「」\n3回\n(\n  I=回数-1\n  T#(I)#(I)=I*2\n  T#0#(I+1)=「x」&I\n  A=T#1#1\n)\nU=T\nT#5#0=「w」\nB=T#0\nC=T#0#3\n", "T,U,A,B,C"},
    {"T=「a,b」\nT#1=「p,q,r」\nT#4=「z」\nT#0#7=「far」\nA=T#4\nT#2#2=「 sp」\nT#0#0=『q\"uo』\nT#1#0=「c,d」\n"
     "T#2#0=「l\nm」\nT#0#1=CHR($82)\nT#0#2=『\"x\"』\nB=T#0#0\nC=T#2#2\n", "T,A,B,C"},
    {"T=「1,2\n3,4」\nA=T#1#1\nT=「5,6」\nB=T#1#0\nT#0#0=9\nT=T&「,7」\nC=T#1\nT#(-1)#0=1\nD=T\n", "T,A,B,C,D"},
    // Rows whose last cells are empty: the reader drops one of them.
    {"T=「」\nT#0#0=「a」\nT#1#0=「b」\nT#0#1=「c」\nA=T#1\nB=T#1#1\nT#2=「x」\nC=T#2\nT#0#3=「」\nD=T#3\n"
     "T#2#0=「」\nE=T#0\nT#1#0=「」\nF=T\n", "T,A,B,C,D,E,F"},
    // Compiled expressions: every line runs three times, so each text is
    // read anew, then compiled, then run compiled. Numbers, texts, signs,
    // comparisons decided by the right side, joins before an operator, a
    // number text that is not plain, two operands in a row, a trailing
    // operator, element indexes, dictionary keys as written and evaluated.
    {"X=「abc」\nY=「9」\nZ=10\nD=「」\nDの「k1」は5\nDの「x」は「v」\nT=「a,b\nc,d」\nI=1\n3回\n(\n"
     "  A=1+2*3-(4/2)^2%3\n  B=Z<Y\n  C=Y<Z\n  E=-Z+-(2)\n  F=+5\n  G=X&Y+1\n  H=Z&Z*2\n  J=1 2\n  K=1+\n"
     "  L=T#1#(I)&T#0\n  M=Dの(「k」&I)+Dの「x」\n  N=Dの(X)&「.」\n  O=「1,000」*2=2000\n  P=-1&&1||0\n"
     "  Q=(Z>5)*(X=「abc」)\n  R=Z/0+5%0\n  S=T#(I-1)\n)\n",
     "A,B,C,E,F,G,H,J,K,L,M,N,O,P,Q,R,S"},
    // Failures and what changes between runs: the text path reports them.
    {"V=1\n3回\n(\n  A=V*2\n  B=1<<2\n  C=1+*2\n  E=10^5000\n  V=「」\n  Vの「a」は「b」\n  F=Vの「a」\n  G=V\n)\n",
     "A,B,C,E,F,G,V"},
    {"N=5\nN=「12abc」\nM=N\n3回\n(\n  A=M+1\n  B=M&1+1\n  W=「a」\n  C=W+1\n)\n", "A,B,C"},
    // Long texts are shared between values until one of them changes: a
    // copy, それ, an append in place, an element, a command that reads or
    // changes a word (置換 of それ itself, 足す, 文字数).
    {"U=1\nV=1\nW=1\nT=1\nN=1\nX=1\nL=「」\n30回\n  L=L&「0123456789」\nU=L\nL=L&「x」\nLの「0」を「a」に置換\nV=それ\nそれの「1」を「b」に置換\nW=それ\n"
     "Vに「!」を足す\nT=U\nT#0=「q」\nUの文字数\nN=それ\nX=U\nXの「2」を「c」に置換\n",
     "L,U,V,W,T,N,X,それ"},
    // The form the runtime writes for values ending in a lone lead byte
    // (0x01, hexadecimal, 0x01) reads as that value everywhere.
    {"S=「x」\n2回\n  S=S&\x01" "4142\x01\n\x01" "4142\x01=「xyz」\n\x01" "4142\x01のバイト数\nN=それ\n", "S,N"},
    {"P=「x」\n2回\n(\n  P#(回数)=回数\n  Q=P\n  Q#0=「q」\n)\nA=P#2\n", "P,Q,A"},
};

TEST(StatementCache, ReadyFormsDoWhatReadingDoes) {
  for (const TCase& c : kCases) {
    TOutcome plain = RunScript(c.script, c.names, false);
    TOutcome ready = RunScript(c.script, c.names, true);
    EXPECT_EQ(ready.words, plain.words) << c.script;
    EXPECT_EQ(ready.errors, plain.errors) << c.script;
  }
}

TEST(StatementCache, LoopGivesTheCount) {
  // Guards the comparison above against both sides being wrong alike.
  TOutcome ready = RunScript("A=0\n1000回\n  A=A+1\nB=A*2-1\n", "A,B", true);
  EXPECT_EQ(ready.words, "A=1000:e\nB=1999:e\n");
  EXPECT_EQ(ready.errors, "");
}

TEST(StatementCache, ElementsGiveTheTable) {
  TOutcome ready = RunScript("T=「」\n2回\n(\n  T#(回数)#(回数-1)=回数\n)\nA=T#1#0\nT#0=「r,s」\n", "T,A", true);
  EXPECT_EQ(ready.words, "T=r,s,\r\n,,2\r\n:s\nA=1:s\n");
  EXPECT_EQ(ready.errors, "");
}

TEST(StatementCache, SharedTextsStayApart) {
  // Against values worked out by hand: a change of one value of a long
  // shared text never shows in the others.
  std::string ten = "0123456789", longText;
  for (int i = 0; i < 30; ++i) longText += ten;
  TOutcome ready = RunScript(
      "U=「」\nV=「」\nW=「」\nL=「」\n30回\n  L=L&「0123456789」\nU=L\nL=L&「x」\nV=U\nV=V&「!」\nUの「0」を「a」に置換\nW=U\n",
      "U,V,L", true);
  EXPECT_EQ(ready.words, "U=" + longText + ":s\nV=" + longText + "!:s\nL=" + longText + "x:s\n");
  EXPECT_EQ(ready.errors, "");
  // 足す grows its word in place; それ and a copy taken on the way keep theirs.
  TOutcome added = RunScript("S=「」\n30回\n  Sに「0123456789」を足す\nT=それ\nSに「x」を足す\nU=それ\nUに「y」を足す\n",
                             "S,T,U,それ", true);
  EXPECT_EQ(added.words, "S=" + longText + "x:s\nT=" + longText + ":s\nU=" + longText + "xy:s\nそれ=" + longText +
                             "xy:s\n");
}

TEST(StatementCache, AppendsGiveTheText) {
  // The appending forms against values worked out by hand.
  TOutcome ready = RunScript("L=「ab」\nR=「」\n3回\n  R=R&L&回数\nR=R&R\nS=「x」\nS=S&S&S\n", "R,S", true);
  EXPECT_EQ(ready.words, "R=ab1ab2ab3ab1ab2ab3:s\nS=xxx:s\n");
  EXPECT_EQ(ready.errors, "");
}

}  // namespace

namespace {

std::string FirstWord(kobu::TKobuBase& base, const char* utf8) {
  std::string text = sj(utf8);
  const char* p = text.c_str();
  return kobu::Cp932ToUtf8(kobu::ReadWord(base, p));
}

}  // namespace

// Where a word ends is remembered, but a word that comes or goes changes it.
TEST(WordEndCache, NewWordsChangeWhereWordsEnd) {
  kobu::TKobuBase base;
  kobu::RegisterBuiltins(base);
  EXPECT_EQ(FirstWord(base, "箱の中身"), "箱の");
  EXPECT_EQ(FirstWord(base, "箱の中身"), "箱の");  // read again, from what was remembered
  kobu::CreateVariable(base, sj("箱の中身"));
  EXPECT_EQ(FirstWord(base, "箱の中身"), "箱の中身");
  base.Words.Delete(sj("箱の中身"), false);
  EXPECT_EQ(FirstWord(base, "箱の中身"), "箱の");
}
