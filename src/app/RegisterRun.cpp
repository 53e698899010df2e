#include "app/RegisterRun.h"

#include <memory>
#include <ostream>

#include "app/BankMain.h"
#include "app/CheckOutput.h"
#include "bankfile/BankSettings.h"
#include "bankfile/CardAccount.h"
#include "check/PaymentCheck.h"
#include "common/Environment.h"
#include "common/IniFile.h"
#include "common/ModuleContext.h"
#include "platform/os/Errors.h"
#include "platform/os/Path.h"
#include "platform/report/ReportVariables.h"
#include "platform/text/CodePage.h"
#include "platform/ui/Ui.h"
#include "report/Templates.h"
#include "report/RegisterReport.h"
#include "tables/PayrollTables.h"

namespace kebank::app {
namespace {

using text::w;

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

// The one line that ends a run which made no bank file: what was not made,
// and whether the conditions of the run were stored. Empty when a file was
// made or only the check ran.
std::string runEndedText(int job, const RegisterRunResult& r) {
  switch (r.outcome) {
    case RegisterOutcome::Cancelled:
    case RegisterOutcome::Stopped:
      return bankfile::JobTitle(job) + w(" не сформирован: условия не сохранены, файл для банка не создан.");
    case RegisterOutcome::NoFileWanted:
    case RegisterOutcome::BankFileNotMade:
      return r.conditionsStored ? w("Файл для банка не создан; условия формирования сохранены.")
                                : w("Файл для банка не создан, условия не сохранены.");
    case RegisterOutcome::BankFileMade:
    case RegisterOutcome::Checked:
      break;
  }
  return {};
}

// One run's steps, in the order they happen. Each step returns false when
// the run ends there, with result.outcome saying how.
class Run {
 public:
  Run(ModuleContext& ctx, int job, const RegisterRunServices& sv)
      : ctx_(ctx), job_(job), sv_(sv), settings_(ctx.env->iniFirm), spis_(ctx.payrollTables->spisTable().cursor()) {}

  // The conditions are held from the dialog on and reach the settings file
  // only at the run's point of no return, once its last question has been
  // answered (in the bank file); on any earlier exit they are dropped.
  ~Run() { settings_.dropWrites(); }

  RegisterRunResult run() {
    if (agreeOnPlan() && prepareDocument() && confirmWarnings() && printDocument()) makeBankFile();
    return std::move(result_);
  }
  // The summary of the bank file made; empty when none was.
  const std::string& summary() const { return summary_; }

 private:
  bool batch() const { return ctx_.ui->isBatch(); }

  // Steps 1 to 3: the conditions, the check that makes the plan, and the
  // user's choice over its findings; back to the conditions as often as the
  // user goes back.
  bool agreeOnPlan() {
    for (;;) {
      settings_.holdWrites();
      // The conditions list every employee, also when they open again after
      // an earlier pass applied its selection.
      spis_.setFilter("");
      if (!sv_.showConditions(job_)) return end(RegisterOutcome::Cancelled);
      // An organisation code that cannot be right is refused before anything
      // is checked, printed or written; on screen the conditions open again.
      const std::string codeProblem = bankfile::OrganisationCodeProblem(
          settings_.readString(bankfile::kBankZureSection, "sKodFirm", "1234"), settings_.path());
      if (!codeProblem.empty()) {
        if (batch()) throw KeBankError(codeProblem);
        ctx_.ui->messageDlg(codeProblem, ui::MsgType::Warning, ui::mbOK, 0);
        continue;
      }
      spis_.setFilter(settings_.readString("Main", "sFilSpis", ""));
      checked_ = check::PaymentCheck(ctx_, job_);
      if (checked_.cancelled) {
        // Cancel at the check's progress takes the clerk back to the
        // conditions, as "Вернуться к условиям" does; Ctrl+C in batch mode
        // stops the run. Nothing is written either way.
        if (!batch()) continue;
        return end(RegisterOutcome::Stopped);
      }
      result_.checked = checked_.report;
      check::ProblemChoice choice = check::ProblemChoice::Continue;
      if (!checked_.report.clean() && sv_.showProblems) choice = sv_.showProblems(checked_.report);
      if (sv_.checkOnly) return end(RegisterOutcome::Checked);
      if (choice == check::ProblemChoice::BackToConditions) continue;
      if (checked_.report.counts().count(check::FindingCode::StaleIndex) != 0 &&
          choice != check::ProblemChoice::Stop)
        staleIndexEndsTheRun();
      if (choice == check::ProblemChoice::Stop) return end(RegisterOutcome::Stopped);
      if (choice == check::ProblemChoice::ExcludeProblems)
        checked_.plan.exclude(checked_.report.excludableRecords());
      try {
        // A settings file that could not take the conditions is told now,
        // before the report, not when the bank file is about to be made.
        settings_.requireWritable();
        return true;
      } catch (const IoError& e) {
        // On screen the conditions stay open on a settings file that cannot
        // be written, as the dialog does when it writes them itself.
        if (batch()) throw;
        ctx_.ui->messageDlg(e.what(), ui::MsgType::Warning, ui::mbOK, 0);
      }
    }
  }

  // The employees cannot be walked through a stale index: whatever the
  // user chose, the run ends here as on any damaged index, with nothing
  // written.
  [[noreturn]] void staleIndexEndsTheRun() const {
    std::string why;
    for (const check::Finding& f : checked_.report.findings)
      if (f.code == check::FindingCode::StaleIndex) why += (why.empty() ? "" : "\r\n") + f.text;
    throw KeBankError(why);
  }

  // The job's template goes to disk once, for the user to look at or edit;
  // the document is prepared from the built-in one and the plan, with the
  // run-level values set.
  bool prepareDocument() {
    report::ensureTemplateFile(ctx_.env->sDirExe, job_);
    document_ = std::make_unique<report::RegisterReport>(ctx_, job_, checked_.plan);
    return true;
  }

  // Step 4: the warnings the user decides before anything is printed (No is
  // the default of both).
  bool confirmWarnings() {
    // An account rule that pays at a chosen bank with no bank chosen finds
    // nobody's account. Only the register and the reissue list use the rule.
    if ((job_ == bankfile::kRegister || job_ == bankfile::kReissue) &&
        bankfile::NoBankChosen(bankfile::BankSettings::read(*ctx_.env))) {
      const std::string warning =
          w("Выбран карточный счёт по БИК банка, но банк не выбран (ключ sBikMan в разделе [Bank] файла ") +
          settings_.path() +
          w("): счёт сотрудника по этому правилу не будет найден, и в файл для банка попадёт \"") +
          bankfile::NoAccountText() + w("\". Продолжить?");
      if (!confirmed(warning, ui::Question::NoBankChosen)) return end(RegisterOutcome::Stopped);
    }
    // Every amount 0 is more often a wrong period or a payroll library that
    // does not see this installation than a real register.
    if (job_ == bankfile::kRegister) {
      if (const int64_t employees = allZeroAmounts(checked_.plan); employees > 0) {
        const std::string warning = w("У всех выбранных сотрудников (") + std::to_string(employees) +
                                    w(") сумма к выплате равна 0. Продолжить?");
        if (!confirmed(warning, ui::Question::ZeroAmounts)) return end(RegisterOutcome::Stopped);
      }
    }
    return true;
  }

  // Step 5: the document, written or shown. Stopped, the run ends here: the
  // half-made PDF is discarded, nothing more is shown.
  bool printDocument() {
    report::RegisterReport& document = *document_;
    try {
      if (batch()) {
        // Batch runs show a progress while the PDF is written; on screen
        // the preview shows the pages as they are laid out instead.
        result_.pdfPath = sv_.pdfPath.empty() ? ctx_.env->sDirExe + "ved.pdf" : sv_.pdfPath;
        const std::unique_ptr<ui::Progress> progress =
            ctx_.ui->beginCancellableProgress(w("Подготовка отчёта"), document.rows());
        result_.pages = document.writePdf(os::resolvePath(result_.pdfPath), progress.get());
      } else {
        result_.pages = document.show(sv_.preview);
      }
    } catch (const reportengine::LayoutStopped&) {
      result_.pdfPath.clear();
      result_.pages = 0;
      return end(RegisterOutcome::Stopped);
    }
    return true;
  }

  // Step 6: the bank file from the plan, the problem list beside it and the
  // summary.
  void makeBankFile() {
    result_.outcome = RegisterOutcome::NoFileWanted;
    if (!confirmed(w("Подготовить файл с данными?"), ui::Question::PrepareBankFile, ui::MsgType::Confirmation))
      return;
    result_.file = bankfile::MakeBankFile(ctx_, job_, checked_.plan, sv_.bankFile);
    result_.conditionsStored = !settings_.holdingWrites();
    if (!result_.file.made) {
      result_.outcome = RegisterOutcome::BankFileNotMade;
      return;
    }
    result_.outcome = RegisterOutcome::BankFileMade;
    summary_ = FileMadeSummary(job_, result_.file, SaveProblemList(ctx_, job_, result_.file, checked_.report));
    if (!batch()) ctx_.ui->messageDlg(summary_, ui::MsgType::Information, ui::mbOK, 0);
  }

  bool confirmed(const std::string& question, ui::Question which, ui::MsgType type = ui::MsgType::Warning) {
    return ctx_.ui->messageDlg(question, type, ui::mbYes | ui::mbNo, 0, which) == ui::idYes;
  }

  bool end(RegisterOutcome outcome) {
    result_.outcome = outcome;
    return false;
  }

 private:
  ModuleContext& ctx_;
  const int job_;
  const RegisterRunServices& sv_;
  IniFile& settings_;
  xbase::Cursor& spis_;
  check::PaymentCheckResult checked_;
  std::unique_ptr<report::RegisterReport> document_;
  RegisterRunResult result_;
  std::string summary_;
};

}  // namespace

int RegisterRunResult::exitStatus() const {
  switch (outcome) {
    case RegisterOutcome::Checked: return checked.clean() ? kExitOk : kExitDecision;
    case RegisterOutcome::Stopped: return kExitDecision;
    case RegisterOutcome::BankFileNotMade: return file.stopped ? kExitDecision : kExitError;
    case RegisterOutcome::Cancelled:
    case RegisterOutcome::NoFileWanted:
    case RegisterOutcome::BankFileMade: break;
  }
  return kExitOk;
}

RegisterRunResult RunRegister(ModuleContext& ctx, int job, const RegisterRunServices& services) {
  Run run(ctx, job, services);
  RegisterRunResult result = run.run();
  if (const std::string told = runEndedText(job, result); !told.empty())
    ctx.ui->messageDlg(told, ui::MsgType::Information, ui::mbOK, 0);
  // For the script that started a batch run: the files made, then the
  // summary of the bank file as the last line.
  if (std::ostream* out = services.batchOut;
      out && result.outcome != RegisterOutcome::Stopped && result.outcome != RegisterOutcome::Checked) {
    if (result.outcome == RegisterOutcome::BankFileMade) *out << text::cp1251ToUtf8(result.file.targetPath) << std::endl;
    if (!result.pdfPath.empty()) *out << text::cp1251ToUtf8(result.pdfPath) << std::endl;
    if (result.outcome == RegisterOutcome::BankFileMade) *out << text::cp1251ToUtf8(run.summary()) << std::endl;
  }
  return result;
}

}  // namespace kebank::app
