#include "bankfile/EmployeePay.h"

#include <cstdint>
#include <limits>

#include "bankfile/BankSettings.h"
#include "common/ModuleContext.h"
#include "tables/DMSpis.h"

namespace kebank::bankfile {

payroll::Money RoundToKopecks(payroll::Money v) {
  constexpr int64_t kUnitsPerKopeck = 100;
  const int64_t rest = v % kUnitsPerKopeck;  // carries the sign of v
  int64_t r = v - rest;
  if (rest >= kUnitsPerKopeck / 2 && r <= std::numeric_limits<int64_t>::max() - kUnitsPerKopeck) r += kUnitsPerKopeck;
  if (rest <= -kUnitsPerKopeck / 2 && r >= std::numeric_limits<int64_t>::min() + kUnitsPerKopeck) r -= kUnitsPerKopeck;
  return r;
}

payroll::Money EmployeeAmount(ModuleContext& ctx, const BankSettings& s) {
  const xbase::Cursor& c = ctx.dmSpis->apTSpis().cursor();
  ctx.payroll->spisGoTo(static_cast<int32_t>(c.recNo()));
  ctx.payroll->makeListSumNYOnHalf(s.passMonth, s.passMonth, s.firstHalf, 0);
  ctx.currentListSum = ctx.payroll->getListSumNY();
  const payroll::Money amount = RoundToKopecks(ctx.payroll->sumInHand(s.iFilVidNY == 1 ? s.sVidNY : std::string()));
  return amount > 0 ? amount : 0;
}

}  // namespace kebank::bankfile
