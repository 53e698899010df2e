#include <gtest/gtest.h>

#include <functional>
#ifndef _WIN32
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "../../common/TempDir.h"
#include "platform/os/AtomicFile.h"
#include "platform/os/Library.h"
#include "platform/os/Process.h"
#include "platform/os/SafeFile.h"
#include "platform/os/Errors.h"
#include "platform/os/RunLock.h"

using namespace kebank;
using test::readFile;
using test::TempDir;
using test::writeFile;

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

TEST(Library, ASystemLibraryIsFoundByItsBareNameAndAMissingOneIsNot) {
#ifdef _WIN32
  const char* name = "kernel32.dll";
  const char* entry = "GetCurrentProcessId";
#else
  const char* name = "libc.so.6";
  const char* entry = "getpid";
#endif
  const auto lib = os::SharedLibrary::loadByName(name);
  ASSERT_NE(lib, nullptr);
  EXPECT_NE(lib->entry(entry), nullptr);
  EXPECT_EQ(lib->entry("NoSuchEntryAnywhere"), nullptr);
  EXPECT_EQ(os::SharedLibrary::loadByName("NoSuchLibraryAnywhere.OCX"), nullptr);
}

#ifndef _WIN32  // POSIX file kinds, permissions and processes
TEST(Process, StartAndWaitReportsTheSystemCode) {
  TempDir d;
  EXPECT_EQ(os::startAndWait("/bin/true", d.dir()), 0);
  EXPECT_EQ(os::startAndWait(d.dir() + "nothing.exe", d.dir()), 2);
  writeFile(d / "notexec.sh", "#!/bin/sh\n");
  EXPECT_EQ(os::startAndWait(d.dir() + "notexec.sh", d.dir()), 13);
  EXPECT_NE(os::startAndWait("/bin/true", d.dir() + "no/such/dir"), 0);
}
#endif

// --- outputs and work files: only regular files, never through a link --------

#ifndef _WIN32  // POSIX file kinds, permissions and processes
TEST(ReplaceableOutput, OnlyANewFileOrAnEarlierPdfMayBeOverwritten) {
  struct Target { const char* name; std::string bytes; int kind; bool allowed; };
  enum { kFile, kLinkToTable, kLinkToPdf, kFifo, kNothing, kDirectory };
  const Target targets[] = {
      {"SPIS.DBF", std::string("\x03\x7D\x01\x01\x05\x00\x00\x00", 8), kFile, false},  // table
      {"spis_fio.ntx", std::string("\x06\x00\x01\x00", 4), kFile, false},           // index
      {"KELTA.INI", "[Main]\r\nOtchGod=12\r\n", kFile, false},                      // settings
      {"libKe_dll.so", "\x7F" "ELF\x02\x01\x01", kFile, false},                     // library
      {"man.txt", "\"1\",\"Ivanov\"\r\n", kFile, false},                            // work file
      {"notes.pdf", "just text, named .pdf", kFile, false},                          // not a PDF
      {"short.pdf", "%PD", kFile, false},                                           // shorter than the mark
      {"ved.pdf", "", kLinkToTable, false},                                         // planted link
      {"link.pdf", "", kLinkToPdf, false},                                          // even to a PDF
      {"fifo.pdf", "", kFifo, false},
      {"dir.pdf", "", kDirectory, false},
      {"new.pdf", "", kNothing, true},
      {"old.pdf", "%PDF-1.4\n%...", kFile, true},                                    // an earlier report
  };
  TempDir d;
  writeFile(d / "TABLE.DBF", "\x03table");
  writeFile(d / "earlier.pdf", "%PDF-1.4");
  for (const Target& t : targets) {
    const auto p = d / t.name;
    switch (t.kind) {
      case kFile: writeFile(p, t.bytes); break;
      case kLinkToTable: std::filesystem::create_symlink(d / "TABLE.DBF", p); break;
      case kLinkToPdf: std::filesystem::create_symlink(d / "earlier.pdf", p); break;
      case kFifo: ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); break;
      case kDirectory: std::filesystem::create_directory(p); break;
      default: break;
    }
    if (t.allowed) {
      EXPECT_NO_THROW(os::requireReplaceableOutput(p, "%PDF-")) << t.name;
      continue;
    }
    try {
      os::requireReplaceableOutput(p, "%PDF-");
      ADD_FAILURE() << t.name << " would be overwritten";
    } catch (const IoError& e) {
      EXPECT_NE(std::string(e.what()).find(t.name), std::string::npos) << e.what();
    }
  }
  EXPECT_EQ(readFile(d / "TABLE.DBF"), "\x03table");
}
#endif

#ifndef _WIN32  // POSIX file kinds, permissions and processes
TEST(SafeFile, FifoLinkOrDeviceInPlaceOfAWorkFileIsRefusedAtOnceNeverWaitedOn) {
  TempDir d;
  ASSERT_EQ(::mkfifo((d / "man.txt").c_str(), 0644), 0);
  writeFile(d / "SPIS.DBF", "table");
  std::filesystem::create_symlink(d / "SPIS.DBF", d / "pdv.txt");
  for (const char* name : {"man.txt", "pdv.txt"}) {
    for (auto access :
         {os::FileAccess::Read, os::FileAccess::Update, os::FileAccess::Append, os::FileAccess::ReadWrite})
      EXPECT_THROW(os::openRegularFile(d / name, access), IoError) << name;
    // The atomic writers refuse too, rather than replace or follow it.
    EXPECT_THROW(os::replaceFileAtomically(d / name, "x"), IoError) << name;
  }
  EXPECT_THROW(os::openRegularFile("/dev/null", os::FileAccess::Read), IoError);
  EXPECT_THROW(os::openRegularFile("/dev/zero", os::FileAccess::Append), IoError);
  EXPECT_EQ(readFile(d / "SPIS.DBF"), "table");
  EXPECT_TRUE(std::filesystem::is_symlink(d / "pdv.txt"));
}
#endif

// One run per program directory: a second holder is refused and told who
// holds it, in this process (another open of the file) as in another one,
// and a holder killed without any clean-up does not block the next run.
#ifndef _WIN32  // POSIX file kinds, permissions and processes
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

// A link planted as the lock file (even one leading nowhere) or a FIFO in its
// place is refused with a message naming the file, at once; what the link
// leads to is neither truncated, written nor created.
TEST(RunLock, LinkOrFifoInPlaceOfTheLockFileIsRefusedAndNothingIsWrittenThroughIt) {
  TempDir d;
  writeFile(d / "KELTA.INI", "[Main]\r\niLastMes=5\r\n");
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&)> plant;
  };
  const Case cases[] = {
      {"link to a file", [&](const auto& p) { std::filesystem::create_symlink(d / "KELTA.INI", p); }},
      {"link leading nowhere", [&](const auto& p) { std::filesystem::create_symlink(d / "new.txt", p); }},
      {"fifo", [](const auto& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path lockFile = d / (std::string(c.name) + ".lock");
    c.plant(lockFile);
    std::string holder;
    try {
      (void)os::RunLock::tryAcquire(lockFile, holder);
      ADD_FAILURE() << "a lock was taken through what stands there";
    } catch (const IoError& e) {
      EXPECT_NE(std::string(e.what()).find(lockFile.string()), std::string::npos) << e.what();
    }
  }
  EXPECT_EQ(readFile(d / "KELTA.INI"), "[Main]\r\niLastMes=5\r\n");
  EXPECT_FALSE(std::filesystem::exists(d / "new.txt"));
}
#endif
