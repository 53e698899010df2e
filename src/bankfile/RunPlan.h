// The values of one run, computed once per employee before anything is
// printed or written: the amount, the sum withheld, the card and the chosen
// account, and the job's bank line. The check before sending computes them
// and looks at them; the printed register and the bank file are made from
// them alone, never by asking the payroll library again, so the register,
// the file and what was checked are one set of values, and employees left
// out are left out of both.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/text/MoneyText.h"

namespace kebank::bankfile {

struct PlannedEmployee {
  int32_t recNo = 0;             // record number in SPIS.DBF
  text::Kopecks amount = 0;      // EmployeeAmount: never below zero
  text::Kopecks withheld = 0;    // SumYdIspList, as the line carries it
  std::string card;              // BNK_CARD
  std::string account;           // the account the stored rule picks; empty when none
  std::string line;              // the job's bank line; empty when the employee gets none
  bool excluded = false;         // left out of the register and the file
};

class RunPlan {
 public:
  // Room for a walk over up to `records` records (numbered 1..records), so
  // that a large firm's plan is not copied as it grows.
  void reserve(size_t records);
  // A new employee at the end of the walk order; recNo must be new.
  PlannedEmployee& add(int32_t recNo);
  // nullptr when the record was not planned.
  const PlannedEmployee* find(int32_t recNo) const;
  // Marks these records as left out; unknown ones are ignored.
  void exclude(const std::vector<int32_t>& recNos);
  bool excluded(int32_t recNo) const;
  int64_t excludedCount() const { return excludedCount_; }
  // In the order of the selection's walk.
  const std::vector<PlannedEmployee>& employees() const { return employees_; }

 private:
  std::vector<PlannedEmployee> employees_;
  std::vector<uint32_t> slotOf_;  // by record number: position + 1, 0 when not planned
  int64_t excludedCount_ = 0;
};

}  // namespace kebank::bankfile
