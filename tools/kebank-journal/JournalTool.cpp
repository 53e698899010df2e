/*
 * Runs the kebank-journal command. It parses the arguments into a home directory and a command,
 * then derives the journal path from an Environment whose sDirExe is that directory. For list it
 * copies the journal file to out unchanged. For verify it reads the archive index once through
 * ReadArchive, checks each readable journal line against it, then checks each archived copy
 * against the journal, and the counts it gathers decide the exit code. Paths are kept in
 * Windows-1251 and converted to UTF-8 only to open files and print.
 */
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
    "          and a journal line, and that every journal line can be read\n"
    "  --home DIR  the program directory (default: the current directory)\n";

}  // namespace

// Arguments are read left to right, so a later command or --home wins. A final --home with no
// value after it falls through to the unknown-argument error.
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
  // From here on sDirExe always ends with '/', whether or not the given home did.
  if (env.sDirExe.back() != '/') env.sDirExe += '/';
  const std::string journalPath = bankfile::JournalPath(env);
  try {
    if (command == "list") {
      std::ifstream in(text::cp1251ToUtf8(journalPath), std::ios::binary);
      if (!in) {
        err << "kebank-journal: no journal " << text::cp1251ToUtf8(journalPath) << "\n";
        return 1;
      }
      // Copies the bytes unchanged, in the journal's own encoding.
      out << std::string(std::istreambuf_iterator<char>(in), {});
      return 0;
    }
    // Read only: the archive and the journal as they stand, nothing repaired.
    const bankfile::ArchiveIndex index = bankfile::ReadArchive(env);
    const std::string archiveDir = bankfile::ArchiveDirectory(env);
    const bankfile::JournalFile& journal = index.journal;
    const std::string shownJournal = text::cp1251ToUtf8(journalPath);
    int files = 0, bad = 0, unlisted = 0, unreadable = 0, unfinished = 0;
    // An unreadable header is reported once here. While the header is unreadable, the unreadable
    // lines below are skipped without a report.
    if (journal.exists && !journal.headerReadable && !journal.bytes.empty()) {
      ++unreadable;
      out << "UNREADABLE\t" << shownJournal << "\tthe header line does not name the journal's columns\n";
    }
    for (const bankfile::JournalLine& l : journal.lines) {
      if (!l.readable) {
        if (journal.headerReadable) {
          ++unreadable;
          out << "UNREADABLE\t" << shownJournal << ":" << l.number << "\n";
        }
        continue;
      }
      const bankfile::JournalEntry& e = l.entry;
      const std::string archived = archiveDir + text::utf8ToCp1251(e.archive);
      ++files;
      std::string verdict;
      // The checks run in order and the first match wins. Rolled back and uncertain entries are
      // never looked up in the archive, and a hash is computed only for a copy the index holds.
      if (e.state == bankfile::EntryState::RolledBack) verdict = "ROLLED BACK";
      else if (e.state == bankfile::EntryState::Uncertain) verdict = "UNCERTAIN";
      else if (index.find(e.archive) == nullptr) verdict = "MISSING";
      else if (bankfile::FileSha256(archived) != e.sha256) verdict = "CHANGED";
      else if (bankfile::unsettled(e.state)) verdict = "PENDING";
      else verdict = "OK";
      // Only MISSING and CHANGED count as bad. UNCERTAIN and ROLLED BACK count as files but feed
      // no problem counter, so they never change the exit code.
      if (verdict == "MISSING" || verdict == "CHANGED") ++bad;
      if (verdict == "PENDING") ++unfinished;
      out << verdict << "\t" << e.time << "\t" << text::cp1251ToUtf8(archived) << "\t" << e.file << "\n";
    }
    // Copies that have a journal line were already counted through the lines above and can only
    // add a DIFFERS error here. A copy without a line counts both as a file and as unlisted.
    for (const bankfile::ArchivedCopy& c : index.copies) {
      if (c.journaled) {
        if (c.lineDiffers) {
          ++bad;
          out << "DIFFERS\t" << c.entry.time << "\t" << text::cp1251ToUtf8(archiveDir) << c.name
              << "\tthe journal line says other than the description beside the copy\n";
        }
        continue;
      }
      ++files;
      ++unlisted;
      out << "NO LINE\t" << c.entry.time << "\t" << text::cp1251ToUtf8(archiveDir) << c.name << "\t" << c.entry.file
          << "\n";
    }
    out << files << " files, " << bad << " changed or missing, " << unlisted << " without a journal line, "
        << unreadable << " unreadable lines, " << unfinished << " unfinished\n";
    // Any counted problem gives 1; with no problems, even zero files, the result is 0.
    return bad + unlisted + unreadable + unfinished == 0 ? 0 : 1;
  } catch (const KeBankError& e) {
    err << "kebank-journal: " << text::cp1251ToUtf8(e.what()) << "\n";
    return 1;
  }
}

}  // namespace kebank::tools
