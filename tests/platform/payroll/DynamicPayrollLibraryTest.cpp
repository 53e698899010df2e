#include "platform/payroll/DynamicPayrollLibrary.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "platform/os/Library.h"
#include "platform/os/Path.h"
#include "platform/text/CodePage.h"

using namespace kebank::payroll;

namespace {

const std::string kComplete = ABI_PROBE_DIR;
const std::string kIncomplete = ABI_PROBE_INCOMPLETE_DIR;

// The library file's path in the module's messages (UTF-8) and a directory's
// copy of it.
const std::string kFileName = payrollLibraryFileName();

bool isLibraryIn(const std::string& file, const std::string& dir) {
  std::error_code ec;
  return std::filesystem::equivalent(kebank::os::pathFromUtf8(file),
                                     kebank::os::pathFromUtf8(dir) / kFileName, ec);
}

// Loading the file again finds the instance the module loaded (one per
// process on both systems), with its record of the calls.
std::string probeLog(const DynamicPayrollLibrary& lib) {
  std::string why;
  auto again = kebank::os::SharedLibrary::load(kebank::os::pathFromUtf8(lib.filePath()), why);
  EXPECT_NE(again, nullptr) << why;
  if (!again) return {};
  auto fn = reinterpret_cast<const char* (*)()>(again->entry("AbiProbeLog"));
  std::string out = fn ? fn() : "";
  reinterpret_cast<void (*)()>(again->entry("AbiProbeClear"))();
  return out;
}

}  // namespace

TEST(DynamicPayrollLibrary, ArgumentsArriveAsSentAndResultsComeBack) {
  auto lib = DynamicPayrollLibrary::load({"/nonexistent/dir", kComplete});
  EXPECT_TRUE(isLibraryIn(lib->filePath(), kComplete)) << lib->filePath();
  probeLog(*lib);

  lib->keltaDataModCreat();
  lib->spisGoTo(42);
  lib->selectKodYder();
  lib->makeListSumNYOnHalf(3, 3, true, 0);
  lib->makeListSumNYOnHalf(12, 12, false, 0);
  EXPECT_EQ(lib->getListSumNY(), -123456);
  EXPECT_EQ(lib->sumInHand(""), 12345678901234LL);
  EXPECT_EQ(lib->sumInHand("05"), -50);
  // The probe answers INT64_MIN + 1: no payroll ever holds that.
  EXPECT_THROW(lib->sumYderHalfForKod("ALIM    ", 5, 5, -123456), PayrollAmountError);
  const std::string region = lib->zRegionName(kebank::text::w("77"));
  ASSERT_EQ(region.size(), 255u);
  EXPECT_EQ(static_cast<unsigned char>(region[0]), 0xC0);
  EXPECT_EQ(region[254], 'Z');
  const std::string longPath(300, 'p');
  lib->callAskFile("/bank/" + kebank::text::w("Файл") + ".DBF");
  lib->callAskFile(longPath);
  lib->keltaDataModDestroy();

  EXPECT_EQ(probeLog(*lib),
            "KeltaDataModCreat\n"
            "SpisGoTo 42\n"
            "SelectKodYder\n"
            "MakeListSumNY_OnHalf 3 3 1 0\n"
            "MakeListSumNY_OnHalf 12 12 0 0\n"
            "GetListSumNY\n"
            "SumInHand []\n"
            "SumInHand [05]\n"
            "SumYderHalfForKod [ALIM    ] 5 5 -123456\n"
            "zRegionName [77]\n"
            "CallAskFile [/bank/" + kebank::text::w("Файл") + ".DBF]\n"
            "CallAskFile [" + std::string(255, 'p') + "]\n"
            "KeltaDataModDestroy\n");
}

TEST(DynamicPayrollLibrary, AbsurdAmountsStopTheRunInsteadOfReachingATotal) {
  auto lib = DynamicPayrollLibrary::load({kComplete});
  try {
    lib->sumInHand("ABSURD");
    FAIL() << "INT64_MAX taken as a salary";
  } catch (const PayrollAmountError& e) {
    const std::string m = kebank::text::cp1251ToUtf8(e.what());
    EXPECT_NE(m.find("SumInHand"), std::string::npos) << m;
    EXPECT_NE(m.find("922337203685477.58"), std::string::npos) << m;
  }
  probeLog(*lib);
  struct Case { Money amount; bool accepted; };
  const Case cases[] = {
      {0, true}, {kMaxLibraryAmount, true}, {-kMaxLibraryAmount, true}, {kMaxLibraryAmount + 1, false},
      {-kMaxLibraryAmount - 1, false}, {INT64_MAX, false}, {INT64_MIN, false},
  };
  for (const auto& c : cases) {
    if (c.accepted) EXPECT_EQ(checkedLibraryAmount(c.amount, "SumInHand"), c.amount);
    else EXPECT_THROW(checkedLibraryAmount(c.amount, "SumInHand"), PayrollAmountError) << c.amount;
  }
}

TEST(DynamicPayrollLibrary, ProgramDirectoryComesFirst) {
  EXPECT_TRUE(isLibraryIn(DynamicPayrollLibrary::load({kComplete, kIncomplete})->filePath(), kComplete));
  // The first directory that holds the file is taken, even when its library is unusable.
  EXPECT_THROW(DynamicPayrollLibrary::load({kIncomplete, kComplete}), PayrollLibraryError);
}

TEST(DynamicPayrollLibrary, MissingLibraryNamesTheFile) {
  try {
    DynamicPayrollLibrary::load({"/nonexistent/a-dir", "/nonexistent/b-dir"});
    FAIL() << "loaded";
  } catch (const PayrollLibraryError& e) {
    const std::string msg = kebank::text::cp1251ToUtf8(e.what());
    EXPECT_NE(msg.find(kFileName), std::string::npos) << msg;
    EXPECT_NE(msg.find("b-dir"), std::string::npos) << msg;
  }
}

TEST(DynamicPayrollLibrary, MissingEntryPointNamesItAndTheFile) {
  try {
    DynamicPayrollLibrary::load({kIncomplete});
    FAIL() << "loaded";
  } catch (const PayrollLibraryError& e) {
    const std::string msg = kebank::text::cp1251ToUtf8(e.what());
    EXPECT_NE(msg.find("CallAskFile"), std::string::npos) << msg;
    EXPECT_NE(msg.find(kFileName), std::string::npos) << msg;
    EXPECT_NE(msg.find("abi-incomplete"), std::string::npos) << msg;
  }
}

TEST(DynamicPayrollLibrary, ShortStringsAreCutTo255) {
  const auto s = DynamicPayrollLibrary::toShortString(std::string(256, 'a'));
  EXPECT_EQ(s.length, 255);
  EXPECT_EQ(DynamicPayrollLibrary::fromShortString(s), std::string(255, 'a'));
  EXPECT_EQ(DynamicPayrollLibrary::fromShortString(DynamicPayrollLibrary::toShortString("")), "");
}

// A library that calls exit() in the middle of a call: the module's message
// (here through its reporter, by default a line on standard error) and exit
// code 1 at once, with no static object destroyed after it; the message names
// the library and the call.
TEST(DynamicPayrollLibraryDeathTest, ExitInsideACallEndsTheProcessWithTheMessageAndCodeOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        auto lib = DynamicPayrollLibrary::load({kComplete});
        lib->setExitReporter([](const std::string& m) { std::fprintf(stderr, "told: %s\n", kebank::text::cp1251ToUtf8(m).c_str()); });
        lib->sumInHand("EXIT");
      },
      ::testing::ExitedWithCode(1),
      // Patterns of the simple form Windows' death tests read too: no brackets.
      "told: Библиотека расчёта зарплаты .*" + kFileName + " завершила работу программы во время вызова SumInHand.*\n$");
  EXPECT_EXIT(
      {
        auto lib = DynamicPayrollLibrary::load({kComplete});
        lib->sumInHand("EXIT");
      },
      ::testing::ExitedWithCode(1), "Библиотека расчёта зарплаты .*SumInHand.*\n$");
}
