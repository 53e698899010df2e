/*
 * Copies the source into an AtomicWriter on the target in 64 KiB chunks, giving the copy the
 * source's permission bits. commit() runs only after the whole source has been read, and any
 * thrown exception becomes false.
 */
#include "platform/os/FileCopy.h"

#include <filesystem>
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
    std::error_code ec;
    const auto perms = std::filesystem::status(from, ec).permissions();
    if (ec) return false;
    AtomicWriter out(to);
    // Only the permission bits (mask 07777, such as 0644 plus setuid, setgid and sticky) carry
    // over to the copy.
    out.setMode(static_cast<unsigned>(perms) & 07777);
    std::vector<char> buf(1 << 16);
    for (;;) {
      const long n = readSome(in, buf.data(), buf.size());
      // A read error returns before commit().
      if (n < 0) return false;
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
