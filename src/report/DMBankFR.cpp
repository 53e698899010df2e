#include "report/DMBankFR.h"

#include <filesystem>
#include <memory>

#include "bankfile/AddressText.h"
#include "bankfile/BankFile.h"
#include "bankfile/BankLines.h"
#include "bankfile/CardAccount.h"
#include "bankfile/EmployeePay.h"
#include "bankfile/RunPlan.h"
#include "check/PaymentCheck.h"
#include "common/Clipdelp.h"
#include "common/Dates.h"
#include "common/Environment.h"
#include "common/IniFile.h"
#include "platform/os/Errors.h"
#include "common/ModuleContext.h"
#include "common/RunMonth.h"
#include "common/TextUtils.h"
#include "platform/os/Path.h"
#include "platform/os/SafeFile.h"
#include "platform/report/ReportEngine.h"
#include "platform/report/ReportVariables.h"
#include "platform/text/CodePage.h"
#include "platform/ui/Ui.h"
#include "report/BankRep.h"
#include "report/NumTools.h"
#include "tables/DMSpis.h"
#include "tables/LibTA.h"

namespace kebank::report {
namespace {

using text::w;
namespace fs = std::filesystem;

xbase::Cursor& spisCursor(ModuleContext& ctx) { return ctx.dmSpis->apTSpis().cursor(); }

// First character of a text, or nothing for an empty one.
std::string firstChar(const std::string& s) { return s.substr(0, 1); }

// "Surname N. P." as the register prints names: the first letters of the
// name and patronymic, each followed by a dot, even when they are empty.
std::string initials(const std::string& surname, const std::string& name, const std::string& patron) {
  return surname + " " + firstChar(name) + "." + " " + firstChar(patron) + ".";
}

std::string twoDigits(int n) { return PadL(std::to_string(n), 2, '0'); }

// The employee table walked as the report's master data; employees the
// user left out at the check are stepped over.
class SpisDataSet final : public DataSet {
 public:
  SpisDataSet(xbase::Cursor& c, const bankfile::RunPlan* plan) : c_(c), plan_(plan) {}
  void first() override {
    c_.goTop();
    skipExcluded();
  }
  void next() override {
    c_.skip(1);
    skipExcluded();
  }
  bool eof() const override { return c_.eof(); }

 private:
  void skipExcluded() {
    if (plan_ && plan_->excludedCount() > 0)
      while (!c_.eof() && plan_->excluded(static_cast<int32_t>(c_.recNo()))) c_.skip(1);
  }
  xbase::Cursor& c_;
  const bankfile::RunPlan* plan_;
};

// A field of an open table as a report value, typed by the field's kind.
Value fieldValue(const xbase::Cursor& c, const std::string& field) {
  const int i = c.fieldIndex(field);
  if (i < 0) throw xbase::XbaseError("Field not found: " + field);
  const xbase::FieldDef& f = c.fields()[static_cast<size_t>(i)];
  switch (f.type) {
    case 'D': return Value::date(c.fieldDate(f.name));
    case 'L': return Value::boolean(c.fieldBool(f.name));
    case 'N': {
      std::string raw(c.fieldRawAt(i));
      const auto b = raw.find_first_not_of(' ');
      raw = b == std::string::npos ? std::string() : raw.substr(b);
      int64_t fixed = 0;
      if (!parseFixed(raw, fixed)) fixed = 0;
      if (f.decimals == 0) return Value::integer(fixed / 10000);
      return Value::money(fixed);
    }
    default: return Value::text(c.fieldStringAt(i));
  }
}

// The number of employees the register will hold when every one of them is
// paid 0, from the run's plan (those left out not counted); 0 as soon as one
// is paid anything, and 0 when none is selected.
int64_t allZeroAmounts(const bankfile::RunPlan& plan) {
  int64_t employees = 0;
  for (const bankfile::PlannedEmployee& e : plan.employees()) {
    if (e.excluded) continue;
    if (e.amount > 0) return 0;
    ++employees;
  }
  return employees;
}

}  // namespace

ManConditions ManConditions::read(const ModuleContext& ctx) {
  ManConditions c;
  c.bank = bankfile::BankSettings::read(*ctx.env);
  c.iIspList = ctx.env->iniFirm.readInteger("Bank", "iIspList", 1);
  return c;
}

void SetManVariables(ModuleContext& ctx, ReportVariables& vars) {
  SetManVariables(ctx, vars, ManConditions::read(ctx));
}

void SetManVariables(ModuleContext& ctx, ReportVariables& vars, const ManConditions& c) {
  xbase::Cursor& spis = spisCursor(ctx);
  // The engine also calls back on the step past the last record; there is no
  // employee there, so there is nothing to compute or to tell the library.
  if (spis.eof()) return;

  // The amount the bank file pays this employee: the plan's, or computed
  // the same way.
  const bankfile::PlannedEmployee* planned = ctx.plan ? ctx.plan->find(static_cast<int32_t>(spis.recNo())) : nullptr;
  payroll::Money amount = 0, withheld = 0;
  bankfile::CardDetails card;
  if (planned) {
    amount = planned->excluded ? 0 : planned->amount;
    withheld = planned->withheld;
    card.card = planned->card;
    card.account = planned->account;
  } else {
    amount = bankfile::EmployeeAmount(ctx, c.bank);
    withheld = bankfile::SumYdIspList(ctx, c.bank);
    card = bankfile::GetCardDetails(ctx, c.bank.iFilBik, c.bank.sBikMan);
  }
  withheld = bankfile::RoundToKopecks(withheld);
  const int32_t code = c.iIspList > 0 ? c.iIspList : 1;

  vars.setBoolean("bViewMan", amount > 0);
  vars.setText("SCH_MAN", card.account.empty() ? bankfile::NoAccountText() : card.account);
  vars.setText("KART_MAN", card.card);
  vars.setText("KodVidDoxIspList", std::to_string(code));
  vars.setMoney("YdIspList", withheld);

  if (ctx.job == 1) {
    vars.setText("ADRPASP", bankfile::GetAdresMan(ctx));
    vars.setText("ADRFACT", ReplaceChar(bankfile::GetAnkStr(ctx, ctx.dmSpis->apTAnk(), "FT_ADRESS"), ',', ' '));
  }

  vars.setMoney("InHand", amount);
  vars.setText("SumPropis", SumPropisRub(amount));
  vars.setBoolean("NotViewMan", amount == 0);
  vars.setText("FamIO", initials(spis.fieldString("SURNAME"), spis.fieldString("NAME"), spis.fieldString("PATRON")));
}

void SetRunVariables(ModuleContext& ctx, ReportVariables& vars) {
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
  vars.setText("FILBANK", ini.readString("BankZure", "sFilBank", "0000").substr(0, 4));
  vars.setText("NOMSHET", ini.readString("BankZure", "sNomShet", std::string(20, '0')));
  vars.setText("R_SHET_SBER", ini.readString("BankZure", "sNomShet", std::string(20, '0')));
  vars.setText("NAME_FIL_SBER", ini.readString("BankZure", "sNameFil", w("Наименование")));
  vars.setText("OGRN", ini.readString("Firma", "sKodOGRN", "00"));
  vars.setInteger("RecCount", spisCursor(ctx).count());
  xbase::Cursor& firma = ctx.dmSpis->apTFirma().cursor();
  vars.setText("FioBux", initials(firma.fieldString("SURNAME"), firma.fieldString("NAME2"), firma.fieldString("PATRON")));
}

namespace {

// The one line that ends a run which made no bank file: what was not made,
// and whether the conditions of the run were stored. Empty when a file was
// made or only the check ran.
std::string runEndedText(int job, const RunJobResult& r) {
  switch (r.outcome) {
    case RunJobOutcome::Cancelled:
    case RunJobOutcome::Stopped:
      return bankfile::JobTitle(job) + w(" не сформирован: условия не сохранены, файл для банка не создан.");
    case RunJobOutcome::NoFileWanted:
    case RunJobOutcome::BankFileNotMade:
      return r.conditionsStored ? w("Файл для банка не создан; условия формирования сохранены.")
                                : w("Файл для банка не создан, условия не сохранены.");
    case RunJobOutcome::BankFileMade:
    case RunJobOutcome::Checked:
      break;
  }
  return {};
}

RunJobResult runJobSteps(ModuleContext& ctx, int job, const RunJobHooks& hooks) {
  RunJobResult result;
  ctx.job = job;
  IniFile& settings = ctx.env->iniFirm;
  xbase::Cursor& spis = spisCursor(ctx);
  // The conditions are held from the dialog on and reach the settings file
  // only at the run's point of no return, once its last question has been
  // answered (MakeBankFile); the plan serves the run and ends with it.
  struct RunScope {
    ModuleContext& ctx;
    IniFile& settings;
    ~RunScope() {
      ctx.plan = nullptr;
      settings.dropWrites();
    }
  } scope{ctx, settings};
  check::PaymentCheckResult checked;
  for (;;) {
    settings.holdWrites();
    // The conditions list every employee, also when they open again after
    // an earlier pass applied its selection.
    spis.setFilter("");
    if (!hooks.showDialog(job)) return result;
    // An organisation code that cannot be right is refused before anything
    // is checked, printed or written; on screen the conditions open again.
    const std::string codeProblem = bankfile::OrganisationCodeProblem(
        settings.readString(bankfile::kBankZureSection, "sKodFirm", "1234"), settings.path());
    if (!codeProblem.empty()) {
      if (ctx.ui->isBatch()) throw KeBankError(codeProblem);
      ctx.ui->messageDlg(codeProblem, ui::MsgType::Warning, ui::mbOK, 0);
      continue;
    }
    spis.setFilter(settings.readString("Main", "sFilSpis", ""));
    ctx.plan = nullptr;
    checked = check::PaymentCheck(ctx, job);
    if (checked.cancelled) {
      // Cancel at the check's progress takes the clerk back to the
      // conditions, as "Вернуться к условиям" does; Ctrl+C in batch mode
      // stops the run. Nothing is written either way.
      if (!ctx.ui->isBatch()) continue;
      result.outcome = RunJobOutcome::Stopped;
      return result;
    }
    if (hooks.checked) hooks.checked(checked.report);
    check::ProblemChoice choice = check::ProblemChoice::Continue;
    if (!checked.report.clean() && hooks.showProblems) choice = hooks.showProblems(checked.report);
    if (hooks.checkOnly) {
      result.outcome = RunJobOutcome::Checked;
      return result;
    }
    if (choice == check::ProblemChoice::BackToConditions) continue;
    if (checked.report.counts().count(check::FindingCode::StaleIndex) != 0 &&
        choice != check::ProblemChoice::Stop) {
      // The employees cannot be walked through such an index: whatever the
      // choice, the run ends here as on any damaged index, with nothing
      // written.
      std::string why;
      for (const check::Finding& f : checked.report.findings)
        if (f.code == check::FindingCode::StaleIndex) why += (why.empty() ? "" : "\r\n") + f.text;
      throw KeBankError(why);
    }
    if (choice == check::ProblemChoice::Stop) {
      result.outcome = RunJobOutcome::Stopped;
      return result;
    }
    if (choice == check::ProblemChoice::ExcludeProblems) checked.plan.exclude(checked.report.excludableRecords());
    try {
      // A settings file that could not take the conditions is told now,
      // before the report, not when the bank file is about to be made.
      settings.requireWritable();
      break;
    } catch (const IoError& e) {
      // On screen the conditions stay open on a settings file that cannot
      // be written, as the dialog does when it writes them itself.
      if (ctx.ui->isBatch()) throw;
      ctx.ui->messageDlg(e.what(), ui::MsgType::Warning, ui::mbOK, 0);
    }
  }
  ctx.plan = &checked.plan;

  // The job's template goes to disk once, for the user to look at or edit;
  // the run always prepares the report from the built-in template.
  const std::string& dirExe = ctx.env->sDirExe;
  const fs::path templatePath = os::resolvePath(dirExe + templateFileName(job));
  std::error_code ec;
  // A link (even one leading nowhere) or a FIFO under the template's name is
  // refused rather than written through.
  os::requireRegularOrMissing(templatePath);
  if (os::pathKind(templatePath) == os::PathKind::Missing) {
    const fs::path bankDir = os::resolvePath(dirExe + "bank");
    if (!fs::exists(bankDir, ec) && !fs::create_directory(bankDir, ec))
      throw IoError(w("Не удалось создать каталог ") + os::toModuleText(bankDir) + ": " + ec.message());
    writeTemplateFile(job, templatePath);
  }

  ReportVariables& vars = *ctx.vars;
  SetRunVariables(ctx, vars);
  if (checked.plan.excludedCount() > 0)
    vars.setInteger("RecCount", vars.get("RecCount").rawNumber() - checked.plan.excludedCount());

  const TDModRep rep;
  const ReportTemplate& tpl = rep.reportFor(job);
  const ManConditions conditions = ManConditions::read(ctx);
  SpisDataSet data(spis, ctx.plan);

  // An account rule that pays at a chosen bank with no bank chosen finds
  // nobody's account: the user decides before anything is printed (No is
  // the default). Only the register and the reissue list use the rule.
  if ((job == 0 || job == 2) && bankfile::NoBankChosen(conditions.bank)) {
    const std::string warning =
        w("Выбран карточный счёт по БИК банка, но банк не выбран (ключ sBikMan в разделе [Bank] файла ") +
        settings.path() +
        w("): счёт сотрудника по этому правилу не будет найден, и в файл для банка попадёт \"") +
        bankfile::NoAccountText() + w("\". Продолжить?");
    if (ctx.ui->messageDlg(warning, ui::MsgType::Warning, ui::mbYes | ui::mbNo, 0, ui::Question::NoBankChosen) !=
        ui::idYes) {
      result.outcome = RunJobOutcome::Stopped;
      return result;
    }
  }

  // Every amount 0 is more often a wrong period or a payroll library that
  // does not see this installation than a real register: the user decides
  // before anything is printed. No ends the run as Cancel does below.
  if (job == 0) {
    if (const int64_t employees = allZeroAmounts(checked.plan); employees > 0) {
      const std::string warning = w("У всех выбранных сотрудников (") + std::to_string(employees) +
                                  w(") сумма к выплате равна 0. Продолжить?");
      if (ctx.ui->messageDlg(warning, ui::MsgType::Warning, ui::mbYes | ui::mbNo, 0, ui::Question::ZeroAmounts) !=
          ui::idYes) {
        result.outcome = RunJobOutcome::Stopped;
        return result;
      }
    }
  }

  const int64_t total = vars.get("RecCount").rawNumber();
  // Batch runs show a progress while the PDF is written; on screen the
  // preview shows the pages as they are laid out instead.
  std::unique_ptr<ui::Progress> progress;
  if (ctx.ui->isBatch()) progress = ctx.ui->beginCancellableProgress(w("Подготовка отчёта"), total);

  PrepareCallbacks cb;
  cb.onRecord = [&] { SetManVariables(ctx, vars, conditions); };
  cb.fields = [&](const std::string& alias, const std::string& field) -> Value {
    const std::string a = text::upper1251(alias);
    tables::Table* t = nullptr;
    if (a == "APTSPIS") t = &ctx.dmSpis->apTSpis();
    else if (a == "APTFIRMA") t = &ctx.dmSpis->apTFirma();
    else if (a == "APTANK") t = &ctx.dmSpis->apTAnk();
    else throw xbase::XbaseError("Unknown table: " + alias);
    if (!t->active() || t->cursor().eof()) return Value();
    return fieldValue(t->cursor(), field);
  };
  cb.userFunction = makeBankUserFunction([&ctx] {
    return bankfile::SeekEmployee(ctx, ctx.dmSpis->apTAnk());
  });
  cb.onRow = [&](int64_t rows) {
    if (!progress) return;
    progress->update(rows);
    if (progress->cancelled()) throw LayoutStopped{};
  };

  // Stopped, the run ends here: the half-made PDF is discarded, nothing more
  // is shown, and the settings stay as the dialog stored them.
  try {
    if (ctx.ui->isBatch()) {
      result.pdfPath = hooks.pdfPath.empty() ? dirExe + "ved.pdf" : hooks.pdfPath;
      const fs::path pdf = os::resolvePath(result.pdfPath);
      os::requireReplaceableOutput(pdf, "%PDF-");  // never a table, settings file, link or FIFO
      result.pages = preparePdf(tpl, data, vars, cb, pdf);
      progress.reset();
    } else {
      IncrementalReport report(tpl, data, vars, cb);
      hooks.preview(report);
      // Closed before the end, the preview leaves the rest unprinted.
      result.pages = static_cast<int>(report.store().pageCount());
    }
  } catch (const LayoutStopped&) {
    progress.reset();
    result.outcome = RunJobOutcome::Stopped;
    result.pdfPath.clear();
    result.pages = 0;
    return result;
  }

  result.outcome = RunJobOutcome::NoFileWanted;
  if (ctx.ui->messageDlg(w("Подготовить файл с данными?"), ui::MsgType::Confirmation, ui::mbYes | ui::mbNo, 0,
                         ui::Question::PrepareBankFile) == ui::idYes) {
    result.outcome = hooks.makeBankFile(job) ? RunJobOutcome::BankFileMade : RunJobOutcome::BankFileNotMade;
    result.conditionsStored = !settings.holdingWrites();
  }
  return result;
}

}  // namespace

RunJobResult RunJob(ModuleContext& ctx, int job, const RunJobHooks& hooks) {
  const RunJobResult result = runJobSteps(ctx, job, hooks);
  if (const std::string told = runEndedText(job, result); !told.empty())
    ctx.ui->messageDlg(told, ui::MsgType::Information, ui::mbOK, 0);
  return result;
}

}  // namespace kebank::report
