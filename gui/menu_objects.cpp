// Menu items: objects of the kind "メニュー" on the main window's menu bar,
// made by メニュー作成, メニュー追加 and メニューパス作成.
#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "commands/args.h"
#include "commands/registry.h"
#include "core/errors.h"
#include "core/expression.h"
#include "core/kobubase.h"
#include "core/readers.h"
#include "core/sjis.h"
#include "core/terms.h"
#include "gui/gui_objects.h"
#include "gui/object_kinds.h"
#include "platform/cp932.h"

namespace kobu {

namespace {

const std::string& MenuWord() {
  static const std::string word = sj("メニュー");
  return word;
}

bool EndsWithMenu(const std::string& name) { return EndsWithChars(name, MenuWord()); }

std::string WithoutMenu(const std::string& name) {
  return EndsWithMenu(name) ? name.substr(0, name.size() - MenuWord().size()) : name;
}

// Whether `text` starts with `prefix` on a character boundary.
bool StartsWithChars(const std::string& text, const std::string& prefix) {
  if (prefix.empty() || text.size() < prefix.size() || text.compare(0, prefix.size(), prefix) != 0) return false;
  size_t i = 0;
  while (i < prefix.size()) i += CharLenAt(text, i);
  return i == prefix.size();
}

bool HeldByInterpreter(const TKobuBase& base, const THashNode* word) {
  for (const THashNode* held : {base.Sore, base.So, base.Soshite, base.Moshi, base.Naraba, base.Nara, base.Chigaeba,
                                base.Denakereba, base.Kaisu, base.ErrorMessage, base.CannotTerminate})
    if (held == word) return true;
  for (const THashNode* held : base.Settings)
    if (held == word) return true;
  return false;
}

// The name a menu command is given: quoted names are evaluated.
std::string MenuNameArg(TKobuBase& base) {
  std::string name = UnquoteName(ArgName(base));
  if (!name.empty() && name[0] == '"') name = EvaluateArgument(base, name);
  return name;
}

}  // namespace

TObjNode* CreateMenuItem(TKobuBase& base, const std::string& nameIn, const std::string& parentName) {
  TGuiObjects& objects = Objects(base);
  int number = base.Objects.Count();
  std::string name = nameIn;
  std::string caption = WithoutMenu(name);
  if (EndsWithMenu(parentName)) {
    // ファイル_開くメニュー under ファイルメニュー shows 開く.
    std::string prefix = WithoutMenu(parentName) + "_";
    if (StartsWithChars(caption, prefix)) caption.erase(0, prefix.size());
  }
  bool separator = caption == "-";
  if (separator) name = "split" + std::to_string(number) + MenuWord();

  if (THashNode* existing = base.Words.Find(name, false)) {
    if (existing->Reserved) ScriptError(base, "\"%s\"は、読取専用です。", {name});
    // The interpreter's own variables (それ, エラーメッセージ ...) are never
    // deleted: it holds them, so they are taken like any other word.
    if (existing->Kind != wkVariable || HeldByInterpreter(base, existing))
      ScriptError(base, "オブジェクト\"%s\"は、既に存在するので、作成できません。", {name});
    base.Words.Delete(name, false);
  }

  QAction* parentAction = nullptr;
  if (!parentName.empty()) {
    THashNode* pw = base.Words.Find(parentName, false);
    TObjNode* prec = pw && pw->Kind == wkObject ? objects.Record(static_cast<int>(pw->Number)) : nullptr;
    parentAction = prec ? TGuiObjects::Action(*prec) : nullptr;
    if (!parentAction) ScriptError(base, "オブジェクト\"%s\"は、作成されていません。", {parentName});
  }

  QMenuBar* bar = objects.MenuBar();
  auto* action = new QAction(separator ? QString() : ToQt(caption), bar);
  action->setSeparator(separator);
  if (parentAction) {
    QMenu* sub = parentAction->menu();
    if (!sub) {
      // The item gets its submenu when its first child comes.
      sub = new QMenu(bar);
      parentAction->setMenu(sub);
    }
    sub->addAction(action);
  } else {
    bar->addAction(action);
  }
  action->setVisible(true);
  objects.ConnectMenuItem(action, number);
  return objects.AddObject(name, okMenu, action);
}

namespace {

// メニュー作成 (?を): a top-level item.
void CmdCreateMenu(TKobuBase& base) { CreateMenuItem(base, MenuNameArg(base), std::string()); }

// メニュー追加 (?に,?を): the parent item, the new item.
void CmdAddMenu(TKobuBase& base) {
  std::string name = MenuNameArg(base);
  std::string parent = MenuNameArg(base);
  CreateMenuItem(base, name, parent);
}

// メニューパス作成 (?を): lines of "\"-separated paths; ファイル\開く makes
// ファイルメニュー and, under it, ファイル_開くメニュー. Items already there stay.
void CmdMenuPaths(TKobuBase& base) {
  std::string lines = ArgText(base);
  for (const std::string& line : SplitLines(lines)) {
    if (line.empty()) continue;
    std::vector<std::string> parts = SplitAtChar(line, '\\');
    std::string stem, parent;
    for (size_t k = 0; k < parts.size(); ++k) {
      stem += (k ? "_" : "") + parts[k];
      std::string name = stem + MenuWord();
      if (!base.Words.Find(name, false)) CreateMenuItem(base, name, parent);
      parent = name;
    }
  }
}

const THandlerBinding kBindings[] = {
    {365, CmdCreateMenu},
    {366, CmdAddMenu},
    {367, CmdMenuPaths},
};

}  // namespace

void BindMenuHandlers() { BindHandlers(kBindings); }

}  // namespace kobu
