// The amount one employee is paid in a salary transfer run. The register's
// row, its total, the amount in words and the bank file's SBK_SUM all come
// from this one computation, so the printed document and the file the bank
// acts on can never state different sums.
//
// The rule (the bank file's): the payroll library is told the employee, his
// list of sums for the payment month (or its first half) is made, and the
// amount in hand is asked for the kind of sums the conditions name ("Vedom"
// sVidNY when iFilVidNY is 1, all sums otherwise). The library is the
// authority on whether anything is due: no hiring-date test is added here.
//
// Rounding: the library's money has four decimals; the amount is rounded
// once, here, to whole kopecks, half away from zero (text::kopecksOf), and a
// result at or below zero is 0. Every later use (row, total, words, file)
// takes these kopecks, so the total of the printed rows is the total of the
// file to the kopeck.
#pragma once

#include "platform/text/MoneyText.h"

namespace kebank {
struct ModuleContext;
}

namespace kebank::bankfile {

struct BankSettings;

// The employee at the current record of SPIS.DBF: tells the library the
// employee, makes his list of sums (ctx.currentListSum) and returns his
// amount in hand in kopecks, never below zero.
text::Kopecks EmployeeAmount(ModuleContext& ctx, const BankSettings& s);

}  // namespace kebank::bankfile
