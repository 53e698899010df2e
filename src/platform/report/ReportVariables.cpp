/*
 * Names are case-folded to one key that maps to a slot index in parallel deques of values and
 * set-flags. Deques keep references from at() valid as new slots are appended. The flag separates
 * a variable that was set from one whose slot merely exists.
 */
#include "platform/report/ReportVariables.h"

#include "platform/text/CodePage.h"

namespace kebank::reportengine {

size_t ReportVariables::slot(std::string_view name) {
  std::string key = text::upper1251(name);
  auto it = index_.find(key);
  if (it != index_.end()) return it->second;
  // A new slot starts as a null value and unset, so contains() is false until set() is called.
  values_.emplace_back();
  isSet_.push_back(false);
  index_.emplace(std::move(key), values_.size() - 1);
  return values_.size() - 1;
}

void ReportVariables::set(std::string_view name, Value v) {
  const size_t s = slot(name);
  values_[s] = std::move(v);
  isSet_[s] = true;
}

Value ReportVariables::get(std::string_view name) const {
  auto it = index_.find(text::upper1251(name));
  return it == index_.end() ? Value() : values_[it->second];
}

bool ReportVariables::contains(std::string_view name) const {
  auto it = index_.find(text::upper1251(name));
  // A slot made by slot() but never set still reports false here, while get() gives its null
  // value.
  return it != index_.end() && isSet_[it->second];
}

void ReportVariables::clear() {
  // Slots stay valid (prepared expressions may hold them); only values go.
  for (auto& v : values_) v = Value();
  for (auto&& b : isSet_) b = false;
}

}  // namespace kebank::reportengine
