/*
 * Holds the three jobs' built-in templates (0 register, 1 ForOpen, 2 ForRemake) as JSON. It writes
 * a template into the program's bank directory only when that file is missing. It also parses all
 * three into JobTemplates and supplies the user functions the templates call. Every lookup by job
 * throws std::out_of_range outside 0..2.
 */
#include "report/Templates.h"

#include <QSaveFile>
#include <stdexcept>

#include "platform/os/Errors.h"
#include "platform/os/Path.h"
#include "platform/os/SafeFile.h"
#include "platform/text/CodePage.h"
#include "report/AmountInWords.h"

namespace kebank::report {

// The report engine that lays out and renders the module's documents.
using namespace kebank::reportengine;
namespace builtin {
extern const std::string_view Reestr;
extern const std::string_view ForOpen;
extern const std::string_view ForRemake;
}  // namespace builtin

std::string_view builtInTemplateJson(int job) {
  switch (job) {
    case 0: return builtin::Reestr;
    case 1: return builtin::ForOpen;
    case 2: return builtin::ForRemake;
    default: throw std::out_of_range("report job " + std::to_string(job));
  }
}

std::string templateFileName(int job) {
  switch (job) {
    case 0: return "bank\\Reestr.frf";
    case 1: return "bank\\ForOpen.frf";
    case 2: return "bank\\ForRemake.frf";
    default: throw std::out_of_range("report job " + std::to_string(job));
  }
}

void writeTemplateFile(int job, const std::filesystem::path& path) {
  const std::string_view json = builtInTemplateJson(job);
  // The save goes through a link to its target: a link or FIFO planted under
  // the template's name is refused first.
  os::requireRegularOrMissing(path);
  // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed write
  // leaves any earlier file intact.
  QSaveFile f(QString::fromStdString(path.string()));
  const std::string failure = text::w("Не удалось записать шаблон отчета ") + os::shownNative(path);
  if (!f.open(QIODevice::WriteOnly)) throw IoError(failure);
  // A short write and a failed commit raise the same IoError message.
  if (f.write(json.data(), static_cast<qint64>(json.size())) != static_cast<qint64>(json.size()) || !f.commit())
    throw IoError(failure);
}

void ensureTemplateFile(const std::string& dirExe, int job) {
  const std::filesystem::path templatePath = os::resolvePath(dirExe + templateFileName(job));
  os::requireRegularOrMissing(templatePath);
  // An existing template is never overwritten, even if it differs from the built-in one.
  if (os::pathKind(templatePath) != os::PathKind::Missing) return;
  os::createDirectory(os::resolvePath(dirExe + "bank"));
  writeTemplateFile(job, templatePath);
}

JobTemplates::JobTemplates() {
  // All three are parsed on construction, so a bad built-in template fails there and not at
  // layout.
  for (int job = 0; job < 3; ++job) templates_[job] = ReportTemplate::fromJson(builtInTemplateJson(job));
}

const ReportTemplate& JobTemplates::reportFor(int job) const {
  if (job < 0 || job > 2) throw std::out_of_range("report job " + std::to_string(job));
  return templates_[job];
}

void bankUserFunction(const std::string& name, const FunctionArgs& args, Value& result,
                             const std::function<bool()>& ankGoSp) {
  if (name == "SUM_PROPIS") {
    // SUM_PROPIS with any argument count but one leaves result unchanged, as do unknown names.
    if (args.size() == 1) result = Value::text(amountInWords(args.value(0).asFixed()));
  } else if (name == "ANK_GO_SP") {
    // Without a seek function, ANK_GO_SP reports false.
    result = Value::boolean(ankGoSp ? ankGoSp() : false);
  }
}

UserFunctionHandler makeBankUserFunction(std::function<bool()> ankGoSp) {
  return [seek = std::move(ankGoSp)](const std::string& name, const FunctionArgs& args, Value& result) {
    bankUserFunction(name, args, result, seek);
  };
}

}  // namespace kebank::report
