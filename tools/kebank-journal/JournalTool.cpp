#include "JournalTool.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>

#include "bankfile/BankJournal.h"
#include "common/Environment.h"
#include "platform/os/Errors.h"
#include "platform/os/Path.h"
#include "platform/text/CodePage.h"

namespace kebank::tools {

namespace {

constexpr const char* kUsage =
    "Usage: kebank-journal [--home DIR] [list|verify]\n"
    "  list    print the journal of the bank files made (bank/journal.tsv)\n"
    "  verify  check that every archived bank file still has its recorded SHA-256\n"
    "  --home DIR  the program directory (default: the current directory)\n";

}  // namespace

int JournalTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::string home = ".";
  std::string command = "list";
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--home" && i + 1 < args.size()) home = args[++i];
    else if (args[i].rfind("--home=", 0) == 0) home = args[i].substr(7);
    else if (args[i] == "--help" || args[i] == "-h") {
      out << kUsage;
      return 0;
    } else if (args[i] == "list" || args[i] == "verify") command = args[i];
    else {
      err << "kebank-journal: unknown argument " << args[i] << "\n" << kUsage;
      return 2;
    }
  }
  Environment env;
  env.sDirExe = text::utf8ToCp1251(os::absoluteFromCurrent(home));
  if (env.sDirExe.back() != '/') env.sDirExe += '/';
  const std::string journalPath = bankfile::JournalPath(env);
  try {
    if (command == "list") {
      std::ifstream in(text::cp1251ToUtf8(journalPath), std::ios::binary);
      if (!in) {
        err << "kebank-journal: no journal " << text::cp1251ToUtf8(journalPath) << "\n";
        return 1;
      }
      out << std::string(std::istreambuf_iterator<char>(in), {});
      return 0;
    }
    int bad = 0;
    const std::vector<bankfile::JournalEntry> entries = bankfile::ReadJournal(journalPath);
    for (const bankfile::JournalEntry& e : entries) {
      const std::string archived = bankfile::ArchiveDirectory(env) + text::utf8ToCp1251(e.archive);
      std::string verdict;
      if (!std::filesystem::is_regular_file(text::cp1251ToUtf8(archived))) verdict = "MISSING";
      else verdict = bankfile::FileSha256(archived) == e.sha256 ? "OK" : "CHANGED";
      if (verdict != "OK") ++bad;
      out << verdict << "\t" << e.time << "\t" << text::cp1251ToUtf8(archived) << "\t" << e.file << "\n";
    }
    out << entries.size() << " files, " << bad << " changed or missing\n";
    return bad == 0 ? 0 : 1;
  } catch (const KeBankError& e) {
    err << "kebank-journal: " << text::cp1251ToUtf8(e.what()) << "\n";
    return 1;
  }
}

}  // namespace kebank::tools
