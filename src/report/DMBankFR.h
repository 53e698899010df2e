// The register run (data module TDModBank): shows the conditions dialog,
// writes the job's built-in template file when missing, applies the stored
// selection of employees, sets the run's report variables, prepares the
// report while computing each employee's values, shows it, and offers to
// write the bank file.
//
// The dialog and the bank-file preparation reach the run as function objects,
// so that the run is tested without windows and the layers stay apart.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "bankfile/BankSettings.h"
#include "check/Finding.h"
#include "platform/payroll/PayrollApi.h"

namespace kebank {
struct ModuleContext;
}
namespace kebank::report {
class ReportVariables;
class IncrementalReport;
}

namespace kebank::report {

// The conditions that the per-employee computation reads. They are read once
// per run: nothing writes them while the report is prepared. The amount and
// the sum withheld follow the bank file's conditions (bankfile::BankSettings),
// so the printed register and the file are computed alike.
struct ManConditions {
  bankfile::BankSettings bank;
  int32_t iIspList = 1;  // "Bank" iIspList

  static ManConditions read(const ModuleContext& ctx);
};

// SetManVariables: the values of the employee at the current record of
// SPIS.DBF, as report variables (bViewMan, SCH_MAN, KART_MAN,
// KodVidDoxIspList, YdIspList, ADRPASP and ADRFACT in job 1, InHand,
// SumPropis, NotViewMan, FamIO). Sets ctx.currentListSum for that employee.
//
// InHand is bankfile::EmployeeAmount, the amount the bank file pays (rounded
// to kopecks, never below zero); YdIspList is the file's sum withheld under
// writs, rounded the same way. A row with NotViewMan is not printed in the
// register, as the file has no line for it.
void SetManVariables(ModuleContext& ctx, ReportVariables& vars, const ManConditions& c);
void SetManVariables(ModuleContext& ctx, ReportVariables& vars);

// Sets the run-level variables (DateStart, DateFin, Period, DateSost, FioDir,
// N_PPOR, N_REESTR, D_PPOR, TELBUH, KODORG, NAMEFIL, DATEDOG, FILBANK,
// NOMSHET, R_SHET_SBER, NAME_FIL_SBER, OGRN, RecCount, FioBux) in that order.
// Period is the month and year the register pays for, as its heading says
// it ("за март 2024 г.", "за 1-ю половину марта 2024 г.").
void SetRunVariables(ModuleContext& ctx, ReportVariables& vars);

struct RunJobHooks {
  // ShowYslBnk(job): true when the user confirmed the conditions.
  std::function<bool(int job)> showDialog;
  // MakeBankFile(job): true when the bank file was made.
  std::function<bool(int job)> makeBankFile;
  // Shows the report as it is laid out (PreviewReport), which may lay out
  // all of it or stop early (the window closed); in batch mode it is not
  // called: the report goes straight to pdfPath.
  std::function<void(IncrementalReport&)> preview;
  // Batch mode: where the report's PDF goes (Windows-1251); empty = sDirExe + "ved.pdf".
  std::string pdfPath;
  // The check before sending found something: the user decides. Not called
  // for a clean check; missing, the run goes on as the conditions say.
  std::function<check::ProblemChoice(const check::CheckReport&)> showProblems;
  // Told the report of every check made (clean or not), before the run goes on.
  std::function<void(const check::CheckReport&)> checked;
  // Only the check: the run ends after it (and after showProblems), with
  // nothing prepared, written or stored.
  bool checkOnly = false;
};

enum class RunJobOutcome {
  Cancelled,        // the dialog was not confirmed: nothing else happened
  Stopped,          // the user stopped the check (batch mode) or preparing the report, or
                    // said No to a register in which every amount is 0: nothing printed or written
  NoFileWanted,     // the report was shown; the bank file was declined
  BankFileMade,
  BankFileNotMade,  // asked for, but not made (the user was told why)
  Checked,          // checkOnly: the check ran; nothing else happened
};

struct RunJobResult {
  RunJobOutcome outcome = RunJobOutcome::Cancelled;
  // The conditions of the run reached the settings file: only once the run
  // went past its last question (MakeBankFile), never on an earlier exit.
  bool conditionsStored = false;
  std::string pdfPath;  // batch mode: the report's PDF (Windows-1251)
  int pages = 0;
};

// RunJob(job): the whole register run. Once the conditions are confirmed,
// the check before sending walks the selection and computes every employee's
// values (the run's plan); with findings the user continues, leaves out the
// employees with account or card errors (of the register and the file
// alike), goes back to the conditions, or stops; Cancel while the check runs
// goes back to the conditions too (in batch mode, Ctrl+C stops the run). The
// conditions the dialog stores reach the settings file only once the run has
// gone past its last question (the bank file's, MakeBankFile); a run that ends
// before a bank file is made tells the user so in one line, with what was kept.
// In job 0, a selection in which every
// employee's amount is 0 is a warning the user confirms before the report is
// prepared. Errors (a template that cannot be written, a selection the table
// engine rejects, ...) end it by exception.
RunJobResult RunJob(ModuleContext& ctx, int job, const RunJobHooks& hooks);

}  // namespace kebank::report
