// Showing a prepared report: through the external viewer DezeDE when it is
// installed and allowed, else (or when the hand-over fails and the user asks
// for it) in the engine's own preview window. In batch mode no window opens:
// the report is written as PDF.
#pragma once

#include <functional>
#include <string>

#include "platform/report/PreparedReport.h"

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
  // Shows the engine's preview; empty = the modal ReportPreviewWindow.
  std::function<void(const PreparedReport&)> showPreview;
};

// The viewer: sDirExe + "DezeDE.exe"; on systems without .exe files also
// sDirExe + "DezeDE", then started as "DezeDE ved.frp". The hand-over file is
// sDirExe + "ved.frp". Returns the path of the PDF written in batch mode
// (Windows-1251), else an empty text. In batch mode a PDF that cannot be
// written throws IoError.
std::string PreviewReport(const PreviewInputs& in, const PreparedReport& report);

// True when no window may open: the run can then skip the prepared report in
// memory and write the PDF while it lays the pages out (preparePdf to
// batchPdfPath), so memory stays flat for any number of employees.
bool isBatchPreview(const PreviewInputs& in);
// The PDF path of batch mode (Windows-1251): in.pdfPath or sDirExe + "ved.pdf".
std::string batchPdfPath(const PreviewInputs& in);

}  // namespace kebank::report
