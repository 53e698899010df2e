// What became of every bank file made: a copy of it in bank/archive/ under
// the program directory, with a time stamp in its name, and one line in
// bank/journal.tsv (UTF-8, tab-separated, a header line first) that says
// when, which job and period, how many records for what total, where the
// file went, its SHA-256, the archive copy and who made it. The journal is
// written only while the run holds the program directory (one run at a
// time), so appending needs no lock of its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kebank {
struct Environment;
}

namespace kebank::bankfile {

// All texts UTF-8.
struct JournalEntry {
  std::string time;        // "yyyy-mm-dd hh:mm:ss", local time
  int job = 0;             // 0, 1 or 2
  int month = 0;           // payment month, 1..12
  bool firstHalf = false;  // payment for the first half of the month
  std::string registerNo;  // "Bank" sNomReestr
  std::string orderNo;     // "Bank" sNomPP
  int64_t records = 0;
  std::string total;       // sum of the amounts, "1234.50" (0.00 for the lists)
  std::string file;        // the bank file's full path
  std::string sha256;      // of the bank file, 64 lower-case hex digits
  std::string archive;     // the archive copy's file name in bank/archive/
  std::string login;
};

// The journal's column names, in order (the header line).
const std::vector<std::string>& JournalColumns();

// sDirExe + "bank/journal.tsv" and sDirExe + "bank/archive/" (module text).
std::string JournalPath(const Environment& env);
std::string ArchiveDirectory(const Environment& env);

// Appends one line, writing the header first when the journal is new, and
// flushes it to disk. Throws kebank::IoError naming the journal.
void AppendJournal(const std::string& journalPath, const JournalEntry& entry);
// The journal's lines; none when it does not exist. Lines that do not have
// every column are skipped. Throws kebank::IoError when it cannot be read.
std::vector<JournalEntry> ReadJournal(const std::string& journalPath);

// SHA-256 of a file's bytes (64 lower-case hex digits); path in module text.
// Throws kebank::IoError when the file cannot be read.
std::string FileSha256(const std::string& path);

// A free name in the archive for a copy of the bank file fileName made at
// stamp ("yyyymmdd-hhmmss"): 1234M0711_20101107-093015.DBF, then _2, _3...
std::string ArchiveName(const std::string& archiveDir, const std::string& fileName, const std::string& stamp);

}  // namespace kebank::bankfile
