// The bank lines: one comma-delimited line per employee in the layout of the
// job, built in Windows-1251 from the current record of SPIS.DBF and ending
// in CR LF. Texts and dates stand in double quotes, numbers and T/F bare.
//
// A quote inside a text value would end the value early when the line is
// loaded, and a CR, LF or Ctrl+Z would split or end the line; the line
// writers therefore put an apostrophe in place of a double quote and a blank
// in place of CR, LF and Ctrl+Z inside every quoted value (QuotedValue).
// The one bare value typed by the user, the organisation code, loses any
// comma, quote, CR, LF or Ctrl+Z for the same reason (BareValue).
#pragma once

#include <string>
#include <string_view>

#include "platform/payroll/PayrollApi.h"

namespace kebank {
struct ModuleContext;
}

namespace kebank::bankfile {

struct BankSettings;

// Payment register line (job 0), nine fields: account, amount, full name,
// passport, empty, organisation code, department, personnel number, sum
// withheld under writs.
std::string LinePlBank(ModuleContext& ctx, payroll::Money amount);
std::string LinePlBank(ModuleContext& ctx, payroll::Money amount, const BankSettings& s);

// Sum withheld from the current employee under writs of the kind
// "Bank" sVidIspList for the run's half-month period; never below zero.
payroll::Money SumYdIspList(ModuleContext& ctx);
payroll::Money SumYdIspList(ModuleContext& ctx, const BankSettings& s);

// Account-opening line (job 1), seventeen fields.
std::string LineForOpen(ModuleContext& ctx);
std::string LineForOpen(ModuleContext& ctx, const BankSettings& s);

// Card reissue line (job 2): card, 90, 5, account, and a final comma.
std::string LineForRemake(ModuleContext& ctx);
std::string LineForRemake(ModuleContext& ctx, const BankSettings& s);

// A text value in double quotes, made safe for the delimited line.
std::string QuotedValue(std::string_view value);
// A value written without quotes, without the characters that would end
// it or the line early.
std::string BareValue(std::string_view value);
// A text read as a whole number (leading blanks, optional sign, digits),
// 0 when it is not one.
int32_t WholeNumber(std::string_view text);
// A day number as "yyyymmdd"; empty for 0.
std::string DateText(int32_t day);

}  // namespace kebank::bankfile
