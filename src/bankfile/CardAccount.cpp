#include "bankfile/CardAccount.h"

#include "common/Environment.h"
#include "common/ModuleContext.h"
#include "platform/text/CodePage.h"
#include "tables/DMSpis.h"
#include "tables/LibTA.h"

namespace kebank::bankfile {

namespace {

// Runs read on the employee's extended record; the table ends closed
// whatever happens, even when it was open before the call.
template <class Read>
std::string withExtRecord(ModuleContext& ctx, Read read) {
  const std::string key = tables::GetUnicKey(ctx.dmSpis->apTSpis().cursor());
  tables::Table& ext = ctx.dmSpis->apTExtSpis();
  struct Closer {
    tables::Table& t;
    ~Closer() { t.close(); }
  } closer{ext};
  if (!ext.active()) ext.open();
  if (!ext.active()) return {};
  xbase::Cursor& c = ext.cursor();
  if (!c.seek(key)) return {};
  return read(c);
}

}  // namespace

std::string NoAccountText() { return text::w("Не указан № для БИК"); }

std::string GetKartMan(ModuleContext& ctx) {
  return withExtRecord(ctx, [](xbase::Cursor& c) { return c.fieldString("BNK_CARD"); });
}

std::string GetSchetMan(ModuleContext& ctx) {
  return withExtRecord(ctx, [](xbase::Cursor& c) { return c.fieldString("BNK_SCHET"); });
}

std::string GetSchetManBik(ModuleContext& ctx) {
  const IniFile& ini = ctx.env->iniFirm;
  return GetSchetManBik(ctx, ini.readInteger("Bank", "iFilBik", 0), ini.readString("Bank", "sBikMan", ""));
}

std::string GetSchetManBik(ModuleContext& ctx, int32_t iFilBik, const std::string& sBikMan) {
  if (iFilBik == 0) return GetSchetMan(ctx);
  return withExtRecord(ctx, [&](xbase::Cursor& c) -> std::string {
    if (c.fieldString("BIK_1") == sBikMan) return c.fieldString("BNK_SCHET");
    if (c.fieldString("BIK_2") == sBikMan) return c.fieldString("CARD_2");
    if (c.fieldString("BIK_3") == sBikMan) return c.fieldString("CARD_3");
    return {};
  });
}

}  // namespace kebank::bankfile
