// The C ABI of the payroll library (libKe_dll.so / Ke_dll.dll), shared by the
// module's binding and the stand-in library. A short string is one length
// byte followed by up to 255 bytes, passed by reference.
#pragma once

#include <cstdint>

extern "C" {

struct KeShortString {
  uint8_t length;
  char text[255];
};

typedef void (*KeltaDataModCreat_t)(void);
typedef void (*KeltaDataModDestroy_t)(void);
typedef void (*SpisGoTo_t)(int32_t recNo);
typedef void (*SelectKodYder_t)(void);
typedef void (*MakeListSumNY_OnHalf_t)(int32_t month1, int32_t month2, uint8_t firstHalf, int32_t zero);
typedef int32_t (*GetListSumNY_t)(void);
// kinds: zero-terminated Windows-1251 text, empty or one kind code.
typedef int64_t (*SumInHand_t)(const char* kinds);
typedef int64_t (*SumYderHalfForKod_t)(const KeShortString* kodYder, int32_t half1, int32_t half2, int32_t list);
// Writes the region's name into result (a 256-byte short string) and returns result.
typedef KeShortString* (*zRegionName_t)(const KeShortString* regionCode, KeShortString* result);
typedef void (*CallAskFile_t)(const KeShortString* path);

}
