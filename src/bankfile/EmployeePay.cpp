/*
 * Points the payroll library at the SPIS.DBF cursor's record, builds the month's or first half's
 * list of sums into the context, and returns the amount in hand in kopecks, never below zero.
 */
#include "bankfile/EmployeePay.h"

#include "bankfile/BankSettings.h"
#include "common/ModuleContext.h"
#include "platform/payroll/PayrollApi.h"
#include "tables/PayrollTables.h"

namespace kebank::bankfile {

text::Kopecks EmployeeAmount(ModuleContext& ctx, const BankSettings& s) {
  const xbase::Cursor& c = ctx.payrollTables->spisTable().cursor();
  ctx.payroll->spisGoTo(static_cast<int32_t>(c.recNo()));
  ctx.payroll->makeListSumNYOnHalf(s.passMonth, s.passMonth, s.firstHalf, 0);
  ctx.currentListSum = ctx.payroll->getListSumNY();
  const text::Kopecks amount = text::kopecksOf(ctx.payroll->sumInHand(s.iFilVidNY == 1 ? s.sVidNY : std::string()));
  return amount > 0 ? amount : 0;
}

}  // namespace kebank::bankfile
