// The report data module of the bank register: the three built-in templates
// (salary transfer register, account-opening list, card reissue list), their
// template files under the program directory, and the report functions that
// the module adds to the engine (SUM_PROPIS, ANK_GO_SP).
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "platform/report/ReportTemplate.h"

namespace kebank::report {

// Job 0 register (registerTemplate), 1 account opening (openingTemplate), 2 card
// reissue (reissueTemplate). Other jobs throw std::out_of_range.
std::string_view builtInTemplateJson(int job);
// The file name under sDirExe: "bank\Reestr.frf", "bank\ForOpen.frf", "bank\ForRemake.frf".
std::string templateFileName(int job);
// Writes the job's built-in template to path in our template format, through
// a temporary file in the same directory; throws IoError naming the file.
void writeTemplateFile(int job, const std::filesystem::path& path);
// The job's template goes to disk once, under dirExe (the program directory,
// Windows-1251), for the user to look at or edit; a run always prepares the
// report from the built-in template. The directory "bank" is made when
// missing. A link (even one leading nowhere) or a FIFO under the template's
// name is refused rather than written through (IoError).
void ensureTemplateFile(const std::string& dirExe, int job);

class JobTemplates {
 public:
  JobTemplates();  // parses the three built-in templates once
  const reportengine::ReportTemplate& registerTemplate() const { return templates_[0]; }
  const reportengine::ReportTemplate& openingTemplate() const { return templates_[1]; }
  const reportengine::ReportTemplate& reissueTemplate() const { return templates_[2]; }
  const reportengine::ReportTemplate& reportFor(int job) const;

 private:
  reportengine::ReportTemplate templates_[3];
};

// The module's user functions. name is upper-cased by the engine.
//   SUM_PROPIS(x): x as money in words (amountInWords).
//   ANK_GO_SP(...): ankGoSp() (seek of the questionnaire for the current
//   employee); true when found. The argument is not used.
// Any other name leaves result untouched.
void bankUserFunction(const std::string& name, const reportengine::FunctionArgs& args, reportengine::Value& result,
                             const std::function<bool()>& ankGoSp);
// The same, bound to a seek, ready for PrepareCallbacks::userFunction.
reportengine::UserFunctionHandler makeBankUserFunction(std::function<bool()> ankGoSp);

}  // namespace kebank::report
