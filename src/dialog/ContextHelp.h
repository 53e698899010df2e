// Help by context number. HtmlHelp binds the system's HTML help engine
// ("HHCtrl.OCX", entry "HtmlHelpA") when one exists; Ke_Help's HelpByContext
// hands a context either to that engine with Kelta.chm from the program
// directory, or to the application's standard help by context (our own help
// window). The HTML route is off: UseHtmlHelp starts false.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/os/Library.h"

namespace kebank::dialog {

inline constexpr unsigned kHH_HELP_CONTEXT = 15;
inline constexpr int kConditionsHelpContext = 8;

using HtmlHelpA_t = intptr_t (*)(void* window, const char* file, unsigned command, uintptr_t data);

// The binding lives from program start to program end.
class HtmlHelpBinding {
 public:
  ~HtmlHelpBinding();
  // Loads the engine library and looks up its entry. Any failure leaves the
  // binding empty, silently. On systems without the engine it stays empty.
  void bind();
  void release();
  bool bound() const { return entry_ != nullptr; }
  // Used where the engine is replaced (tests).
  void setEntry(HtmlHelpA_t entry) { entry_ = entry; }
  HtmlHelpA_t entry() const { return entry_; }

 private:
  std::unique_ptr<os::SharedLibrary> library_;
  HtmlHelpA_t entry_ = nullptr;
};

HtmlHelpBinding& htmlHelp();

// Calls the bound HtmlHelpA with its arguments in order; 0 when not bound.
intptr_t CallHtmlHelp(void* window, const std::string& file, unsigned command, uintptr_t data);

// Ke_Help's state: the HTML switch, the program directory for Kelta.chm and
// the application's standard help by context.
struct ContextHelp {
  bool useHtmlHelp = false;
  std::string dirExe;                           // sDirExe
  std::function<void(int context)> standardHelp;  // none: help shows nothing
};
ContextHelp& contextHelp();

void HelpByContext(int context);
// The application's standard help by context (also what F1 asks for).
void ApplicationHelpContext(int context);

}  // namespace kebank::dialog
