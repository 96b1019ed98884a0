// The sortable grid (the グリッド kind): a table whose row 0 is its header
// row. A press on the header row sorts the rows below it by that column.
// Texts are Shift-JIS as scripts see them.
#pragma once
#include <string>

class QWidget;

namespace kobu {

struct TKobuBase;

// What a press on the header row does: each press reverses the direction,
// always ascending, always descending, or no sorting.
enum TGridSortOps { soBoth, soUpOnly, soDownOnly, soNon };

// A grid of 5 columns and 5 rows (the header and four empty ones).
QWidget* NewGrid(QWidget* parent);

// Every row's cells as table text, the header row and the last row included.
std::string GridText(TKobuBase& base, QWidget* grid);
// The same without the empty rows at the start and at the end.
std::string GridItems(TKobuBase& base, QWidget* grid);
// Loads table text: its first row becomes the header row, one empty row
// follows the data, columns holding text are fitted to their widest cell + 5
// pixels and every row is as high as a line of the grid's font + 4.
void SetGridText(QWidget* grid, const std::string& tableText);
// Destroyed grids lose their rows.
void ClearGrid(QWidget* grid);

void SetGridSortOps(QWidget* grid, TGridSortOps ops);
// Sorts rows 1 to the row count - 2 by the column (the last row keeps its
// place), as a press on that column's header does.
void SortGrid(QWidget* grid, int column, bool ascending);
// The direction of the last sort (true: ascending) and its column; -1 before
// any sort.
int GridSortColumn(QWidget* grid, bool* ascending = nullptr);

void SetGridRowSelect(QWidget* grid, bool wholeRows);
// Cell editing on (whole-row selection off, the editor opened on the current
// cell) or off (whole-row selection on, the editor closed).
void SetGridEditing(QWidget* grid, bool editing);
bool GridEditorShown(QWidget* grid);

int GridRowCount(QWidget* grid);
int GridRow(QWidget* grid);
int GridColumn(QWidget* grid);
void SetGridRow(QWidget* grid, int row);
void SetGridColumn(QWidget* grid, int column);

}  // namespace kobu
