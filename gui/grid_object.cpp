// The sortable grid. Row 0 is a real row of the table drawn as a header, so
// the grid's text holds it like any other row; the sort keys compare as the
// array sort compares its elements.
#include "gui/grid_object.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "commands/array_text.h"
#include "core/tabletext.h"
#include "gui/gui_objects.h"
#include "platform/cp932.h"

namespace kobu {

namespace {

constexpr int kDefaultColumnWidth = 64;
constexpr int kDefaultRowHeight = 24;
constexpr int kDefaultCount = 5;
constexpr int kBorderGrip = 2;  // pixels either side of a column border that resize it

// A 9 x 6 arrow of the triangle's three corners.
QImage ArrowOf(const QPolygon& corners) {
  // Transparent ARGB background, so only the triangle covers the header's button colour;
  // SetGridText and the delegate read this 9 x 6 size back through Arrow(true).width() and
  // height().
  QImage arrow(9, 6, QImage::Format_ARGB32);
  arrow.fill(Qt::transparent);
  QPainter p(&arrow);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(64, 64, 64));
  p.drawPolygon(corners);
  return arrow;
}

// The arrows beside the sorted column's caption, made once.
const QImage& Arrow(bool ascending) {
  // Built on the first call and kept from then on; index 0 has its apex at the top for ascending,
  // index 1 at the bottom for descending.
  static const QImage images[2] = {ArrowOf(QPolygon({QPoint(4, 0), QPoint(9, 6), QPoint(0, 6)})),
                                   ArrowOf(QPolygon({QPoint(0, 0), QPoint(9, 0), QPoint(4, 6)}))};
  return images[ascending ? 0 : 1];
}

// Key and row number; the keys are folded as the array sort folds them.
using TKeys = std::vector<std::pair<std::string, int>>;

// Neighbours exchanged until a pass exchanges nothing: for short ranges.
void BubbleSort(TKeys& keys, int first, int last) {
  // Stops after the first pass without a swap, so a range already in order costs a single pass;
  // both bounds are inclusive.
  bool exchanged = true;
  while (exchanged) {
    exchanged = false;
    for (int i = first; i < last; ++i)
      if (keys[static_cast<size_t>(i + 1)].first < keys[static_cast<size_t>(i)].first) {
        std::swap(keys[static_cast<size_t>(i)], keys[static_cast<size_t>(i + 1)]);
        exchanged = true;
      }
  }
}

// Split around the middle key; the smaller side recurses, the larger one
// loops, so the depth stays logarithmic whatever the keys.
void QuickSort(TKeys& keys, int first, int last) {
  // Ranges of five keys or fewer are left to the bubble sort below. The partition works around a
  // copy of the middle key, because swaps can move that element; after it, keys up to j are not
  // greater than that copy and keys from i on are not smaller. Example: first 0 and last 9 give a
  // middle index of 4.
  while (last - first + 1 > 5) {
    std::string middle = keys[static_cast<size_t>((first + last) / 2)].first;
    int i = first, j = last;
    while (i <= j) {
      while (keys[static_cast<size_t>(i)].first < middle) ++i;
      while (middle < keys[static_cast<size_t>(j)].first) --j;
      if (i <= j) {
        std::swap(keys[static_cast<size_t>(i)], keys[static_cast<size_t>(j)]);
        ++i;
        --j;
      }
    }
    // Recursing on the shorter part bounds the stack depth; the loop then carries on with the
    // longer part by moving first or last.
    if (j - first < last - i) {
      QuickSort(keys, first, j);
      first = i;
    } else {
      QuickSort(keys, i, last);
      last = j;
    }
  }
  if (first < last) BubbleSort(keys, first, last);
}

std::string CellText(const QTableWidget* t, int row, int column) {
  const QTableWidgetItem* item = t->item(row, column);
  // A missing item sorts as an empty key. The text goes back to Shift-JIS bytes before folding, so
  // keys order as the script's byte strings do, not as Unicode text.
  return item ? Utf8ToCp932(item->text().toStdString()) : std::string();
}

class TSortGrid : public QTableWidget {
 public:
  explicit TSortGrid(QWidget* parent);

  TGridSortOps Ops = soBoth;
  int Spacing = 10;  // between the sorted column's caption and its arrow
  // Sorted, SortColumn, SortCaption and Ascending record the last header press and drive the arrow
  // the delegate draws; Sort() on its own leaves them alone, and SetGridText clears Sorted.
  bool Sorted = false;
  int SortColumn = 0;
  // The caption read when the column was pressed; while Sorted holds, the delegate draws this in
  // place of the cell's current text.
  QString SortCaption;
  bool Ascending = true;

  void Sort(int column, bool ascending);
  bool Editing() const { return state() == EditingState; }
  // Closes the in-place editor, keeping what was typed.
  void StopEditing() {
    if (state() != EditingState) return;
    if (QWidget* editor = indexWidget(currentIndex())) {
      // commitData writes the editor's text into the item before closeEditor drops the editor.
      commitData(editor);
      closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
  }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override {
    // Double clicks in the header row are swallowed, so they open no editor and never reach the
    // base view.
    if (!InHeader(event->position().toPoint().y())) QTableWidget::mouseDoubleClickEvent(event);
  }
  // The header row stays in place: scrolled away, it is drawn again over
  // the top of the rows, where it also takes the mouse.
  void paintEvent(QPaintEvent* event) override {
    QTableWidget::paintEvent(event);
    // Nothing is redrawn while row 0 lies at or below the viewport's top; rowViewportPosition
    // turns negative once the row scrolls up.
    if (rowCount() < 1 || rowViewportPosition(0) >= 0) return;
    QPainter p(viewport());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    for (int c = 0; c < columnCount(); ++c) {
      option.rect = QRect(columnViewportPosition(c), 0, columnWidth(c), rowHeight(0));
      // Columns wholly outside the viewport are skipped; the rest paint through the same delegate,
      // so the overlay matches the real row 0.
      if (option.rect.right() < 0 || option.rect.left() > viewport()->width()) continue;
      itemDelegate()->paint(&p, option, model()->index(0, c));
    }
  }

 private:
  // Viewport y, whatever the scroll: the top rowHeight(0) pixels count as header, whether row 0
  // itself or the overlay shows there.
  bool InHeader(int y) const { return rowCount() > 0 && y >= 0 && y < rowHeight(0); }
  // The column whose right border is under x in the header row; -1 when none.
  int BorderAt(int x) const {
    // Columns are tried left to right and the first whose right edge lies within kBorderGrip
    // pixels wins.
    for (int c = 0; c < columnCount(); ++c) {
      int edge = columnViewportPosition(c) + columnWidth(c);
      if (std::abs(x - edge) <= kBorderGrip) return c;
    }
    return -1;
  }
  // resizing_ is the column being dragged, or -1 when none; resizeFrom_ and resizeWidth_ hold the
  // press x and that column's width at the press.
  int resizing_ = -1, resizeFrom_ = 0, resizeWidth_ = 0;
};

// Row 0 looks like a header: a raised cell with its caption, and the arrow
// of the sort beside the sorted column's caption.
class THeaderDelegate : public QStyledItemDelegate {
 public:
  explicit THeaderDelegate(TSortGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    if (index.row() != 0) return QStyledItemDelegate::paint(p, option, index);
    QRect r = option.rect;
    const QPalette& pal = grid_->palette();
    p->save();
    // A raised button look: button-coloured fill, light lines on the top and left edges, dark ones
    // on the bottom and right.
    p->fillRect(r, pal.color(QPalette::Button));
    p->setPen(pal.color(QPalette::Light));
    p->drawLine(r.topLeft(), r.topRight());
    p->drawLine(r.topLeft(), r.bottomLeft());
    p->setPen(pal.color(QPalette::Dark));
    p->drawLine(r.bottomLeft(), r.bottomRight());
    p->drawLine(r.topRight(), r.bottomRight());
    p->setFont(grid_->font());
    p->setPen(pal.color(QPalette::ButtonText));
    p->setClipRect(r);
    QString text = index.data(Qt::DisplayRole).toString();
    QFontMetrics fm(grid_->font());
    if (grid_->Sorted && index.column() == grid_->SortColumn && !grid_->SortCaption.isEmpty()) {
      p->drawText(QRect(r.left() + 1, r.top() + 2, r.width() - 1, r.height() - 2), Qt::AlignLeft | Qt::AlignTop,
                  grid_->SortCaption);
      // The arrow starts after the caption's width, one pixel of inset and Spacing; a 40-pixel
      // caption in a cell at left 0 with Spacing 10 puts it at x 51, centred on the text line when
      // the font is taller than the arrow.
      int x = r.left() + fm.horizontalAdvance(grid_->SortCaption) + 1 + grid_->Spacing;
      const QImage& arrow = Arrow(grid_->Ascending);
      p->drawImage(x, r.top() + 2 + std::max(0, (fm.height() - arrow.height()) / 2), arrow);
    } else {
      p->drawText(QRect(r.left() + 2, r.top() + 2, r.width() - 2, r.height() - 2), Qt::AlignLeft | Qt::AlignTop, text);
    }
    p->restore();
  }

 private:
  TSortGrid* grid_;
};

// The header row's cells can be neither chosen nor edited.
QTableWidgetItem* HeaderItem(const QString& text) {
  auto* item = new QTableWidgetItem(text);
  item->setFlags(Qt::ItemIsEnabled);
  return item;
}

void FillHeaderRow(QTableWidget* t) {
  // With no rows there is no header row. Cells that already hold an item keep it, so only the gaps
  // get an empty header item.
  if (t->rowCount() < 1) return;
  for (int c = 0; c < t->columnCount(); ++c)
    if (!t->item(0, c)) t->setItem(0, c, HeaderItem(QString()));
}

TSortGrid::TSortGrid(QWidget* parent) : QTableWidget(parent) {
  // Row 0 stands in for the header, so the view's own headers are hidden; fixed sections with a
  // zero minimum let the mouse handlers below set any width down to 0.
  horizontalHeader()->hide();
  verticalHeader()->hide();
  for (QHeaderView* h : {horizontalHeader(), verticalHeader()}) {
    h->setMinimumSectionSize(0);
    h->setSectionResizeMode(QHeaderView::Fixed);
  }
  horizontalHeader()->setDefaultSectionSize(kDefaultColumnWidth);
  verticalHeader()->setDefaultSectionSize(kDefaultRowHeight);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setWordWrap(false);
  setItemDelegate(new THeaderDelegate(this));
  setColumnCount(kDefaultCount);
  setRowCount(kDefaultCount);
  FillHeaderRow(this);
  // Tracking on the viewport brings move events with no button held, which the resize cursor
  // needs.
  viewport()->setMouseTracking(true);
  // A scroll moves what was drawn; the header drawn over the rows must not move.
  for (QScrollBar* bar : {verticalScrollBar(), horizontalScrollBar()})
    connect(bar, &QScrollBar::valueChanged, viewport(), [this] { viewport()->update(); });
}

void TSortGrid::Sort(int column, bool ascending) {
  // Row 0 is the header and the last row is left out, so at least two rows must lie between them:
  // a grid of three rows or fewer stays as it is, and so does any call with a column out of range.
  int first = 1, last = rowCount() - 2;
  if (column < 0 || column >= columnCount() || last <= first) return;
  TKeys keys;
  keys.reserve(static_cast<size_t>(last - first + 1));
  // Each key keeps the row it came from, which later tells where each sorted row's items are taken
  // from.
  for (int r = first; r <= last; ++r) keys.emplace_back(FoldCase(CellText(this, r, column)), r);
  QuickSort(keys, 0, static_cast<int>(keys.size()) - 1);
  // Descending reverses the ascending result, so keys that compare equal also come out in reverse
  // order.
  if (!ascending) std::reverse(keys.begin(), keys.end());
  // Whole rows move, every column with them.
  int columns = columnCount();
  // takeItem detaches each item without deleting it, so it can be set into its new row; taken is
  // row-major, counted from first.
  std::vector<QTableWidgetItem*> taken(keys.size() * static_cast<size_t>(columns));
  for (int r = first; r <= last; ++r)
    for (int c = 0; c < columns; ++c) taken[static_cast<size_t>(r - first) * columns + c] = takeItem(r, c);
  // Row first + i gets the items of row keys[i].second. Example: rows 1 to 3 holding b, a and c
  // sort to keys (a,2), (b,1), (c,3), so row 1 receives the items taken from row 2.
  for (size_t i = 0; i < keys.size(); ++i) {
    size_t from = static_cast<size_t>(keys[i].second - first);
    for (int c = 0; c < columns; ++c) setItem(first + static_cast<int>(i), c, taken[from * columns + c]);
  }
}

void TSortGrid::mousePressEvent(QMouseEvent* event) {
  QPoint p = event->position().toPoint();
  // Presses below the header act as in any table; header presses never reach the base class, so
  // they neither select nor move the current cell. Only the left button acts in the header.
  if (!InHeader(p.y())) return QTableWidget::mousePressEvent(event);
  if (event->button() != Qt::LeftButton) return;
  setFocus(Qt::MouseFocusReason);
  // Border grabbing is checked before sorting, so a press within kBorderGrip pixels of a column
  // edge resizes instead of sorting.
  if (int border = BorderAt(p.x()); border >= 0) {
    resizing_ = border;
    resizeFrom_ = p.x();
    resizeWidth_ = columnWidth(border);
    return;
  }
  int column = columnAt(p.x());
  if (column < 0 || Ops == soNon) return;
  SortColumn = column;
  QTableWidgetItem* head = item(0, column);
  SortCaption = head ? head->text() : QString();
  // With soBoth each press flips the stored direction, whichever column is pressed: Ascending
  // starts true, so the first press sorts descending.
  Ascending = Ops == soUpOnly ? true : Ops == soDownOnly ? false : !Ascending;
  Sort(column, Ascending);
  Sorted = true;
  viewport()->update();
}

void TSortGrid::mouseMoveEvent(QMouseEvent* event) {
  QPoint p = event->position().toPoint();
  if (resizing_ >= 0) {
    // The new width is the width at the press plus the distance moved, never below 0: a 64-pixel
    // column pressed at x 100 and dragged to 130 becomes 94. The move does not reach the base
    // class, so dragging selects nothing.
    setColumnWidth(resizing_, std::max(0, resizeWidth_ + p.x() - resizeFrom_));
    return;
  }
  // While no button is held, the cursor shows whether a press here would start a resize.
  if (!(event->buttons() & Qt::LeftButton)) {
    if (InHeader(p.y()) && BorderAt(p.x()) >= 0) viewport()->setCursor(Qt::SplitHCursor);
    else viewport()->unsetCursor();
  }
  QTableWidget::mouseMoveEvent(event);
}

void TSortGrid::mouseReleaseEvent(QMouseEvent* event) {
  if (resizing_ >= 0) {
    // The release that ends a resize is swallowed too, so the base class never treats it as a
    // click.
    resizing_ = -1;
    return;
  }
  QTableWidget::mouseReleaseEvent(event);
}

// The cast holds only for widgets made by NewGrid.
TSortGrid* Grid(QWidget* w) { return static_cast<TSortGrid*>(w); }

std::vector<std::vector<std::string>> Rows(TKobuBase& base, QWidget* w) {
  QTableWidget* t = Grid(w);
  // Every row, header included, and every column; cells without an item stay empty strings. FromQt
  // turns each text into Shift-JIS and warns through base when a character has no Shift-JIS form.
  TTableRows rows(static_cast<size_t>(t->rowCount()));
  for (int r = 0; r < t->rowCount(); ++r) {
    auto& row = rows[static_cast<size_t>(r)];
    row.resize(static_cast<size_t>(t->columnCount()));
    for (int c = 0; c < t->columnCount(); ++c)
      if (QTableWidgetItem* item = t->item(r, c)) row[static_cast<size_t>(c)] = FromQt(base, item->text());
  }
  return rows;
}

}  // namespace

QWidget* NewGrid(QWidget* parent) { return new TSortGrid(parent); }

std::string GridText(TKobuBase& base, QWidget* grid) { return WriteTableText(Rows(base, grid)); }

std::string GridItems(TKobuBase& base, QWidget* grid) {
  TTableRows rows = Rows(base, grid);
  // A row counts as empty when every cell is empty. Trailing empty rows go first, then leading
  // ones, while empty rows between filled ones stay: a header, one filled row and two blank rows
  // leave just the first two.
  auto empty = [](const std::vector<std::string>& row) {
    return std::all_of(row.begin(), row.end(), [](const std::string& cell) { return cell.empty(); });
  };
  while (!rows.empty() && empty(rows.back())) rows.pop_back();
  size_t skip = 0;
  while (skip < rows.size() && empty(rows[skip])) ++skip;
  rows.erase(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(skip));
  return WriteTableText(rows);
}

void SetGridText(QWidget* grid, const std::string& tableText) {
  TSortGrid* t = Grid(grid);
  TTableRows rows = ReadTableText(tableText);
  // At least one column even for empty text; otherwise as many as the longest row.
  size_t width = 1;
  for (const auto& row : rows) width = std::max(width, row.size());
  // Dropping every row first deletes all the old items, so nothing of the previous content
  // survives.
  t->setRowCount(0);
  // Row height is the font's pixel size plus 4, set before rows are added so the new rows take it.
  t->verticalHeader()->setDefaultSectionSize(QFontInfo(t->font()).pixelSize() + 4);
  t->setColumnCount(static_cast<int>(std::min<size_t>(width, INT32_MAX)));
  // One blank row follows the data, with never fewer than two rows: empty text leaves the header
  // row and one blank row. Both counts are held within the int range Qt takes.
  t->setRowCount(std::max(2, static_cast<int>(std::min<size_t>(rows.size() + 1, INT32_MAX - 1))));
  QFontMetrics fm(t->font());
  std::vector<int> widest(width, -1);
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t c = 0; c < rows[r].size(); ++c) {
      // Empty cells get no item and leave the column width alone; FillHeaderRow fills the header's
      // gaps afterwards.
      if (rows[r][c].empty()) continue;
      QString text = ToQt(rows[r][c]);
      int need = fm.horizontalAdvance(text);
      // A caption keeps room for the arrow of a sort by its column.
      if (r == 0) need += 1 + t->Spacing + Arrow(true).width() + 2 - 5;
      // With the default Spacing of 10 and the 9-pixel arrow, a caption needs 1 + 10 + 9 + 2 - 5 =
      // 17 pixels beyond its text; widest stays -1 for columns with no text at all.
      widest[c] = std::max(widest[c], need);
      t->setItem(static_cast<int>(r), static_cast<int>(c), r == 0 ? HeaderItem(text) : new QTableWidgetItem(text));
    }
  FillHeaderRow(t);
  // The widest text and 5 pixels, plus the margins the item view keeps
  // either side of a cell's text, so that no text is cut short.
  const int margins = 2 * (t->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, t) + 1);
  for (size_t c = 0; c < width; ++c)
    t->setColumnWidth(static_cast<int>(c), widest[c] >= 0 ? widest[c] + 5 + margins : kDefaultColumnWidth);
  // A freshly loaded table shows no arrow, and GridSortColumn reports -1 until the next header
  // press.
  t->Sorted = false;
  t->viewport()->update();
}

void ClearGrid(QWidget* grid) { Grid(grid)->setRowCount(0); }

void SetGridSortOps(QWidget* grid, TGridSortOps ops) { Grid(grid)->Ops = ops; }

void SortGrid(QWidget* grid, int column, bool ascending) { Grid(grid)->Sort(column, ascending); }

int GridSortColumn(QWidget* grid, bool* ascending) {
  TSortGrid* t = Grid(grid);
  if (ascending) *ascending = t->Ascending;
  // The direction is written even before any press; it then holds its starting true or whatever
  // the last press left.
  return t->Sorted ? t->SortColumn : -1;
}

void SetGridRowSelect(QWidget* grid, bool wholeRows) {
  Grid(grid)->setSelectionBehavior(wholeRows ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
}

void SetGridEditing(QWidget* grid, bool editing) {
  TSortGrid* t = Grid(grid);
  // Editing switches to single-cell selection; ending it goes back to whole rows.
  SetGridRowSelect(grid, !editing);
  if (!editing) {
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return t->StopEditing();
  }
  t->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                     QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
  QModelIndex at = t->currentIndex();
  // The header row is never opened for editing, and with no current cell nothing opens.
  if (at.isValid() && at.row() > 0) t->edit(at);
}

bool GridEditorShown(QWidget* grid) { return Grid(grid)->Editing(); }

int GridRowCount(QWidget* grid) { return Grid(grid)->rowCount(); }
int GridRow(QWidget* grid) { return Grid(grid)->currentRow(); }
int GridColumn(QWidget* grid) { return Grid(grid)->currentColumn(); }

void SetGridRow(QWidget* grid, int row) {
  TSortGrid* t = Grid(grid);
  if (row < 0 || row >= t->rowCount()) return;
  // Keeps the current column, or column 0 when none is current; rows out of range are ignored.
  t->setCurrentCell(row, std::max(0, t->currentColumn()));
}

void SetGridColumn(QWidget* grid, int column) {
  TSortGrid* t = Grid(grid);
  if (column < 0 || column >= t->columnCount()) return;
  // Keeps the current row, or row 0, the header row, when none is current; columns out of range
  // are ignored.
  t->setCurrentCell(std::max(0, t->currentRow()), column);
}

}  // namespace kobu
