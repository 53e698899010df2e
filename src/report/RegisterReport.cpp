/*
 * Builds the printed document of a run from its RunPlan. setRunValues fills the run-level
 * variables from the firm's settings and firm table, and EmployeeValues fills one row's variables
 * from a planned employee. RegisterReport keeps both, with a PlanDataSet, in one heap-held State
 * whose callbacks the engine calls. PlanDataSet walks the employees not left out and moves the
 * employee table to each one's record, so onRecord and the table field lookups read the same
 * employee. writePdf and show lay the same template, data and variables out, either into a PDF or
 * into an IncrementalReport handed to a preview.
 */
#include "report/RegisterReport.h"

#include <memory>

#include "bankfile/AddressText.h"
#include "bankfile/CardAccount.h"
#include "common/Padding.h"
#include "common/Dates.h"
#include "common/Environment.h"
#include "common/IniFile.h"
#include "common/ModuleContext.h"
#include "common/RunMonth.h"
#include "common/TextUtils.h"
#include "platform/os/SafeFile.h"
#include "platform/report/ReportVariables.h"
#include "platform/text/CodePage.h"
#include "platform/text/MoneyText.h"
#include "platform/ui/Ui.h"
#include "platform/xbase/XbaseError.h"
#include "report/Templates.h"
#include "report/AmountInWords.h"
#include "tables/PayrollTables.h"

namespace kebank::report {

// The report engine that lays out and renders the module's documents.
using namespace kebank::reportengine;
namespace {

using text::w;

// PlanDataSet moves this cursor and EmployeeValues::set reads the name fields from it, so both
// must use the same table object.
xbase::Cursor& spisCursor(ModuleContext& ctx) { return ctx.payrollTables->spisTable().cursor(); }

// First character of a text, or nothing for an empty one.
std::string firstChar(const std::string& s) { return s.substr(0, 1); }

// "Surname N. P." as the register prints names: the first letters of the
// name and patronymic, each followed by a dot, even when they are empty.
std::string initials(const std::string& surname, const std::string& name, const std::string& patron) {
  // An empty name or patronymic keeps its dot: ("Ivanov", "", "Petr") gives "Ivanov . P.".
  return surname + " " + firstChar(name) + "." + " " + firstChar(patron) + ".";
}

// Pads with zeros on the left to two characters, so 3 gives "03" and 12 stays "12".
std::string twoDigits(int n) { return PadL(std::to_string(n), 2, '0'); }

// Ten planned employees with two left out give 8, which RecCount prints and rows() returns.
int64_t printedRows(const bankfile::RunPlan& plan) {
  return static_cast<int64_t>(plan.employees().size()) - plan.excludedCount();
}

// The plan's employees not left out, in its order, as the report's master
// data; the employee table is moved to each one's record, and past the end
// of the table once the plan is done, as a walk over the table ends.
class PlanDataSet final : public DataSet {
 public:
  // Keeps a reference to the plan's vector, so the plan must outlive the data set.
  PlanDataSet(xbase::Cursor& c, const bankfile::RunPlan& plan) : c_(c), employees_(plan.employees()) {}
  void first() override {
    at_ = 0;
    settle();
  }
  void next() override {
    ++at_;
    settle();
  }
  bool eof() const override { return at_ >= employees_.size(); }
  // The employee of the current row; nullptr past the last one.
  const bankfile::PlannedEmployee* current() const { return eof() ? nullptr : &employees_[at_]; }

 private:
  // Skips every excluded entry before moving the table. With [A, B excluded, C], first() stands on
  // A and next() jumps to C. One more next() reaches eof, and goTo(0) leaves the table past its
  // end.
  void settle() {
    while (!eof() && employees_[at_].excluded) ++at_;
    c_.goTo(eof() ? 0 : static_cast<uint32_t>(employees_[at_].recNo));
  }
  xbase::Cursor& c_;
  const std::vector<bankfile::PlannedEmployee>& employees_;
  size_t at_ = 0;
};

// A field of an open table as a report value, typed by the field's kind.
Value fieldValue(const xbase::Cursor& c, const std::string& field) {
  const int i = c.fieldIndex(field);
  // An unknown field throws instead of printing an empty value, so a template naming a wrong field
  // fails the run.
  if (i < 0) throw xbase::XbaseError("Field not found: " + field);
  const xbase::FieldDef& f = c.fields()[static_cast<size_t>(i)];
  switch (f.type) {
    case 'D': return Value::date(c.fieldDate(f.name));
    case 'L': return Value::boolean(c.fieldBool(f.name));
    case 'N': {
      // The fixed value carries four decimals. With no decimals, a stored 42 arrives as 420000 and
      // prints as the integer 42. Otherwise it stays a money value.
      const int64_t fixed = c.fieldFixedAt(i);
      if (f.decimals == 0) return Value::integer(fixed / 10000);
      return Value::money(fixed);
    }
    default: return Value::text(c.fieldStringAt(i));
  }
}

}  // namespace

// With year "2024", iStartMes 1 and run month 3, DateStart is "01.01.2024" and DateFin is
// "31.03.2024". std::stoi throws std::invalid_argument when sOtchGod is not a number.
void setRunValues(ModuleContext& ctx, ReportVariables& vars, const bankfile::RunPlan& plan) {
  const IniFile& ini = ctx.env->iniFirm;
  const std::string& year = ctx.env->sOtchGod;
  const int32_t startMes = ini.readInteger("Main", "iStartMes", 1);
  const int32_t lastMes = RunMonth(*ctx.env);
  const int days = daysInMonth(std::stoi(year), lastMes);

  vars.setText("DateStart", "01." + twoDigits(startMes) + "." + year);
  vars.setText("DateFin", std::to_string(days) + "." + twoDigits(lastMes) + "." + year);
  vars.setText("Period", PaymentPeriod(*ctx.env));
  vars.setInteger("DateSost", ini.readInteger("Main", "iDateSost", 1));
  vars.setText("FioDir", initials(ini.readString("Firma", "sSurnameRuk", ""), ini.readString("Firma", "sNameRuk", ""),
                                  ini.readString("Firma", "sPatronRuk", "")));
  vars.setText("N_PPOR", ini.readString("Bank", "sNomPP", "1"));
  vars.setText("N_REESTR", ini.readString("Bank", "sNomReestr", "1"));
  vars.setInteger("D_PPOR", ini.readInteger("Bank", "iDatePP", 0));
  vars.setText("TELBUH", ini.readString("Firma", "sTelBuh", ""));
  vars.setText("KODORG", ini.readString("BankZure", "sKodFirm", "1234"));
  vars.setText("NAMEFIL", ini.readString("BankZure", "sNameFil", w("Наименование филиала Сбербанка")));
  vars.setInteger("DATEDOG", ini.readInteger("BankZure", "iDateDog", 0));
  // Only the first four characters are kept. A shorter value is used as it is.
  vars.setText("FILBANK", ini.readString("BankZure", "sFilBank", "0000").substr(0, 4));
  // NOMSHET and R_SHET_SBER read the same key, so they always hold the same text; the default is
  // twenty zeros.
  vars.setText("NOMSHET", ini.readString("BankZure", "sNomShet", std::string(20, '0')));
  vars.setText("R_SHET_SBER", ini.readString("BankZure", "sNomShet", std::string(20, '0')));
  vars.setText("NAME_FIL_SBER", ini.readString("BankZure", "sNameFil", w("Наименование")));
  vars.setText("OGRN", ini.readString("Firma", "sKodOGRN", "00"));
  // Counted from the plan, not from the table, so left-out employees do not raise the total.
  vars.setInteger("RecCount", printedRows(plan));
  // Read at whatever record the firm table currently stands on; nothing here moves it.
  xbase::Cursor& firma = ctx.payrollTables->firmaTable().cursor();
  vars.setText("FioBux", initials(firma.fieldString("SURNAME"), firma.fieldString("NAME2"), firma.fieldString("PATRON")));
}

EmployeeValues::EmployeeValues(ModuleContext& ctx, int job) : ctx_(ctx), job_(job) {
  const int32_t code = ctx.env->iniFirm.readInteger("Bank", "iIspList", 1);
  // A zero or negative code falls back to 1.
  incomeCode_ = code > 0 ? code : 1;
}

// The cursor must already stand at e's record, since FamIO is read from the table and not from the
// plan.
void EmployeeValues::set(ReportVariables& vars, const bankfile::PlannedEmployee& e) const {
  const xbase::Cursor& spis = spisCursor(ctx_);
  const text::Kopecks amount = e.amount;

  // An amount of 0 sets bViewMan false and NotViewMan true, which hides the row.
  vars.setBoolean("bViewMan", amount > 0);
  // An employee with no account prints NoAccountText in place of an empty cell.
  vars.setText("SCH_MAN", e.account.empty() ? bankfile::NoAccountText() : e.account);
  vars.setText("KART_MAN", e.card);
  vars.setText("KodVidDoxIspList", std::to_string(incomeCode_));
  vars.setMoney("YdIspList", text::fixed4Of(e.withheld));

  // The address variables are set only in job 1.
  if (job_ == 1) {
    vars.setText("ADRPASP", bankfile::GetAdresMan(ctx_));
    // Commas in the actual address become spaces.
    vars.setText("ADRFACT", ReplaceChar(bankfile::GetAnkStr(ctx_, ctx_.payrollTables->ankTable(), "FT_ADRESS"), ',', ' '));
  }

  vars.setMoney("InHand", text::fixed4Of(amount));
  vars.setText("SumPropis", amountInWords(text::fixed4Of(amount)));
  vars.setBoolean("NotViewMan", amount == 0);
  vars.setText("FamIO", initials(spis.fieldString("SURNAME"), spis.fieldString("NAME"), spis.fieldString("PATRON")));
}

// templates is declared before tpl, so it is built before tpl binds to one of its entries;
// reordering these members would leave tpl referring to an unbuilt object. The callbacks capture
// this State by reference, which stays valid because it lives on the heap and RegisterReport
// cannot be copied.
struct RegisterReport::State {
  State(ModuleContext& c, int job, const bankfile::RunPlan& p)
      : ctx(c), vars(*c.vars), plan(p), employee(c, job), data(spisCursor(c), p), tpl(templates.reportFor(job)) {}
  ModuleContext& ctx;
  ReportVariables& vars;
  const bankfile::RunPlan& plan;
  const EmployeeValues employee;
  PlanDataSet data;
  const JobTemplates templates;
  const ReportTemplate& tpl;
  PrepareCallbacks cb;
};

RegisterReport::RegisterReport(ModuleContext& ctx, int job, const bankfile::RunPlan& plan)
    : s_(std::make_unique<State>(ctx, job, plan)) {
  // Run-level variables are set once, before any layout can read them.
  setRunValues(ctx, s_->vars, plan);
  State& s = *s_;
  // The engine also calls back on the step past the last row; there is no
  // employee there.
  s.cb.onRecord = [&s] {
    if (const bankfile::PlannedEmployee* e = s.data.current()) s.employee.set(s.vars, *e);
  };
  // Aliases are matched in upper case, so "aptSpis" works. An unknown alias throws, and an
  // inactive table or one past its end gives an empty value.
  s.cb.fields = [&s](const std::string& alias, const std::string& field) -> Value {
    const std::string a = text::upper1251(alias);
    tables::Table* t = nullptr;
    if (a == "APTSPIS") t = &s.ctx.payrollTables->spisTable();
    else if (a == "APTFIRMA") t = &s.ctx.payrollTables->firmaTable();
    else if (a == "APTANK") t = &s.ctx.payrollTables->ankTable();
    else throw xbase::XbaseError("Unknown table: " + alias);
    if (!t->active() || t->cursor().eof()) return Value();
    return fieldValue(t->cursor(), field);
  };
  // The template's ANK_GO_SP call seeks the current employee in the ank table.
  s.cb.userFunction = makeBankUserFunction([&s] { return bankfile::SeekEmployee(s.ctx, s.ctx.payrollTables->ankTable()); });
}

RegisterReport::~RegisterReport() = default;

int64_t RegisterReport::rows() const { return printedRows(s_->plan); }

int RegisterReport::writePdf(const std::filesystem::path& pdf, ui::Progress* progress) {
  os::requireReplaceableOutput(pdf, "%PDF-");  // never a table, settings file, link or FIFO
  // onRow is set on a copy, so show() keeps the callbacks without a progress. With a null progress
  // the layout cannot be cancelled.
  PrepareCallbacks cb = s_->cb;
  cb.onRow = [progress](int64_t rows) {
    if (!progress) return;
    progress->update(rows);
    if (progress->cancelled()) throw LayoutStopped{};
  };
  return preparePdf(s_->tpl, s_->data, s_->vars, cb, pdf);
}

int RegisterReport::show(const std::function<void(IncrementalReport&)>& preview) {
  IncrementalReport report(s_->tpl, s_->data, s_->vars, s_->cb);
  preview(report);
  // Closed before the end, the preview leaves the rest unprinted.
  return static_cast<int>(report.store().pageCount());
}

}  // namespace kebank::report
