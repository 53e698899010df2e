/*
 * Turns the check before sending and the bank file just made into output: batch lines and the
 * choice the options make, the problem list's path and file beside the bank file, the problem
 * window's heading, and the one-line summary. SaveProblemList's returned path feeds
 * FileMadeSummary, which names the list only when that path is not empty. Only BatchProblemChoice
 * writes to a stream; SaveProblemList is the only function here that touches the disk.
 */
#include "app/CheckOutput.h"

#include <ostream>

#include "bankfile/BankFile.h"
#include "common/Environment.h"
#include "common/IniFile.h"
#include "common/ModuleContext.h"
#include "common/RunMonth.h"
#include "common/TextUtils.h"
#include "platform/os/Errors.h"
#include "platform/os/AtomicFile.h"
#include "platform/os/Path.h"
#include "platform/os/SafeFile.h"
#include "platform/text/CodePage.h"
#include "platform/text/MoneyText.h"
#include "platform/ui/Ui.h"

namespace kebank::app {

using bankfile::JobTitle;
using text::w;

check::ProblemChoice BatchProblemChoice(const ModuleContext& ctx, const check::CheckReport& report, std::ostream& out) {
  // Findings are held in Windows-1251 and converted per line. The flush makes them reach the
  // script before the run goes on or stops.
  for (const check::Finding& f : report.findings) out << text::cp1251ToUtf8(check::BatchLine(f)) << '\n';
  out.flush();
  // Stop is tested first, so --check or --strict wins over --exclude-problems when both are given.
  if (ctx.checkOnly || ctx.strictCheck) return check::ProblemChoice::Stop;
  if (ctx.excludeProblems) return check::ProblemChoice::ExcludeProblems;
  return check::ProblemChoice::Continue;
}

std::string ProblemListPath(const std::string& bankFilePath) {
  const size_t dot = bankFilePath.find_last_of('.');
  const size_t sep = bankFilePath.find_last_of("\\/");
  // A dot only counts when it comes after the last separator: "C:\out.d\reestr" has none and gives
  // "C:\out.d\reestr.txt", while "C:\out\r.dat" gives "C:\out\r.txt".
  const bool hasExtension = dot != std::string::npos && (sep == std::string::npos || dot > sep);
  return (hasExtension ? bankFilePath.substr(0, dot) : bankFilePath) + ".txt";
}

std::string SaveProblemList(ModuleContext& ctx, int job, const bankfile::BankFileResult& file,
                            const check::CheckReport& report) {
  const std::string path = ProblemListPath(file.targetPath);
  try {
    if (report.clean()) {
      // A list of an earlier run must not stand beside a file it does not describe.
      os::removeRegularFile(os::resolvePath(path));
      return {};
    }
    const std::string heading = JobTitle(job) + w(", файл ") + file.targetPath + w(": замечания проверки перед отправкой");
    os::replaceFileAtomically(os::resolvePath(path), check::ReportText(report, heading));
    return path;
  } catch (const std::exception& e) {
    ctx.ui->messageDlg(w("Список замечаний не сохранён в ") + os::shownPath(path) + ": " + os::errorText(e),
                       ui::MsgType::Warning, ui::mbOK, 0);
    return {};
  }
}

std::string CheckHeading(const ModuleContext& ctx, int job) {
  return JobTitle(job) + " " + PaymentPeriod(*ctx.env) + w(": проверка перед отправкой в банк");
}

std::string FileMadeSummary(int job, const bankfile::BankFileResult& file, const std::string& problemList) {
  std::string s = w("Файл для банка сформирован: ") + file.targetPath + w("; записей: ") + std::to_string(file.records);
  // Only the register job adds the total and the withheld amount; other jobs give the path and
  // record count alone.
  if (job == bankfile::kRegister)
    s += w("; сумма: ") + text::formatKopecks(file.totalKopecks) + w("; удержано по исполнительным листам: ") +
         text::formatKopecks(file.withheldKopecks);
  if (!problemList.empty()) s += w("; замечания проверки: ") + problemList;
  return s;
}

}  // namespace kebank::app
