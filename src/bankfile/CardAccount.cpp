#include "bankfile/CardAccount.h"

#include "bankfile/AddressText.h"
#include "common/ModuleContext.h"
#include "platform/text/CodePage.h"
#include "tables/PayrollTables.h"

namespace kebank::bankfile {

std::string NoAccountText() { return text::w("Не указан № для БИК"); }

CardDetails GetCardDetails(ModuleContext& ctx, int32_t iFilBik, const std::string& sBikMan) {
  CardDetails d;
  // The extended table ends closed whatever happens, even when it was open
  // before the call.
  tables::Table& ext = ctx.payrollTables->extSpisTable();
  struct Closer {
    tables::Table& t;
    ~Closer() { t.close(); }
  } closer{ext};
  if (!SeekEmployee(ctx, ext)) return d;
  const xbase::Cursor& c = ext.cursor();
  d.card = c.fieldString("BNK_CARD");
  if (iFilBik == 0) {
    d.account = c.fieldString("BNK_SCHET");
    // An account without a BIC of its own is held at the receiving bank.
    d.bic = c.fieldString("BIK_1");
    if (d.bic.empty()) d.bic = sBikMan;
  } else {
    static constexpr const char* kPairs[][2] = {{"BIK_1", "BNK_SCHET"}, {"BIK_2", "CARD_2"}, {"BIK_3", "CARD_3"}};
    for (const auto& [bic, account] : kPairs)
      if (c.fieldString(bic) == sBikMan) {
        d.account = c.fieldString(account);
        d.bic = sBikMan;
        break;
      }
  }
  return d;
}

}  // namespace kebank::bankfile
