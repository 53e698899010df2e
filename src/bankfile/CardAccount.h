// Card account selection: the card number and the card accounts of the
// employee at the current record of SPIS.DBF, from the extended employee
// record in EXT_SPIS.DBF found by the employee-code key. Each lookup opens
// the extended table when it is closed and always leaves it closed; an empty
// text means nothing was found (the callers show "Не указан № для БИК").
#pragma once

#include <cstdint>
#include <string>

namespace kebank {
struct ModuleContext;
}

namespace kebank::bankfile {

// One lookup for all an employee's card details under the stored rule: the
// card; the account the rule picks ("Bank" iFilBik 0 -> BNK_SCHET; any other
// value -> the account paired with the first of BIK_1, BIK_2, BIK_3 equal to
// "Bank" sBikMan: BNK_SCHET, CARD_2, CARD_3; empty when none is); and the BIC of that account's bank
// (sBikMan when the rule is on; BIK_1 when it is off, or sBikMan when
// BIK_1 is empty).
struct CardDetails {
  std::string card;
  std::string account;
  std::string bic;
};
CardDetails GetCardDetails(ModuleContext& ctx, int32_t iFilBik, const std::string& sBikMan);

// The text that stands for an empty account.
std::string NoAccountText();

}  // namespace kebank::bankfile
