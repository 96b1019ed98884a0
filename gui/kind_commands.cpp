// The radio group, the page control and the tree, and the commands that act
// on them, on grids and on rich edits.
#include <QButtonGroup>
#include <QGroupBox>
#include <QRadioButton>
#include <QTabWidget>
#include <QTextCharFormat>
#include <QTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "commands/args.h"
#include "commands/registry.h"
#include "core/errors.h"
#include "core/kobubase.h"
#include "core/readers.h"
#include "core/sjis.h"
#include "gui/grid_object.h"
#include "gui/gui_objects.h"
#include "gui/object_kinds.h"
#include "platform/cp932.h"

namespace kobu {

namespace {

// The QButtonGroup that NewRadioGroup makes as a direct child of the box. Callers use it without a
// null check, so the widget must come from NewRadioGroup.
QButtonGroup* ButtonsOf(QWidget* group) { return group->findChild<QButtonGroup*>(QString(), Qt::FindDirectChildrenOnly); }

// The first count parts joined with backslashes: parts A, B, C with count 2 give "A\B".
std::string JoinPath(const std::vector<std::string>& parts, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) {
    if (i) out += '\\';
    out += parts[i];
  }
  return out;
}

// Pre-order, a node before its children. This order is the node index of TreeNodeAt and
// TreeNodeIndex, and the list order AddTreePaths searches.
void CollectNodes(QTreeWidgetItem* node, std::vector<QTreeWidgetItem*>& out) {
  out.push_back(node);
  for (int i = 0; i < node->childCount(); ++i) CollectNodes(node->child(i), out);
}

std::vector<QTreeWidgetItem*> AllNodes(QTreeWidget* tree) {
  std::vector<QTreeWidgetItem*> out;
  for (int i = 0; i < tree->topLevelItemCount(); ++i) CollectNodes(tree->topLevelItem(i), out);
  return out;
}

QTreeWidgetItem* NewNode(QTreeWidget* tree, QTreeWidgetItem* parent, const std::string& text) {
  auto* node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
  node->setText(0, ToQt(text));
  // Items can be renamed only once the tree's edit triggers allow it, and NewTree turns those off.
  node->setFlags(node->flags() | Qt::ItemIsEditable);
  return node;
}

void SetExpanded(QTreeWidgetItem* node, bool expand) {
  node->setExpanded(expand);
  for (int i = 0; i < node->childCount(); ++i) SetExpanded(node->child(i), expand);
}

}  // namespace

// ---- radio group

QWidget* NewRadioGroup(QWidget* parent) {
  auto* box = new QGroupBox(parent);
  // Parented to the box so ButtonsOf finds it; exclusive, so checking one button unchecks the
  // others.
  auto* buttons = new QButtonGroup(box);
  buttons->setExclusive(true);
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(8, 4, 8, 4);
  layout->setSpacing(2);
  // The stretch stays last: SetRadioItems inserts each button at its id, above the stretch, so the
  // buttons gather at the top.
  layout->addStretch(1);
  return box;
}

std::vector<std::string> RadioItems(TKobuBase& base, QWidget* group) {
  std::vector<std::string> out;
  for (QAbstractButton* b : ButtonsOf(group)->buttons()) out.push_back(FromQt(base, b->text()));
  return out;
}

void SetRadioItems(QWidget* group, const std::vector<std::string>& items) {
  QButtonGroup* buttons = ButtonsOf(group);
  // Old buttons are removed from the group and deleted before the new ones are made, so ids start
  // again at 0 and each id equals the item's position.
  for (QAbstractButton* b : buttons->buttons()) {
    buttons->removeButton(b);
    delete b;
  }
  auto* layout = static_cast<QVBoxLayout*>(group->layout());
  int id = 0;
  for (const std::string& item : items) {
    auto* b = new QRadioButton(ToQt(item), group);
    b->setFont(group->font());
    b->setPalette(group->palette());
    layout->insertWidget(id, b);
    buttons->addButton(b, id++);
  }
}

// The result is -1 when no button is checked.
int RadioIndex(QWidget* group) { return ButtonsOf(group)->checkedId(); }

void SetRadioIndex(QWidget* group, int index) {
  // An index with no button is ignored, as in SetRadioItemText.
  if (QAbstractButton* b = ButtonsOf(group)->button(index)) b->setChecked(true);
}

void SetRadioItemText(QWidget* group, int index, const std::string& text) {
  if (QAbstractButton* b = ButtonsOf(group)->button(index)) b->setText(ToQt(text));
}

void OnRadioClick(QWidget* group, QObject* context, std::function<void()> clicked) {
  // idClicked comes from clicks, not from setChecked, so SetRadioIndex does not call `clicked`.
  // The connection ends when `context` is destroyed.
  QObject::connect(ButtonsOf(group), &QButtonGroup::idClicked, context, [clicked](int) { clicked(); });
}

// ---- page control

QTabWidget* NewTabPage(QWidget* parent) {
  auto* tabs = new QTabWidget(parent);
  tabs->setUsesScrollButtons(true);
  return tabs;
}

std::string TabCaptions(TKobuBase& base, QTabWidget* tabs) {
  std::string out;
  // Every caption, the last included, ends with CR LF, and no tabs give an empty text.
  for (int i = 0; i < tabs->count(); ++i) out += FromQt(base, tabs->tabText(i)) + "\r\n";
  return out;
}

void AddTab(QTabWidget* tabs, const std::string& caption) {
  auto* sheet = new QWidget;
  sheet->setAutoFillBackground(true);
  tabs->addTab(sheet, ToQt(caption));
}

void SetTabCaptions(QTabWidget* tabs, const std::vector<std::string>& captions) {
  int n = static_cast<int>(captions.size());
  // Existing tabs are renamed by position and missing ones are added. Surplus tabs go from the
  // end, so 3 tabs given 2 captions lose the third.
  for (int i = 0; i < n; ++i) {
    if (i < tabs->count()) tabs->setTabText(i, ToQt(captions[static_cast<size_t>(i)]));
    else AddTab(tabs, captions[static_cast<size_t>(i)]);
  }
  while (tabs->count() > n) {
    // removeTab does not delete the page widget, so it is hidden and kept as a child of the tab
    // widget.
    QWidget* sheet = tabs->widget(tabs->count() - 1);
    tabs->removeTab(tabs->count() - 1);
    // What stands on the sheet stays until its objects are released.
    sheet->hide();
    sheet->setParent(tabs);
  }
}

// ---- tree

QTreeWidget* NewTree(QWidget* parent) {
  auto* tree = new QTreeWidget(parent);
  tree->setHeaderHidden(true);
  tree->setColumnCount(1);
  // Renaming is off until the script allows it ("編集").
  tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
  return tree;
}

std::string TreeNodePath(TKobuBase& base, QTreeWidgetItem* node) {
  std::string path;
  // Names are prepended while climbing to the root, and the separator is left out only after the
  // starting node, so B under A gives "A\B".
  for (QTreeWidgetItem* n = node; n; n = n->parent()) path = FromQt(base, n->text(0)) + (path.empty() && n == node ? "" : "\\") + path;
  return path;
}

std::vector<std::string> TreePaths(TKobuBase& base, QTreeWidget* tree) {
  std::vector<std::string> out;
  for (QTreeWidgetItem* node : AllNodes(tree)) out.push_back(TreeNodePath(base, node));
  return out;
}

QTreeWidgetItem* TreeNodeAt(QTreeWidget* tree, int index) {
  // The node list is rebuilt on each call, so the cost grows with the size of the tree.
  std::vector<QTreeWidgetItem*> all = AllNodes(tree);
  return index >= 0 && index < static_cast<int>(all.size()) ? all[static_cast<size_t>(index)] : nullptr;
}

int TreeNodeIndex(QTreeWidget* tree, QTreeWidgetItem* node) {
  std::vector<QTreeWidgetItem*> all = AllNodes(tree);
  for (size_t i = 0; i < all.size(); ++i)
    if (all[i] == node) return static_cast<int>(i);
  return -1;
}

QTreeWidgetItem* FindTreeNode(TKobuBase& base, QTreeWidget* tree, const std::string& pathIn) {
  std::string path = pathIn;
  // One trailing backslash is dropped, unless the byte before it is a lone lead byte; then the
  // backslash is the second byte of a double-byte character.
  if (!path.empty() && path.back() == '\\' && !EndsWithLoneLead(std::string_view(path).substr(0, path.size() - 1)))
    path.pop_back();
  // The first node in pre-order whose path matches is returned, so of two siblings with the same
  // text only the first is found.
  for (QTreeWidgetItem* node : AllNodes(tree))
    if (TreeNodePath(base, node) == path) return node;
  return nullptr;
}

// Each line is a backslash-separated path: every missing node along it is created and existing
// ones are reused. For lines "A\B" then "A\C" on an empty tree, the first creates A with B under
// it. The second has the same parent text "A\" and is added beside B.
void AddTreePaths(TKobuBase& base, QTreeWidget* tree, const std::string& lines) {
  // The path list: one path per node, in absolute order, with its node;
  // nodes added below are appended as they come.
  std::vector<std::pair<std::string, QTreeWidgetItem*>> list;
  for (QTreeWidgetItem* node : AllNodes(tree)) list.emplace_back(TreeNodePath(base, node), node);
  std::string previousParent;
  bool first = true;
  QTreeWidgetItem* last = nullptr;  // the node reached last
  for (const std::string& line : SplitLines(lines)) {
    // A stop request ends the walk between lines, and nodes already added stay.
    if (base.StopRequested) break;
    std::vector<std::string> parts = SplitAtChar(line, '\\');
    std::string parentPath;
    // parentPath keeps a trailing backslash and is empty for a one-part line, so two top-level
    // lines in a row also share a parent.
    for (size_t i = 0; i + 1 < parts.size(); ++i) parentPath += parts[i] + "\\";
    if (!first && parentPath == previousParent && last) {
      // The same parent as the line before: the node goes beside the last
      // one, unless that parent has it already.
      QTreeWidgetItem* parent = last->parent();
      QString text = ToQt(parts.back());
      QTreeWidgetItem* found = nullptr;
      int count = parent ? parent->childCount() : tree->topLevelItemCount();
      for (int i = 0; i < count && !found; ++i) {
        QTreeWidgetItem* sibling = parent ? parent->child(i) : tree->topLevelItem(i);
        if (sibling->text(0) == text) found = sibling;
      }
      if (!found) {
        found = NewNode(tree, parent, parts.back());
        // The new node's path is the whole line, appended so later lines can find it.
        list.emplace_back(JoinPath(parts, parts.size()), found);
      }
      last = found;
      continue;
    }
    size_t from = 0;  // the search starts at the last node found on this walk
    QTreeWidgetItem* current = nullptr;
    // Each prefix of the line, from one part up, is searched for from the previous prefix's entry
    // onward. This works because a node's descendants follow it in the pre-order list and new
    // nodes are appended.
    for (size_t k = 1; k <= parts.size(); ++k) {
      std::string sofar = JoinPath(parts, k);
      size_t at = from;
      while (at < list.size() && list[at].first != sofar) ++at;
      if (at < list.size()) {
        current = list[at].second;
        from = at;
      } else {
        // A missing first part becomes a top-level node; a later one goes under the node of the
        // prefix before it.
        current = NewNode(tree, k == 1 ? nullptr : current, parts[k - 1]);
        list.emplace_back(sofar, current);
      }
    }
    last = current;
    previousParent = parentPath;
    first = false;
  }
}

void ExpandTree(QTreeWidget* tree, QTreeWidgetItem* node, bool expand) {
  // Given a node, that node and every descendant change.
  if (node) return SetExpanded(node, expand);
  // For the whole tree, expanding opens every level but collapsing closes only the top-level
  // nodes, so inner nodes keep their state.
  for (int i = 0; i < tree->topLevelItemCount(); ++i) {
    if (expand) SetExpanded(tree->topLevelItem(i), true);
    else tree->topLevelItem(i)->setExpanded(false);
  }
}

// ---- commands

namespace {

// The object of a kind-specific command: another kind fails with the
// argument message and what to give instead.
TObjNode& KindArg(TKobuBase& base, int kind, const char* command, const char* wanted) {
  TObjNode& rec = ObjectArg(base);
  // A record of another kind, or one without a widget, fails with the command's name and the hint
  // `wanted`.
  if (rec.Kind != kind || !TGuiObjects::Widget(rec))
    ScriptErrorSj(base, FillArgs(sj("\"%s\"命令の引数に誤りがあります。"), {RunningCommandName(base, command)}) + sj(wanted));
  return rec;
}

QTabWidget* TabArg(TKobuBase& base, const char* command) {
  // The cast relies on the okTabPage kind check in KindArg.
  return static_cast<QTabWidget*>(TGuiObjects::Widget(KindArg(base, okTabPage, command, "タブページ部品を指定してください。")));
}

// Trees have no message of their own: any other kind leaves the command
// without effect, as a path that matches nothing does.
QTreeWidget* TreeArg(TKobuBase& base) {
  TObjNode& rec = ObjectArg(base);
  return rec.Kind == okTree ? static_cast<QTreeWidget*>(TGuiObjects::Widget(rec)) : nullptr;
}

// タブ追加 (?に,?の): the page control, the caption.
void CmdAddTab(TKobuBase& base) {
  std::string caption = ArgText(base);
  AddTab(TabArg(base, "タブ追加"), caption);
}

// タブ有効変更 (?を,?に): the page control, 1 enables its active sheet.
void CmdEnableTab(TKobuBase& base) {
  std::string value = ArgText(base);
  QTabWidget* tabs = TabArg(base, "タブ有効変更");
  // With no tab, currentIndex is -1 and nothing changes. Any value but "1" after trimming disables
  // the sheet.
  if (tabs->currentIndex() >= 0) tabs->setTabEnabled(tabs->currentIndex(), TrimText(value) == "1");
}

// タブ位置変更 (?で,?に): the page control, 上, 下 or 右.
void CmdTabPosition(TKobuBase& base) {
  std::string where = TrimText(ArgText(base));
  QTabWidget* tabs = TabArg(base, "タブ位置変更");
  // Any other word leaves the position as it is.
  if (where == sj("上")) tabs->setTabPosition(QTabWidget::North);
  else if (where == sj("下")) tabs->setTabPosition(QTabWidget::South);
  else if (where == sj("右")) tabs->setTabPosition(QTabWidget::East);
}

// ツリーアイテム追加 (?に,?の): the tree, path lines.
void CmdAddTreeItems(TKobuBase& base) {
  std::string lines = ArgText(base);
  if (QTreeWidget* tree = TreeArg(base)) AddTreePaths(base, tree, lines);
}

// ツリーアイテム削除 (?の,?を): the tree, a path.
void CmdDeleteTreeItem(TKobuBase& base) {
  std::string path = ArgText(base);
  if (QTreeWidget* tree = TreeArg(base))
    if (QTreeWidgetItem* node = FindTreeNode(base, tree, path)) delete node;
}

void ExpandOrCollapse(TKobuBase& base, bool expand) {
  std::string path = ArgText(base);
  QTreeWidget* tree = TreeArg(base);
  if (!tree) return;
  // An empty path acts on the whole tree.
  if (path.empty()) return ExpandTree(tree, nullptr, expand);
  if (QTreeWidgetItem* node = FindTreeNode(base, tree, path)) ExpandTree(tree, node, expand);
}
void CmdExpandTree(TKobuBase& base) { ExpandOrCollapse(base, true); }
void CmdCollapseTree(TKobuBase& base) { ExpandOrCollapse(base, false); }

// グリッド一行選択変更 (?で,?に): the grid, "1" for whole-row selection.
void CmdGridRowSelect(TKobuBase& base) {
  std::string value = TrimText(ArgText(base));
  QWidget* grid = TGuiObjects::Widget(KindArg(base, okGrid, "グリッド一行選択変更", "グリッド部品を指定してください。"));
  SetGridRowSelect(grid, value == "1");
}

// リッチエディタ選択属性変更 (?の): the current text settings on the selection.
void CmdRichSelectionFormat(TKobuBase& base) {
  auto* edit = static_cast<QTextEdit*>(
      TGuiObjects::Widget(KindArg(base, okRichEdit, "リッチエディタ選択属性変更", "リッチエディタ部品を指定してください。")));
  THashNode* face = base.Settings[swTextFont];
  THashNode* size = base.Settings[swTextSize];
  THashNode* colour = base.Settings[swTextColour];
  // No size setting gives 12 points. Otherwise its text is read with 12 as the fallback and held
  // within 1 to 1000.
  int points = size ? static_cast<int>(std::clamp<long long>(IntegerText(size->Value, 12), 1, 1000)) : 12;
  QFont font = FontFromDescription(face ? face->Value : std::string(), points);
  QTextCharFormat format;
  format.setFontFamilies({font.family()});
  format.setFontPointSize(font.pointSize());
  format.setFontWeight(font.bold() ? QFont::Bold : QFont::Normal);
  format.setFontItalic(font.italic());
  format.setFontUnderline(font.underline());
  // The colour is black when there is no colour setting.
  QColor c(Qt::black);
  if (colour) ParseColour(colour->Value, c);
  format.setForeground(c);
  QTextCursor cursor = edit->textCursor();
  // The cursor's change applies the format to the selected text, and mergeCurrentCharFormat also
  // applies it to text typed next.
  cursor.mergeCharFormat(format);
  edit->mergeCurrentCharFormat(format);
}

const THandlerBinding kBindings[] = {
    {373, CmdAddTab},        {374, CmdEnableTab},    {375, CmdTabPosition},          {376, CmdAddTreeItems},
    {377, CmdDeleteTreeItem}, {378, CmdExpandTree},  {379, CmdCollapseTree},         {381, CmdGridRowSelect},
    {382, CmdRichSelectionFormat},
};

}  // namespace

void BindKindHandlers() { BindHandlers(kBindings); }

}  // namespace kobu
