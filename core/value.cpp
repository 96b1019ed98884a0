#include "core/value.h"

#include <cmath>

#include "core/expression.h"
#include "core/tabletext.h"

namespace kobu {

TValue::~TValue() = default;

void TValue::Set(std::string text) const {
  if (text.size() >= kShareFrom) {
    shared_ = std::make_shared<std::string>(std::move(text));
    text_.clear();
  } else {
    shared_.reset();
    text_ = std::move(text);
  }
}

void TValue::CopyFrom(const TValue& other) {
  // A long text the other still holds as its own becomes shared first.
  if (!other.shared_ && other.text_.size() >= kShareFrom) other.Set(std::move(other.text_));
  text_ = other.text_;
  shared_ = other.shared_;
  number_ = other.number_;
  numberKnown_ = other.numberKnown_;
  due_ = other.due_;
  table_ = other.table_;
}

std::string& TValue::Edit() {
  Text();
  Forget();
  if (shared_) {
    // The text becomes this value's own: taken when no copy shares it.
    if (shared_.use_count() == 1) text_ = std::move(*shared_);
    else text_ = *shared_;
    shared_.reset();
  }
  return text_;
}

std::string TValue::Take() {
  std::string out = std::move(Edit());
  text_.clear();
  return out;
}

void TValue::SetNumber(long double v) {
  table_.reset();
  // Whole numbers below 10^15 are written with all their digits, so the text
  // reads back as the same number.
  if (v > -1e15L && v < 1e15L && v == std::trunc(v)) {
    shared_.reset();
    number_ = v;
    numberKnown_ = true;
    due_ = dueNumber;
    return;
  }
  Set(FormatNumber(v));
  numberKnown_ = false;
  due_ = dueNothing;
}

TTableForm* TValue::TableToEdit() {
  // A kept form may be shared with a copy of this value.
  if (table_ && table_.use_count() > 1) table_ = std::make_shared<TTableForm>(*table_);
  return table_.get();
}

void TValue::MakeText() const {
  if (due_ == dueNumber) Set(FormatNumber(number_));
  else if (due_ == dueTable && table_) Set(WriteTableText(table_->Rows));
  due_ = dueNothing;
}

}  // namespace kobu
