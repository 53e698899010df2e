#include "report/Preview.h"

#include <filesystem>

#include "platform/os/Path.h"
#include "platform/os/SafeFile.h"
#include "platform/report/ReportPreviewWindow.h"
#include "platform/report/ReportRender.h"
#include "platform/text/CodePage.h"
#include "platform/ui/Ui.h"

namespace kebank::report {

// The report engine that lays out and renders the module's documents.
using namespace kebank::reportengine;
namespace {

void showOwnPreview(const PreviewInputs& in, IncrementalReport& report) {
  if (in.showPreview) {
    in.showPreview(report);
    return;
  }
  std::exception_ptr failure;
  {
    ReportPreviewWindow window(report);
    window.exec();
    failure = window.layoutError();
  }
  if (failure) std::rethrow_exception(failure);
}

// Lays out what is left of the report under a progress.
void layOutAll(const PreviewInputs& in, IncrementalReport& report) {
  if (report.finished()) return;
  auto progress = in.ui ? in.ui->beginCancellableProgress(text::w("Подготовка отчёта"), in.records) : nullptr;
  for (bool more = true; more;) {
    more = report.layOut(100);
    if (!progress) continue;
    progress->update(report.records());
    if (more && progress->cancelled()) throw LayoutStopped{};
  }
}

// The viewer's program name as found in the program directory, or empty.
std::string findViewer(const std::string& dirExe) {
  for (const char* name : {"DezeDE.exe", "DezeDE"}) {
    std::error_code ec;
    const auto p = os::resolvePath(dirExe + name);
    if (std::filesystem::is_regular_file(p, ec)) return name;
  }
  return {};
}

}  // namespace

bool isBatchPreview(const PreviewInputs& in) { return in.ui && in.ui->isBatch(); }

std::string batchPdfPath(const PreviewInputs& in) { return in.pdfPath.empty() ? in.sDirExe + "ved.pdf" : in.pdfPath; }

std::string PreviewReport(const PreviewInputs& in, IncrementalReport& report) {
  if (isBatchPreview(in)) {
    const std::string pdf = batchPdfPath(in);
    layOutAll(in, report);
    writePdf(report.store(), os::resolvePath(pdf));
    return pdf;
  }

  const std::string viewer = findViewer(in.sDirExe);
  if (viewer.empty() || (in.readFRView && !in.readFRView())) {
    showOwnPreview(in, report);
    return {};
  }

  // The viewer gets the whole report; an error of the layout is not the viewer's.
  layOutAll(in, report);
  bool failed = false;
  bool started = true;
  try {
    const std::filesystem::path handOver = os::resolvePath(in.sDirExe + "ved.frp");
    // The save would write through a link planted under the name.
    os::requireRegularOrMissing(handOver);
    report.store().save(handOver);
    if (const auto why = os::changeDirectory(os::resolvePath(in.sDirExe)))
      throw os::fileFailure("Не удалось перейти в каталог", os::shownPath(in.sDirExe), *why);
    if (in.runAndWait) started = in.runAndWait(viewer + " ved.frp", in.sDirExe);
  } catch (const std::exception&) {
    failed = true;
  }
  // A viewer that could not be started has been reported by the run; the
  // user still sees the register before being asked about the bank file.
  if (!failed && !started) {
    showOwnPreview(in, report);
    return {};
  }
  if (failed && in.ui &&
      in.ui->messageDlg(text::w("Сбой при вызове модуля DezeDE.exe. Вызвать процедуру просмотра отчета?"),
                        ui::MsgType::Confirmation, ui::mbYes | ui::mbNo | ui::mbCancel, 0,
                        ui::Question::ViewerFailed) == ui::idYes)
    showOwnPreview(in, report);
  return {};
}

}  // namespace kebank::report
