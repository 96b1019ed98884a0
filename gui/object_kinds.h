// The container and list kinds beyond the basic widgets: the radio group, the
// page control (タブページ) and the tree with its path list. Their widgets are
// reached through these functions; texts are Shift-JIS as scripts see them.
#pragma once
#include <functional>
#include <string>
#include <vector>

class QObject;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace kobu {

struct TKobuBase;
struct TObjNode;

// ---- radio group: a framed box with one radio button per item
QWidget* NewRadioGroup(QWidget* parent);
std::vector<std::string> RadioItems(TKobuBase& base, QWidget* group);
void SetRadioItems(QWidget* group, const std::vector<std::string>& items);
int RadioIndex(QWidget* group);  // -1 when none is chosen
void SetRadioIndex(QWidget* group, int index);
void SetRadioItemText(QWidget* group, int index, const std::string& text);
// Calls `clicked` when the user (or a script's message) chooses a button.
void OnRadioClick(QWidget* group, QObject* context, std::function<void()> clicked);

// ---- page control
QTabWidget* NewTabPage(QWidget* parent);
// The captions, each followed by CR LF.
std::string TabCaptions(TKobuBase& base, QTabWidget* tabs);
// One sheet per line: existing sheets get the new captions, missing ones are
// made, surplus ones removed (with what stands on them).
void SetTabCaptions(QTabWidget* tabs, const std::vector<std::string>& captions);
void AddTab(QTabWidget* tabs, const std::string& caption);

// ---- tree: every node has a path, its ancestors' texts and its own joined by "\".
QTreeWidget* NewTree(QWidget* parent);
// The path of every node in absolute order (a node, then its descendants).
std::vector<std::string> TreePaths(TKobuBase& base, QTreeWidget* tree);
std::string TreeNodePath(TKobuBase& base, QTreeWidgetItem* node);
// The node at an absolute index, null when there is none; and back.
QTreeWidgetItem* TreeNodeAt(QTreeWidget* tree, int index);
int TreeNodeIndex(QTreeWidget* tree, QTreeWidgetItem* node);
// The node with exactly this path (a trailing "\" ignored); null when none.
QTreeWidgetItem* FindTreeNode(TKobuBase& base, QTreeWidget* tree, const std::string& path);
// Adds path lines; stops early when the run is asked to stop.
void AddTreePaths(TKobuBase& base, QTreeWidget* tree, const std::string& lines);
// Expands or collapses a node and all its descendants; a null node means
// every top-level node (collapsing then leaves their descendants as they are).
void ExpandTree(QTreeWidget* tree, QTreeWidgetItem* node, bool expand);

// ---- menu items
// Creates the menu item `name` under the item `parent`, or on the menu bar
// when `parent` is empty; a caption of "-" makes a separator.
TObjNode* CreateMenuItem(TKobuBase& base, const std::string& name, const std::string& parent);

// The handlers of the menu, page control, tree, grid and rich-edit commands.
void BindMenuHandlers();
void BindKindHandlers();

}  // namespace kobu
