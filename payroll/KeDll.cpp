// The ten C entry points of the stand-in payroll library (libKe_dll.so).
//
// The installation it serves is the directory named by the environment
// variable KEBANK_HOME (the module sets it to its program directory before
// it loads the library), else the current directory; never the library's
// own directory, which may be a copy beside the module's executable. Nothing here opens a window: the two calls that would show one in
// the payroll product (the choice of deduction kinds, the question about the
// finished bank file) write a line to the journal Ke_dll.log beside the
// library instead. An error never leaves the library: it is written to the
// journal and to standard error, and the call returns 0.
//
// For the module's tests of a misbehaving library, the environment variable
// KE_DLL_TEST_FAULT chooses one fault: "exit:ENTRY" makes the entry point
// ENTRY (for example "exit:SumInHand") end the process with exit(0) when it
// is called, as a library that gives up on an error of its own does;
// "remove:CallAskFile" makes CallAskFile delete the file it is handed.
// Unset, the library does neither.

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <type_traits>

#include "payroll/PayrollStore.h"
#include "payroll/Regions.h"
#include "platform/os/Path.h"
#include "platform/os/Process.h"
#include "platform/os/SafeFile.h"
#include "platform/payroll/KeDllAbi.h"
#include "platform/text/CodePage.h"

#ifdef _WIN32
#define KE_EXPORT extern "C" __declspec(dllexport)
#else
#define KE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

using kebank::payroll::PayrollStore;

std::unique_ptr<PayrollStore> gStore;
int32_t gLastList = 0;  // the list that MakeListSumNY_OnHalf made last

// The program directory of the installation, as module text ending in '/'.
std::string installationDirectory() {
  std::error_code ec;
  const std::string home = kebank::os::environmentVariable("KEBANK_HOME");
  std::filesystem::path dir = !home.empty() ? kebank::os::pathFromUtf8(home) : std::filesystem::current_path(ec);
  dir = std::filesystem::absolute(dir, ec).lexically_normal();
  std::string text = kebank::os::toModuleText(dir);
  if (text.empty() || text.back() != '/') text += '/';
  return text;
}

// Appends one Windows-1251 line with a timestamp to Ke_dll.log.
void journal(const std::string& line1251) {
  const std::filesystem::path path = kebank::os::resolvePath(installationDirectory() + "Ke_dll.log");
  char stamp[32] = "";
  const std::tm local = kebank::os::localTime(std::time(nullptr));
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  const std::string line = std::string(stamp) + " " + line1251 + "\r\n";
  try {
    const int fd = kebank::os::openRegularFile(path, kebank::os::FileAccess::Append);
    kebank::os::writeAll(fd, line);
    kebank::os::closeFile(fd);
  } catch (const std::exception&) {
    // The journal is a help for support staff; the computation goes on.
  }
}

void reportError(const char* entry, const char* what) {
  std::string line = std::string(entry) + ": " + what;
  // The engine's messages separate their parts with CR: one journal line per event.
  for (char& c : line)
    if (c == '\r' || c == '\n') c = ' ';
  journal(line);
  std::fprintf(stderr, "Ke_dll: %s\n", kebank::text::cp1251ToUtf8(line).c_str());
}

// The fault chosen for tests (see the top of this file), read once.
const std::string& testFault() {
  static const std::string fault = kebank::os::environmentVariable("KE_DLL_TEST_FAULT");
  return fault;
}

void exitIfAsked(const char* entry) {
  if (!testFault().empty() && testFault() == std::string("exit:") + entry) std::exit(0);
}

PayrollStore& store() {
  if (!gStore) gStore = std::make_unique<PayrollStore>(installationDirectory());
  return *gStore;
}

std::string fromShort(const KeShortString* s) {
  if (s == nullptr) return {};
  return std::string(s->text, s->length);
}

// Runs body; an exception becomes a journal line and the fallback result.
template <typename Result, typename Body>
Result guarded(const char* entry, Result fallback, Body body) {
  try {
    return body();
  } catch (const std::exception& e) {
    reportError(entry, e.what());
  } catch (...) {
    reportError(entry, "unknown error");
  }
  return fallback;
}

}  // namespace

KE_EXPORT void KeltaDataModCreat(void) {
  exitIfAsked("KeltaDataModCreat");
  guarded("KeltaDataModCreat", 0, [] {
    store();  // kept as it is when it exists already
    return 0;
  });
}

KE_EXPORT void KeltaDataModDestroy(void) {
  exitIfAsked("KeltaDataModDestroy");
  gStore.reset();
  gLastList = 0;
}

KE_EXPORT void SpisGoTo(int32_t recNo) {
  exitIfAsked("SpisGoTo");
  guarded("SpisGoTo", 0, [&] {
    store().goToRecord(recNo);
    return 0;
  });
}

KE_EXPORT void SelectKodYder(void) {
  exitIfAsked("SelectKodYder");
  journal(kebank::text::w("SelectKodYder: выбор видов удержаний без окна, справочник не изменён"));
}

KE_EXPORT void MakeListSumNY_OnHalf(int32_t month1, int32_t month2, uint8_t firstHalf, int32_t /*zero*/) {
  exitIfAsked("MakeListSumNY_OnHalf");
  guarded("MakeListSumNY_OnHalf", 0, [&] {
    gLastList = store().makeList({month1, month2, firstHalf != 0});
    return 0;
  });
}

KE_EXPORT int32_t GetListSumNY(void) {
  exitIfAsked("GetListSumNY");
  return gStore ? gLastList : 0;
}

KE_EXPORT int64_t SumInHand(const char* kinds) {
  exitIfAsked("SumInHand");
  return guarded("SumInHand", int64_t{0}, [&] { return store().sumInHand(kinds == nullptr ? "" : kinds); });
}

KE_EXPORT int64_t SumYderHalfForKod(const KeShortString* kodYder, int32_t half1, int32_t half2, int32_t list) {
  exitIfAsked("SumYderHalfForKod");
  return guarded("SumYderHalfForKod", int64_t{0},
                 [&] { return store().sumYderHalfForKod(fromShort(kodYder), half1, half2, list); });
}

KE_EXPORT KeShortString* zRegionName(const KeShortString* regionCode, KeShortString* result) {
  exitIfAsked("zRegionName");
  if (result == nullptr) return result;
  const std::string name = kebank::payroll::regionName(fromShort(regionCode));
  result->length = static_cast<uint8_t>(std::min<size_t>(name.size(), sizeof result->text));
  std::copy_n(name.data(), result->length, result->text);
  return result;
}

KE_EXPORT void CallAskFile(const KeShortString* path) {
  exitIfAsked("CallAskFile");
  journal("CallAskFile: " + fromShort(path));
  if (testFault() == "remove:CallAskFile") {
    try {
      kebank::os::removeRegularFile(kebank::os::resolvePath(fromShort(path)));
    } catch (const std::exception& e) {
      reportError("CallAskFile", e.what());
    }
  }
}

// The entry points have exactly the types the module binds them with.
static_assert(std::is_same_v<decltype(&KeltaDataModCreat), KeltaDataModCreat_t>);
static_assert(std::is_same_v<decltype(&KeltaDataModDestroy), KeltaDataModDestroy_t>);
static_assert(std::is_same_v<decltype(&SpisGoTo), SpisGoTo_t>);
static_assert(std::is_same_v<decltype(&SelectKodYder), SelectKodYder_t>);
static_assert(std::is_same_v<decltype(&MakeListSumNY_OnHalf), MakeListSumNY_OnHalf_t>);
static_assert(std::is_same_v<decltype(&GetListSumNY), GetListSumNY_t>);
static_assert(std::is_same_v<decltype(&SumInHand), SumInHand_t>);
static_assert(std::is_same_v<decltype(&SumYderHalfForKod), SumYderHalfForKod_t>);
static_assert(std::is_same_v<decltype(&zRegionName), zRegionName_t>);
static_assert(std::is_same_v<decltype(&CallAskFile), CallAskFile_t>);
