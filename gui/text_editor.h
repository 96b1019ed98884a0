// The "Tエディタ" kind: a source editor with this language's colouring and
// bracket matching, its settings panel and its settings saved to and read
// from an INI file. The widget is reached through these functions so that no
// editor header spreads beyond its own file.
#pragma once
#include <QByteArray>
#include <QString>
#include <functional>

class QColor;
class QFont;
class QObject;
class QWidget;

namespace kobu {

struct TKobuBase;

// A new editor, child of `parent`, with both scroll bars, the language's
// lexer (keywords from the command registry) and the settings of the
// editor-settings holder.
QWidget* NewTextEditor(TKobuBase& base, QWidget* parent);
// True when `w` is an editor made by NewTextEditor.
bool IsTextEditor(const QWidget* w);

// Text and positions in the widget's own text (QString, "\n" line ends,
// positions and columns counted in UTF-16 units of that text, lines and
// columns from 0). Positions past the end are taken as the end; one inside a
// surrogate pair as the end of that pair. Script changes (text, replaced
// selection) go through even when the editor is read-only.
QString EditorText(QWidget* editor);
void SetEditorText(QWidget* editor, const QString& text);
void EditorSelection(QWidget* editor, int& start, int& end);  // start <= end
void SetEditorSelection(QWidget* editor, int anchor, int caret);
QString EditorSelectedText(QWidget* editor);
void ReplaceEditorSelection(QWidget* editor, const QString& text);
void EditorCaret(QWidget* editor, int& line, int& column);
void SetEditorCaret(QWidget* editor, int line, int column);  // clamped into the text
bool EditorReadOnly(QWidget* editor);
void SetEditorReadOnly(QWidget* editor, bool on);
QColor EditorPaper(QWidget* editor);
void SetEditorPaper(QWidget* editor, const QColor& colour);
void SetEditorFont(QWidget* editor, const QFont& font);
// Calls `changed` whenever the text changes (typing or a script).
void OnEditorChange(QWidget* editor, QObject* context, std::function<void()> changed);

// The editor's settings (fonts, colours, margins, options) as bytes that
// ApplyEditorSettings reads back; false (and nothing changed) when the bytes
// are not a whole, valid settings record of this form.
QByteArray EditorSettings(QWidget* editor);
bool ApplyEditorSettings(QWidget* editor, const QByteArray& bytes);

// The editor-settings holder: the settings every new editor starts with (at
// first the built-in ones). Setting it takes a record of EditorSettings'
// form; false (and the holder unchanged) when it is not a valid one.
QByteArray DefaultEditorSettings();
bool SetDefaultEditorSettings(const QByteArray& bytes);

// The settings panel of an editor (Tエディタ設定); OK applies it to that
// editor. In a window it is answered before this returns (null result); on the
// offscreen platform nobody could answer it, so it is only shown and returned.
QWidget* ShowEditorSettingsPanel(QWidget* editor);

// The handlers of Tエディタ設定, Tエディタ設定を保存 and Tエディタ設定を読込.
void BindTextEditorHandlers();

}  // namespace kobu
