// HtmlHelp binding and HelpByContext.
#include "dialog/ContextHelp.h"

namespace kebank::dialog {

// Destroyed at program exit with the static instance from htmlHelp(), which unloads the library.
HtmlHelpBinding::~HtmlHelpBinding() { release(); }

void HtmlHelpBinding::bind() {
  // Cleared first, so a load that fails leaves no entry from an earlier binding.
  entry_ = nullptr;
  // Only Windows has the engine; elsewhere the library is not found and the
  // binding stays empty.
  library_ = os::SharedLibrary::loadByName("HHCtrl.OCX");
  if (!library_) return;
  // When the library lacks HtmlHelpA the entry stays null and bound() is false, though the library
  // remains loaded.
  entry_ = reinterpret_cast<HtmlHelpA_t>(library_->entry("HtmlHelpA"));
}

void HtmlHelpBinding::release() {
  library_.reset();
  entry_ = nullptr;
}

HtmlHelpBinding& htmlHelp() {
  static HtmlHelpBinding binding;
  return binding;
}

intptr_t CallHtmlHelp(void* window, const std::string& file, unsigned command, uintptr_t data) {
  const HtmlHelpA_t entry = htmlHelp().entry();
  // Unbound: nothing is called and 0 comes back.
  if (!entry) return 0;
  return entry(window, file.c_str(), command, data);
}

ContextHelp& contextHelp() {
  static ContextHelp help;
  return help;
}

void ApplicationHelpContext(int context) {
  // With no standardHelp set, the request is dropped silently.
  if (contextHelp().standardHelp) contextHelp().standardHelp(context);
}

void HelpByContext(int context) {
  ContextHelp& h = contextHelp();
  if (h.useHtmlHelp) {
    // The path is dirExe followed directly by the file name, so dirExe must end with a separator.
    // The window is null and the result is dropped.
    CallHtmlHelp(nullptr, h.dirExe + "Kelta.chm", kHH_HELP_CONTEXT, static_cast<uintptr_t>(context));
  } else {
    ApplicationHelpContext(context);
  }
}

}  // namespace kebank::dialog
