// What the module meets on Windows only: the payroll program holding its
// tables open, a file another program holds while the module replaces it,
// text files that must keep CR LF and Ctrl+Z bytes exactly, the run lock of
// the holder's own process, and starting another program.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

#include "../../common/TempDir.h"
#include "platform/os/AtomicFile.h"
#include "platform/os/Errors.h"
#include "platform/os/Path.h"
#include "platform/os/Process.h"
#include "platform/os/RunLock.h"
#include "platform/os/SafeFile.h"
#include "platform/text/CodePage.h"
#include "platform/xbase/Cursor.h"
#include "platform/xbase/DbfWriter.h"

using namespace kebank;
using test::readFile;
using test::TempDir;
using test::writeFile;
namespace fs = std::filesystem;

namespace {

// A handle as another program holds a file: reading and writing, sharing
// the given access with others.
struct OtherProgram {
  OtherProgram(const fs::path& p, DWORD share)
      : h(CreateFileW(p.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING, 0, nullptr)) {}
  ~OtherProgram() {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  HANDLE h;
};

size_t entriesIn(const fs::path& dir) {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++n;
  return n;
}

}  // namespace

TEST(WindowsFiles, TablesTheParentProgramHoldsOpenAreReadAndWritten) {
  TempDir d;
  const std::string table = d.dir() + "SPIS.DBF";
  auto w = xbase::DbfWriter::create(table, {{"FIO", 'C', 10, 0}});
  w->appendBlank();
  w->appendBlank();
  w->close();
  // The payroll program opens its tables sharing reading and writing.
  OtherProgram parent(d / "SPIS.DBF", FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_NE(parent.h, INVALID_HANDLE_VALUE);
  auto c = xbase::Cursor::open(table);
  EXPECT_EQ(c->recCount(), 2u);
  const int fd = os::openRegularFile(d / "SPIS.DBF", os::FileAccess::Update);
  os::FdCloser closer{fd};
  EXPECT_TRUE(os::writeAt(fd, "*", 1, 0));
  char first = 0;
  DWORD got = 0;
  OVERLAPPED at{};
  ASSERT_TRUE(ReadFile(parent.h, &first, 1, &got, &at));
  EXPECT_EQ(first, '*');  // the parent program sees the byte written
}

TEST(WindowsFiles, ReplacingAFileAnotherProgramHoldsFailsNamingItAndLeavesItWhole) {
  TempDir d;
  writeFile(d / "KELTA.INI", "old\r\n");
  {
    // Held without shared deletion, as most programs open files.
    OtherProgram holder(d / "KELTA.INI", FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_NE(holder.h, INVALID_HANDLE_VALUE);
    try {
      os::replaceFileAtomically(d / "KELTA.INI", "new\r\n");
      FAIL() << "replaced";
    } catch (const IoError& e) {
      const std::string msg = text::cp1251ToUtf8(e.what());
      EXPECT_EQ(msg.rfind("Не удалось заменить файл ", 0), 0u) << msg;
      EXPECT_NE(msg.find("KELTA.INI"), std::string::npos) << msg;
    }
  }
  EXPECT_EQ(readFile(d / "KELTA.INI"), "old\r\n");
  EXPECT_EQ(entriesIn(d.path()), 1u);  // no temporary file left behind
  // Once the other program lets go, the replace goes through.
  os::replaceFileAtomically(d / "KELTA.INI", "new\r\n");
  EXPECT_EQ(readFile(d / "KELTA.INI"), "new\r\n");
}

TEST(WindowsFiles, TextBytesStayExactlyAsWritten) {
  TempDir d;
  // CR LF, a lone LF, a lone CR and Ctrl+Z: no text-mode translation anywhere.
  const std::string bytes = std::string("a\r\nb\nc\r") + char(26) + "d\r\n";
  os::replaceFileAtomically(d / "man.txt", bytes);
  EXPECT_EQ(readFile(d / "man.txt"), bytes);
  const int fd = os::openRegularFile(d / "man.txt", os::FileAccess::Append);
  EXPECT_TRUE(os::writeAll(fd, "e\n"));
  EXPECT_TRUE(os::closeFile(fd));
  bool exists = false;
  EXPECT_EQ(os::readRegularFile(d / "man.txt", exists), bytes + "e\n");
}

TEST(WindowsFiles, RunLockRefusesASecondHolderAndKeepsTheHolderReadable) {
  TempDir d;
  std::string holder;
  auto first = os::RunLock::tryAcquire(d / "kebank.lock", holder);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(os::RunLock::tryAcquire(d / "kebank.lock", holder), nullptr);
  EXPECT_NE(holder.find("процесс " + std::to_string(GetCurrentProcessId()) + ", с "), std::string::npos) << holder;
  first.reset();
  EXPECT_NE(os::RunLock::tryAcquire(d / "kebank.lock", holder), nullptr);
}

TEST(WindowsFiles, StartAndWaitRunsInTheDirectoryAndWaits) {
  TempDir d;
  wchar_t system[MAX_PATH];
  ASSERT_GT(GetSystemDirectoryW(system, MAX_PATH), 0u);
  const std::string cmd = os::toModuleText(fs::path(system) / "cmd.exe");
  EXPECT_EQ(os::startAndWait("\"" + cmd + "\" /c echo done> done.txt", d.dir()), 0);
  EXPECT_EQ(readFile(d / "done.txt").rfind("done", 0), 0u);
  EXPECT_EQ(os::startAndWait(d.dir() + "nothing.exe", d.dir()), 2);
}
