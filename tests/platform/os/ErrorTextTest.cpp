// The one way any failure becomes the user's text: the module's own errors
// as they stand, the standard library's and the system's in the module's
// words, never the library's bare English.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "../../common/TempDir.h"
#include "platform/os/Errors.h"
#include "platform/os/Path.h"
#include "platform/os/SystemError.h"
#include "platform/text/CodePage.h"
#include "platform/xbase/Expression.h"
#include "platform/xbase/XbaseError.h"

using namespace kebank;
namespace fs = std::filesystem;

namespace {

// Windows-1251 capital and small Cyrillic letters lie at 0xC0..0xFF.
bool startsInRussian(const std::string& s) { return !s.empty() && static_cast<unsigned char>(s[0]) >= 0xC0; }

struct Thrown {
  const char* kind;
  std::function<void()> raise;
  bool ownText;  // the module's own error: shown exactly as its what()
};

}  // namespace

TEST(ErrorText, EveryKindOfErrorBecomesTheModulesText) {
  test::TempDir d;
  test::writeFile(d / "file", "x");
  const std::vector<Thrown> cases = {
      {"KeBankError", [] { throw KeBankError(text::w("Месяц формирования вне диапазона")); }, true},
      {"IoError", [] { throw os::fileError("Ошибка записи файла", "a.dbf", os::SystemError::diskFull()); }, true},
      {"UsageError", [] { throw UsageError(text::w("Номер записи сотрудника 0 вне таблицы")); }, true},
      {"XbaseError", [] { throw xbase::XbaseError("Read error.", "a.dbf"); }, true},
      {"DamagedTableError", [] { throw xbase::DamagedTableError("a.dbf", text::w("нет полей")); }, true},
      {"ExprError", [] { throw xbase::ExprError(3, "Syntax error"); }, true},
      // The standard library's own failures.
      {"filesystem_error", [&] { fs::create_directories(d / "file" / "sub"); }, false},
      {"system_error", [] { throw std::system_error(EACCES, std::generic_category(), "open"); }, false},
      {"out_of_range", [] { std::vector<int>().at(2); }, false},
      {"invalid_argument", [] { (void)std::stoi("x"); }, false},
      {"bad_alloc", [] { throw std::bad_alloc(); }, false},
      {"not a std::exception", [] { throw 42; }, false},
  };
  for (const Thrown& c : cases) {
    SCOPED_TRACE(c.kind);
    std::exception_ptr caught;
    try {
      c.raise();
    } catch (...) {
      caught = std::current_exception();
    }
    ASSERT_TRUE(caught);
    const std::string shown = os::errorText(caught);
    try {
      std::rethrow_exception(caught);
    } catch (const KeBankError& e) {
      ASSERT_TRUE(c.ownText);
      EXPECT_EQ(shown, e.what());
      EXPECT_EQ(os::errorText(e), e.what());
    } catch (const std::exception& e) {
      ASSERT_FALSE(c.ownText);
      EXPECT_EQ(os::errorText(e), shown);
      EXPECT_TRUE(startsInRussian(shown)) << text::cp1251ToUtf8(shown);
      // The library's English never stands alone: at most it follows the
      // module's sentence.
      const size_t english = shown.find(e.what());
      EXPECT_TRUE(english == std::string::npos || english > 0) << text::cp1251ToUtf8(shown);
    } catch (...) {
      EXPECT_TRUE(startsInRussian(shown)) << text::cp1251ToUtf8(shown);
    }
  }
}

TEST(ErrorText, LibraryFailuresKeepTheSystemsReasonAndTheFile) {
  test::TempDir d;
  test::writeFile(d / "file", "x");
  std::error_code ec;
  fs::create_directories(d / "file" / "sub", ec);
  ASSERT_TRUE(ec);
  try {
    fs::create_directories(d / "file" / "sub");
    FAIL() << "made";
  } catch (const fs::filesystem_error& e) {
    const std::string shown = os::errorText(e);
    EXPECT_NE(shown.find(os::shownNative(d / "file" / "sub")), std::string::npos) << text::cp1251ToUtf8(shown);
    EXPECT_NE(shown.find(os::SystemError(ec).text()), std::string::npos) << text::cp1251ToUtf8(shown);
  }
  // A failure of no known kind: the module's sentence, the detail after it.
  const std::string detail = "bank line: more values than fields";
  const std::string generic = os::errorText(std::logic_error(detail));
  EXPECT_TRUE(startsInRussian(generic));
  ASSERT_GT(generic.size(), detail.size());
  EXPECT_EQ(generic.substr(generic.size() - detail.size()), detail);
}

TEST(ErrorText, ModuleErrorsCarryWhatFailedTheFileAndTheReasonApart) {
  const os::SystemError full = os::SystemError::diskFull();
  const IoError io = os::fileError("Ошибка записи файла", "C:\\KELTA\\zure.dbf", full);
  EXPECT_EQ(std::string(io.what()), os::fileErrorMessage("Ошибка записи файла", "C:\\KELTA\\zure.dbf", full));
  EXPECT_EQ(io.failed(), text::w("Ошибка записи файла"));
  EXPECT_EQ(io.file(), "C:\\KELTA\\zure.dbf");
  EXPECT_EQ(io.reason(), full.text());

  const IoError colon = os::fileFailure("Ошибка чтения файла", "man.txt", full);
  EXPECT_EQ(std::string(colon.what()), text::w("Ошибка чтения файла ") + "man.txt: " + full.text());

  // The engine's messages keep their own words; the file and the reason are
  // known apart as well.
  const xbase::XbaseError x("Unable to write table.", "zure.dbf", full.text());
  EXPECT_EQ(std::string(x.what()), "Unable to write table.\rFile: " + os::shownPath("zure.dbf") + "\r" + full.text());
  EXPECT_EQ(x.failed(), "Unable to write table.");
  EXPECT_EQ(x.file(), os::shownPath("zure.dbf"));
  EXPECT_EQ(x.reason(), full.text());

  // A message given whole is what failed, with no file and no reason.
  const KeBankError whole(text::w("Модуль уже работает"));
  EXPECT_EQ(whole.failed(), whole.what());
  EXPECT_TRUE(whole.file().empty());
  EXPECT_TRUE(whole.reason().empty());
}
