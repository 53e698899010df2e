#include "platform/os/FileCopy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "platform/os/AtomicFile.h"
#include "platform/os/Path.h"
#include "platform/os/SafeFile.h"

namespace kebank::os {

bool CopyFileTo(std::string_view source, std::string_view target) {
  try {
    const auto from = resolvePath(source);
    const auto to = resolvePath(target);
    const int in = openRegularFile(from, FileAccess::Read);
    FdCloser closer{in};
    struct stat st{};
    if (::fstat(in, &st) != 0) return false;
    AtomicWriter out(to);
    out.setMode(st.st_mode & 07777);
    std::vector<char> buf(1 << 16);
    for (;;) {
      const ssize_t n = ::read(in, buf.data(), buf.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      if (n == 0) break;
      out.write(std::string_view(buf.data(), static_cast<size_t>(n)));
    }
    out.commit();
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace kebank::os
