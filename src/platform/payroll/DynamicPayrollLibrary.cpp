/*
 * Finds the payroll shared library in a list of directories, loads it and resolves its ten C entry
 * points into function pointers. Each wrapper method then converts the module's strings to and
 * from the library's length-prefixed short strings and calls the stored pointer. load() is the
 * only way to build an object, and it throws unless every pointer is set. Each wrapper first
 * creates an exit trap that lives for the call, and the trap's callback reports a library exit
 * through the exit reporter or standard error. The two wrappers that return amounts pass them
 * through checkedLibraryAmount.
 */
#include "platform/payroll/DynamicPayrollLibrary.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "platform/os/Library.h"
#include "platform/os/Path.h"
#include "platform/text/CodePage.h"

namespace kebank::payroll {
namespace fs = std::filesystem;

std::string payrollLibraryFileName() { return os::sharedLibraryFileName("Ke_dll"); }

std::unique_ptr<DynamicPayrollLibrary> DynamicPayrollLibrary::load(const std::vector<std::string>& directories) {
  const std::string name = payrollLibraryFileName();
  fs::path path;
  std::string searched;
  std::vector<fs::path> tried;
  // Directories are tried in the given order and the first one holding the file wins; empty
  // entries are skipped.
  for (const auto& dir : directories) {
    if (dir.empty()) continue;
    // Lexical normalising makes spellings such as "a/./b" and "a/b" compare equal, so the
    // duplicate check catches them and each candidate is named once in the message.
    const fs::path candidate = (os::pathFromUtf8(dir) / name).lexically_normal();
    if (std::find(tried.begin(), tried.end(), candidate) != tried.end()) continue;
    tried.push_back(candidate);
    // searched collects every candidate for the not-found message, comma-separated: two
    // directories give "<d1>/<name>, <d2>/<name>".
    searched += (searched.empty() ? "" : ", ") + os::shownNative(candidate);
    // With ec, a file system error such as an unreadable directory does not throw; exists()
    // reports false and the next directory is tried.
    std::error_code ec;
    if (fs::exists(candidate, ec)) {
      // The absolute path is kept so that filePath() and the messages do not depend on the current
      // directory.
      path = fs::absolute(candidate, ec);
      break;
    }
  }
  if (path.empty())
    throw PayrollLibraryError(text::w("Не найдена библиотека расчёта зарплаты ") + text::utf8ToCp1251(name) +
                              " (" + text::w("искали: ") + searched + ")");

  // The constructor is private, so std::make_unique cannot reach it and plain new is used.
  std::unique_ptr<DynamicPayrollLibrary> lib(new DynamicPayrollLibrary);
  lib->path_ = os::utf8Path(path);
  std::string why;
  // On failure, why receives the loader's reason as UTF-8, which the message converts to module
  // text.
  lib->library_ = os::SharedLibrary::load(path, why);
  if (!lib->library_)
    throw PayrollLibraryError(text::w("Не удалось загрузить библиотеку расчёта зарплаты ") +
                              os::shownNative(path) + ": " + text::utf8ToCp1251(why));
  // bind looks up one entry point by name and casts it to the type of the member it is given; a
  // missing symbol throws, so a returned object never holds a null pointer.
  const auto bind = [&](auto& slot, const char* entry) {
    void* sym = lib->library_->entry(entry);
    if (!sym)
      throw PayrollLibraryError(text::w("В библиотеке ") + os::shownNative(path) +
                                text::w(" нет функции ") + entry);
    // remove_reference_t strips the reference deduced for slot, leaving the function-pointer type
    // needed for the cast.
    slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(sym);
  };
  bind(lib->keltaDataModCreat_, "KeltaDataModCreat");
  bind(lib->keltaDataModDestroy_, "KeltaDataModDestroy");
  bind(lib->spisGoTo_, "SpisGoTo");
  bind(lib->selectKodYder_, "SelectKodYder");
  bind(lib->makeListSumNYOnHalf_, "MakeListSumNY_OnHalf");
  bind(lib->getListSumNY_, "GetListSumNY");
  bind(lib->sumInHand_, "SumInHand");
  bind(lib->sumYderHalfForKod_, "SumYderHalfForKod");
  bind(lib->zRegionName_, "zRegionName");
  bind(lib->callAskFile_, "CallAskFile");
  return lib;
}

DynamicPayrollLibrary::~DynamicPayrollLibrary() = default;

// Text longer than the 255-byte buffer is cut: a 300-byte path keeps its first 255 bytes and gets
// length 255. No NUL is written, because the length byte alone marks the end.
KeShortString DynamicPayrollLibrary::toShortString(const std::string& s) {
  KeShortString out{};
  const size_t n = std::min<size_t>(s.size(), sizeof out.text);
  out.length = static_cast<uint8_t>(n);
  std::memcpy(out.text, s.data(), n);
  return out;
}

// Only length bytes are read, so anything after them in the buffer is ignored.
std::string DynamicPayrollLibrary::fromShortString(const KeShortString& s) { return std::string(s.text, s.length); }

Money checkedLibraryAmount(Money amount, const char* entryPoint) {
  // Amounts from -kMaxLibraryAmount to kMaxLibraryAmount, bounds included, pass through unchanged.
  if (amount >= -kMaxLibraryAmount && amount <= kMaxLibraryAmount) return amount;
  // The amount as roubles and kopecks, exactly, without touching a float.
  const bool negative = amount < 0;
  // Negating in unsigned arithmetic keeps INT64_MIN representable, where negating the signed value
  // would overflow.
  const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(amount) : static_cast<uint64_t>(amount);
  // For -123456789 the magnitude gives 12345 roubles, then the digits 6 and 7, so the text is
  // "-12345.67"; the last two digits of ten-thousandths are dropped, not rounded.
  const std::string roubles = (negative ? "-" : "") + std::to_string(magnitude / 10000) + "." +
                              std::to_string(magnitude % 10000 / 1000) + std::to_string(magnitude % 1000 / 100);
  throw PayrollAmountError(text::w("Библиотека расчёта зарплаты вернула недопустимую сумму ") + roubles +
                           text::w(" руб. (") + entryPoint +
                           text::w("). Расчёт прерван: проверьте начисления сотрудника в программе расчёта зарплаты."));
}

std::string DynamicPayrollLibrary::exitMessage(const char* entryPoint) const {
  return text::w("Библиотека расчёта зарплаты ") + text::utf8ToCp1251(path_) +
         text::w(" завершила работу программы во время вызова ") + entryPoint +
         text::w(". Работа прервана; проверьте библиотеку и повторите формирование.");
}

// The callback captures this and entryPoint, so the object and the literal must outlive the trap;
// the message is built only when the callback runs.
os::ExitTrap DynamicPayrollLibrary::trap(const char* entryPoint) const {
  return os::ExitTrap([this, entryPoint] {
    const std::string message = exitMessage(entryPoint);
    // A reporter, when set, replaces the default stderr line; the message is converted to UTF-8
    // only for stderr.
    if (exitReporter_) exitReporter_(message);
    else std::fprintf(stderr, "%s\n", text::cp1251ToUtf8(message).c_str());
  });
}

void DynamicPayrollLibrary::keltaDataModCreat() {
  // t is named so that the trap lives until the library call returns, because an unnamed temporary
  // would be destroyed at once.
  const auto t = trap("KeltaDataModCreat");
  keltaDataModCreat_();
}
void DynamicPayrollLibrary::keltaDataModDestroy() {
  const auto t = trap("KeltaDataModDestroy");
  keltaDataModDestroy_();
}
void DynamicPayrollLibrary::spisGoTo(int32_t recNo) {
  const auto t = trap("SpisGoTo");
  spisGoTo_(recNo);
}
void DynamicPayrollLibrary::selectKodYder() {
  const auto t = trap("SelectKodYder");
  selectKodYder_();
}

void DynamicPayrollLibrary::makeListSumNYOnHalf(int32_t month1, int32_t month2, bool firstHalf, int32_t zero) {
  const auto t = trap("MakeListSumNY_OnHalf");
  // The ABI takes the flag as one byte, so true is passed as 1 and false as 0.
  makeListSumNYOnHalf_(month1, month2, firstHalf ? 1 : 0, zero);
}

int32_t DynamicPayrollLibrary::getListSumNY() {
  const auto t = trap("GetListSumNY");
  return getListSumNY_();
}

Money DynamicPayrollLibrary::sumInHand(const std::string& kinds) {
  const auto t = trap("SumInHand");
  // The library reads up to the first NUL; c_str() provides it.
  return checkedLibraryAmount(sumInHand_(kinds.c_str()), "SumInHand");
}

Money DynamicPayrollLibrary::sumYderHalfForKod(const std::string& kodYder, int32_t half1, int32_t half2,
                                               int32_t list) {
  const auto t = trap("SumYderHalfForKod");
  const KeShortString kod = toShortString(kodYder);
  // kod lives on this frame for the whole call, and the library receives only its address.
  return checkedLibraryAmount(sumYderHalfForKod_(&kod, half1, half2, list), "SumYderHalfForKod");
}

std::string DynamicPayrollLibrary::zRegionName(const std::string& regionCode) {
  const auto t = trap("zRegionName");
  const KeShortString code = toShortString(regionCode);
  // result is zero-initialised, so if the library writes nothing into it the name comes back
  // empty.
  KeShortString result{};
  const KeShortString* got = zRegionName_(&code, &result);
  // The library writes into our buffer; a library that returns its own
  // buffer instead is read from there.
  return fromShortString(got ? *got : result);
}

void DynamicPayrollLibrary::callAskFile(const std::string& path) {
  const auto t = trap("CallAskFile");
  const KeShortString p = toShortString(path);
  callAskFile_(&p);
}

}  // namespace kebank::payroll
