// The printed document of a run (the salary transfer register, the
// account-opening list or the card-reissue list), made from the run's plan:
// the run-level report variables, each employee's values as the plan holds
// them, and the layout of the job's built-in template, as a PDF (batch mode)
// or piece by piece for the screen. Nothing here computes an amount, looks
// up an account or decides anything: the plan is the only source of what is
// printed, so the document is what the bank file sends.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "bankfile/RunPlan.h"
#include "platform/report/ReportEngine.h"

namespace kebank {
struct ModuleContext;
}
namespace kebank::ui {
class Progress;
}
namespace kebank::reportengine {
class ReportVariables;
}

namespace kebank::report {

// Sets the run-level variables (DateStart, DateFin, Period, DateSost, FioDir,
// N_PPOR, N_REESTR, D_PPOR, TELBUH, KODORG, NAMEFIL, DATEDOG, FILBANK,
// NOMSHET, R_SHET_SBER, NAME_FIL_SBER, OGRN, RecCount, FioBux) in that order.
// Period is the month and year the register pays for, as its heading says
// it ("за март 2024 г.", "за 1-ю половину марта 2024 г."). RecCount is the
// number of employees of the plan not left out.
void setRunValues(ModuleContext& ctx, reportengine::ReportVariables& vars, const bankfile::RunPlan& plan);

// One employee's row values: bViewMan, SCH_MAN, KART_MAN, KodVidDoxIspList,
// YdIspList, ADRPASP and ADRFACT (account-opening list only), InHand,
// SumPropis, NotViewMan, FamIO. The amount and the sum withheld are the
// plan's kopecks; a row with NotViewMan is not printed in the register, as
// the file has no line for it.
class EmployeeValues {
 public:
  // Reads the income-type code ("Bank" iIspList) once for the run.
  EmployeeValues(ModuleContext& ctx, int job);
  // The employee table stands at the employee's record.
  void set(reportengine::ReportVariables& vars, const bankfile::PlannedEmployee& e) const;

 private:
  ModuleContext& ctx_;
  int job_;
  int32_t incomeCode_;
};

// The job's report over the plan's employees not left out, in the plan's
// order. Constructing it sets the run-level variables.
class RegisterReport {
 public:
  RegisterReport(ModuleContext& ctx, int job, const bankfile::RunPlan& plan);
  ~RegisterReport();
  RegisterReport(const RegisterReport&) = delete;
  RegisterReport& operator=(const RegisterReport&) = delete;

  // The rows the report will hold (RecCount).
  int64_t rows() const;
  // Batch mode: lays the report out straight into the PDF at pdf, which must
  // be a new file or an earlier PDF (never a table, settings file, link or
  // FIFO). The progress is told of every row; its Cancel stops the layout
  // (LayoutStopped) with no PDF left. Returns the pages written.
  int writePdf(const std::filesystem::path& pdf, ui::Progress* progress);
  // On screen: the report laid out piece by piece, handed to show (the
  // preview), which may lay out all of it or stop early. Returns the pages
  // laid out.
  int show(const std::function<void(reportengine::IncrementalReport&)>& preview);

 private:
  struct State;
  std::unique_ptr<State> s_;
};

}  // namespace kebank::report
