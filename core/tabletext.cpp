#include "core/tabletext.h"

#include <algorithm>

#include "core/sjis.h"

namespace kobu {

namespace {

bool IsTrimmed(unsigned char c) { return c <= ' '; }

// Reads one cell at i; returns true when the row ends after it (CR, LF or end).
std::string ReadCell(std::string_view t, size_t& i) {
  while (i < t.size() && t[i] == ' ') ++i;
  bool quoted = false;
  if (i < t.size() && t[i] == '"') quoted = true, ++i;
  std::string cell;
  while (i < t.size()) {
    size_t len = CharLenAt(t, i);
    char c = t[i];
    if (len == 1 && !quoted && (c == ',' || c == '\r' || c == '\n')) break;
    if (len == 1 && c == '"') {
      if (i + 1 < t.size() && t[i + 1] == '"') {
        cell += '"';
        i += 2;
        continue;
      }
      size_t k = i + 1;
      while (k < t.size() && t[k] == ' ') ++k;
      if (k >= t.size() || t[k] == ',' || t[k] == '\r' || t[k] == '\n') {
        i += 1;  // reading resumes right after the closing quote
        break;
      }
      cell += '"';
      ++i;
      continue;
    }
    cell.append(t.data() + i, len);
    i += len;
  }
  if (i < t.size() && t[i] == ',') ++i;
  // Trim spaces and control characters; drop a surviving pair of quotes
  // (the closing one a character of its own, not the second byte of one).
  size_t a = 0, b = cell.size();
  while (a < b && IsTrimmed(static_cast<unsigned char>(cell[a]))) ++a;
  while (b > a && IsTrimmed(static_cast<unsigned char>(cell[b - 1]))) --b;
  cell = cell.substr(a, b - a);
  if (cell.size() > 1 && cell.front() == '"' && LastCharStart(cell) == cell.size() - 1 && cell.back() == '"')
    cell = cell.substr(1, cell.size() - 2);
  return cell;
}

bool NeedsQuotes(std::string_view cell) {
  for (size_t i = 0; i < cell.size(); i += CharLenAt(cell, i)) {
    if (CharLenAt(cell, i) != 1) continue;
    char c = cell[i];
    if (c == '"' || c == ',' || c == '\r' || c == '\n') return true;
    if (c == 'I' && i + 1 < cell.size() && cell[i + 1] == 'D') return true;
  }
  return false;
}

}  // namespace

TTableRows ReadTableText(std::string_view t) {
  TTableRows rows;
  size_t i = 0;
  while (i < t.size()) {
    std::vector<std::string> row;
    for (;;) {
      row.push_back(ReadCell(t, i));
      if (i >= t.size() || t[i] == '\r' || t[i] == '\n') break;
    }
    if (i < t.size() && (t[i] == ',' || t[i] == '\r')) ++i;
    if (i < t.size() && t[i] == '\n') ++i;
    rows.push_back(std::move(row));
  }
  return rows;
}

std::string WriteTableRow(const std::vector<std::string>& row, size_t width) {
  std::string out;
  for (size_t c = 0; c < width; ++c) {
    if (c) out += ',';
    if (c >= row.size()) continue;
    const std::string& cell = row[c];
    // Such a lead byte is given a blank to pair with, which the reader trims.
    const char* guard = EndsWithLoneLead(cell) ? " " : "";
    if (!NeedsQuotes(cell)) {
      out += cell;
      out += guard;
      continue;
    }
    out += '"';
    for (size_t i = 0; i < cell.size();) {
      size_t len = CharLenAt(cell, i);
      if (len == 1 && cell[i] == '"') out += '"';
      out.append(cell, i, len);
      i += len;
    }
    out += guard;
    out += '"';
  }
  return out;
}

std::string WriteTableText(const TTableRows& rows) {
  size_t width = 0;
  for (const auto& r : rows) width = std::max(width, r.size());
  std::string out;
  for (const auto& r : rows) {
    if (!r.empty()) out += WriteTableRow(r, width);
    out += "\r\n";
  }
  return out;
}

namespace {

// Whether a cell reads back as itself once written. Most cells are plain
// (no quote, comma, line end or pair I, D; nothing to trim at either end; no
// lone lead byte at the end) and need no trial.
bool ReadsBackAsItself(const std::string& cell) {
  if (cell.empty()) return true;
  bool plain = static_cast<unsigned char>(cell.front()) > ' ' && static_cast<unsigned char>(cell.back()) > ' ' &&
               !NeedsQuotes(cell) && !EndsWithLoneLead(cell);
  if (plain) return true;
  TTableRows back = ReadTableText(WriteTableRow({cell}, 1));
  return back.size() == 1 && back[0].size() == 1 && back[0][0] == cell;
}

bool RowReadsBackAsItself(const std::vector<std::string>& row) {
  for (const std::string& cell : row)
    if (!ReadsBackAsItself(cell)) return false;
  return true;
}

}  // namespace

namespace {

// A row as the reader gives it back once written `width` cells wide: the
// writer pads it with empty cells, and the reader drops an empty last cell of
// a row wider than one.
void SettleRow(std::vector<std::string>& row, size_t width) {
  if (row.size() < width) row.resize(width);
  if (width > 1 && row.size() == width && row.back().empty()) row.pop_back();
}

bool IsSettled(const std::vector<std::string>& row, size_t width) {
  std::vector<std::string> copy = row;
  SettleRow(copy, width);
  return copy.size() == row.size();
}

}  // namespace

std::shared_ptr<TTableForm> StableTableForm(std::string_view text) { return StableTableForm(ReadTableText(text)); }

std::shared_ptr<TTableForm> StableTableForm(TTableRows rows) {
  auto form = std::make_shared<TTableForm>();
  form->Rows = std::move(rows);
  for (const auto& r : form->Rows) form->Width = std::max(form->Width, r.size());
  for (const auto& r : form->Rows) {
    if (r.size() + 1 < form->Width || !IsSettled(r, form->Width) || !RowReadsBackAsItself(r)) return nullptr;
    if (r.size() == form->Width) ++form->FullRows;
  }
  return form;
}

bool SetTableElement(TTableForm& table, long column, long row, const std::string& value) {
  if (column < 0) return false;
  TTableRows& rows = table.Rows;
  size_t target = static_cast<size_t>(row < 0 ? column : row);
  bool exists = target < rows.size();
  std::vector<std::string> line;
  if (row < 0) {
    TTableRows read = ReadTableText(value);
    line = read.empty() ? std::vector<std::string>{std::string()} : std::move(read[0]);
    if (!RowReadsBackAsItself(line)) return false;
  } else {
    if (!ReadsBackAsItself(value)) return false;
    if (exists) line = rows[target];
    if (line.size() <= static_cast<size_t>(column)) line.resize(static_cast<size_t>(column) + 1);
    line[static_cast<size_t>(column)] = value;
  }
  size_t width = std::max(table.Width, line.size());
  // Rows that only come into being on the way are read back with one empty
  // cell, which a table of more columns does not keep.
  if (target > rows.size() && width != 1) return false;
  SettleRow(line, width);
  bool grows = width != table.Width;
  size_t full = grows ? 0 : table.FullRows - (exists && rows[target].size() == width ? 1 : 0);
  if (line.size() == width) ++full;
  if (width > 1 && full == 0) return false;  // the text would lose a column

  if (!exists) rows.resize(target + 1, std::vector<std::string>(1));
  rows[target] = std::move(line);
  if (grows)
    for (auto& r : rows) SettleRow(r, width);
  table.Width = width;
  table.FullRows = full;
  return true;
}

}  // namespace kobu
