// Loading a shared library at run time (dlopen, LoadLibraryW) and finding
// its entry points.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace kebank::os {

// The file name of a shared library on this system: "libNAME.so" on POSIX,
// "NAME.dll" on Windows.
std::string sharedLibraryFileName(const std::string& name);

class SharedLibrary {
 public:
  // Loads the library file; nullptr on failure, with why set to the
  // system's reason (UTF-8).
  static std::unique_ptr<SharedLibrary> load(const std::filesystem::path& file, std::string& why);
  // Loads a library by its bare file name ("HHCtrl.OCX"), found where the
  // system itself looks for libraries; nullptr when it is not there or
  // cannot be loaded.
  static std::unique_ptr<SharedLibrary> loadByName(const std::string& fileName);
  ~SharedLibrary();
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  // The address of an exported entry point; nullptr when there is none.
  void* entry(const char* name) const;

 private:
  SharedLibrary() = default;
  // Takes over a loaded library's handle; nullptr for none.
  static std::unique_ptr<SharedLibrary> own(void* handle);
  void* handle_ = nullptr;
};

}  // namespace kebank::os
