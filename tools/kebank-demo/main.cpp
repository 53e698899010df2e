// kebank-demo DIR [--employees N] [--year YYYY] [--month M] [--seed S] [--force]
//
// Writes a complete made-up payroll installation into DIR, to run the bank
// module on: settings files, the firm's tables and indexes, the BIC directory
// and the skins. The same options give the same files, byte for byte.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>

#include "DemoModel.h"
#include "InstallationWriter.h"
#include "platform/os/Errors.h"
#include "platform/os/Library.h"
#include "platform/os/Path.h"
#include "platform/os/Process.h"
#include "platform/text/CodePage.h"
#include "platform/xbase/XbaseError.h"

namespace fs = std::filesystem;
using namespace kebank;

namespace {

void usage() {
  std::cerr << "usage: kebank-demo DIR [--employees N] [--year YYYY] [--month M] [--seed S] [--force]\n"
               "  --employees N  number of employees, up to 1000000 (default 1000)\n"
               "  --year YYYY    report year, 1999..2098 (default 2024)\n"
               "  --month M      month of calculation and payment, 1..12 (default 3)\n"
               "  --seed S       seed of the made-up data (default 1)\n"
               "  --force        write over an existing installation in DIR\n";
}

bool parseNumber(const char* text, long long lo, long long hi, long long& out) {
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || v < lo || v > hi) return false;
  out = v;
  return true;
}

uintmax_t directorySize(const fs::path& dir) {
  uintmax_t total = 0;
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(dir, ec))
    if (e.is_regular_file(ec)) total += e.file_size(ec);
  return total;
}

// An installation that holds settings, or tables without a firm directory,
// is somebody's data: never written over without --force. (A demo that
// failed half-way has no settings yet, since they are written last, and may
// be written again.)
bool looksInstalled(const fs::path& dir) {
  std::error_code ec;
  for (const char* name : {"MYORG.INI", "KELTA.INI", "work"})
    for (const auto& e : fs::directory_iterator(dir, ec)) {
      std::string n = e.path().filename().string();
      if (n.size() == std::strlen(name) && strncasecmp(n.c_str(), name, n.size()) == 0) return true;
    }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  demo::DemoOptions options;
  std::string dir;
  bool force = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    long long v = 0;
    auto value = [&](long long lo, long long hi) {
      if (i + 1 >= argc || !parseNumber(argv[i + 1], lo, hi, v)) {
        std::cerr << "kebank-demo: " << arg << " needs a number from " << lo << " to " << hi << "\n";
        std::exit(2);
      }
      ++i;
      return v;
    };
    if (arg == "--employees") {
      options.employees = static_cast<int>(value(0, 1000000));
    } else if (arg == "--year") {
      options.year = static_cast<int>(value(1999, 2098));
    } else if (arg == "--month") {
      options.month = static_cast<int>(value(1, 12));
    } else if (arg == "--seed") {
      options.seed = static_cast<uint64_t>(value(0, 9223372036854775807LL));
    } else if (arg == "--force") {
      force = true;
    } else if (arg == "-h" || arg == "--help") {
      usage();
      return 0;
    } else if (!arg.empty() && arg[0] != '-' && dir.empty()) {
      dir = arg;
    } else {
      usage();
      return 2;
    }
  }
  if (dir.empty()) {
    usage();
    return 2;
  }
  if (!force && fs::exists(dir) && looksInstalled(dir)) {
    std::cerr << "kebank-demo: " << dir
              << " already holds an installation (MYORG.INI, KELTA.INI or work/); "
                 "use --force to write over it\n";
    return 1;
  }

  try {
    const auto start = std::chrono::steady_clock::now();
    const demo::Installation inst = demo::generateInstallation(options);
    demo::WriteOptions wo;
#ifdef KEBANK_SKINS_DIR
    wo.skinsSource = KEBANK_SKINS_DIR;
#endif
    // The stand-in payroll library built beside this program.
    std::error_code ec;
    const std::string libraryName = os::sharedLibraryFileName("Ke_dll");
    const fs::path library = os::executablePath().parent_path() / libraryName;
    if (fs::is_regular_file(library, ec)) {
      wo.payrollLibrary = library;
    } else {
      std::cerr << "kebank-demo: no " << libraryName
                << " beside this program; the installation gets no payroll library\n";
    }
    demo::writeInstallation(inst, dir, wo);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("kebank-demo: %d employees, year %d, month %d, seed %llu written to %s in %.2f s (%.1f MB)\n",
                options.employees, options.year, options.month, static_cast<unsigned long long>(options.seed),
                os::utf8Path(dir).c_str(), seconds, static_cast<double>(directorySize(dir)) / (1024.0 * 1024.0));
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "kebank-demo: " << text::cp1251ToUtf8(e.what()) << "\n";
    return 1;
  }
}
