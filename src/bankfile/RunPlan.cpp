/*
 * Planned employees are kept in walk order, and slotOf_ indexes them by SPIS.DBF record number.
 * Each slot holds the position plus one, so 0 means the record is not planned; add, find and
 * exclude all go through that table.
 */
#include "bankfile/RunPlan.h"

#include <stdexcept>

namespace kebank::bankfile {

void RunPlan::reserve(size_t records) {
  employees_.reserve(records);
  slotOf_.reserve(records + 1);
}

PlannedEmployee& RunPlan::add(int32_t recNo) {
  if (recNo <= 0) throw std::invalid_argument("run plan: record number must be positive");
  const auto slot = static_cast<size_t>(recNo);
  // New slots are filled with 0. Adding record 5 to an empty plan makes slotOf_ six long, and slot
  // 5 then holds 1.
  if (slotOf_.size() <= slot) slotOf_.resize(slot + 1, 0);
  if (slotOf_[slot] != 0) throw std::invalid_argument("run plan: record planned twice");
  PlannedEmployee& e = employees_.emplace_back();
  e.recNo = recNo;
  slotOf_[slot] = static_cast<uint32_t>(employees_.size());
  return e;
}

const PlannedEmployee* RunPlan::find(int32_t recNo) const {
  if (recNo <= 0 || static_cast<size_t>(recNo) >= slotOf_.size()) return nullptr;
  const uint32_t slot = slotOf_[static_cast<size_t>(recNo)];
  return slot == 0 ? nullptr : &employees_[slot - 1];
}

void RunPlan::exclude(const std::vector<int32_t>& recNos) {
  for (int32_t recNo : recNos) {
    if (find(recNo) == nullptr) continue;
    PlannedEmployee& e = employees_[slotOf_[static_cast<size_t>(recNo)] - 1];
    if (!e.excluded) {
      e.excluded = true;
      ++excludedCount_;
    }
  }
}

bool RunPlan::excluded(int32_t recNo) const {
  const PlannedEmployee* e = find(recNo);
  return e && e->excluded;
}

}  // namespace kebank::bankfile
