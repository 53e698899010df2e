// HtmlHelp binding and HelpByContext.
#include "dialog/KeHelp.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace kebank::dialog {

HtmlHelpBinding::~HtmlHelpBinding() { release(); }

void HtmlHelpBinding::bind() {
  // Reset first, so a rebind that fails leaves no stale entry.
  entry_ = nullptr;
#ifdef _WIN32
  HMODULE lib = LoadLibraryA("HHCtrl.OCX");
  if (!lib) return;
  // The handle is kept so release can free it. If GetProcAddress finds no HtmlHelpA, the library
  // stays loaded with a null entry.
  library_ = lib;
  entry_ = reinterpret_cast<HtmlHelpA_t>(GetProcAddress(lib, "HtmlHelpA"));
#endif
  // No HTML help engine exists on other systems: the binding stays empty.
}

void HtmlHelpBinding::release() {
#ifdef _WIN32
  // Elsewhere library_ is never set, so only the pointers are cleared.
  if (library_) FreeLibrary(static_cast<HMODULE>(library_));
#endif
  library_ = nullptr;
  entry_ = nullptr;
}

HtmlHelpBinding& htmlHelp() {
  // One binding per process, made on first use.
  static HtmlHelpBinding binding;
  return binding;
}

intptr_t CallHtmlHelp(void* window, const std::string& file, unsigned command, uintptr_t data) {
  const HtmlHelpA_t entry = htmlHelp().entry();
  if (!entry) return 0;
  return entry(window, file.c_str(), command, data);
}

KeHelp& keHelp() {
  static KeHelp help;
  return help;
}

void ApplicationHelpContext(int context) {
  // With no standardHelp set, nothing happens.
  if (keHelp().standardHelp) keHelp().standardHelp(context);
}

void HelpByContext(int context) {
  KeHelp& h = keHelp();
  if (h.useHtmlHelp) {
    // dirExe must end with a separator, since the file name is appended as is. The call's result
    // is ignored, so an unbound engine shows nothing.
    CallHtmlHelp(nullptr, h.dirExe + "Kelta.chm", kHH_HELP_CONTEXT, static_cast<uintptr_t>(context));
  } else {
    ApplicationHelpContext(context);
  }
}

}  // namespace kebank::dialog
