/*
 * Builds the modal dialogs that scripts open: an input box, a message box, a list chooser, a row
 * of choice buttons, a memo editor, the error dialog, a progress window and the debug dialog, all
 * on TKobuForm, which centres itself when the program shows it. Script text is CP932 bytes with CR
 * LF line ends; W turns it into widget text, S turns it back, and Answer hands back the script's
 * own bytes for a field left unchanged. Each dialog makes its widgets once in its constructor. Its
 * asking method (Ask, Say, Choose, Edit) then refills them, lays them out by hand, runs exec() and
 * returns a TDialogAnswer or a choice value.
 */
#include "gui/dialog_forms.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <QVBoxLayout>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShowEvent>
#include <algorithm>
#include <cmath>

#include "commands/args.h"
#include "core/sjis.h"
#include "platform/cp932.h"

namespace kobu {

namespace {

// The least size of a button. ButtonSize grows past it for long captions; the memo, error and
// progress layouts place buttons with these numbers directly.
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;

// For captions written in this source, which are UTF-8 already, unlike script text that goes
// through W.
QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// Script text as a widget shows it: UTF-8, one "\n" per line end.
QString W(const std::string& sjis) {
  // Example: "a\r\nb\rc" becomes "a\nb\nc". CR LF is replaced before a lone CR, so that a CR LF
  // pair gives one line end, not two.
  QString s = QString::fromStdString(Cp932ToUtf8(sjis));
  s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return s;
}

// Widget text back to script text; line ends become CR LF.
std::string S(const QString& text) {
  // Example: "a\nb" becomes "a\r\nb" before the conversion to CP932.
  QString s = text;
  s.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
  return Utf8ToCp932(s.toStdString());
}

// A field left as it was shown answers with the script's own bytes, so
// characters with more than one CP932 code come back unchanged.
std::string Answer(const QString& shown, const std::string& original) {
  // The comparison is made after converting, so an edited field, or one whose text only looks the
  // same, goes through S.
  return shown == W(original) ? original : S(shown);
}

QSize ButtonSize(QPushButton* b) {
  // Each side takes the larger of the minimum and the hint, so a caption wider than 75 pixels
  // widens the button.
  QSize hint = b->sizeHint();
  return QSize(std::max(kButtonWidth, hint.width()), std::max(kButtonHeight, hint.height()));
}

// Buttons side by side, 8 pixels apart, centred in `clientWidth` at `top`;
// returns their bottom.
int CentreButtons(const std::vector<QPushButton*>& buttons, int clientWidth, int top) {
  // First pass: widths of the visible buttons plus 8-pixel gaps, and the tallest height. Two
  // 75-pixel buttons give 158, so in a width of 280 the first starts at (280 - 158) / 2 = 61.
  int total = 0, height = 0;
  for (QPushButton* b : buttons) {
    if (b->isHidden()) continue;
    QSize s = ButtonSize(b);
    total += (total ? 8 : 0) + s.width();
    height = std::max(height, s.height());
  }
  // Hidden buttons are skipped in both passes, so a hidden button leaves no gap; left goes
  // negative when the buttons are wider than the client.
  int left = (clientWidth - total) / 2;
  for (QPushButton* b : buttons) {
    if (b->isHidden()) continue;
    QSize s = ButtonSize(b);
    // Every visible button gets the common height, even a shorter one.
    b->setGeometry(left, top, s.width(), height);
    left += s.width() + 8;
  }
  return top + height;
}

QLabel* NewLabel(QWidget* parent, const char* name) {
  auto* l = new QLabel(parent);
  l->setObjectName(QLatin1String(name));
  l->setTextFormat(Qt::PlainText);  // script text is never markup
  return l;
}

QPushButton* NewButton(QWidget* parent, const char* name, const char* captionUtf8) {
  auto* b = new QPushButton(U(captionUtf8), parent);
  b->setObjectName(QLatin1String(name));
  return b;
}

int ScreenHeight(const QWidget* w) {
  // 768 is used only when there is no screen at all.
  QScreen* s = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
  return s ? s->geometry().height() : 768;
}

// Long messages: the first 4095 bytes, never half a character, then "...".
std::string CutLongText(const std::string& text) {
  // The loop walks whole characters with CharLenAt and stops before one that would pass the limit.
  // If a double-byte character starts at byte 4094, the cut is made at 4094, so the result is at
  // most 4095 bytes plus "...".
  constexpr size_t kLimit = 4095;
  if (text.size() <= kLimit) return text;
  size_t i = 0;
  while (i < text.size()) {
    size_t n = CharLenAt(text, i);
    if (i + n > kLimit) break;
    i += n;
  }
  return text.substr(0, i) + "...";
}

// Tabs padded to the next multiple of `tabCount` columns; a double-byte
// character takes two columns.
std::string ExpandTabs(const std::string& text, int tabCount) {
  // tab must be positive, because the column is taken modulo it; Say passes 8 when its count is
  // not positive. With tab 8, a tab at column 3 adds 5 blanks and one at column 8 adds 8.
  const size_t tab = static_cast<size_t>(tabCount);
  std::string out;
  size_t column = 0;
  for (size_t i = 0; i < text.size();) {
    size_t n = CharLenAt(text, i);
    char c = text[i];
    if (c == '\t') {
      size_t pad = tab - column % tab;
      out.append(pad, ' ');
      column += pad;
    } else {
      out.append(text, i, n);
      // CR or LF starts a new column count; any other character adds its byte length, which is how
      // a double-byte character counts as two columns.
      column = (c == '\r' || c == '\n') ? 0 : column + n;
    }
    i += n;
  }
  return out;
}

std::vector<std::string> SplitBars(const std::string& text) { return SplitAtChar(text, '|'); }

}  // namespace

// Only modes 1 to 4 switch the input method on; 0, negatives and anything above 4 switch it off
// for that field.
void ApplyImeMode(QWidget* field, int imeMode) {
  bool on = imeMode >= 1 && imeMode <= 4;
  field->setAttribute(Qt::WA_InputMethodEnabled, on);
  if (on) field->setInputMethodHints(Qt::ImhNone);
}

// The script's filter comes in pairs "text|pattern|text|pattern". For example
// "*.txt|*.txt|すべてのファイル|*.*" becomes "*.txt (*.txt);;すべてのファイル (*.*)". A last text with no pattern
// uses itself as the pattern; an empty filter gives a null string.
QString QtFileFilter(const std::string& filter) {
  if (filter.empty()) return QString();
  std::vector<std::string> parts = SplitBars(filter);
  QStringList entries;
  for (size_t i = 0; i < parts.size(); i += 2) {
    QString text = W(parts[i]);
    QString pattern = i + 1 < parts.size() ? W(parts[i + 1]) : text;
    // Qt separates the patterns of one entry with blanks, so "*.bmp;*.jpg" becomes "*.bmp *.jpg".
    pattern.replace(QLatin1Char(';'), QLatin1Char(' '));
    // Texts that already name their pattern, as "全て(*.*)", are kept as they are.
    QString named = QLatin1Char('(') + pattern + QLatin1Char(')');
    entries << (text.endsWith(named) ? text : text + QLatin1Char(' ') + named);
  }
  return entries.join(QLatin1String(";;"));
}

// ---- TKobuForm ----

TKobuForm::TKobuForm(QWidget* owner, const char* captionUtf8) : QDialog(owner) {
  // Every form is modal and stays hidden until one of its asking methods shows it.
  setModal(true);
  setWindowFlag(Qt::MSWindowsFixedSizeDialogHint, true);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  if (captionUtf8) setWindowTitle(U(captionUtf8));
  hide();
}

void TKobuForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A show event from the window system, as when the window is restored, does not recentre; only a
  // show made by the program moves the form.
  if (event->spontaneous()) return;
  QWidget* owner = parentWidget();
  QRect area;
  // CentreOverOwner is set by the error and debug dialogs, which then centre over the owner's
  // frame while the owner is visible; the others centre on the screen's free area.
  if (CentreOverOwner && owner && owner->isVisible()) area = owner->frameGeometry();
  else if (QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen()) area = s->availableGeometry();
  else return;
  move(area.center() - QPoint(width() / 2, height() / 2));
}

// The fixed size stops the user from resizing; the sizes given are the client area, without the
// frame.
void TKobuForm::SetClientSize(int width, int height) { setFixedSize(width, height); }

// ---- TfrmInputBox ----

TfrmInputBox::TfrmInputBox(QWidget* owner) : TKobuForm(owner, "尋ねる") {
  // The label's position (8, 8) doubles as the margin in Ask.
  lblMsg = NewLabel(this, "lblMsg");
  lblMsg->move(8, 8);
  edtInput = new QLineEdit(this);
  edtInput->setObjectName(QLatin1String("edtInput"));
  pnlButtons = new QWidget(this);
  pnlButtons->setObjectName(QLatin1String("pnlButtons"));
  btnOk = NewButton(pnlButtons, "btnOk", "&OK");
  btnCancel = NewButton(pnlButtons, "btnCancel", "キャンセル(&C)");
  btnOk->setDefault(true);  // Enter in the edit answers OK; Escape cancels
  connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TDialogAnswer TfrmInputBox::Ask(const std::string& prompt, const std::string& initial, const QFont& font,
                                int imeMode) {
  // The title set in the constructor is replaced by the program's display name at each opening.
  setWindowTitle(QApplication::applicationDisplayName());
  lblMsg->setFont(font);
  lblMsg->setText(W(prompt));
  lblMsg->adjustSize();
  edtInput->setFont(font);
  edtInput->setText(W(initial));
  // All of the initial text is selected, so typing replaces it.
  edtInput->selectAll();
  ApplyImeMode(edtInput, imeMode);

  // The client width is at least 300. A label 200 wide gives max(300, 216) = 300, and the edit
  // gets 300 - 16 = 284.
  const int margin = lblMsg->y();
  int clientWidth = std::max(300, lblMsg->width() + 2 * lblMsg->x());
  edtInput->setGeometry(lblMsg->x(), lblMsg->geometry().bottom() + 1 + margin, clientWidth - 2 * lblMsg->x(),
                        edtInput->sizeHint().height());
  // Both buttons take the larger of their two sizes. The panel holding them is 2w + 8 wide and
  // centred, so with w = 75 it is 158 wide and starts at (300 - 158) / 2 = 71.
  QSize b = ButtonSize(btnOk).expandedTo(ButtonSize(btnCancel));
  btnOk->setGeometry(0, 0, b.width(), b.height());
  btnCancel->setGeometry(b.width() + 8, 0, b.width(), b.height());
  pnlButtons->setGeometry((clientWidth - (2 * b.width() + 8)) / 2, edtInput->geometry().bottom() + 1 + margin,
                          2 * b.width() + 8, b.height());
  // The height runs down to the panel's bottom plus one margin.
  SetClientSize(clientWidth, pnlButtons->geometry().bottom() + 1 + margin);
  edtInput->setFocus();

  // On Cancel or close, the answer is returned as constructed and no text is set.
  TDialogAnswer a;
  if (exec() == QDialog::Accepted) {
    a.accepted = true;
    a.text = Answer(edtInput->text(), initial);
  }
  return a;
}

// ---- TfrmMsgBox ----

TfrmMsgBox::TfrmMsgBox(QWidget* owner) : TKobuForm(owner, "メッセージ") {
  // The label's position (12, 12) is also the margin in Say.
  lblMsg = NewLabel(this, "lblMsg");
  lblMsg->move(12, 12);
  btnOk = NewButton(this, "btnOk", "&OK");
  btnOk->setDefault(true);  // Enter closes, and so does Escape
  connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
}

void TfrmMsgBox::Say(const std::string& text, const QFont& font, int tabCount) {
  setWindowTitle(QApplication::applicationDisplayName());
  lblMsg->setFont(font);
  // The cut counts the raw bytes before tabs are expanded; a count that is not positive means tabs
  // every 8 columns.
  std::string shown = ExpandTabs(CutLongText(text), tabCount > 0 ? tabCount : 8);

  // Lines that would run off the screen are left out.
  const int screenLimit = ScreenHeight(this) * 7 / 10;
  // Lines are 1.2 font heights, and the text may fill 70% of the screen height. On a 1000-pixel
  // screen the limit is 700; with a font 20 high, lines are 24, so 40 lines (960) are cut to 700 /
  // 24 = 29 lines plus "...".
  const int lineHeight = static_cast<int>(std::lround(1.2 * QFontMetrics(font).height()));
  std::vector<std::string> lines = SplitLines(shown);
  if (lineHeight > 0 && static_cast<long long>(lines.size()) * lineHeight > screenLimit) {
    size_t fit = static_cast<size_t>(screenLimit / lineHeight);
    shown.clear();
    // Kept lines end in CR LF, which W turns back into widget line ends.
    for (size_t i = 0; i < fit; ++i) shown += lines[i] + "\r\n";
    shown += "...";
  }
  lblMsg->setText(W(shown));
  lblMsg->adjustSize();

  const int margin = lblMsg->x();
  // At least 100 wide, so the OK button fits under a short message.
  int clientWidth = std::max(100, lblMsg->width() + 2 * margin);
  QSize b = ButtonSize(btnOk);
  // The button's top never goes past the screen limit, even when the label is taller.
  int top = std::min(lblMsg->geometry().bottom() + 1 + margin, screenLimit);
  btnOk->setGeometry((clientWidth - b.width()) / 2, top, b.width(), b.height());
  SetClientSize(clientWidth, top + b.height() + margin);
  btnOk->setFocus();
  // There is no answer: OK, Escape and closing all end the dialog the same way.
  exec();
}

// ---- TfrmSelectDialog ----

TfrmSelectDialog::TfrmSelectDialog(QWidget* owner) : TKobuForm(owner, "選択") {
  Label1 = NewLabel(this, "Label1");
  Label1->move(8, 8);
  ListBox = new QListWidget(this);
  ListBox->setObjectName(QLatin1String("ListBox"));
  ListBox->setSelectionMode(QAbstractItemView::SingleSelection);
  // Key presses on the list go to eventFilter first, for the type-ahead of ListBoxKeyPress.
  ListBox->installEventFilter(this);
  EditResult = new QLineEdit(this);
  EditResult->setObjectName(QLatin1String("EditResult"));
  btnOk = NewButton(this, "btnOk", "&OK");
  btnCancel = NewButton(this, "btnCancel", "キャンセル(&C)");
  btnOk->setDefault(true);
  connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(ListBox, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { ListBoxClick(item); });
  connect(ListBox, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) { ListBoxDblClick(item); });
  // A selection made from the keyboard counts as a click on the item.
  connect(ListBox, &QListWidget::itemSelectionChanged, this, [this] {
    // filling_ is true while Choose refills the list, so items being added copy nothing into the
    // edit.
    if (filling_) return;
    QList<QListWidgetItem*> selected = ListBox->selectedItems();
    if (!selected.isEmpty()) ListBoxClick(selected.first());
  });
}

// The row indexes items_, whose bytes are kept in copied_. Choose can then return the item's own
// bytes rather than a reconversion of its shown text.
void TfrmSelectDialog::ListBoxClick(QListWidgetItem* item) {
  int row = ListBox->row(item);
  if (row < 0 || static_cast<size_t>(row) >= items_.size()) return;
  copied_ = items_[row];
  EditResult->setText(item->text());
}

void TfrmSelectDialog::ListBoxDblClick(QListWidgetItem* item) {
  ListBoxClick(item);
  accept();
}

// Type-ahead: a printable key with no Ctrl, Alt or Meta is converted to CP932, and its first byte
// is matched against the first byte of each item. The first match becomes the current row, which
// the selection signal turns into a click; no match clears the selection. Either way the key is
// used up. For "b", the first item beginning with 'b' is chosen.
bool TfrmSelectDialog::ListBoxKeyPress(QKeyEvent* event) {
  if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
  QString typed = event->text();
  // Keys with no text, such as the arrows, and control characters and DEL go on to the list's
  // normal handling.
  if (typed.isEmpty() || typed.at(0) < QLatin1Char(' ') || typed.at(0) == QChar(0x7F)) return false;
  std::string bytes = Utf8ToCp932(typed.toStdString());
  if (bytes.empty()) return false;
  for (size_t i = 0; i < items_.size(); ++i) {
    if (!items_[i].empty() && items_[i][0] == bytes[0]) {
      ListBox->setCurrentRow(static_cast<int>(i));
      return true;
    }
  }
  ListBox->clearSelection();
  ListBox->setCurrentItem(nullptr);
  return true;
}

bool TfrmSelectDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ListBox && event->type() == QEvent::KeyPress && ListBoxKeyPress(static_cast<QKeyEvent*>(event)))
    return true;
  return TKobuForm::eventFilter(watched, event);
}

TDialogAnswer TfrmSelectDialog::Choose(const std::string& prompt, const std::vector<std::string>& items,
                                       const std::string& initial, bool editable, const QFont& font, int imeMode) {
  setWindowTitle(QApplication::applicationDisplayName());
  Label1->setFont(font);
  Label1->setText(W(prompt));
  Label1->adjustSize();
  // The flag is raised around clearing and adding items. items_ is set afterwards, and copied_ is
  // emptied so that a pick from an earlier opening cannot be returned.
  filling_ = true;
  ListBox->clear();
  ListBox->setFont(font);
  for (const std::string& item : items) ListBox->addItem(W(item));
  filling_ = false;
  items_ = items;
  copied_.clear();
  EditResult->setFont(font);
  EditResult->setText(W(initial));
  // A read-only edit only shows the picked item; the input method mode is applied only when the
  // edit can be typed in.
  EditResult->setReadOnly(!editable);
  if (editable) ApplyImeMode(EditResult, imeMode);

  const int margin = Label1->x();
  // At least 280 wide, and the list is a fixed 160 pixels high.
  int clientWidth = std::max(280, Label1->width() + 2 * margin);
  int inner = clientWidth - 2 * margin;
  ListBox->setGeometry(margin, Label1->geometry().bottom() + 1 + margin, inner, 160);
  EditResult->setGeometry(margin, ListBox->geometry().bottom() + 1 + margin, inner, EditResult->sizeHint().height());
  int bottom = CentreButtons({btnOk, btnCancel}, clientWidth, EditResult->geometry().bottom() + 1 + margin);
  SetClientSize(clientWidth, bottom + margin);
  ListBox->setFocus();

  TDialogAnswer a;
  if (exec() == QDialog::Accepted) {
    a.accepted = true;
    QString shown = EditResult->text();
    // While the edit still shows the last clicked item, that item's bytes are the answer;
    // otherwise the text is compared against the initial value.
    a.text = (!copied_.empty() && shown == W(copied_)) ? copied_ : Answer(shown, initial);
  }
  return a;
}

// ---- TfrmSelectButton ----

TfrmSelectButton::TfrmSelectButton(QWidget* owner) : TKobuForm(owner, nullptr) {
  // No caption, and no buttons yet: Choose makes one button per choice at each call.
  Label1 = NewLabel(this, "Label1");
  Label1->move(8, 8);
}

void TfrmSelectButton::btnChoiceClick(size_t index) {
  pressed_ = index;
  accept();
}

TDialogAnswer TfrmSelectButton::Choose(const std::string& prompt, const std::vector<std::string>& choices,
                                       const QFont& font, int mainWidth) {
  setWindowTitle(QApplication::applicationDisplayName());
  // Buttons from the previous opening are deleted before new ones are made.
  for (QPushButton* b : Buttons) delete b;
  Buttons.clear();
  choices_ = choices;
  Label1->setFont(font);
  Label1->setText(W(prompt));
  Label1->adjustSize();

  // Sizes come from the dialog's own font, not the given one, which only the label uses. With z =
  // 16, buttons are round(25.6) = 26 high; with the widest caption at 60, they are 78 wide.
  QFontMetrics fm(this->font());
  const int z = fm.height();
  const int buttonHeight = static_cast<int>(std::lround(2 * z * 0.8));
  int widest = 30;
  for (const std::string& c : choices) widest = std::max(widest, fm.horizontalAdvance(W(c)));
  const int buttonWidth = static_cast<int>(1.3 * widest);
  const int count = static_cast<int>(choices.size());
  const int top = Label1->geometry().bottom() + 1 + 8;

  // The buttons go in a row when 80% of mainWidth is more than 110% of their total width, else in
  // a column with a pitch of 2z. mainWidth 640 gives 512 > 1.1 * 4 * 78 = 343.2, so four such
  // buttons form a row.
  bool row = 0.8 * mainWidth > 1.1 * count * buttonWidth;
  int clientWidth, clientHeight;
  if (row) {
    // In a row each button takes 1.1 widths and 16 pixels go to the margins; one button is simply
    // width + 16.
    clientWidth = count == 1 ? buttonWidth + 16 : static_cast<int>(std::lround(1.1 * count * buttonWidth + 16));
    clientHeight = top + buttonHeight + 8;
  } else {
    clientWidth = buttonWidth + 16;
    clientHeight = top + (count - 1) * 2 * z + buttonHeight + 8;
  }
  clientWidth = std::max(clientWidth, Label1->width() + 16);
  for (int i = 0; i < count; ++i) {
    QString caption = W(choices[i]);
    caption.replace(QLatin1Char('&'), QLatin1String("&&"));  // shown as written, no accelerator
    auto* b = new QPushButton(caption, this);
    b->setObjectName(QStringLiteral("btnChoice%1").arg(i + 1));
    // With autoDefault off, a focused choice does not become the default button.
    b->setAutoDefault(false);
    if (row)
      b->setGeometry(static_cast<int>(std::lround(1.1 * i * buttonWidth + 8)), top, buttonWidth, buttonHeight);
    else
      b->setGeometry((clientWidth - buttonWidth) / 2, top + i * 2 * z, buttonWidth, buttonHeight);
    connect(b, &QPushButton::clicked, this, [this, i] { btnChoiceClick(static_cast<size_t>(i)); });
    b->show();
    Buttons.push_back(b);
  }
  SetClientSize(clientWidth, clientHeight);
  if (!Buttons.empty()) Buttons.front()->setFocus();

  TDialogAnswer a;
  // An answer is given only when a choice button closed the dialog with an index inside choices_;
  // Escape or closing leaves it unaccepted.
  if (exec() == QDialog::Accepted && pressed_ < choices_.size()) {
    a.accepted = true;
    a.text = choices_[pressed_];
  }
  return a;
}

// ---- TfrmMemoDialog ----

namespace {
// Written here in UTF-8. The dialogs pass it through Utf8ToCp932 first, because QtFileFilter takes
// script bytes.
const char* kMemoFilter = "*.txt|*.txt|すべてのファイル|*.*";
}

TfrmMemoDialog::TfrmMemoDialog(QWidget* owner) : TKobuForm(owner, "メモ帳") {
  // The client size is fixed at 412 by 323: the memo spans the full width above the button row.
  const int width = 412, height = 323;
  Memo = new QPlainTextEdit(this);
  Memo->setObjectName(QLatin1String("Memo"));
  Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo->setContextMenuPolicy(Qt::CustomContextMenu);
  PopupMenu = new QMenu(this);
  PopupMenu->setObjectName(QLatin1String("PopupMenu"));
  connect(PopupMenu->addAction(U("元に戻す")), &QAction::triggered, Memo, &QPlainTextEdit::undo);
  connect(PopupMenu->addAction(U("コピー")), &QAction::triggered, Memo, &QPlainTextEdit::copy);
  connect(PopupMenu->addAction(U("貼付け")), &QAction::triggered, Memo, &QPlainTextEdit::paste);
  connect(PopupMenu->addAction(U("切り取り")), &QAction::triggered, Memo, &QPlainTextEdit::cut);
  connect(PopupMenu->addAction(U("全て選択")), &QAction::triggered, Memo, &QPlainTextEdit::selectAll);
  connect(Memo, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { PopupMenu->exec(Memo->mapToGlobal(pos)); });

  btnLoad = NewButton(this, "btnLoad", "読込");
  btnSave = NewButton(this, "btnSave", "保存");
  btnOk = NewButton(this, "btnOk", "&OK");
  btnCancel = NewButton(this, "btnCancel", "キャンセル(&C)");
  // No button becomes the default, so none is pressed by Enter.
  for (QPushButton* b : {btnLoad, btnSave, btnOk, btnCancel}) b->setAutoDefault(false);
  connect(btnLoad, &QPushButton::clicked, this, [this] { btnLoadClick(); });
  connect(btnSave, &QPushButton::clicked, this, [this] { btnSaveClick(); });
  connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

  // top = 323 - 8 - 25 = 290 and the memo is 282 high; 読込 sits at x 8, 保存 at 99, OK at 412 - 16 -
  // 150 = 246 and キャンセル at 329.
  const int top = height - 8 - kButtonHeight;
  Memo->setGeometry(0, 0, width, top - 8);
  btnLoad->setGeometry(8, top, kButtonWidth, kButtonHeight);
  btnSave->setGeometry(16 + kButtonWidth, top, kButtonWidth, kButtonHeight);
  btnOk->setGeometry(width - 16 - 2 * kButtonWidth, top, kButtonWidth, kButtonHeight);
  btnCancel->setGeometry(width - 8 - kButtonWidth, top, kButtonWidth, kButtonHeight);
  SetClientSize(width, height);
}

void TfrmMemoDialog::btnLoadClick() {
  QString path =
      QFileDialog::getOpenFileName(this, QString(), QDir::currentPath(), QtFileFilter(Utf8ToCp932(kMemoFilter)));
  if (path.isEmpty()) return;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    QMessageBox::warning(this, windowTitle(), U("「%1」が読込めません。").arg(path));
    return;
  }
  QByteArray bytes = f.readAll();
  std::string raw(bytes.constData(), static_cast<size_t>(bytes.size()));
  // Text files are Shift-JIS unless they are plainly UTF-8.
  QString text;
  // A file is read as UTF-8 when LooksLikeUtf8 accepts it or it starts with the UTF-8 byte-order
  // mark. That mark is dropped and line ends become "\n"; any other file goes through W as CP932.
  if (LooksLikeUtf8(raw) || raw.rfind("\xEF\xBB\xBF", 0) == 0) {
    text = QString::fromUtf8(bytes);
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  } else {
    text = W(raw);
  }
  Memo->setPlainText(text);
}

void TfrmMemoDialog::btnSaveClick() {
  QFileDialog dlg(this, QString(), QDir::currentPath(), QtFileFilter(Utf8ToCp932(kMemoFilter)));
  dlg.setAcceptMode(QFileDialog::AcceptSave);
  dlg.setDefaultSuffix(QStringLiteral("txt"));
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return;
  QString path = dlg.selectedFiles().first();
  // Saved as CP932 with CR LF line ends, through S.
  std::string bytes = S(Memo->toPlainText());
  QFile f(path);
  // A file that cannot be opened and a short write both give the same warning.
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      f.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()))
    QMessageBox::warning(this, windowTitle(), U("「%1」に書き込めません。").arg(path));
}

TDialogAnswer TfrmMemoDialog::Edit(const std::string& text, const QFont& font, int imeMode) {
  Memo->setFont(font);
  Memo->setPlainText(W(text));
  ApplyImeMode(Memo, imeMode);
  // The cursor starts at the top, whatever the length of the text.
  Memo->moveCursor(QTextCursor::Start);
  Memo->setFocus();
  TDialogAnswer a;
  if (exec() == QDialog::Accepted) {
    a.accepted = true;
    a.text = Answer(Memo->toPlainText(), text);
  } else {
    // Cancelling empties the memo, so the rejected text does not stay in the dialog.
    Memo->clear();
  }
  return a;
}

// ---- TfrmError ----

TfrmError::TfrmError(QWidget* owner) : TKobuForm(owner, "実行中にエラーが発生しました。") {
  CentreOverOwner = true;
  Memo = new QPlainTextEdit(this);
  Memo->setObjectName(QLatin1String("Memo"));
  Memo->setReadOnly(true);
  // Error lines are not wrapped, so each logged line stays one line.
  Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  btnContinue = NewButton(this, "btnContinue", "実行を続ける(&O)");
  btnDebug = NewButton(this, "btnDebug", "デバッグする(&D)");
  btnStop = NewButton(this, "btnStop", "終了(&C)");
  connect(btnContinue, &QPushButton::clicked, this, [this] {
    choice_ = ecContinue;
    accept();
  });
  connect(btnDebug, &QPushButton::clicked, this, [this] {
    choice_ = ecDebug;
    accept();
  });
  // 終了 and closing the window are the same answer.
  connect(btnStop, &QPushButton::clicked, this, &QDialog::reject);
}

TErrorChoice TfrmError::Ask(const std::string& errorLog, bool debugMode) {
  const int width = 520, height = 300;
  // ecStop is the answer unless a button sets another, which covers 終了, Escape and closing the
  // window.
  choice_ = ecStop;
  Memo->setPlainText(W(errorLog));
  Memo->moveCursor(QTextCursor::End);  // the newest error is the one to read
  Memo->ensureCursorVisible();
  // The debug button shows only in debug mode; CentreButtons skips it while it is hidden, so the
  // other two stay centred.
  btnDebug->setVisible(debugMode);
  // top = 300 - 8 - 25 = 267, so the log fills 504 by 251 above the buttons.
  const int top = height - 8 - kButtonHeight;
  Memo->setGeometry(8, 8, width - 16, top - 16);
  CentreButtons({btnContinue, btnDebug, btnStop}, width, top);
  SetClientSize(width, height);
  btnContinue->setFocus();
  exec();
  return choice_;
}

// ---- TfrmProg ----

TfrmProg::TfrmProg(QWidget* owner) : TKobuForm(owner, "進行度表示") {
  const int width = 320;
  lblMsg = NewLabel(this, "lblMsg");
  lblMsg->setGeometry(8, 8, width - 16, QFontMetrics(lblMsg->font()).height() + 2);
  ProgressBar = new QProgressBar(this);
  ProgressBar->setObjectName(QLatin1String("ProgressBar"));
  ProgressBar->setRange(0, 100);
  ProgressBar->setGeometry(8, lblMsg->geometry().bottom() + 1 + 8, width - 16, 18);
  btnStop = NewButton(this, "btnStop", "中止");
  // 中止 stays disabled until EnableStop gives it a handler.
  btnStop->setEnabled(false);
  btnStop->setAutoDefault(false);
  connect(btnStop, &QPushButton::clicked, this, [this] { btnStopClick(); });
  int bottom = CentreButtons({btnStop}, width, ProgressBar->geometry().bottom() + 1 + 8);
  SetClientSize(width, bottom + 8);
}

void TfrmProg::ShowProgress(const std::string& message) {
  SetMessage(message);
  SetPosition(0);
  // show() rather than exec(): it returns at once, so the caller goes on while the window is up.
  show();
  raise();
}

// Values outside 0 to 100 are clamped, so 150 shows as 100 and -5 as 0.
void TfrmProg::SetPosition(int percent) { ProgressBar->setValue(std::clamp(percent, 0, 100)); }

void TfrmProg::SetMessage(const std::string& message) { lblMsg->setText(W(message)); }

void TfrmProg::EnableStop(std::function<void()> onStop) {
  onStop_ = std::move(onStop);
  // An empty function disables the button again.
  btnStop->setEnabled(static_cast<bool>(onStop_));
}

void TfrmProg::HideProgress() { hide(); }

void TfrmProg::btnStopClick() {
  std::function<void()> handler = onStop_;  // the handler may replace itself
  if (handler) handler();
}

// ---- the rest ----

// ---- TfrmDebug ----

TfrmDebug::TfrmDebug(QWidget* owner) : TKobuForm(owner, "デバッグダイアログ") {
  CentreOverOwner = true;
  // The upper pane holds the current line label, the editor sync button and the program text; the
  // splitter puts it over the variable pane.
  auto* top = new QWidget(this);
  top->setObjectName(QLatin1String("pnlTop"));
  Label2 = NewLabel(top, "Label2");
  btnEditorSync = NewButton(top, "btnEditorSync", "エディタと同期(&E)");
  memLine = new QPlainTextEdit(top);
  memLine->setObjectName(QLatin1String("memLine"));
  memLine->setReadOnly(true);
  memLine->setLineWrapMode(QPlainTextEdit::NoWrap);
  memLine->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memLine->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  auto* topLayout = new QGridLayout(top);
  topLayout->addWidget(Label2, 0, 0);
  topLayout->addWidget(btnEditorSync, 0, 1, Qt::AlignRight);
  topLayout->addWidget(memLine, 1, 0, 1, 2);

  auto* vars = new QWidget(this);
  vars->setObjectName(QLatin1String("pnlVar"));
  edtFind = new QLineEdit(vars);
  edtFind->setObjectName(QLatin1String("edtFind"));
  btnSerch = NewButton(vars, "btnSerch", "実行");
  chkViewIniVar = new QCheckBox(U("システム変数を表示"), vars);
  chkViewIniVar->setObjectName(QLatin1String("chkViewIniVar"));
  chkViewGuiObject = new QCheckBox(U("GUIオブジェクトも表示"), vars);
  chkViewGuiObject->setObjectName(QLatin1String("chkViewGuiObject"));
  cmbRunControl = new QComboBox(vars);
  cmbRunControl->setObjectName(QLatin1String("cmbRunControl"));
  edtTagLevel = new QLineEdit(vars);
  edtTagLevel->setObjectName(QLatin1String("edtTagLevel"));
  edtTagLevel->setMaximumWidth(48);
  // Four columns: name, value, type and declaration level, filled by FillGrid.
  grdVar = new QTableWidget(0, 4, vars);
  grdVar->setObjectName(QLatin1String("grdVar"));
  grdVar->setHorizontalHeaderLabels({U("名前"), U("値"), U("型"), U("宣言レベル")});
  grdVar->setSelectionBehavior(QAbstractItemView::SelectRows);
  grdVar->setSelectionMode(QAbstractItemView::SingleSelection);
  grdVar->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grdVar->verticalHeader()->hide();
  grdVar->horizontalHeader()->setStretchLastSection(true);
  // Rows come in table order until the user clicks a header.
  grdVar->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
  grdVar->setSortingEnabled(true);
  // Enter on the grid opens the current row through eventFilter and ViewRow.
  grdVar->installEventFilter(this);
  auto* row1 = new QHBoxLayout;
  row1->addWidget(NewLabel(vars, "Label3"));
  row1->addStretch();
  row1->addWidget(NewLabel(vars, "Label4"));
  row1->addWidget(edtFind);
  row1->addWidget(btnSerch);
  auto* row2 = new QHBoxLayout;
  row2->addWidget(chkViewIniVar);
  row2->addWidget(chkViewGuiObject);
  row2->addStretch();
  auto* row3 = new QHBoxLayout;
  row3->addWidget(NewLabel(vars, "Label5"));
  row3->addWidget(cmbRunControl, 1);
  row3->addWidget(NewLabel(vars, "Label6"));
  row3->addWidget(edtTagLevel);
  row3->addWidget(NewLabel(vars, "Label7"));
  auto* varLayout = new QVBoxLayout(vars);
  varLayout->addLayout(row1);
  varLayout->addLayout(row2);
  varLayout->addLayout(row3);
  varLayout->addWidget(grdVar, 1);
  // These labels are made without text above, so they are found by object name to get it.
  vars->findChild<QLabel*>(QLatin1String("Label3"))->setText(U("変数"));
  vars->findChild<QLabel*>(QLatin1String("Label4"))->setText(U("検索"));
  vars->findChild<QLabel*>(QLatin1String("Label5"))->setText(U("実行制御："));
  vars->findChild<QLabel*>(QLatin1String("Label6"))->setText(U("レベル"));
  vars->findChild<QLabel*>(QLatin1String("Label7"))->setText(U("以上を表示"));

  auto* splitter = new QSplitter(Qt::Vertical, this);
  splitter->setObjectName(QLatin1String("Splitter1"));
  splitter->addWidget(top);
  splitter->addWidget(vars);

  btnOK = NewButton(this, "btnOK", "連続実行(&O)");
  btnEveryLineStop = NewButton(this, "btnEveryLineStop", "一行毎に実行(&L)");
  btnClose = NewButton(this, "btnClose", "実行中断(&C)");
  btnHelp = NewButton(this, "btnHelp", "？");
  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  for (QPushButton* b : {btnOK, btnEveryLineStop, btnClose, btnHelp}) {
    b->setAutoDefault(false);
    bottom->addWidget(b);
  }
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(splitter, 1);
  layout->addLayout(bottom);
  // Only an initial size; this form does not call SetClientSize.
  resize(560, 520);

  connect(btnOK, &QPushButton::clicked, this, [this] {
    choice_ = dcContinue;
    accept();
  });
  connect(btnEveryLineStop, &QPushButton::clicked, this, [this] {
    choice_ = dcLineByLine;
    accept();
  });
  connect(btnClose, &QPushButton::clicked, this, [this] {
    choice_ = dcStop;
    accept();
  });
  connect(btnHelp, &QPushButton::clicked, this, [this] {
    QMessageBox::information(this, windowTitle(),
                             U("デバッグダイアログ\n\nこれは、プログラムに不具合が起こったときに、\n"
                               "プログラムを一行ずつ実行したり、\n実行中の変数の値を調べたりするのに便利です。"));
  });
  connect(btnEditorSync, &QPushButton::clicked, this, [this] {
    // The handler receives view_.Line + 1, one more than the line shown in Label2.
    if (OnEditorSync) OnEditorSync(view_.Line + 1);
  });
  // Showing system variables clears the level, so no level filter applies; hiding them again puts
  // back "0" when the level is empty.
  connect(chkViewIniVar, &QCheckBox::toggled, this, [this](bool on) {
    if (on) edtTagLevel->clear();
    else if (edtTagLevel->text().isEmpty()) edtTagLevel->setText(QStringLiteral("0"));
    FillGrid();
  });
  connect(chkViewGuiObject, &QCheckBox::toggled, this, [this] { FillGrid(); });
  connect(edtTagLevel, &QLineEdit::textChanged, this, [this] { FillGrid(); });
  connect(edtFind, &QLineEdit::textChanged, this, [this] { Search(); });
  connect(edtFind, &QLineEdit::returnPressed, this, [this] { Search(); });
  connect(btnSerch, &QPushButton::clicked, this, [this] {
    Search();
    edtFind->setFocus();
  });
  connect(grdVar, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { ViewRow(row); });
}

TDebugChoice TfrmDebug::Ask(const TDebugView& view) {
  view_ = view;
  choice_ = dcContinue;
  if (edtTagLevel->text().isEmpty() && !chkViewIniVar->isChecked()) {
    // The signal is blocked so that setting "0" does not fill the grid as well as the FillGrid
    // call just below.
    const QSignalBlocker quiet(edtTagLevel);
    edtTagLevel->setText(QStringLiteral("0"));
  }
  FillGrid();
  cmbRunControl->clear();
  for (const auto& c : view.Constructs) cmbRunControl->addItem(W(c));
  // The last construct is selected.
  cmbRunControl->setCurrentIndex(cmbRunControl->count() - 1);
  Label2->setText(U("現在の実行行:") + QString::number(view.Line));
  memLine->setPlainText(W(view.ProgramText));
  QTextDocument* doc = memLine->document();
  // Blocks count from zero with view.Line as the index. Going first to the next block and making
  // it visible, then back to the current one, also scrolls the line after into view.
  QTextBlock next = doc->findBlockByNumber(view.Line + 1);
  if (next.isValid()) {
    memLine->setTextCursor(QTextCursor(next));
    memLine->ensureCursorVisible();
  }
  QTextBlock here = doc->findBlockByNumber(view.Line);
  if (here.isValid()) memLine->setTextCursor(QTextCursor(here));
  memLine->setFocus();
  if (!edtFind->text().isEmpty()) Search();
  exec();
  // Nothing of this opening stays but the filters and the search text.
  view_ = {};
  // The rows, the text and the constructs are dropped; the checkboxes, the level and edtFind keep
  // their values for the next opening.
  grdVar->setRowCount(0);
  memLine->clear();
  cmbRunControl->clear();
  return choice_;
}

void TfrmDebug::FillGrid() {
  bool levelSet = !edtTagLevel->text().isEmpty();
  // An empty level filters nothing; text that IntegerText cannot read counts as -1. With "2",
  // variables below level 2 are left out, except "それ", which is always listed.
  long long minLevel = levelSet ? IntegerText(S(edtTagLevel->text()), -1) : 0;
  static const std::string sore = sj("それ");
  // Sorting is off while rows are inserted, so a row does not move before its other cells are set;
  // turning it back on sorts by the header's current order.
  grdVar->setSortingEnabled(false);
  grdVar->setRowCount(0);
  for (const auto& v : view_.Variables) {
    if (v.Name != sore && levelSet && v.Level < minLevel) continue;
    if (v.IsObject && !chkViewGuiObject->isChecked()) continue;
    int row = grdVar->rowCount();
    grdVar->insertRow(row);
    grdVar->setItem(row, 0, new QTableWidgetItem(W(v.Name)));
    grdVar->setItem(row, 1, new QTableWidgetItem(W(v.Value)));
    grdVar->setItem(row, 2, new QTableWidgetItem(W(v.TypeMark)));
    grdVar->setItem(row, 3, new QTableWidgetItem(QString::number(v.Level)));
  }
  grdVar->setSortingEnabled(true);
}

void TfrmDebug::Search() {
  // The first row, in display order, whose name starts with the trimmed text is selected. An empty
  // text matches the first row.
  QString text = edtFind->text().trimmed();
  for (int row = 0; row < grdVar->rowCount(); ++row) {
    QTableWidgetItem* item = grdVar->item(row, 0);
    if (item && item->text().startsWith(text)) {
      grdVar->selectRow(row);
      grdVar->scrollToItem(item);
      return;
    }
  }
}

void TfrmDebug::ViewRow(int row) {
  QTableWidgetItem* name = grdVar->item(row, 0);
  QTableWidgetItem* value = grdVar->item(row, 1);
  // The name and value go back to script bytes through S before the handler gets them; nothing
  // happens without a handler or for a missing cell.
  if (name && value && OnViewValue) OnViewValue(S(name->text()), S(value->text()));
}

bool TfrmDebug::eventFilter(QObject* watched, QEvent* event) {
  if (watched == grdVar && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Return and Enter view the current row and are used up; other keys go on to the grid.
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      ViewRow(grdVar->currentRow());
      return true;
    }
  }
  return TKobuForm::eventFilter(watched, event);
}

// ---- the rest ----

TDialogs::TDialogs(QWidget* owner)
    : SelectDialog(std::make_unique<TfrmSelectDialog>(owner)),
      MemoDialog(std::make_unique<TfrmMemoDialog>(owner)),
      Debug(std::make_unique<TfrmDebug>(owner)),
      Prog(std::make_unique<TfrmProg>(owner)),
      SelectButton(std::make_unique<TfrmSelectButton>(owner)),
      Error(std::make_unique<TfrmError>(owner)),
      InputBox(std::make_unique<TfrmInputBox>(owner)),
      MsgBox(std::make_unique<TfrmMsgBox>(owner)) {}

}  // namespace kobu
