// Showing a report as it is laid out: through the external viewer DezeDE when
// it is installed and allowed (the whole report is laid out first, under a
// progress the user may stop), else (or when the hand-over fails and the user
// asks for it) in the engine's own preview window, which opens on the first
// page while the rest is laid out. In batch mode no window opens: the report
// is written as PDF.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/report/ReportEngine.h"

namespace kebank::ui { class Ui; }

namespace kebank::report {

struct PreviewInputs {
  std::string sDirExe;  // program directory, Windows-1251, ending in a separator
  ui::Ui* ui = nullptr;
  // "Main"/bFRView of the firm's KELTA.INI (default true); read only when the viewer exists.
  std::function<bool()> readFRView;
  // Runs a command line in a directory and waits for it (RunAndWait); false
  // when the program could not be started (reported there), and the engine's
  // preview then opens instead.
  std::function<bool(const std::string& commandLine, const std::string& directory)> runAndWait;
  // Batch mode: the PDF to write (Windows-1251); empty = sDirExe + "ved.pdf".
  std::string pdfPath;
  // Records of the report, for the progress while it is laid out for the viewer.
  int64_t records = 0;
  // Shows the engine's preview; empty = the modal ReportPreviewWindow.
  std::function<void(reportengine::IncrementalReport&)> showPreview;
};

// The viewer: sDirExe + "DezeDE.exe"; on systems without .exe files also
// sDirExe + "DezeDE", then started as "DezeDE ved.frp". The hand-over file is
// sDirExe + "ved.frp". Returns the path of the PDF written in batch mode
// (Windows-1251), else an empty text. In batch mode a PDF that cannot be
// written throws IoError. Errors of the layout are thrown from here (also
// those met while the window shows the first pages); a layout the user stops
// throws LayoutStopped.
std::string PreviewReport(const PreviewInputs& in, reportengine::IncrementalReport& report);

// True when no window may open: the run can then skip the prepared report in
// memory and write the PDF while it lays the pages out (preparePdf to
// batchPdfPath), so memory stays flat for any number of employees.
bool isBatchPreview(const PreviewInputs& in);
// The PDF path of batch mode (Windows-1251): in.pdfPath or sDirExe + "ved.pdf".
std::string batchPdfPath(const PreviewInputs& in);

}  // namespace kebank::report
