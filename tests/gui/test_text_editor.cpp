// The Tエディタ editor on the offscreen platform: its colouring, its settings
// record, its UTF-16 positions, its settings panel and the three commands.
#include <Qsci/qscilexer.h>
#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest/QtTest>
#include <fstream>
#include <memory>
#include <sstream>

#include "core/kobubase.h"
#include "gui/gui_objects.h"
#include "gui/text_editor.h"
#include "script_window.h"
#include "system/inifile.h"

using kobu::sj;

namespace {

// Source literals are UTF-8, so every Japanese literal passes through here before it reaches Qt.
QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// The styles of the editor's lexer.
enum { stDefault, stKeyword, stString, stComment, stLabel, stNumber };

// The cast is unchecked, so it is only right for widgets made by NewTextEditor.
QsciScintilla* Sci(QWidget* w) { return static_cast<QsciScintilla*>(w); }

// The style of the character at a UTF-16 index of the text, once the whole
// text is coloured.
int StyleAt(QWidget* w, int index) {
  QsciScintilla* s = Sci(w);
  // From where colouring stopped, as the editor does when it paints: an edit
  // restyles from its own line on.
  s->SendScintilla(QsciScintillaBase::SCI_COLOURISE, s->SendScintilla(QsciScintillaBase::SCI_GETENDSTYLED), -1L);
  // Scintilla positions count UTF-8 bytes, so the UTF-16 index is turned into a position by
  // stepping that many code units from 0; in "あい", index 1 becomes byte 3.
  long pos = index == 0 ? 0 : s->SendScintilla(QsciScintillaBase::SCI_POSITIONRELATIVECODEUNITS, 0L, long(index));
  return int(s->SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, pos));
}

// A record with one line replaced (or added before "end" when it is new).
QByteArray WithLine(QByteArray record, const QByteArray& key, const QByteArray& line) {
  QList<QByteArray> lines = record.split('\n');
  bool done = false;
  for (auto& l : lines)
    if (l.startsWith(key + "=")) {
      l = line;
      done = true;
    }
  // A record ending "\nend\n" splits with "end" and an empty piece last, so inserting at size()-2
  // puts the new line just before end: "KBTE/1\na=1\nend\n" gives four pieces, and the insert goes
  // at index 2.
  if (!done) lines.insert(lines.size() - 2, line);
  return lines.join('\n');
}

// A main window that runs one script (UTF-8, written to the folder); every
// question is answered no.
struct TRun {
  // The script runs inside the constructor, so messages, errors and questions are ready as soon as
  // a TRun exists.
  TRun(const QTemporaryDir& dir, const std::string& script) : window(dir, "t.kbr", script.c_str()) {
    window.frm.eventDoTimer();
  }
  // The widget of the object word `name`.
  QWidget* Widget(const char* name) {
    kobu::TObjNode* rec = window.frm.Kobu().Objects.FindByName(sj(name));
    return rec ? kobu::TGuiObjects::Widget(*rec) : nullptr;
  }
  TWindow window;
  TRecordingUI& ui = window.ui;
  kobu::TfrmKobu& frm = window.frm;
};

std::string ReadFile(const QString& path) {
  // Binary mode keeps the \r\n line ends, which the ini comparison checks byte for byte.
  std::ifstream in(path.toStdString(), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

class TestTextEditor : public QObject {
  Q_OBJECT

  kobu::TKobuBase base;
  std::unique_ptr<QWidget> a, b;

 private slots:
  void initTestCase() { kobu::BindGuiHandlers(); }
  // QtTest calls init before and cleanup after every test function, so each test gets two fresh
  // editors and no change made in one test reaches the next.
  void init() {
    a.reset(kobu::NewTextEditor(base, nullptr));
    b.reset(kobu::NewTextEditor(base, nullptr));
  }
  void cleanup() {
    a.reset();
    b.reset();
  }

  void lexerColoursEachKindOfText() {
    const QString text = U(
        "*開始\n"
        "「こんにちは表示」と表示する\n"
        "AをBに置換。3回\n"
        "回数は12+$FF+３\n"
        "'コメント表示\n"
        "X=1 ※注釈\n"
        "Y=2 // 注\n"
        "{ここから\n"
        "まだコメント}表示\n"
        "『二重「」』\"a\\\"b\"表示\n"
        "変数1=2\n");
    kobu::SetEditorText(a.get(), text);
    QVERIFY(kobu::IsTextEditor(a.get()));
    // Each case looks up its text's first occurrence and adds skip to reach the character whose
    // style is checked: "変数1" with skip 2 checks the 1, which stays default inside a name, and
    // "=2\n" with skip 1 checks the 2.
    struct {
      const char* at;  // the first occurrence of this text ...
      int skip;        // ... after this many characters of the text
      int style;
    } cases[] = {
        {"*開始", 0, stLabel},       {"開始", 0, stLabel},        {"こんにちは", 0, stString},
        {"表示」", 0, stString},      {"」", 0, stString},          {"表示する", 0, stKeyword},
        {"置換", 0, stKeyword},       {"をB", 0, stDefault},       {"3回", 0, stNumber},
        {"回\n", 0, stKeyword},       {"回数", 0, stDefault},      {"12", 0, stNumber},
        {"$FF", 0, stNumber},         {"FF", 0, stNumber},         {"３", 0, stNumber},
        {"'コメント", 0, stComment},  {"表示\nX", 0, stComment},   {"※", 0, stComment},
        {"注釈", 0, stComment},       {"// 注", 0, stComment},     {"{ここ", 0, stComment},
        {"まだ", 0, stComment},       {"}表示", 0, stComment},     {"表示\n『", 0, stKeyword},
        {"二重", 0, stString},        {"「」』", 0, stString},      {"\"a", 0, stString},
        {"\\\"b", 0, stString},       {"b\"", 1, stString},        {"表示\n変", 0, stKeyword},
        {"変数1", 2, stDefault},      {"=2\n", 1, stNumber},
    };
    for (const auto& c : cases) {
      // Only the first occurrence is used, so each case text is long enough to land where it is
      // meant to, such as "表示\nX" for the 表示 inside the comment line.
      int at = text.indexOf(U(c.at));
      QVERIFY2(at >= 0, c.at);
      QVERIFY2(StyleAt(a.get(), at + c.skip) == c.style, c.at);
    }

    // Opening a string on the first line carries into the lines after it, and
    // closing it again gives them back.
    kobu::SetEditorText(a.get(), U("表示\n表示\n表示"));
    // Each line is three UTF-16 units, so index 6 is the third line's 表; once 「 is inserted at the
    // start, it moves to 7.
    QCOMPARE(StyleAt(a.get(), 6), stKeyword);
    kobu::SetEditorSelection(a.get(), 0, 0);
    kobu::ReplaceEditorSelection(a.get(), U("「"));
    QCOMPARE(StyleAt(a.get(), 7), stString);
    kobu::SetEditorSelection(a.get(), 0, 1);
    kobu::ReplaceEditorSelection(a.get(), QString());
    QCOMPARE(StyleAt(a.get(), 6), stKeyword);
    // An edit inside a string that began lines earlier leaves it a string.
    kobu::SetEditorText(a.get(), U("「あ\n表示\n表示」"));
    // Index 6 is the 表 on the third line, inside the string opened on the first; the x goes in
    // before it, moving it to 7, so restyling from the edited line must still know that a string
    // is open.
    QCOMPARE(StyleAt(a.get(), 6), stString);
    kobu::SetEditorSelection(a.get(), 6, 6);
    kobu::ReplaceEditorSelection(a.get(), U("x"));
    QCOMPARE(StyleAt(a.get(), 7), stString);
  }

  void settingsTravelFromOneEditorToAnother() {
    QByteArray record = kobu::EditorSettings(a.get());
    record = WithLine(record, "tab.width", "tab.width=7");
    record = WithLine(record, "wrap", "wrap=word");
    record = WithLine(record, "colour.keyword", "colour.keyword=#123456");
    record = WithLine(record, "linenumbers", "linenumbers=0");
    record = WithLine(record, "edge.mode", "edge.mode=line");
    QVERIFY(kobu::ApplyEditorSettings(a.get(), record));
    // Paper and font are set through their own calls rather than the record, so the round trip
    // also shows that they are carried in EditorSettings.
    kobu::SetEditorPaper(a.get(), QColor(0x10, 0x20, 0x30));
    QFont f(QStringLiteral("IPAPGothic"));
    f.setPointSize(15);
    f.setItalic(true);
    kobu::SetEditorFont(a.get(), f);

    QVERIFY(kobu::ApplyEditorSettings(b.get(), kobu::EditorSettings(a.get())));
    // Equal records show that applying a's record to b loses nothing.
    QCOMPARE(kobu::EditorSettings(b.get()), kobu::EditorSettings(a.get()));
    QsciScintilla* s = Sci(b.get());
    QCOMPARE(s->tabWidth(), 7);
    QCOMPARE(s->wrapMode(), QsciScintilla::WrapWord);
    QCOMPARE(s->edgeMode(), QsciScintilla::EdgeLine);
    QCOMPARE(s->marginWidth(0), 0);
    QCOMPARE(s->lexer()->color(stKeyword), QColor(0x12, 0x34, 0x56));
    QCOMPARE(s->lexer()->paper(stString), QColor(0x10, 0x20, 0x30));
    QCOMPARE(kobu::EditorPaper(b.get()), QColor(0x10, 0x20, 0x30));
    QFont font = s->lexer()->font(stDefault);
    QCOMPARE(font.family(), QStringLiteral("IPAPGothic"));
    QCOMPARE(font.pointSize(), 15);
    QVERIFY(font.italic());
    QVERIFY(s->lexer()->font(stKeyword).bold());
  }

  void onlyWholeValidRecordsAreApplied() {
    const QByteArray good = kobu::EditorSettings(a.get());
    QVERIFY(good.startsWith("KBTE/1\n"));
    QVERIFY(good.endsWith("\nend\n"));
    // Every bad record also changes the tab width, which must not come through.
    const QByteArray changed = WithLine(good, "tab.width", "tab.width=9");
    struct {
      const char* what;
      QByteArray bytes;
    } bad[] = {
        {"empty", QByteArray()},
        {"wrong magic", QByteArray(changed).replace("KBTE/", "KBTF/")},
        {"no magic", changed.mid(changed.indexOf('\n') + 1)},
        {"other version", QByteArray(changed).replace("KBTE/1\n", "KBTE/2\n")},
        {"bad number", WithLine(changed, "edge.column", "edge.column=12x")},
        {"out of range", WithLine(changed, "font.size", "font.size=0")},
        {"bad colour", WithLine(changed, "paper", "paper=#12345G")},
        {"bad flag", WithLine(changed, "autoindent", "autoindent=yes")},
        {"bad word", WithLine(changed, "wrap", "wrap=sometimes")},
        {"line without =", WithLine(changed, "paper", "paper")},
        {"key twice", WithLine(changed, "future", "tab.width=5")},
        {"truncated", changed.left(changed.size() - 5)},
        {"cut inside a value", changed.left(changed.indexOf("wrap=") + 6)},
        {"not UTF-8", WithLine(changed, "font.family", "font.family=\xff\xfe")},
    };
    for (const auto& c : bad) {
      // After every refusal the whole record and the tab width are unchanged, so a record is
      // applied all or nothing.
      QVERIFY2(!kobu::ApplyEditorSettings(a.get(), c.bytes), c.what);
      QCOMPARE(kobu::EditorSettings(a.get()), good);
      QCOMPARE(Sci(a.get())->tabWidth(), 4);
    }
    QVERIFY(kobu::ApplyEditorSettings(a.get(), changed));
    QCOMPARE(Sci(a.get())->tabWidth(), 9);
    // A key of a later version is passed over; the rest applies.
    QVERIFY(kobu::ApplyEditorSettings(a.get(), WithLine(WithLine(good, "future.key", "future.key=?"), "tab.width",
                                                        "tab.width=6")));
    QCOMPARE(Sci(a.get())->tabWidth(), 6);
  }

  void newEditorsTakeTheHolderSettings() {
    const QByteArray before = kobu::DefaultEditorSettings();
    // The refused record must leave the defaults exactly as they were; the accepted one shows that
    // a record naming only tab.width is enough.
    QVERIFY(!kobu::SetDefaultEditorSettings("KBTE/1\ntab.width=99\nend\n"));
    QCOMPARE(kobu::DefaultEditorSettings(), before);
    QVERIFY(kobu::SetDefaultEditorSettings("KBTE/1\ntab.width=12\nend\n"));
    std::unique_ptr<QWidget> c(kobu::NewTextEditor(base, nullptr));
    QCOMPARE(Sci(c.get())->tabWidth(), 12);
    // The defaults outlive this test, and the editors made by init in later tests are expected to
    // start at tab width 4.
    QVERIFY(kobu::SetDefaultEditorSettings(before));
  }

  void positionsAreUtf16IndexesOfTheText() {
    // 😀 is two UTF-16 units and four bytes; あ is one unit and three bytes.
    kobu::SetEditorText(a.get(), U("あい\r\n😀えお\nabc"));
    const QString text = kobu::EditorText(a.get());
    QCOMPARE(text, U("あい\n😀えお\nabc"));
    struct {
      int anchor, caret;
      const char* selected;
      int line, column;
    } cases[] = {
        {0, 2, "あい", 0, 2},       {3, 5, "😀", 1, 2},       {5, 3, "😀", 1, 0},
        {2, 6, "\n😀え", 1, 3},     {7, 100, "\nabc", 2, 3},  {-5, 1, "あ", 0, 1},
    };
    for (const auto& c : cases) {
      kobu::SetEditorSelection(a.get(), c.anchor, c.caret);
      QCOMPARE(kobu::EditorSelectedText(a.get()), U(c.selected));
      int start = -1, end = -1;
      // start and end come back ordered, whichever way the selection was made, as indexes into the
      // UTF-16 text.
      kobu::EditorSelection(a.get(), start, end);
      QCOMPARE(text.mid(start, end - start), U(c.selected));
      int line = -1, column = -1;
      kobu::EditorCaret(a.get(), line, column);
      QCOMPARE(line, c.line);
      QCOMPARE(column, c.column);
    }
    struct {
      int line, column, wantLine, wantColumn;
    } carets[] = {{1, 2, 1, 2}, {1, 3, 1, 3}, {1, 99, 1, 4}, {9, 1, 2, 1}, {-1, -1, 0, 0}};
    for (const auto& c : carets) {
      kobu::SetEditorCaret(a.get(), c.line, c.column);
      int line = -1, column = -1;
      kobu::EditorCaret(a.get(), line, column);
      QCOMPARE(line, c.wantLine);
      QCOMPARE(column, c.wantColumn);
    }
    // Replacing the selection keeps "\n" line ends, also in a read-only editor.
    kobu::SetEditorReadOnly(a.get(), true);
    QVERIFY(kobu::EditorReadOnly(a.get()));
    // Indexes 3 to 5 hold 😀; the \r\n in the replacement becomes \n, and the read-only editor
    // still takes the change and stays read-only.
    kobu::SetEditorSelection(a.get(), 3, 5);
    kobu::ReplaceEditorSelection(a.get(), U("x\r\ny"));
    QCOMPARE(kobu::EditorText(a.get()), U("あい\nx\nyえお\nabc"));
    QVERIFY(Sci(a.get())->isReadOnly());
  }

  void changesAreReported() {
    int calls = 0;
    QObject context;
    // The test checks only that at least one report came, not how many a single SetEditorText
    // makes.
    kobu::OnEditorChange(a.get(), &context, [&calls] { ++calls; });
    kobu::SetEditorText(a.get(), U("表示"));
    QVERIFY(calls > 0);
  }

  void panelAppliesOnOkAndNotOnCancel() {
    std::unique_ptr<QWidget> owner(new QWidget);
    QWidget* ed = kobu::NewTextEditor(base, owner.get());
    // Cancel runs first, so the ok pass starts from unchanged settings: tab 4, a line number
    // margin and no wrap.
    for (bool ok : {false, true}) {
      QPointer<QWidget> panel = kobu::ShowEditorSettingsPanel(ed);
      QVERIFY(panel);
      auto* dialog = qobject_cast<QDialog*>(panel.data());
      QVERIFY(dialog && dialog->isVisible() && !dialog->isModal());
      // The controls are found by object name; if a name changed, findChild would return null and
      // the test would crash rather than fail.
      dialog->findChild<QSpinBox*>("spnTab")->setValue(8);
      dialog->findChild<QCheckBox*>("chkLineNumbers")->setChecked(false);
      dialog->findChild<QCheckBox*>("chkWrap")->setChecked(true);
      if (ok) dialog->accept();
      else dialog->reject();
      QCOMPARE(Sci(ed)->tabWidth(), ok ? 8 : 4);
      QCOMPARE(Sci(ed)->marginWidth(0) == 0, ok);
      QCOMPARE(Sci(ed)->wrapMode(), ok ? QsciScintilla::WrapWord : QsciScintilla::WrapNone);
      // QTRY_VERIFY keeps processing events until the QPointer turns null, which happens once the
      // dialog object is destroyed.
      QTRY_VERIFY(!panel);  // closed and deleted
    }
  }

  void commandsSaveAndLoadThroughAnIniFile() {
    QTemporaryDir dir;
    const QString ini = dir.filePath("ed.ini");
    const std::string iniPath = ini.toStdString();
    // A longer earlier save and a key of someone else's.
    std::ofstream(iniPath) << kobu::Cp932ToUtf8(sj("[E1]\r\nmine=1\r\nkobu_c=40\r\nkobu_d39=00\r\nKOBU_D30=00\r\n"));
    TRun run(dir, "(10,10)にE1をTエディタとして作成\n"
                  "(10,300)にE2をTエディタとして作成\n"
                  "E1を「" + iniPath + "」へTエディタ設定を保存\n"
                  "E2を「" + iniPath + "」からTエディタ設定を読込\n"
                  "E2を「" + dir.filePath("none.ini").toStdString() + "」からTエディタ設定を読込\n");
    QCOMPARE(run.ui.errors, std::vector<std::string>{});
    QWidget* e1 = run.Widget("E1");
    QWidget* e2 = run.Widget("E2");
    QVERIFY(kobu::IsTextEditor(e1) && kobu::IsTextEditor(e2));

    const QByteArray record = kobu::EditorSettings(e1);
    const QByteArray hex = record.toHex().toUpper();
    // The hex record is cut into 64-character chunks, rounding up: 130 hex characters give 3
    // chunks of 64, 64 and 2.
    const long lines = (hex.size() + 63) / 64;
    std::string expected = "[E1]\r\nmine=1\r\nkobu_c=" + std::to_string(lines) + "\r\n";
    for (long k = 0; k < lines; ++k)
      expected += "kobu_d" + std::to_string(k) + "=" + hex.mid(k * 64, 64).toStdString() + "\r\n";
    QCOMPARE(ReadFile(ini), expected);
    QCOMPARE(kobu::EditorSettings(e2), record);

    // Another record in the file is read back into E2; a bad line leaves it.
    QByteArray other = WithLine(record, "tab.width", "tab.width=11").toHex();
    std::vector<kobu::TIniChange> changes{{"kobu_c", "2"}};
    // Division binds tighter than &, so half the hex length is rounded down to an even count, and
    // the cut never splits a byte's two digits: 1002 gives 501, then 500.
    changes.push_back({"kobu_d0", other.left(other.size() / 2 & ~1).toStdString()});
    changes.push_back({"kobu_d1", other.mid(other.size() / 2 & ~1).toStdString()});
    QVERIFY(kobu::UpdateIniSection(iniPath, "E2", changes));
    // E3's single chunk is not a valid record, so loading it must leave E3 at the default tab
    // width of 4 without raising an error.
    QVERIFY(kobu::UpdateIniSection(iniPath, "E3", {{"kobu_c", "1"}, {"kobu_d0", "4B4"}}));
    TRun load(dir, "(10,10)にE2をTエディタとして作成\n(10,300)にE3をTエディタとして作成\n"
                   "E2を「" + iniPath + "」からTエディタ設定を読込\n"
                   "E3を「" + iniPath + "」からTエディタ設定を読込\n");
    QCOMPARE(load.ui.errors, std::vector<std::string>{});
    QCOMPARE(Sci(load.Widget("E2"))->tabWidth(), 11);
    QCOMPARE(Sci(load.Widget("E3"))->tabWidth(), 4);
  }

  void commandsRefuseOtherKindsAndAskBeforeWriting() {
    QTemporaryDir dir;
    struct {
      const char* statement;
      const char* command;
    } cases[] = {{"Bを「x.ini」へTエディタ設定を保存", "Tエディタ設定を保存"},
                 {"Bを「x.ini」からTエディタ設定を読込", "Tエディタ設定を読込"},
                 {"BのTエディタ設定", "Tエディタ設定"}};
    // Each statement gives one error that names its command and asks for a Tエディタ object.
    for (const auto& c : cases) {
      TRun run(dir, std::string("(10,10)にBをボタンとして作成\n") + c.statement + "\n");
      QCOMPARE(run.ui.errors.size(), size_t(1));
      QVERIFY2(run.ui.errors[0].find(std::string("\"") + c.command +
                                     "\"命令の引数に誤りがあります。Tエディタ部品を指定してください。") !=
                   std::string::npos,
               run.ui.errors[0].c_str());
    }
    // Outside the script's folder the user is asked, and a no writes nothing.
    QTemporaryDir elsewhere;
    const std::string target = elsewhere.filePath("x.ini").toStdString();
    TRun run(dir, "(10,10)にEをTエディタとして作成\nEを「" + target + "」へTエディタ設定を保存\n");
    QCOMPARE(run.ui.errors, std::vector<std::string>{});
    QCOMPARE(run.ui.questions.size(), size_t(1));
    QVERIFY2(run.ui.questions[0].find("エディタの設定を、\"" + target + "\"に書きこみます。") != std::string::npos,
             run.ui.questions[0].c_str());
    QVERIFY(!QFile::exists(QString::fromStdString(target)));
  }
};

QTEST_MAIN(TestTextEditor)
#include "test_text_editor.moc"
