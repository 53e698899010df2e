// The system's reason for a failure, as it reaches the module's messages: the
// system's own text, converted once and read correctly in the module's text.
#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <string>
#include <system_error>

#include "../../common/TempDir.h"
#include "platform/os/Errors.h"
#include "platform/os/SafeFile.h"
#include "platform/os/SystemError.h"
#include "platform/text/CodePage.h"

#ifdef _WIN32
#include <windows.h>
#endif

using namespace kebank;

namespace {

// Switches the whole locale for a test and puts "C" back afterwards.
class LocaleScope {
 public:
  explicit LocaleScope(const char* name) : ok_(std::setlocale(LC_ALL, name) != nullptr) {}
  ~LocaleScope() { std::setlocale(LC_ALL, "C"); }
  bool ok() const { return ok_; }

 private:
  bool ok_;
};

constexpr int kMissingCode =
#ifdef _WIN32
    ERROR_PATH_NOT_FOUND;
#else
    ENOENT;
#endif

}  // namespace

TEST(SystemError, TextIsCleanAndConvertsBothWays) {
  const os::SystemError e(kMissingCode);
  ASSERT_FALSE(e.utf8().empty());
  // No line end or full stop left from the system's text.
  for (char last : {'\r', '\n', '.', ' '}) EXPECT_NE(e.utf8().back(), last);
  EXPECT_EQ(text::cp1251ToUtf8(e.text()), e.utf8());
  EXPECT_FALSE(os::SystemError::diskFull().utf8().empty());
}

// The standard library reports some failures by portable codes (the
// directory functions, for one); they read as the system's own error does,
// so that on Windows they come in the system's language, not the C library's
// English.
TEST(SystemError, PortableCodesReadAsTheSystemsOwnError) {
  struct Case {
    std::errc portable;
    int own;
  };
  const Case cases[] = {
#ifdef _WIN32
      {std::errc::not_a_directory, ERROR_DIRECTORY},
      {std::errc::no_space_on_device, ERROR_DISK_FULL},
      {std::errc::permission_denied, ERROR_ACCESS_DENIED},
      {std::errc::file_exists, ERROR_ALREADY_EXISTS},
      {std::errc::no_such_file_or_directory, ERROR_FILE_NOT_FOUND},
#else
      {std::errc::not_a_directory, ENOTDIR},
      {std::errc::no_space_on_device, ENOSPC},
      {std::errc::permission_denied, EACCES},
      {std::errc::file_exists, EEXIST},
      {std::errc::no_such_file_or_directory, ENOENT},
#endif
  };
  for (const Case& c : cases) {
    const os::SystemError portable(std::make_error_code(c.portable));
    SCOPED_TRACE(portable.utf8());
    EXPECT_EQ(portable.utf8(), os::SystemError(c.own).utf8());
  }
}

TEST(SystemError, FailedOpenNamesTheFileAndTheSystemsReason) {
  test::TempDir d;
  const auto missing = d / "nodir" / "ZURE.DBF";
  try {
    os::openRegularFile(missing, os::FileAccess::Append);
    FAIL() << "opened";
  } catch (const IoError& e) {
    const std::string msg = text::cp1251ToUtf8(e.what());
    EXPECT_EQ(msg.rfind("Не удалось открыть файл ", 0), 0u) << msg;
    EXPECT_NE(msg.find("ZURE.DBF"), std::string::npos) << msg;
    EXPECT_NE(msg.find("(" + os::SystemError(kMissingCode).utf8() + ")"), std::string::npos) << msg;
  }
}

#ifndef _WIN32
// Under a Russian locale the C library answers in Russian, in the locale's
// encoding (UTF-8, or KOI8-R in an older one); the message must read as
// Russian once shown, not as mojibake.
TEST(SystemError, RussianLocaleTextReadsCorrectlyInTheMessage) {
  int checked = 0;
  for (const char* locale : {"ru_RU.UTF-8", "ru_RU.KOI8-R"}) {
    LocaleScope ru(locale);
    if (!ru.ok()) continue;  // not generated on this machine
    const os::SystemError e(ENOENT);
    if (e.utf8() == "No such file or directory") continue;  // no Russian messages installed
    ++checked;
    EXPECT_EQ(e.utf8(), "Нет такого файла или каталога") << locale;
    const std::string message = os::fileErrorMessage("Не удалось открыть файл", text::w("Зарплата/ZURE.DBF"), e);
    EXPECT_EQ(text::cp1251ToUtf8(message), "Не удалось открыть файл Зарплата/ZURE.DBF (Нет такого файла или каталога)")
        << locale;
  }
  if (checked == 0) GTEST_SKIP() << "no Russian locale with the C library's Russian messages";
}
#endif
