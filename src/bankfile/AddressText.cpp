/*
 * Builds the employee's one-line address from the current SPIS record's address fields and the
 * payroll library's region name, and reads single fields of a table for that employee.
 * SeekEmployee is the shared lookup behind GetAnkStr and GetAnkDate: it takes the key of the
 * current SPIS record, so that cursor must be positioned first.
 */
#include "bankfile/AddressText.h"

#include "common/ModuleContext.h"
#include "platform/payroll/PayrollApi.h"
#include "platform/text/CodePage.h"
#include "platform/ui/Ui.h"
#include "tables/PayrollTables.h"
#include "tables/TableAccess.h"

namespace kebank::bankfile {

namespace {

std::string shortText(std::string s) {
  // Each part and the joined result are capped at 255 bytes, so no single field can make the line
  // longer.
  if (s.size() > 255) s.resize(255);
  return s;
}

}  // namespace

std::string GetAdresMan(ModuleContext& ctx) {
  xbase::Cursor& c = ctx.payrollTables->spisTable().cursor();
  const std::string region = c.fieldString("KOD_REGION");
  if (!c.fieldBool("REZIDENT") && region.empty()) return {};

  std::string result = shortText(ctx.payroll->zRegionName(region));
  std::string district = shortText(c.fieldString("DISTRICT"));
  std::string town = shortText(c.fieldString("TOWN"));
  std::string punkt = shortText(c.fieldString("PUNKT"));

  // Example: for region 77, when the region's name equals DISTRICT, the town and district are
  // dropped, and the settlement too when it repeats the district, leaving the region name first.
  if (result == district && (region == "77" || region == "78")) {
    town.clear();
    if (punkt == district) punkt.clear();
    district.clear();
  } else {
    if (district == town) district.clear();
    if (town == punkt) punkt.clear();
  }

  auto add = [&](const std::string& prefix, const std::string& part) {
    if (part.empty()) return;
    if (result.empty())
      result = part;  // the first part stands alone, without its prefix
    else
      result += ", " + prefix + part;
  };
  add({}, district);
  add({}, town);
  add({}, punkt);
  add({}, shortText(c.fieldString("STREET")));
  add(text::w("д. "), shortText(c.fieldString("HOUSE")));
  add(text::w("корп. "), shortText(c.fieldString("KOR")));
  add(text::w("кв. "), shortText(c.fieldString("FLAT")));
  return shortText(result);
}

bool SeekEmployee(ModuleContext& ctx, tables::Table& table) {
  const std::string key = tables::GetUnicKey(ctx.payrollTables->spisTable().cursor());
  if (!table.active()) table.open();
  // What the opens had to say (a lookup without its index file) is shown
  // before the first lookup it concerns, once.
  for (const std::string& warning : ctx.payrollTables->takeWarnings())
    ctx.ui->messageDlg(warning, ui::MsgType::Warning, ui::mbOK, 0);
  // An open that failed leaves the table closed, and no seek is tried.
  if (!table.active()) return false;
  return table.cursor().seek(key);
}

std::string GetAnkStr(ModuleContext& ctx, tables::Table& table, std::string_view field) {
  if (!SeekEmployee(ctx, table)) return {};
  return table.cursor().fieldString(field);
}

int32_t GetAnkDate(ModuleContext& ctx, tables::Table& table, std::string_view field) {
  struct Closer {
    tables::Table& t;
    // This runs on every exit, including a failed seek or an exception, so the table is closed
    // after each call.
    ~Closer() { t.close(); }
  } closer{table};
  if (!SeekEmployee(ctx, table)) return 0;
  return table.cursor().fieldDate(field);
}

}  // namespace kebank::bankfile
