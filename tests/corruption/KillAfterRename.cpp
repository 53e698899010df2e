// Preloaded into the module program by the journal damage suite: the process
// kills itself (SIGKILL, nothing cleaned up) right after a rename whose
// target path ends with KEBANK_KILL_AFTER_RENAME_TO, as a power cut or a
// kill -9 at that moment would leave the files.
#include <dlfcn.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

extern "C" int rename(const char* from, const char* to) {
  using Rename = int (*)(const char*, const char*);
  static const Rename real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
  const int r = real(from, to);
  const char* end = getenv("KEBANK_KILL_AFTER_RENAME_TO");
  if (r == 0 && end != nullptr && *end != '\0') {
    const size_t n = strlen(to), m = strlen(end);
    if (n >= m && strcmp(to + n - m, end) == 0) raise(SIGKILL);
  }
  return r;
}
