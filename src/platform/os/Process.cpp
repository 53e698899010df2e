/*
 * Starts external programs and wraps process-level system services for POSIX and Windows behind
 * one interface. startAndWait splits a Windows-style command line with splitCommandLine, resolves
 * only the program word with resolvePath, and converts the arguments from Windows-1251. It then
 * starts the program (posix_spawn with the standard streams on /dev/null, or CreateProcessW with a
 * requoted wide line) and blocks until the program ends. The remaining functions cover the
 * environment, the executable's path, process liveness and local time.
 */
#include "platform/os/Process.h"

#include <cerrno>
#include <cstdlib>

#include "platform/os/Path.h"
#include "platform/text/CodePage.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

namespace kebank::os {

std::vector<std::string> splitCommandLine(std::string_view s) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    // Trailing blanks end the scan without adding an empty word, while a pair of quotes "" does
    // add one.
    if (i >= s.size()) break;
    std::string word;
    bool quoted = false;
    for (; i < s.size(); ++i) {
      const char c = s[i];
      if (!quoted && (c == ' ' || c == '\t')) break;
      // Backslashes count only as escapes when a run of them ends at a quote. For example, a\\\"b
      // (three backslashes) gives a\"b, and a\\b stays a\\b.
      if (c == '\\') {
        size_t n = 0;
        while (i + n < s.size() && s[i + n] == '\\') ++n;
        if (i + n < s.size() && s[i + n] == '"') {
          word.append(n / 2, '\\');
          // An odd run escapes the quote, which becomes literal. An even run leaves the quote to
          // open or close quoting.
          if (n % 2) word += '"';
          else quoted = !quoted;
          // This lands on the quote; the loop's ++i then consumes it.
          i += n;
        } else {
          word.append(n, '\\');
          // n - 1, because the loop's ++i steps over the last backslash of the run.
          i += n - 1;
        }
      } else if (c == '"') {
        quoted = !quoted;
      } else {
        word += c;
      }
    }
    words.push_back(std::move(word));
  }
  return words;
}

#ifndef _WIN32

int startAndWait(std::string_view commandLine, std::string_view workingDirectory) {
  const std::vector<std::string> words = splitCommandLine(commandLine);
  // ENOENT is 2, the same code Windows returns for a missing program.
  if (words.empty()) return ENOENT;
  std::vector<std::string> args;
  args.push_back(resolvePath(words[0]).string());
  for (size_t i = 1; i < words.size(); ++i) args.push_back(text::cp1251ToUtf8(words[i]));
  std::vector<char*> argv;
  // argv points into args, which stays unchanged until posix_spawn has run.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's descriptors 0, 1 and 2 are reopened on /dev/null: input read-only, output and
  // error write-only.
  for (int fd = 0; fd <= 2; ++fd)
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  // dir is declared at function scope, so the path text still exists when posix_spawn runs.
  std::string dir;
  if (!workingDirectory.empty()) {
    dir = resolvePath(workingDirectory).string();
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  }
  pid_t pid = 0;
  // posix_spawn does not search PATH, so argv[0] must be the resolved path. rc is an errno value,
  // for example ENOENT when the file is missing.
  const int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return rc;
  int status = 0;
  // waitpid is repeated when a signal interrupts it; the child's status is never examined.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return 0;
}

void setEnvironmentVariable(const std::string& name, const std::string& value) {
  ::setenv(name.c_str(), value.c_str(), 1);
}

std::string environmentVariable(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  return v != nullptr ? v : "";
}

std::filesystem::path executablePath() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : exe;
}

void ensureRuntimeDirectory() {
  if (std::getenv("XDG_RUNTIME_DIR") != nullptr) return;
  const std::string dir = "/tmp/runtime-" + std::to_string(::getuid());
  // For uid 1000 this creates /tmp/runtime-1000 with mode 0700. A directory already there is used
  // as well.
  if (::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST) ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
}

unsigned long currentProcessId() { return static_cast<unsigned long>(::getpid()); }

bool processMayBeAlive(unsigned long pid) {
  // pid_t is a signed int, and a larger number cast to it could turn negative, which kill reads as
  // a process group.
  if (pid > static_cast<unsigned long>(INT32_MAX)) return false;
  // Signal 0 only checks that the process exists. EPERM means it exists but belongs to another
  // user.
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

std::tm localTime(std::time_t t) {
  std::tm local{};
  // localtime_r fills the caller's struct instead of a shared static one.
  localtime_r(&t, &local);
  return local;
}

#else  // _WIN32

namespace {

std::wstring wide(const std::string& utf8) { return pathFromUtf8(utf8).wstring(); }

// One argument quoted for CommandLineToArgvW and the C runtime's parser:
// backslashes double only before a quote.
void appendQuoted(std::wstring& line, const std::wstring& arg) {
  if (!line.empty()) line += L' ';
  // Arguments with no blank or quote are passed bare. An empty argument is quoted so that it
  // survives as "".
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) {
    line += arg;
    return;
  }
  line += L'"';
  size_t slashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++slashes;
      continue;
    }
    // Backslashes are doubled only before a quote. For example, a\"b becomes "a\\\"b", while C:\x
    // y stays "C:\x y".
    line.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
    slashes = 0;
    line += c;
  }
  line.append(slashes * 2, L'\\');
  line += L'"';
}

}  // namespace

int startAndWait(std::string_view commandLine, std::string_view workingDirectory) {
  const std::vector<std::string> words = splitCommandLine(commandLine);
  if (words.empty()) return ERROR_FILE_NOT_FOUND;
  // Native separators: the new process sees its directory and name as given.
  const std::filesystem::path program = resolvePath(words[0]).make_preferred();
  std::wstring line;
  appendQuoted(line, program.wstring());
  for (size_t i = 1; i < words.size(); ++i) appendQuoted(line, wide(text::cp1251ToUtf8(words[i])));
  std::wstring dir;
  if (!workingDirectory.empty()) dir = resolvePath(workingDirectory).make_preferred().wstring();

  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // The program is named explicitly, so Windows does not search for it. The line is passed as
  // writable storage because CreateProcessW may modify it, and no handles are inherited.
  if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      dir.empty() ? nullptr : dir.c_str(), &si, &pi))
    return static_cast<int>(GetLastError());
  // Only the process handle is needed, to wait on.
  CloseHandle(pi.hThread);
  WaitForSingleObject(pi.hProcess, INFINITE);
  CloseHandle(pi.hProcess);
  return 0;
}

void setEnvironmentVariable(const std::string& name, const std::string& value) {
  // Both the process's block (programs started) and the C runtime's copy
  // (getenv of a loaded library) learn it.
  SetEnvironmentVariableW(wide(name).c_str(), wide(value).c_str());
  _wputenv_s(wide(name).c_str(), wide(value).c_str());
}

std::string environmentVariable(const std::string& name) {
  const std::wstring key = wide(name);
  // A zero-length buffer asks for the size including the terminator; 0 is returned when the
  // variable is unset.
  const DWORD n = GetEnvironmentVariableW(key.c_str(), nullptr, 0);
  if (n == 0) return {};
  std::wstring v(n, L'\0');
  const DWORD got = GetEnvironmentVariableW(key.c_str(), v.data(), n);
  // When the value fits, got excludes the terminator. If the value grew between the two calls, got
  // is not below n and the result is empty.
  v.resize(got < n ? got : 0);
  return utf8Path(std::filesystem::path(v));
}

void ensureRuntimeDirectory() {}

std::filesystem::path executablePath() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    // n equal to the buffer size means the name was truncated, so the buffer is doubled (260, then
    // 520, and so on) and the call repeated.
    if (n < buffer.size()) {
      buffer.resize(n);
      return std::filesystem::path(buffer);
    }
    buffer.resize(buffer.size() * 2);
  }
}

unsigned long currentProcessId() { return GetCurrentProcessId(); }

bool processMayBeAlive(unsigned long pid) {
  HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  // Access denied means a process with that number exists but cannot be opened; any other failure
  // counts as no process.
  if (h == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
  // A zero-timeout wait returns WAIT_TIMEOUT only while the process has not ended, since an ended
  // process stays openable while handles to it remain.
  const bool running = WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
  CloseHandle(h);
  return running;
}

std::tm localTime(std::time_t t) {
  std::tm local{};
  localtime_s(&local, &t);
  return local;
}

#endif

}  // namespace kebank::os
