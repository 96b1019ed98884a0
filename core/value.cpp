#include "core/value.h"

#include <cmath>

#include "core/expression.h"
#include "core/tabletext.h"

namespace kobu {

TValue::~TValue() = default;

void TValue::SetNumber(long double v) {
  table_.reset();
  // Whole numbers below 10^15 are written with all their digits, so the text
  // reads back as the same number.
  if (v > -1e15L && v < 1e15L && v == std::trunc(v)) {
    number_ = v;
    numberKnown_ = true;
    due_ = dueNumber;
    return;
  }
  text_ = FormatNumber(v);
  numberKnown_ = false;
  due_ = dueNothing;
}

TTableForm* TValue::TableToEdit() {
  // A kept form may be shared with a copy of this value.
  if (table_ && table_.use_count() > 1) table_ = std::make_shared<TTableForm>(*table_);
  return table_.get();
}

void TValue::MakeText() const {
  if (due_ == dueNumber) text_ = FormatNumber(number_);
  else if (due_ == dueTable && table_) text_ = WriteTableText(table_->Rows);
  due_ = dueNothing;
}

}  // namespace kobu
