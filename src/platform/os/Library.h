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
  ~SharedLibrary();
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  // The address of an exported entry point; nullptr when there is none.
  void* entry(const char* name) const;

 private:
  SharedLibrary() = default;
  void* handle_ = nullptr;
};

}  // namespace kebank::os
