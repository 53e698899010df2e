// A payroll installation with a few employees, their extended records and
// questionnaires, the table set opened as the module run opens it, a fake
// payroll library and a scripted user interface.
#pragma once

#include <memory>

#include "bankfile/BankFile.h"
#include "bankfile/RunPlan.h"
#include "check/PaymentCheck.h"
#include "common/ModuleContext.h"
#include "platform/ui/ScriptedUi.h"
#include "tables/PayrollTables.h"
#include "../tables/TestInstall.h"

namespace kebank::bankfile::testing {

using namespace kebank::testing;

struct BankInstall {
  Installation in;
  FakePayroll payroll;
  ui::ScriptedUi ui;
  std::unique_ptr<tables::PayrollTables> set;
  ModuleContext ctx;
  std::filesystem::path cwd = std::filesystem::current_path();

  BankInstall(const std::vector<Row>& spis, const std::vector<Row>& ext, const std::vector<Row>& ank,
              const std::vector<bool>& deletedSpis = {}, bool withIndexes = true) {
    writeTable(in.yearDir() / "SPIS.DBF", spisFields(), spis, deletedSpis);
    writeTable(in.yearDir() / "EXT_SPIS.DBF", extSpisFields(), ext);
    writeTable(in.firmDir("ank") / "ANK.DBF", ankFields(), ank);
    if (withIndexes) {
      index(in.yearDir() / "EXT_SPIS.DBF", in.yearDir() / "ext_spis.ntx");
      index(in.firmDir("ank") / "ANK.DBF", in.firmDir("ank") / "ank.ntx");
    }
    set = tables::PayrollTables::create(*in.env);
    set->spisTable().open();
    set->extSpisTable().open();
    set->ankTable().open();
    ctx.env = in.env.get();
    ctx.payroll = &payroll;
    ctx.ui = &ui;
    ctx.payrollTables = set.get();
  }
  ~BankInstall() { std::filesystem::current_path(cwd); }

  static void index(const std::filesystem::path& dbf, const std::filesystem::path& ntx) {
    auto c = xbase::Cursor::open(dbf.string());
    c->createIndex(ntx.string(), "UNIC");
  }

  xbase::Cursor& spis() { return set->spisTable().cursor(); }
  // Moves the employee table to the n-th record in file order.
  void employee(uint32_t recNo) { spis().goTo(recNo); }
  // The run's plan for the job over the employee table's current selection,
  // made as the program makes it: by the check before sending.
  RunPlan plan(int job) { return check::PaymentCheck(ctx, job).plan; }
  // The job's bank file as the program makes it: from the plan of the check.
  BankFileResult makeBankFile(int job, const BankFileOptions& options = {}) {
    const RunPlan p = plan(job);
    return MakeBankFile(ctx, job, p, options);
  }
  // The job's bank line of one employee, as the plan carries it; the
  // employee table stands at that employee afterwards.
  std::string lineOf(int job, uint32_t recNo) {
    spis().setFilter("RECNO() = " + std::to_string(recNo));
    const RunPlan p = plan(job);
    spis().setFilter("");
    employee(recNo);
    const PlannedEmployee* e = p.find(static_cast<int32_t>(recNo));
    return e ? e->line : std::string();
  }
  void setting(const char* section, const char* key, const std::string& value) {
    in.env->iniFirm.writeString(section, key, value);
  }
};

}  // namespace kebank::bankfile::testing
