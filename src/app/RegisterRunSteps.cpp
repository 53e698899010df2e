// The register-run steps of the module run: TDModBank (whose creation sets up
// the skin) and TDModRep, the run of the job with the conditions dialog, the
// preview and the bank file, and their release.
#include <iostream>
#include <memory>

#include "app/BankMain.h"
#include "app/CheckOutput.h"
#include "app/RealRunSteps.h"
#include "bankfile/BankFile.h"
#include "common/Environment.h"
#include "common/IniFile.h"
#include "common/RunAndWait.h"
#include "common/skin/SkinPlus.h"
#include "dialog/ShowYslBnk.h"
#include "platform/report/ReportVariables.h"
#include "platform/text/CodePage.h"
#include "platform/ui/Ui.h"
#include "report/DMBankFR.h"
#include "report/Preview.h"

namespace kebank::app {

void InstallRegisterSteps(RealRunSteps& steps) {
  // The report's global variables live as long as the report data modules.
  auto vars = std::make_shared<std::unique_ptr<report::ReportVariables>>();
  steps.createReportModulesStep = [vars](ModuleContext& ctx) {
    // Skins are for windows: a batch run loads none (and writes no skin
    // setting); a damaged skin file gives the default look and one warning.
    if (!ctx.ui->isBatch()) {
      const std::string warning = skin::SetupSkin(*ctx.env);
      if (!warning.empty()) ctx.ui->messageDlg(warning, ui::MsgType::Warning, ui::mbOK, 0);
    }
    *vars = std::make_unique<report::ReportVariables>();
    ctx.vars = vars->get();
  };
  steps.freeReportModulesStep = [vars](ModuleContext& ctx) {
    ctx.vars = nullptr;
    vars->reset();
  };
  steps.runJobStep = [](ModuleContext& ctx, int job) {
    bool fileAsked = false;
    bool fileMade = false;
    bool fileStopped = false;  // the user (or batch mode's rule) said No to a warning
    std::string fileSummary;
    check::CheckReport checked;
    report::RunJobHooks hooks;
    hooks.checkOnly = ctx.checkOnly;
    hooks.showProblems = [&](const check::CheckReport& r) {
      if (ctx.ui->isBatch()) return BatchProblemChoice(ctx, r, std::cout);
      // The problem window comes next; until then the run goes on as the
      // conditions say.
      return check::ProblemChoice::Continue;
    };
    hooks.showDialog = [&ctx](int j) { return dialog::ShowYslBnk(ctx, j); };
    hooks.pdfPath = text::utf8ToCp1251(ctx.pdfPath);
    hooks.preview = [&ctx](const report::PreparedReport& prepared) {
      report::PreviewInputs in;
      in.sDirExe = ctx.env->sDirExe;
      in.ui = ctx.ui;
      in.readFRView = [&ctx] { return ctx.env->iniFirm.readBool("Main", "bFRView", true); };
      in.runAndWait = [&ctx](const std::string& commandLine, const std::string& directory) {
        return RunAndWait(*ctx.env, *ctx.ui, commandLine, directory, 1);
      };
      report::PreviewReport(in, prepared);
    };
    hooks.makeBankFile = [&](int j) {
      fileAsked = true;
      const bankfile::BankFileResult r = bankfile::MakeBankFile(ctx, j);
      fileMade = r.made;
      fileStopped = r.stopped;
      if (r.made) {
        fileSummary = FileMadeSummary(j, r, SaveProblemList(ctx, j, r, checked));
        if (ctx.ui->isBatch()) std::cout << text::cp1251ToUtf8(r.targetPath) << std::endl;
        else ctx.ui->messageDlg(fileSummary, ui::MsgType::Information, ui::mbOK, 0);
      }
      return r.made;
    };
    hooks.checked = [&](const check::CheckReport& r) { checked = r; };
    const report::RunJobResult r = report::RunJob(ctx, job, hooks);
    if (r.outcome == report::RunJobOutcome::Checked) return r.check.clean() ? kExitOk : kExitDecision;
    if (r.outcome == report::RunJobOutcome::Stopped) return kExitDecision;
    if (!r.pdfPath.empty()) std::cout << text::cp1251ToUtf8(r.pdfPath) << std::endl;
    // The summary of the file made is batch mode's last line.
    if (fileMade && ctx.ui->isBatch()) std::cout << text::cp1251ToUtf8(fileSummary) << std::endl;
    if (fileStopped) return kExitDecision;
    return fileAsked && !fileMade ? kExitError : kExitOk;
  };
}

}  // namespace kebank::app
