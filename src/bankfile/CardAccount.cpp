#include "bankfile/CardAccount.h"

#include "bankfile/AddressText.h"
#include "common/Environment.h"
#include "common/ModuleContext.h"
#include "platform/text/CodePage.h"
#include "tables/PayrollTables.h"

namespace kebank::bankfile {

namespace {

// Runs read on the employee's extended record; the table ends closed
// whatever happens, even when it was open before the call.
template <class Read>
std::string withExtRecord(ModuleContext& ctx, Read read) {
  tables::Table& ext = ctx.payrollTables->extSpisTable();
  struct Closer {
    tables::Table& t;
    ~Closer() { t.close(); }
  } closer{ext};
  if (!SeekEmployee(ctx, ext)) return {};
  return read(ext.cursor());
}

}  // namespace

std::string NoAccountText() { return text::w("Не указан № для БИК"); }

std::string GetSchetManBik(ModuleContext& ctx) {
  const IniFile& ini = ctx.env->iniFirm;
  return GetSchetManBik(ctx, ini.readInteger("Bank", "iFilBik", 0), ini.readString("Bank", "sBikMan", ""));
}

std::string GetSchetManBik(ModuleContext& ctx, int32_t iFilBik, const std::string& sBikMan) {
  return GetCardDetails(ctx, iFilBik, sBikMan).account;
}

CardDetails GetCardDetails(ModuleContext& ctx, int32_t iFilBik, const std::string& sBikMan) {
  CardDetails d;
  withExtRecord(ctx, [&](xbase::Cursor& c) {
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
    return std::string();
  });
  return d;
}

}  // namespace kebank::bankfile
