// A payroll library that computes nothing: it records every call with its
// arguments exactly as they arrived, and returns fixed results that test the
// way back (full 255-character short strings, negative money). Built twice:
// complete, and without CallAskFile (ABI_PROBE_INCOMPLETE). SumInHand("EXIT")
// ends the process with exit(0), as a library giving up on its own error.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/payroll/KeDllAbi.h"

#ifdef _WIN32
#define EXPORT extern "C" __declspec(dllexport)
#else
#define EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {
std::string& log() {
  static std::string l;
  return l;
}
void record(const std::string& line) { log() += line + "\n"; }
// Says so when the process's static objects are destroyed.
struct Unloaded {
  ~Unloaded() { std::fputs("probe: static objects destroyed\n", stderr); }
} unloaded;
std::string shortText(const KeShortString* s) { return std::string(s->text, s->length); }
}  // namespace

EXPORT void KeltaDataModCreat() { record("KeltaDataModCreat"); }
EXPORT void KeltaDataModDestroy() { record("KeltaDataModDestroy"); }
EXPORT void SpisGoTo(int32_t recNo) { record("SpisGoTo " + std::to_string(recNo)); }
EXPORT void SelectKodYder() { record("SelectKodYder"); }
EXPORT void MakeListSumNY_OnHalf(int32_t m1, int32_t m2, uint8_t firstHalf, int32_t zero) {
  record("MakeListSumNY_OnHalf " + std::to_string(m1) + " " + std::to_string(m2) + " " +
         std::to_string(int(firstHalf)) + " " + std::to_string(zero));
}
EXPORT int32_t GetListSumNY() {
  record("GetListSumNY");
  return -123456;
}
EXPORT int64_t SumInHand(const char* kinds) {
  record("SumInHand [" + std::string(kinds) + "]");
  if (std::string(kinds) == "ABSURD") return INT64_MAX;  // a broken library
  if (std::string(kinds) == "EXIT") std::exit(0);
  return std::string(kinds).empty() ? 12345678901234LL : -50;  // 1234567890.1234 or -0.0050
}
EXPORT int64_t SumYderHalfForKod(const KeShortString* kod, int32_t h1, int32_t h2, int32_t list) {
  record("SumYderHalfForKod [" + shortText(kod) + "] " + std::to_string(h1) + " " + std::to_string(h2) + " " +
         std::to_string(list));
  return INT64_MIN + 1;
}
EXPORT KeShortString* zRegionName(const KeShortString* code, KeShortString* result) {
  record("zRegionName [" + shortText(code) + "]");
  result->length = 255;
  std::memset(result->text, 'R', 255);
  result->text[0] = static_cast<char>(0xC0);  // a Cyrillic byte survives
  result->text[254] = 'Z';
  return result;
}
#ifndef ABI_PROBE_INCOMPLETE
EXPORT void CallAskFile(const KeShortString* path) { record("CallAskFile [" + shortText(path) + "]"); }
#endif

// For the test only: what the library has seen so far, and a reset.
EXPORT const char* AbiProbeLog() { return log().c_str(); }
EXPORT void AbiProbeClear() { log().clear(); }
