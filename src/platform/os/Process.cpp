#include "platform/os/Process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/os/Path.h"
#include "platform/text/CodePage.h"

extern char** environ;

namespace kebank::os {

std::vector<std::string> splitCommandLine(std::string_view s) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    if (i >= s.size()) break;
    std::string word;
    bool quoted = false;
    for (; i < s.size(); ++i) {
      const char c = s[i];
      if (!quoted && (c == ' ' || c == '\t')) break;
      if (c == '\\') {
        size_t n = 0;
        while (i + n < s.size() && s[i + n] == '\\') ++n;
        if (i + n < s.size() && s[i + n] == '"') {
          word.append(n / 2, '\\');
          if (n % 2) word += '"';
          else quoted = !quoted;
          i += n;
        } else {
          word.append(n, '\\');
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

int startAndWait(std::string_view commandLine, std::string_view workingDirectory) {
  const std::vector<std::string> words = splitCommandLine(commandLine);
  if (words.empty()) return ENOENT;
  std::vector<std::string> args;
  args.push_back(resolvePath(words[0]).string());
  for (size_t i = 1; i < words.size(); ++i) args.push_back(text::cp1251ToUtf8(words[i]));
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int fd = 0; fd <= 2; ++fd)
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  std::string dir;
  if (!workingDirectory.empty()) {
    dir = resolvePath(workingDirectory).string();
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  }
  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return rc;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return 0;
}

void setEnvironmentVariable(const std::string& name, const std::string& value) {
#ifdef _WIN32
  _putenv_s(name.c_str(), value.c_str());
#else
  ::setenv(name.c_str(), value.c_str(), 1);
#endif
}

}  // namespace kebank::os
