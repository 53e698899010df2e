#include "platform/os/RunLock.h"

#include <cstdlib>
#include <ctime>
#include <string_view>

#include "platform/os/Errors.h"
#include "platform/os/Path.h"
#include "platform/os/Process.h"
#include "platform/os/SafeFile.h"
#include "platform/os/SystemError.h"
#include "platform/text/CodePage.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#include <lmcons.h>
#else
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace kebank::os {
namespace {

std::string nowText() {
  const std::tm local = localTime(std::time(nullptr));
  char buf[32];
  std::strftime(buf, sizeof buf, "%d.%m.%Y %H:%M:%S", &local);
  return buf;
}

[[noreturn]] void fail(const std::filesystem::path& file, const SystemError& why) {
  throw fileFailure("Не удалось открыть файл", shownNative(file), why);
}

std::string firstLine(std::string s) {
  const size_t end = s.find_first_of("\r\n");
  if (end != std::string::npos) s.resize(end);
  return s;
}

#ifdef _WIN32
// The locked byte lies far past any holder text, so readers of the text are
// never refused by the (mandatory) Windows lock.
constexpr DWORD kLockOffsetHigh = 0x40000000;

// False when another process holds the lock.
bool lockExclusive(int fd) {
  OVERLAPPED at{};
  at.OffsetHigh = kLockOffsetHigh;
  return LockFileEx(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY,
                    0, 1, 0, &at);
}

// After a refused lock: a handle opened for reading and writing is refused
// only for a lock held elsewhere.
bool heldElsewhere() { return true; }
#else
// Per open file description: a second open of the file in the same process
// is refused as another process is, and closing an unrelated descriptor of
// the file does not drop the lock (as it would with classic fcntl locks).
bool lockExclusive(int fd) {
#ifdef F_OFD_SETLK
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  if (::fcntl(fd, F_OFD_SETLK, &fl) == 0) return true;
  if (errno != EINVAL) return false;
#endif
  return ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

// After a refused lock: true when another holder is the reason.
bool heldElsewhere() { return errno == EAGAIN || errno == EACCES || errno == EWOULDBLOCK; }
#endif

}  // namespace

#ifdef _WIN32

std::string LoginName() {
  wchar_t name[UNLEN + 1];
  DWORD size = UNLEN + 1;
  if (!GetUserNameW(name, &size)) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, name, -1, nullptr, 0, nullptr, nullptr);
  std::string r(n > 0 ? n - 1 : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, name, -1, r.data(), n, nullptr, nullptr);
  return r;
}

static std::string hostName() {
  char name[MAX_COMPUTERNAME_LENGTH + 1];
  DWORD size = sizeof name;
  return GetComputerNameA(name, &size) ? std::string(name, size) : std::string();
}

constexpr const char* kLineEnd = "\r\n";

#else

std::string LoginName() {
  if (const passwd* pw = ::getpwuid(::geteuid()); pw != nullptr && pw->pw_name != nullptr) return pw->pw_name;
  const char* env = std::getenv("LOGNAME");
  return env != nullptr ? env : "";
}

static std::string hostName() {
  char name[256] = "";
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

constexpr const char* kLineEnd = "\n";

#endif

std::unique_ptr<RunLock> RunLock::tryAcquire(const std::filesystem::path& file, std::string& holder) {
  // Created when missing, never truncated before the lock is held, and
  // never through a link or into a FIFO planted under its name.
  const int fd = openRegularFile(file, FileAccess::ReadWrite);
  if (!lockExclusive(fd)) {
    const SystemError why = SystemError::last();
    if (!heldElsewhere()) {
      closeFile(fd);
      fail(file, why);
    }
    char buf[512];
    const long got = readSomeAt(fd, buf, sizeof buf, 0);
    holder = firstLine(std::string(buf, got > 0 ? size_t(got) : 0));
    closeFile(fd);
    return nullptr;
  }
  const std::string line = RunLockHolderText() + kLineEnd;
  // The text is only informative: a failure to write it does not stop the run.
  if (truncateFile(fd, 0)) {
    [[maybe_unused]] const bool put = writeAt(fd, line.data(), line.size(), 0);
  }
  std::unique_ptr<RunLock> lock(new RunLock);
  lock->fd_ = fd;
  return lock;
}

RunLock::~RunLock() {
  if (fd_ >= 0) closeFile(fd_);  // closing releases the lock
}

std::string RunLockHolderText() {
  return LoginName() + "@" + hostName() + ", процесс " + std::to_string(currentProcessId()) + ", с " + nowText();
}

}  // namespace kebank::os
