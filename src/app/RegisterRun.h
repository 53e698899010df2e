// The run of one job, top to bottom: the conditions dialog, the check before
// sending (which computes every employee's values once: the run's plan), the
// user's decisions, the printed document, the bank file and the summary.
// Everything the run prints and sends comes from the plan.
//
// What needs a window reaches the run as function objects, so that tests run
// it without windows; the order of the steps and every decision are here.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>

#include "bankfile/BankFile.h"
#include "check/Finding.h"

namespace kebank {
struct ModuleContext;
}
namespace kebank::reportengine {
class IncrementalReport;
}

namespace kebank::app {

struct RegisterRunServices {
  // The conditions dialog of the job: true when the user confirmed them.
  std::function<bool(int job)> showConditions;
  // The check found something: the user decides. Not called for a clean
  // check; missing, the run goes on.
  std::function<check::ProblemChoice(const check::CheckReport&)> showProblems;
  // On screen: shows the report as it is laid out (the preview), which may
  // lay out all of it or stop early. Not called in batch mode: the report
  // goes straight to pdfPath.
  std::function<void(reportengine::IncrementalReport&)> preview;
  // Batch mode: where the report's PDF goes (Windows-1251); empty = the
  // program directory's ved.pdf.
  std::string pdfPath;
  // Batch mode: the paths of the bank file and the PDF and the summary of
  // the file, one line each (UTF-8), for the script that started the run.
  std::ostream* batchOut = nullptr;
  // Only the check: the run ends after it, with nothing prepared, written or
  // stored.
  bool checkOnly = false;
  // Handed to the bank file: the day that names it, failures for tests.
  bankfile::BankFileOptions bankFile;
};

enum class RegisterOutcome {
  Cancelled,        // the dialog was not confirmed: nothing else happened
  Stopped,          // the user stopped the check (batch mode) or preparing the report, or
                    // said No to a warning before it: nothing printed or written
  NoFileWanted,     // the report was shown; the bank file was declined
  BankFileMade,
  BankFileNotMade,  // asked for, but not made (the user was told why)
  Checked,          // checkOnly: the check ran; nothing else happened
};

struct RegisterRunResult {
  RegisterOutcome outcome = RegisterOutcome::Cancelled;
  // The conditions of the run reached the settings file: only once the run
  // went past its last question (the bank file's), never on an earlier exit.
  bool conditionsStored = false;
  std::string pdfPath;  // batch mode: the report's PDF (Windows-1251)
  int pages = 0;
  check::CheckReport checked;    // the last check made
  bankfile::BankFileResult file;  // when the bank file was asked for

  // The batch exit status: 0 done, 1 a bank file asked for and not made, 3
  // stopped for the user's decision (or findings of the check alone).
  int exitStatus() const;
};

// RunRegister(job): the whole run.
//  1. The conditions dialog; an organisation code that cannot be right is
//     refused before anything is checked (on screen the dialog opens again).
//  2. The stored selection of employees is applied and the check before
//     sending walks it, computing the plan; Cancel goes back to the
//     conditions (Ctrl+C in batch mode stops the run).
//  3. With findings the user continues, leaves out the employees with
//     account or card errors (of the register and the file alike), goes
//     back to the conditions, or stops. A settings file that cannot take the
//     conditions is told here, before the report.
//  4. Warnings the user confirms: an account rule at a chosen bank with no
//     bank chosen (jobs 0 and 2), every amount 0 (job 0).
//  5. The job's template goes to disk once; the report is written as PDF
//     (batch) or shown.
//  6. "Подготовить файл с данными?": the bank file from the plan, which
//     stores the conditions past its last question; the problem list is
//     saved beside it and its summary told.
// A run that ends before a bank file is made tells the user so in one line,
// with what was kept. Errors (a template that cannot be written, a selection
// the table engine rejects, ...) end it by exception.
RegisterRunResult RunRegister(ModuleContext& ctx, int job, const RegisterRunServices& services);

}  // namespace kebank::app
