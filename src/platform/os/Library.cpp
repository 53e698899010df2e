/*
 * SharedLibrary owns one loaded library handle and unloads it in its destructor. load and
 * loadByName call the platform loader (LoadLibraryExW or LoadLibraryA on Windows, dlopen with
 * RTLD_NOW | RTLD_LOCAL elsewhere) and hand the raw handle to own, which turns a null handle into
 * a null pointer. entry looks up exported symbols in the held handle.
 */
#include "platform/os/Library.h"

#include "platform/os/SystemError.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace kebank::os {

// This is the only place a SharedLibrary is built, so every object holds a non-null handle.
std::unique_ptr<SharedLibrary> SharedLibrary::own(void* handle) {
  if (handle == nullptr) return nullptr;
  std::unique_ptr<SharedLibrary> lib(new SharedLibrary);
  lib->handle_ = handle;
  return lib;
}

#ifdef _WIN32

std::string sharedLibraryFileName(const std::string& name) { return name + ".dll"; }

std::unique_ptr<SharedLibrary> SharedLibrary::load(const std::filesystem::path& file, std::string& why) {
  // The library's own folder is searched for what it depends on.
  HMODULE h = LoadLibraryExW(file.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (h == nullptr) {
    // The reason is read at once, before any other system call can replace the thread's last
    // error.
    why = SystemError::last().utf8();
    return nullptr;
  }
  return own(reinterpret_cast<void*>(h));
}

std::unique_ptr<SharedLibrary> SharedLibrary::loadByName(const std::string& fileName) {
  return own(reinterpret_cast<void*>(LoadLibraryA(fileName.c_str())));
}

SharedLibrary::~SharedLibrary() {
  if (handle_ != nullptr) FreeLibrary(reinterpret_cast<HMODULE>(handle_));
}

void* SharedLibrary::entry(const char* name) const {
  return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(handle_), name));
}

#else

std::string sharedLibraryFileName(const std::string& name) { return "lib" + name + ".so"; }

std::unique_ptr<SharedLibrary> SharedLibrary::load(const std::filesystem::path& file, std::string& why) {
  // RTLD_NOW resolves every symbol at load, so a missing dependency fails here with a reason
  // instead of at the first call. RTLD_LOCAL keeps the library's symbols out of later lookups by
  // other libraries.
  void* h = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (h == nullptr) {
    const char* e = ::dlerror();
    // dlerror can return null, and then the reason is left empty.
    why = e != nullptr ? e : "";
    return nullptr;
  }
  return own(h);
}

std::unique_ptr<SharedLibrary> SharedLibrary::loadByName(const std::string& fileName) {
  return own(::dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL));
}

SharedLibrary::~SharedLibrary() {
  if (handle_ != nullptr) ::dlclose(handle_);
}

void* SharedLibrary::entry(const char* name) const {
  ::dlerror();
  return ::dlsym(handle_, name);
}

#endif

}  // namespace kebank::os
