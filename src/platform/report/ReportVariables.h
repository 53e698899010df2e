// The report's global variables: named values that the run and the
// per-employee computation set and the templates read by name in square
// brackets. Names match without regard to letter case (Latin and Cyrillic);
// a variable keeps its last value until it is set again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/report/Value.h"

namespace kebank::reportengine {

class ReportVariables {
 public:
  void set(std::string_view name, Value v);
  void setText(std::string_view name, std::string text) { set(name, Value::text(std::move(text))); }
  void setInteger(std::string_view name, int64_t v) { set(name, Value::integer(v)); }
  void setBoolean(std::string_view name, bool v) { set(name, Value::boolean(v)); }
  void setMoney(std::string_view name, int64_t tenThousandths) { set(name, Value::money(tenThousandths)); }
  void setDate(std::string_view name, int32_t dayNumber) { set(name, Value::date(dayNumber)); }

  // The value, or a null value when the name was never set.
  Value get(std::string_view name) const;
  bool contains(std::string_view name) const;
  void clear();

  // Stable slot of a name, created (null) when missing: lets a prepared
  // expression read a variable without a name lookup per row.
  size_t slot(std::string_view name);
  const Value& at(size_t slot) const { return values_[slot]; }

 private:
  std::unordered_map<std::string, size_t> index_;  // upper-cased name -> slot
  std::deque<Value> values_;
  std::deque<bool> isSet_;
};

}  // namespace kebank::reportengine
