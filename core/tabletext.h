// Table text: comma-separated rows, one per line, with the lenient reader and
// the quoting writer. Rows and cells count from 0.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kobu {

using TTableRows = std::vector<std::vector<std::string>>;

TTableRows ReadTableText(std::string_view text);
std::string WriteTableText(const TTableRows& rows);
std::string WriteTableRow(const std::vector<std::string>& row, size_t width);

}  // namespace kobu

namespace kobu {

// The rows of a table text kept beside it (see TValue): always what
// ReadTableText gives for the text. Only tables whose text WriteTableText
// gives back from these rows are kept: every cell reads back as itself, and
// every row is as the reader leaves a written row of `Width` cells (all of
// them, or all but an empty last one), with at least one row of all of them.
struct TTableForm {
  TTableRows Rows;
  size_t Width = 0;
  size_t FullRows = 0;  // rows of `Width` cells
};

// The form of a table text, or null when the text is not such a table; the
// second takes the rows ReadTableText gave for the text.
std::shared_ptr<TTableForm> StableTableForm(std::string_view text);
std::shared_ptr<TTableForm> StableTableForm(TTableRows rows);
// Element assignment on a kept form: the cell in column `column` of row `row`,
// or with `row` < 0 the whole row `column` from a table-text line. Changes
// nothing and returns false when the table would not stay kept.
bool SetTableElement(TTableForm& table, long column, long row, const std::string& value);

}  // namespace kobu
