#include "bankfile/BankLines.h"

#include <charconv>
#include <cstdio>

#include "bankfile/AddressText.h"
#include "bankfile/BankSettings.h"
#include "bankfile/CardAccount.h"
#include "common/Dates.h"
#include "common/Environment.h"
#include "common/ModuleContext.h"
#include "common/TextUtils.h"
#include "platform/text/CodePage.h"
#include "platform/xbase/DbfWriter.h"
#include "tables/DMSpis.h"

namespace kebank::bankfile {

namespace {

constexpr const char* kLineEnd = "\r\n";

std::string fullName(const xbase::Cursor& c) {
  return c.fieldString("SURNAME") + " " + c.fieldString("NAME") + " " + c.fieldString("PATRON");
}

std::string accountOrNote(std::string account) { return account.empty() ? NoAccountText() : account; }

}  // namespace

std::string QuotedValue(std::string_view value) {
  std::string r;
  r.reserve(value.size() + 2);
  r += '"';
  for (char ch : value) {
    if (ch == '"')
      r += '\'';
    else if (ch == '\r' || ch == '\n' || ch == 0x1A)
      r += ' ';
    else
      r += ch;
  }
  r += '"';
  return r;
}

std::string BareValue(std::string_view value) {
  std::string r;
  r.reserve(value.size());
  for (char ch : value)
    if (ch != ',' && ch != '"' && ch != '\r' && ch != '\n' && ch != 0x1A) r += ch;
  return r;
}

int32_t WholeNumber(std::string_view t) {
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  int32_t v = 0;
  const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
  if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size()) return 0;
  return v;
}

std::string DateText(int32_t day) {
  if (day == 0) return {};
  const YearMonthDay d = fromDayNumber(day);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", d.year, d.month, d.day);
  return buf;
}

payroll::Money SumYdIspList(ModuleContext& ctx) { return SumYdIspList(ctx, BankSettings::read(*ctx.env)); }

payroll::Money SumYdIspList(ModuleContext& ctx, const BankSettings& s) {
  const int32_t period = s.firstHalf ? 2 * s.writsMonth - 1 : 2 * s.writsMonth;
  const payroll::Money sum = ctx.payroll->sumYderHalfForKod(s.sVidIspList.substr(0, 255), period, period,
                                                            ctx.currentListSum);
  return sum > 0 ? sum : 0;
}

std::string LinePlBank(ModuleContext& ctx, payroll::Money amount) {
  return LinePlBank(ctx, amount, BankSettings::read(*ctx.env));
}

std::string LinePlBank(ModuleContext& ctx, payroll::Money amount, const BankSettings& s) {
  const payroll::Money withheld = SumYdIspList(ctx, s);
  const xbase::Cursor& c = ctx.dmSpis->apTSpis().cursor();
  const std::string account = accountOrNote(GetSchetManBik(ctx, s.iFilBik, s.sBikMan));
  std::string line;
  line.reserve(160);
  line += QuotedValue(account) + ",";
  line += MoneyToStr(amount) + ",";
  line += QuotedValue(fullName(c)) + ",";
  line += QuotedValue(c.fieldString("PASP")) + ",";
  line += ",";
  line += BareValue(s.sKodFirm) + ",";
  line += std::to_string(WholeNumber(c.fieldString("SHOP"))) + ",";
  line += std::to_string(WholeNumber(c.fieldString("TAB_N"))) + ",";
  line += MoneyToStr(withheld);
  line += kLineEnd;
  return line;
}

std::string LineForOpen(ModuleContext& ctx) { return LineForOpen(ctx, BankSettings::read(*ctx.env)); }

std::string LineForOpen(ModuleContext& ctx, const BankSettings& s) {
  const xbase::Cursor& c = ctx.dmSpis->apTSpis().cursor();
  tables::Table& ank = ctx.dmSpis->apTAnk();

  const std::string postIndex = c.fieldInt("FACE_PI") > 0 ? [&] {
    std::string raw = c.fieldRaw("FACE_PI");
    const size_t b = raw.find_first_not_of(' ');
    const size_t e = raw.find_last_not_of(' ');
    return b == std::string::npos ? std::string() : raw.substr(b, e - b + 1);
  }() : std::string();

  const std::string address = postIndex + " " + GetAdresMan(ctx);

  // The questionnaire: FT_ADRESS and INDEX of the same record.
  std::string ftAdress;
  int32_t index = 0;
  if (SeekEmployee(ctx, ank)) {
    ftAdress = ank.cursor().fieldString("FT_ADRESS");
    index = ank.cursor().fieldInt("INDEX");
  }
  const std::string composed = postIndex + " " + GetAdresMan(ctx);
  const std::string resAddress = index == 1 ? ReplaceChar(ftAdress, ',', ' ') : composed;

  const std::string passportDate = DateText(GetAnkDate(ctx, ank, "PSP_DATE"));
  const std::string place = ReplaceAll(GetAnkStr(ctx, ank, "MBD"), ",", " ");

  std::string line;
  line.reserve(600);
  line += QuotedValue(fullName(c)) + ",";
  line += QuotedValue(c.fieldBool("MAN") ? text::w("М") : text::w("Ж")) + ",";
  line += QuotedValue(DateText(c.fieldDate("DAT_BORN"))) + ",";
  line += QuotedValue(address) + ",";
  line += QuotedValue("") + ",";
  line += BareValue(s.sKodFirm) + ",";
  line += std::to_string(WholeNumber(c.fieldString("SHOP"))) + ",";
  line += c.fieldString("TAB_N") + ",";
  line += QuotedValue("") + ",";
  line += ",";
  line += QuotedValue(text::w("сотрудник")) + ",";
  line += QuotedValue(s.sTelBuh) + ",";
  line += std::string(c.fieldBool("REZIDENT") ? "T" : "F") + ",";
  line += QuotedValue(resAddress) + ",";
  line += QuotedValue(c.fieldString("PASP")) + ",";
  line += QuotedValue(passportDate) + ",";
  line += QuotedValue(place);
  line += kLineEnd;
  return line;
}

std::string LineForRemake(ModuleContext& ctx) { return LineForRemake(ctx, BankSettings::read(*ctx.env)); }

std::string LineForRemake(ModuleContext& ctx, const BankSettings& s) {
  const std::string account = accountOrNote(GetSchetManBik(ctx, s.iFilBik, s.sBikMan));
  const std::string card = GetKartMan(ctx);
  return QuotedValue(card) + ",90,5," + QuotedValue(account) + "," + kLineEnd;
}

}  // namespace kebank::bankfile
