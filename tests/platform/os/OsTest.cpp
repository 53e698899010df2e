#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "../../common/TempDir.h"
#include "platform/os/AtomicFile.h"
#include "platform/os/FileCopy.h"
#include "platform/os/Process.h"
#include "platform/os/RunLock.h"

using namespace kebank;
using test::readFile;
using test::TempDir;
using test::writeFile;

TEST(CopyFileTo, CopiesOverwritingAndReportsFailureByResult) {
  TempDir d;
  std::string big(300000, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  writeFile(d / "zure.dbf", big);
  writeFile(d / "OLD.DBF", "old");
  EXPECT_TRUE(os::CopyFileTo(d.dir() + "ZURE.DBF", d.dir() + "OLD.DBF"));
  EXPECT_EQ(readFile(d / "OLD.DBF"), big);

  EXPECT_FALSE(os::CopyFileTo(d.dir() + "missing.dbf", d.dir() + "OLD.DBF"));
  EXPECT_EQ(readFile(d / "OLD.DBF"), big);
  EXPECT_FALSE(os::CopyFileTo(d.dir() + "zure.dbf", d.dir() + "nodir/X.DBF"));
  EXPECT_FALSE(os::CopyFileTo(d.dir(), d.dir() + "X.DBF"));  // a directory is no file
  EXPECT_FALSE(std::filesystem::exists(d / "X.DBF"));
}

TEST(CopyFileTo, FailureAtTheLastMomentLeavesTheOldTargetAndNoTemporary) {
  TempDir d;
  writeFile(d / "a.dbf", "new data");
  writeFile(d / "b.dbf", "old");
  os::setBeforeRenameHook([](const std::filesystem::path&) { throw std::runtime_error("disk gone"); });
  EXPECT_FALSE(os::CopyFileTo(d.dir() + "a.dbf", d.dir() + "b.dbf"));
  os::setBeforeRenameHook({});
  EXPECT_EQ(readFile(d / "b.dbf"), "old");
  size_t files = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(d.path())) ++files;
  EXPECT_EQ(files, 2u);
}

TEST(Process, SplitsWindowsCommandLines) {
  struct Case { const char* line; std::vector<std::string> words; };
  const Case cases[] = {
      {"DezeDE.exe ved.frp", {"DezeDE.exe", "ved.frp"}},
      {"  \"C:\\Program Files\\v.exe\"   a  ", {"C:\\Program Files\\v.exe", "a"}},
      {"a\\\\b \"x\\\"y\"", {"a\\\\b", "x\"y"}},
      {"p \"\"", {"p", ""}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(os::splitCommandLine(c.line), c.words) << c.line;
}

TEST(Process, StartAndWaitReportsTheSystemCode) {
  TempDir d;
  EXPECT_EQ(os::startAndWait("/bin/true", d.dir()), 0);
  EXPECT_EQ(os::startAndWait(d.dir() + "nothing.exe", d.dir()), 2);
  writeFile(d / "notexec.sh", "#!/bin/sh\n");
  EXPECT_EQ(os::startAndWait(d.dir() + "notexec.sh", d.dir()), 13);
  EXPECT_NE(os::startAndWait("/bin/true", d.dir() + "no/such/dir"), 0);
}

// One run per program directory: a second holder is refused and told who
// holds it, in this process (another open of the file) as in another one,
// and a holder killed without any clean-up does not block the next run.
TEST(RunLock, SecondHolderIsRefusedAndAKilledHolderNeverBlocks) {
  TempDir d;
  const std::filesystem::path file = d / "kebank.lock";
  std::string holder;
  {
    auto first = os::RunLock::tryAcquire(file, holder);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(os::RunLock::tryAcquire(file, holder), nullptr);
    EXPECT_NE(holder.find("процесс " + std::to_string(::getpid()) + ", с "), std::string::npos) << holder;
  }
  EXPECT_NE(os::RunLock::tryAcquire(file, holder), nullptr);  // released with its owner

  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::string h;
    auto lock = os::RunLock::tryAcquire(file, h);
    const char ok = lock ? 'y' : 'n';
    [[maybe_unused]] auto n = ::write(ready[1], &ok, 1);
    ::pause();
    ::_exit(0);
  }
  char ok = 0;
  ASSERT_EQ(::read(ready[0], &ok, 1), 1);
  EXPECT_EQ(ok, 'y');
  EXPECT_EQ(os::RunLock::tryAcquire(file, holder), nullptr);
  EXPECT_NE(holder.find("процесс " + std::to_string(child) + ","), std::string::npos) << holder;
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  auto next = os::RunLock::tryAcquire(file, holder);
  EXPECT_NE(next, nullptr);
}
