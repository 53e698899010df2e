// What became of every bank file made: a copy of it in bank/archive/ under
// the program directory, with a time stamp in its name, and one line in
// bank/journal.tsv (UTF-8, tab-separated, a header line first) that says
// when, which job and period, how many records for what total, where the
// file went, its SHA-256, the archive copy, who made it and whether it was
// published. The journal is written only while the run holds the program
// directory (one run at a time).
//
// The archive is what counts: beside every copy lies a small description of
// its own (the copy's name + ".tsv": the journal's header and the copy's
// line), so the journal can be rebuilt from the archive when it is lost,
// emptied, cut or damaged. Columns are found by the header's names: a journal
// of an earlier version (without "state") reads as published entries, one
// without "year", "firm_dir" and "firm_code" (or a line with an empty year)
// as entries whose year and firm are not known, and columns this version does
// not know are kept when a line is rewritten.
//
// The archive is shared by every firm of the program directory: each entry
// names the firm it was made for (its directory, sDirFirm as MYORG.INI gives
// it, and its organisation code) and the report year it pays in.
//
// A file is recorded before it is published: description and archive copy
// first, then the journal line, all marked "pending"; then the bank file is
// renamed into place; then the entry is marked "done". A run killed between
// those steps leaves a pending entry that the next run settles: done when the
// published file is there with the recorded digest, otherwise "rolled_back"
// (the archive copy and the line stay, as a record of what was attempted).
// Just before the rename the description says "publishing": a run stopped
// after that whose file is not where it went may have published it (the
// bank's software may have taken it away), so the entry becomes "uncertain"
// and still counts as paid when a later register is compared.
#pragma once

#include <cstdint>
#include <ctime>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kebank {
struct Environment;
}

namespace kebank::bankfile {

enum class EntryState {
  Done,        // published
  Pending,     // recorded, not yet being published
  Publishing,  // the rename into place was under way
  RolledBack,  // not published
  Uncertain,   // may have been published: counts as paid
};
// A state a run leaves only when it was stopped half-way.
inline bool unsettled(EntryState s) { return s == EntryState::Pending || s == EntryState::Publishing; }

// All texts UTF-8.
struct JournalEntry {
  std::string time;        // "yyyy-mm-dd hh:mm:ss", local time
  int job = 0;             // 0, 1 or 2
  int year = 0;            // the report year paid in; 0 when not known (made before it was recorded)
  int month = 0;           // payment month, 1..12; 0 when not known (a copy older than its description)
  bool firstHalf = false;  // payment for the first half of the month
  std::string registerNo;  // "Bank" sNomReestr
  std::string orderNo;     // "Bank" sNomPP
  int64_t records = 0;
  std::string total;       // sum of the amounts, "1234.50" (0.00 for the lists)
  std::string file;        // the bank file's full path; empty when not known
  std::string sha256;      // of the bank file, 64 lower-case hex digits
  std::string archive;     // the archive copy's file name in bank/archive/
  std::string login;
  // The firm the file was made for, known when the year is: its directory
  // relative to the program directory as stored ("FIRMA\\"; empty for the
  // firm kept in the program directory itself) and its organisation code.
  std::string firmDir;
  std::string firmCode;
  EntryState state = EntryState::Done;
  // Columns of a later version, by name, kept as they were.
  std::vector<std::pair<std::string, std::string>> extra;

  bool periodKnown() const { return month != 0; }
  bool yearAndFirmKnown() const { return year != 0; }
};

// A journal time ("yyyy-mm-dd hh:mm:ss") as messages show it: "dd.mm.yyyy hh:mm".
// Any other text is given back as it is.
std::string ShownTime(const std::string& journalTime);

// The journal's column names, in the order this version writes them.
const std::vector<std::string>& JournalColumns();

// sDirExe + "bank/journal.tsv" and sDirExe + "bank/archive/" (module text).
std::string JournalPath(const Environment& env);
std::string ArchiveDirectory(const Environment& env);

// The journal as it stands on disk.
struct JournalLine {
  int number = 0;         // in the file; the header is line 1
  bool readable = false;  // every column there and sound, the line complete
  JournalEntry entry;     // when readable
  std::string text;       // the line as it stands
};
struct JournalFile {
  bool exists = false;
  bool headerReadable = false;  // the first line names every column an entry needs
  std::vector<std::string> columns;
  std::vector<JournalLine> lines;  // the lines after the header, blank ones left out
  std::string bytes;               // the file's content

  bool sound() const;  // exists with a readable header and only readable lines
};
// Throws kebank::IoError when the file is there but cannot be read.
JournalFile LoadJournal(const std::string& journalPath);
// The readable lines' entries; none when the journal does not exist.
std::vector<JournalEntry> ReadJournal(const std::string& journalPath);

// Replaces the line of the entry's archive copy, or adds one at the end
// (the header first when the journal is new). The journal is rewritten whole
// and renamed into place; lines it cannot read are kept as they are, and a
// journal whose header cannot be read is refused. Throws kebank::IoError
// naming the journal.
void PutJournal(const std::string& journalPath, const JournalEntry& entry);
// Takes the line of this archive copy out of the journal (a file that went
// nowhere). Throws kebank::IoError naming the journal.
void DropJournalLine(const std::string& journalPath, const std::string& archive);

// A regular file stands at path (module text; found case-insensitively).
bool RegularFileExists(const std::string& path);
// A moment as local time in a strftime format ("%Y-%m-%d %H:%M:%S").
std::string LocalTimeText(std::time_t t, const char* format);
// When the file at path was last written; now when that cannot be read.
std::time_t FileWrittenAt(const std::string& path);

// The description beside an archive copy: archiveDir + the copy's name + ".tsv".
std::string SidecarPath(const std::string& archiveDir, const std::string& archiveUtf8);
// Written atomically; throws kebank::IoError naming it.
void WriteSidecar(const std::string& archiveDir, const JournalEntry& entry);
// False when it is missing or cannot be read as one entry of that copy.
bool ReadSidecar(const std::string& archiveDir, const std::string& archiveUtf8, JournalEntry& entry);

// SHA-256 of a file's bytes (64 lower-case hex digits); path in module text.
// Throws kebank::IoError when the file cannot be read.
std::string FileSha256(const std::string& path);

// A free name in the archive for a copy of the bank file fileName made at
// stamp ("yyyymmdd-hhmmss"): 1234M0711_20101107-093015.DBF, then _2, _3...
// Neither the copy nor its description may be there yet.
std::string ArchiveName(const std::string& archiveDir, const std::string& fileName, const std::string& stamp);

// What a register file holds, read back from the file itself: one key per
// employee (account, full name and personnel number as stored) with the
// amount in kopecks, with rows only when asked.
struct RegisterContent {
  std::vector<std::pair<std::string, int64_t>> rows;
  int64_t total = 0;
  int64_t withheld = 0;
};
RegisterContent ReadRegister(const std::string& path, bool rows);

// The entry of a bank file that has no description: the job from its
// fields, records and total read from it, the time from the copy's name (or
// the file's date), the period not known. path in module text.
JournalEntry DescribeBankFile(const std::string& path, const std::string& archiveUtf8);

// One bank file in the archive and what describes it.
struct ArchivedCopy {
  enum class Source { Sidecar, Journal, File };
  std::string name;  // UTF-8, as the journal names it
  JournalEntry entry;
  Source source = Source::File;
  bool journaled = false;    // a readable journal line names it
  bool lineDiffers = false;  // and says other than the description beside the copy
};
struct ArchiveIndex {
  JournalFile journal;
  std::vector<ArchivedCopy> copies;        // every copy in the archive, oldest first
  std::vector<JournalEntry> loneSidecars;  // descriptions whose copy is not there
  std::map<std::string, size_t> byName;    // copies' places by name
  const ArchivedCopy* find(const std::string& archiveUtf8) const;
};
// Reads the archive and the journal; changes nothing. Throws kebank::IoError
// when the journal or the archive directory cannot be read.
ArchiveIndex ReadArchive(const Environment& env);

// Under the run lock, before a bank file is made: settles the entries of an
// interrupted run, writes the description of every copy that the journal
// alone describes, and rebuilds the journal when it does not describe the
// archive (missing, emptied, cut, unreadable lines, copies it lacks). An
// unreadable journal is kept beside it under the name damagedName
// ("journal-damaged-yyyymmdd-hhmmss.tsv"). Returns what the user is to be
// told (module text); the index then describes the archive as settled.
// Throws kebank::IoError when the archive or the journal cannot be written.
std::vector<std::string> SettleArchive(const Environment& env, ArchiveIndex& index, const std::string& damagedName);

}  // namespace kebank::bankfile
