// Folder and file names in Cyrillic letters, as accountants name them: the
// module's Windows-1251 path reaches the right file on disk (UTF-8 on POSIX,
// UTF-16 on Windows) and comes back unchanged in its messages.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../../common/TempDir.h"
#include "platform/os/AtomicFile.h"
#include "platform/os/Errors.h"
#include "platform/os/Path.h"
#include "platform/os/RunLock.h"
#include "platform/os/SafeFile.h"
#include "platform/text/CodePage.h"

using namespace kebank;
namespace fs = std::filesystem;

TEST(CyrillicPath, ModulePathsReachTheNamedFilesAndComeBackUnchanged) {
  test::TempDir d;
  const fs::path folder = d.path() / os::pathFromUtf8("Зарплата 2026");
  fs::create_directory(folder);
  const std::string base = os::toModuleText(d.path()) + "/";

  // Written through the module's path, found on disk under its Unicode name.
  const std::string written = base + text::w("Зарплата 2026\\Ведомость.txt");
  os::replaceFileAtomically(os::resolvePath(written), "строка\r\n");
  EXPECT_TRUE(fs::exists(folder / os::pathFromUtf8("Ведомость.txt")));

  // Another letter case finds the same file.
  const fs::path found = os::resolvePath(base + text::w("ЗАРПЛАТА 2026\\ВЕДОМОСТЬ.TXT"));
  bool exists = false;
  EXPECT_EQ(os::readRegularFile(found, exists), "строка\r\n");
  EXPECT_TRUE(exists);
  EXPECT_TRUE(fs::equivalent(found, folder / os::pathFromUtf8("Ведомость.txt")));
  EXPECT_EQ(os::toModuleText(folder.filename()), text::w("Зарплата 2026"));

  // A message names the file in the module's text, readable once shown.
  try {
    os::openRegularFile(os::resolvePath(base + text::w("Зарплата 2026\\нет\\Файл.dbf")), os::FileAccess::Read);
    FAIL() << "opened";
  } catch (const IoError& e) {
    EXPECT_NE(text::cp1251ToUtf8(e.what()).find("Зарплата 2026"), std::string::npos) << text::cp1251ToUtf8(e.what());
  }

  // The run lock of an installation in such a folder.
  std::string holder;
  auto lock = os::RunLock::tryAcquire(folder / "kebank.lock", holder);
  ASSERT_NE(lock, nullptr);
  EXPECT_EQ(os::RunLock::tryAcquire(folder / "kebank.lock", holder), nullptr);
}
