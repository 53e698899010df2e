/*
 * Keeps the record of bank files made: a tab-separated journal under the program directory, one
 * line per archived copy, plus a one-line description file in the same format beside each copy in
 * the archive directory. The columns() table ties every column name to a reader that validates a
 * cell and a writer that formats it. LoadJournal parses lines against the file's own header, keeps
 * columns it does not know in each entry's extras, and marks lines it cannot parse as unreadable,
 * so rewrites carry them as they were. PutJournal and DropJournalLine rewrite the whole journal
 * atomically and refuse when its header cannot be read. ReadArchive indexes the archive's .DBF
 * copies, taking each description from its sidecar, then from the journal line, then from the
 * table itself. SettleArchive then decides the outcome of entries an interrupted run left open and
 * rebuilds the journal from the archive when the two disagree.
 */
#include "bankfile/BankJournal.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <tuple>

#include "common/Environment.h"
#include "common/TextUtils.h"
#include "platform/os/AtomicFile.h"
#include "platform/os/Errors.h"
#include "platform/os/Path.h"
#include "platform/os/Process.h"
#include "platform/os/SafeFile.h"
#include "platform/os/Sha256.h"
#include "platform/os/SystemError.h"
#include "platform/text/CodePage.h"
#include "platform/text/MoneyText.h"
#include "platform/xbase/Cursor.h"
#include "platform/xbase/XbaseError.h"

namespace kebank::bankfile {

namespace fs = std::filesystem;

namespace {

// Appended to a copy's whole name, extension included: the description of "X.DBF" is "X.DBF.tsv",
// and ReadArchive recognises it by that double ending.
constexpr const char* kSidecarExt = ".tsv";
// The columns every entry needs: the journal's columns before lines could be
// unfinished. A journal of that time has no "state": its files were published.
constexpr size_t kRequiredColumns = 12;

// A tab or a line break inside a value would move the columns.
std::string cell(std::string v) {
  // Each of the three characters becomes one space, so the length stays the same: "a\tb" is
  // written as "a b".
  for (char& c : v)
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  return v;
}

// Always yields one more cell than there are tabs: "" gives one empty cell, "a\t\tb" gives "a", ""
// and "b", and a trailing tab adds an empty last cell.
std::vector<std::string> splitTabs(const std::string& line) {
  std::vector<std::string> r;
  size_t p = 0;
  for (;;) {
    const size_t t = line.find('\t', p);
    r.push_back(line.substr(p, t == std::string::npos ? std::string::npos : t - p));
    if (t == std::string::npos) break;
    p = t + 1;
  }
  return r;
}

bool digits(std::string_view s) {
  // Only ASCII digits count, so signs, spaces and the empty string are rejected before std::stoi
  // or std::stoll ever sees the text.
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool smallNumber(const std::string& v, int lo, int hi, int& out) {
  // The four-digit cap keeps std::stoi far from overflow. Leading zeros pass, so "0012" reads as
  // 12. out is set even when the range check then fails: "13" for a month stores 13 and returns
  // false.
  if (!digits(v) || v.size() > 4) return false;
  out = std::stoi(v);
  return out >= lo && out <= hi;
}

// "yyyy-mm-dd hh:mm:ss"
bool timeText(const std::string& v) {
  // Only the shape is checked, separators at indexes 4, 7, 10, 13 and 16 and digits elsewhere, so
  // a month of 13 or an hour of 99 still passes.
  if (v.size() != 19) return false;
  for (size_t i = 0; i < v.size(); ++i) {
    const char want = i == 4 || i == 7 ? '-' : i == 10 ? ' ' : i == 13 || i == 16 ? ':' : '0';
    if (want == '0' ? !(v[i] >= '0' && v[i] <= '9') : v[i] != want) return false;
  }
  return true;
}

}  // namespace

std::string ShownTime(const std::string& journalTime) {
  // "yyyy-mm-dd hh:mm:ss" becomes "dd.mm.yyyy hh:mm", dropping the seconds; text of any other
  // shape, an empty time included, is returned unchanged.
  if (!timeText(journalTime)) return journalTime;
  const std::string& t = journalTime;
  return t.substr(8, 2) + "." + t.substr(5, 2) + "." + t.substr(0, 4) + " " + t.substr(11, 5);
}

namespace {

const char* stateText(EntryState s) {
  switch (s) {
    case EntryState::Pending: return "pending";
    case EntryState::Publishing: return "publishing";
    case EntryState::RolledBack: return "rolled_back";
    case EntryState::Uncertain: return "uncertain";
    // Done has no text of its own here; it breaks out to the final return, which also covers any
    // value not listed above.
    case EntryState::Done: break;
  }
  return "done";
}

// One known column: how it is written from an entry and read into one.
struct Column {
  // Header name; null only between text() and named() while the table is built.
  const char* name;
  std::function<std::string(const JournalEntry&)> get;
  // Parses a cell into the entry and returns false when the cell is invalid, which makes readLine
  // reject the whole line.
  std::function<bool(JournalEntry&, const std::string&)> set;
};

// Built once on first use. The order is the order in which columns are written, and the first
// kRequiredColumns entries (time through login) are the ones readHeader demands, so a new column
// belongs at the end.
const std::vector<Column>& columns() {
  // Makes a column for a plain string member that accepts any text; the name stays null until
  // named() fills it.
  auto text = [](std::string JournalEntry::*m) {
    return Column{nullptr, [m](const JournalEntry& e) { return e.*m; },
                  [m](JournalEntry& e, const std::string& v) {
                    e.*m = v;
                    return true;
                  }};
  };
  auto named = [](const char* name, Column c) {
    c.name = name;
    return c;
  };
  static const std::vector<Column> c = {
      {"time", [](const JournalEntry& e) { return e.time; },
       [](JournalEntry& e, const std::string& v) {
         e.time = v;
         return timeText(v);
       }},
      {"job", [](const JournalEntry& e) { return std::to_string(e.job); },
       [](JournalEntry& e, const std::string& v) { return smallNumber(v, 0, 2, e.job); }},
      {"month", [](const JournalEntry& e) { return std::to_string(e.month); },
       [](JournalEntry& e, const std::string& v) { return smallNumber(v, 0, 12, e.month); }},
      {"first_half", [](const JournalEntry& e) { return std::string(e.firstHalf ? "1" : "0"); },
       [](JournalEntry& e, const std::string& v) {
         // Any text other than "1" leaves firstHalf false, but only "0" and "1" are accepted as
         // valid.
         e.firstHalf = v == "1";
         return v == "0" || v == "1";
       }},
      named("register_no", text(&JournalEntry::registerNo)),
      named("order_no", text(&JournalEntry::orderNo)),
      {"records", [](const JournalEntry& e) { return std::to_string(e.records); },
       [](JournalEntry& e, const std::string& v) {
         // Eighteen digits stay below 10^18, within int64_t, so std::stoll cannot overflow.
         if (!digits(v) || v.size() > 18) return false;
         e.records = std::stoll(v);
         return true;
       }},
      named("total", text(&JournalEntry::total)),
      named("file", text(&JournalEntry::file)),
      {"sha256", [](const JournalEntry& e) { return e.sha256; },
       [](JournalEntry& e, const std::string& v) {
         e.sha256 = v;
         // Only lower-case hex is accepted; an upper-case digest makes the line unreadable.
         return v.size() == 64 && std::all_of(v.begin(), v.end(), [](char ch) {
                  return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f');
                });
       }},
      {"archive", [](const JournalEntry& e) { return e.archive; },
       [](JournalEntry& e, const std::string& v) {
         e.archive = v;
         // The value is joined to the archive directory, so it must be a single file name: no
         // separators, and neither "." nor "..".
         return !v.empty() && v != "." && v != ".." && v.find_first_of("/\\") == std::string::npos;
       }},
      named("login", text(&JournalEntry::login)),
      // Empty in the lines of files made before the year and the firm were
      // recorded (and of copies described from the file alone).
      {"year", [](const JournalEntry& e) { return e.year == 0 ? std::string() : std::to_string(e.year); },
       [](JournalEntry& e, const std::string& v) {
         // Reset first so that an empty cell leaves year at 0, which the getter writes back as an
         // empty cell.
         e.year = 0;
         return v.empty() || smallNumber(v, 1, 9999, e.year);
       }},
      named("firm_dir", text(&JournalEntry::firmDir)),
      named("firm_code", text(&JournalEntry::firmCode)),
      {"state", [](const JournalEntry& e) { return std::string(stateText(e.state)); },
       [](JournalEntry& e, const std::string& v) {
         // Matched by its written text; an unknown state word makes the line unreadable instead of
         // falling back to a default.
         for (EntryState s : {EntryState::Done, EntryState::Pending, EntryState::Publishing, EntryState::RolledBack,
                              EntryState::Uncertain})
           if (v == stateText(s)) {
             e.state = s;
             return true;
           }
         return false;
       }},
  };
  return c;
}

// Linear search by name. Returns null for a column this code does not know, and readLine keeps
// such a column in the entry's extras.
const Column* knownColumn(const std::string& name) {
  for (const Column& c : columns())
    if (name == c.name) return &c;
  return nullptr;
}

// A header names columns: lower-case words, each once, every required one there.
bool readHeader(const std::string& line, std::vector<std::string>& names) {
  // names is filled even when the header is rejected; LoadJournal clears it in that case.
  names = splitTabs(line);
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string& n = names[i];
    if (n.empty() || !std::all_of(n.begin(), n.end(), [](char c) {
          return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        }))
      return false;
    // Each name is checked only against the names before it, so "job\tjob" fails at the second
    // one.
    if (std::find(names.begin(), names.begin() + static_cast<long>(i), n) != names.begin() + static_cast<long>(i))
      return false;
  }
  // Only the presence of the required names is checked, not their order, and further names are
  // allowed.
  for (size_t i = 0; i < kRequiredColumns; ++i)
    if (std::find(names.begin(), names.end(), columns()[i].name) == names.end()) return false;
  return true;
}

// A line needs exactly as many cells as the header has names. The entry is reset first, so fields
// absent from the header keep JournalEntry's defaults. The first invalid cell rejects the whole
// line and leaves the entry partly filled.
bool readLine(const std::vector<std::string>& names, const std::string& line, JournalEntry& e) {
  const std::vector<std::string> v = splitTabs(line);
  if (v.size() != names.size()) return false;
  e = JournalEntry{};
  for (size_t i = 0; i < v.size(); ++i) {
    if (const Column* c = knownColumn(names[i])) {
      if (!c->set(e, v[i])) return false;
    } else {
      e.extra.emplace_back(names[i], v[i]);
    }
  }
  return true;
}

// The columns written: this version's, then those of a later one it found.
std::vector<std::string> columnsToWrite(const std::vector<std::string>& found,
                                        const std::vector<const JournalEntry*>& entries) {
  // Starts from every column this code knows, in table order. It then appends names from the
  // file's header and from the entries' extras that are not yet there, so a column unknown here
  // survives a rewrite: a header holding "x" gets "x" after "state".
  std::vector<std::string> r = JournalColumns();
  auto add = [&](const std::string& n) {
    if (std::find(r.begin(), r.end(), n) == r.end()) r.push_back(n);
  };
  for (const std::string& n : found) add(n);
  for (const JournalEntry* e : entries)
    for (const auto& [n, v] : e->extra) add(n);
  return r;
}

std::string formatHeader(const std::vector<std::string>& names) {
  std::string t;
  // Names are joined by tabs without escaping; readHeader's character rule keeps tabs out of them.
  for (size_t i = 0; i < names.size(); ++i) t += (i ? "\t" : "") + names[i];
  return t + '\n';
}

std::string formatLine(const std::vector<std::string>& names, const JournalEntry& e) {
  std::string t;
  for (size_t i = 0; i < names.size(); ++i) {
    std::string v;
    // A known column is formatted by its getter. An unknown one takes its value from the entry's
    // extras, where the last pair of that name wins, and is empty when the entry lacks it.
    if (const Column* c = knownColumn(names[i])) v = c->get(e);
    else
      for (const auto& [n, x] : e.extra)
        if (n == names[i]) v = x;
    t += (i ? "\t" : "") + cell(v);
  }
  return t + '\n';
}

// Two descriptions of one copy agree in every column this version knows.
bool sameEntry(const JournalEntry& a, const JournalEntry& b) {
  // Compares the formatted text of the known columns only, so extras are ignored and a year of 0
  // equals an empty year cell.
  for (const Column& c : columns())
    if (c.get(a) != c.get(b)) return false;
  return true;
}

void writeJournal(const std::string& journalPath, const std::vector<std::string>& found,
                  const std::vector<JournalLine>& lines) {
  // Readable lines are reformatted under the merged header, and unreadable ones are written back
  // as their stored text, so a rewrite never drops a line.
  std::vector<const JournalEntry*> entries;
  for (const JournalLine& l : lines)
    if (l.readable) entries.push_back(&l.entry);
  const std::vector<std::string> names = columnsToWrite(found, entries);
  std::string text = formatHeader(names);
  for (const JournalLine& l : lines) text += l.readable ? formatLine(names, l.entry) : l.text + '\n';
  const fs::path path = os::resolvePath(journalPath);
  std::error_code ec;
  // An error creating the directory is not reported here; it is left to the write that follows.
  fs::create_directories(path.parent_path(), ec);
  os::replaceFileAtomically(path, text);
}

// The journal to change: refused when its header cannot be read, for the
// lines under it would be rewritten under columns they may not have.
JournalFile journalToChange(const std::string& journalPath) {
  // A missing or empty journal is accepted and starts with no columns, which columnsToWrite fills
  // with this code's own.
  JournalFile j = LoadJournal(journalPath);
  if (j.exists && !j.headerReadable && !j.bytes.empty())
    throw IoError(text::w("Журнал банковских файлов повреждён: ") + os::shownPath(journalPath));
  return j;
}

std::string archiveName(const std::string& archiveDir, const std::string& archiveUtf8) {
  // Entries hold archive names in UTF-8, while paths on disk are built in Windows-1251.
  return archiveDir + text::utf8ToCp1251(archiveUtf8);
}

bool endsWithNoCase(const std::string& s, std::string_view end) {
  if (s.size() < end.size()) return false;
  for (size_t i = 0; i < end.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(s[s.size() - end.size() + i])) !=
        std::toupper(static_cast<unsigned char>(end[i])))
      return false;
  return true;
}

// Kopecks of a stored N field with two decimals ("   15230.50").
int64_t storedKopecks(std::string_view raw) {
  // Keeps every digit and drops the point, so the result is in kopecks only when the field has
  // exactly two decimals: "   15230.50" gives 1523050. A minus sign anywhere makes the result
  // negative.
  int64_t v = 0;
  bool negative = false;
  for (char c : raw) {
    if (c == '-') negative = true;
    else if (c >= '0' && c <= '9') v = v * 10 + (c - '0');
  }
  return negative ? -v : v;
}

// "yyyy-mm-dd hh:mm:ss" from the stamp in an archive copy's name
// (NAME_yyyymmdd-hhmmss.DBF or NAME_yyyymmdd-hhmmss_N.DBF); empty without one.
std::string timeFromName(const std::string& name) {
  // Tries each underscore in turn and takes the first one followed by 8 digits, a dash and 6
  // digits. The digits are not range-checked, so "A_12345678-123456.DBF" yields "1234-56-78
  // 12:34:56".
  for (size_t p = name.find('_'); p != std::string::npos; p = name.find('_', p + 1)) {
    const std::string s = name.substr(p + 1, 15);
    if (s.size() == 15 && digits(s.substr(0, 8)) && s[8] == '-' && digits(s.substr(9, 6)))
      return s.substr(0, 4) + "-" + s.substr(4, 2) + "-" + s.substr(6, 2) + " " + s.substr(9, 2) + ":" +
             s.substr(11, 2) + ":" + s.substr(13, 2);
  }
  return {};
}

}  // namespace

const std::vector<std::string>& JournalColumns() {
  // Taken from columns() once, so the journal's column order is the table's order.
  static const std::vector<std::string> c = [] {
    std::vector<std::string> r;
    for (const Column& col : columns()) r.emplace_back(col.name);
    return r;
  }();
  return c;
}

bool RegularFileExists(const std::string& path) {
  std::error_code ec;
  // Any error, such as a missing directory, reads as false.
  return fs::is_regular_file(os::resolvePath(path), ec);
}

std::string LocalTimeText(std::time_t t, const char* format) {
  const std::tm local = os::localTime(t);
  // The buffer holds 31 characters; the "%Y-%m-%d %H:%M:%S" format used in this file needs 19.
  char buf[32];
  std::strftime(buf, sizeof buf, format, &local);
  return buf;
}

std::time_t FileWrittenAt(const std::string& path) {
  std::error_code ec;
  const auto mtime = fs::last_write_time(os::resolvePath(path), ec);
  // When the modification time cannot be read, the current time is used instead of failing. The
  // file clock is converted to time_t through the system clock.
  return ec ? std::time(nullptr) : std::chrono::system_clock::to_time_t(std::chrono::file_clock::to_sys(mtime));
}

// Both paths are plain concatenations, so sDirExe is expected to end with a separator.
std::string JournalPath(const Environment& env) { return env.sDirExe + "bank/journal.tsv"; }
std::string ArchiveDirectory(const Environment& env) { return env.sDirExe + "bank/archive/"; }

// An existing but empty file is not sound, since it has no readable header.
bool JournalFile::sound() const {
  return exists && headerReadable &&
         std::all_of(lines.begin(), lines.end(), [](const JournalLine& l) { return l.readable; });
}

// number counts every physical line, header and blank ones included, so it matches the line's
// position in the file. When the header cannot be read, every later line is still kept as text but
// marked unreadable.
JournalFile LoadJournal(const std::string& journalPath) {
  JournalFile j;
  j.bytes = os::readRegularFile(os::resolvePath(journalPath), j.exists);
  if (!j.exists || j.bytes.empty()) return j;
  size_t p = 0;
  for (int number = 1; p < j.bytes.size(); ++number) {
    const size_t nl = j.bytes.find('\n', p);
    // A last line without its line end was cut short: every line is written whole.
    const bool complete = nl != std::string::npos;
    std::string line = j.bytes.substr(p, complete ? nl - p : std::string::npos);
    p = complete ? nl + 1 : j.bytes.size();
    // Lines ending in CRLF are read like LF ones.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (number == 1) {
      // A header cut short before its line end is not trusted, even if its names parse.
      j.headerReadable = complete && readHeader(line, j.columns);
      if (!j.headerReadable) j.columns.clear();
      continue;
    }
    // Blank lines are skipped and so are not written back by a later rewrite.
    if (line.empty()) continue;
    JournalLine l;
    l.number = number;
    l.readable = j.headerReadable && complete && readLine(j.columns, line, l.entry);
    l.text = std::move(line);
    j.lines.push_back(std::move(l));
  }
  return j;
}

// Returns only readable entries, in file order; duplicate lines for one archive name are all
// returned.
std::vector<JournalEntry> ReadJournal(const std::string& journalPath) {
  std::vector<JournalEntry> r;
  for (JournalLine& l : LoadJournal(journalPath).lines)
    if (l.readable) r.push_back(std::move(l.entry));
  return r;
}

void PutJournal(const std::string& journalPath, const JournalEntry& entry) {
  // Lines are keyed by archive name: every readable line for that copy is replaced, and one line
  // is appended when none exists. Unreadable lines and the file's own columns are kept.
  JournalFile j = journalToChange(journalPath);
  bool replaced = false;
  for (JournalLine& l : j.lines)
    if (l.readable && l.entry.archive == entry.archive) {
      l.entry = entry;
      replaced = true;
    }
  if (!replaced) {
    JournalLine l;
    l.readable = true;
    l.entry = entry;
    j.lines.push_back(std::move(l));
  }
  writeJournal(journalPath, j.columns, j.lines);
}

void DropJournalLine(const std::string& journalPath, const std::string& archive) {
  JournalFile j = journalToChange(journalPath);
  const auto mine = [&](const JournalLine& l) { return l.readable && l.entry.archive == archive; };
  // The file is left untouched when no readable line names the copy; otherwise every such line is
  // removed.
  if (std::none_of(j.lines.begin(), j.lines.end(), mine)) return;
  j.lines.erase(std::remove_if(j.lines.begin(), j.lines.end(), mine), j.lines.end());
  writeJournal(journalPath, j.columns, j.lines);
}

std::string SidecarPath(const std::string& archiveDir, const std::string& archiveUtf8) {
  return archiveName(archiveDir, archiveUtf8) + kSidecarExt;
}

void WriteSidecar(const std::string& archiveDir, const JournalEntry& entry) {
  // Written in the journal's own format, one header and one line with this code's columns plus the
  // entry's extras, so LoadJournal can read it back.
  const std::vector<std::string> names = columnsToWrite({}, {&entry});
  os::replaceFileAtomically(os::resolvePath(SidecarPath(archiveDir, entry.archive)),
                            formatHeader(names) + formatLine(names, entry));
}

bool ReadSidecar(const std::string& archiveDir, const std::string& archiveUtf8, JournalEntry& entry) {
  JournalFile j;
  try {
    j = LoadJournal(SidecarPath(archiveDir, archiveUtf8));
  } catch (const IoError&) {
    return false;
  }
  // A description counts only when it parses fully, holds exactly one line and names the very copy
  // asked for, so a description copied beside another copy is rejected. An IoError gives false;
  // other exceptions pass through.
  if (!j.sound() || j.lines.size() != 1 || j.lines[0].entry.archive != archiveUtf8) return false;
  entry = j.lines[0].entry;
  return true;
}

std::string FileSha256(const std::string& path) {
  const fs::path native = os::resolvePath(path);
  const int fd = os::openRegularFile(native, os::FileAccess::Read);
  os::FdCloser closer{fd};
  os::Sha256 sha;
  // Read in 64 KiB chunks. A negative count is a read error and is thrown with the shown path;
  // zero marks the end of the file.
  std::vector<char> buf(1 << 16);
  for (;;) {
    const long n = os::readSome(fd, buf.data(), buf.size());
    if (n < 0) throw os::fileFailure("Ошибка чтения файла", os::shownPath(path), os::SystemError::last());
    if (n == 0) break;
    sha.update(std::string_view(buf.data(), static_cast<size_t>(n)));
  }
  return sha.hexDigest();
}

std::string ArchiveName(const std::string& archiveDir, const std::string& fileName, const std::string& stamp) {
  // Splits at the last dot so the extension, dot included, stays at the end; without a dot, the
  // whole name is the stem.
  const size_t dot = fileName.rfind('.');
  const std::string stem = fileName.substr(0, dot);
  const std::string ext = dot == std::string::npos ? std::string() : fileName.substr(dot);
  std::error_code ec;
  // Tries NAME_stamp.ext, then NAME_stamp_2.ext, _3 and so on, until neither the copy nor its
  // description exists, so a lone description also holds its name. An error from exists counts as
  // absent.
  for (int n = 1;; ++n) {
    const std::string name = stem + "_" + stamp + (n > 1 ? "_" + std::to_string(n) : std::string()) + ext;
    if (!fs::exists(os::resolvePath(archiveDir + name), ec) &&
        !fs::exists(os::resolvePath(archiveDir + name + kSidecarExt), ec))
      return name;
  }
}

RegisterContent ReadRegister(const std::string& path, bool rows) {
  RegisterContent r;
  // Throws XbaseError naming the field when any of the five is absent. Every record the cursor
  // visits adds its SBK_SUM to total and its VZS to withheld.
  auto t = xbase::Cursor::open(path);
  auto field = [&](const char* name) {
    const int i = t->fieldIndex(name);
    if (i < 0) throw xbase::XbaseError("Field not found: " + std::string(name), path);
    return i;
  };
  const int sum = field("SBK_SUM"), num = field("SBK_NUM"), fio = field("SBK_FIO"), tabNom = field("TABNOM"),
            vzs = field("VZS");
  for (t->goTop(); !t->eof(); t->skip(1)) {
    const int64_t k = storedKopecks(t->fieldRawAt(sum));
    if (rows) {
      // The key joins the raw stored bytes of SBK_NUM, SBK_FIO and TABNOM with tabs, padding
      // included, so two keys match only when the stored fields match exactly.
      std::string key(t->fieldRawAt(num));
      key.append(1, '\t').append(t->fieldRawAt(fio)).append(1, '\t').append(t->fieldRawAt(tabNom));
      r.rows.emplace_back(std::move(key), k);
    }
    r.total += k;
    r.withheld += storedKopecks(t->fieldRawAt(vzs));
  }
  return r;
}

// Describes a copy from its name and content alone. Month, half, numbers and the other fields
// neither of these gives stay at their defaults.
JournalEntry DescribeBankFile(const std::string& path, const std::string& archiveUtf8) {
  JournalEntry e;
  e.archive = archiveUtf8;
  e.time = timeFromName(archiveUtf8);
  if (e.time.empty()) e.time = LocalTimeText(FileWrittenAt(path), "%Y-%m-%d %H:%M:%S");
  e.sha256 = FileSha256(path);
  e.total = "0.00";
  // The bank's layouts differ in their fields; the name's letter tells a
  // register ("M") from the lists when the file cannot be read.
  const size_t stamp = archiveUtf8.find('_');
  // The stem is everything before the first underscore, or the whole name when there is none.
  // "ABCM_..." ends in M and reads as a register; anything else reads as an opening list, since
  // both lists use the same letter.
  const std::string stem = archiveUtf8.substr(0, stamp);
  e.job = !stem.empty() && (stem.back() == 'M' || stem.back() == 'm') ? 0 : 1;
  try {
    auto t = xbase::Cursor::open(path);
    e.records = t->recCount();
    // When the table opens, its fields decide: SBK_NUM means a register, PAN a reissue list,
    // PASNOM an opening list, and none of them keeps the guess made from the name.
    e.job = t->fieldIndex("SBK_NUM") >= 0 ? 0 : t->fieldIndex("PAN") >= 0 ? 2 : t->fieldIndex("PASNOM") >= 0 ? 1 : e.job;
    // The cursor is closed before ReadRegister opens the same file again.
    t.reset();
    if (e.job == 0) e.total = text::plainKopecks(ReadRegister(path, false).total);
  } catch (const std::exception&) {
    // A copy that cannot be read as a table keeps what its name tells.
  }
  return e;
}

const ArchivedCopy* ArchiveIndex::find(const std::string& archiveUtf8) const {
  const auto it = byName.find(archiveUtf8);
  // byName maps a name to its index in copies; the pointer stays valid only while copies is
  // unchanged.
  return it == byName.end() ? nullptr : &copies[it->second];
}

ArchiveIndex ReadArchive(const Environment& env) {
  ArchiveIndex idx;
  idx.journal = LoadJournal(JournalPath(env));
  // When a name has several readable journal lines, the last one wins in this map.
  std::map<std::string, const JournalEntry*> lines;
  for (const JournalLine& l : idx.journal.lines)
    if (l.readable) lines[l.entry.archive] = &l.entry;

  const std::string dir = ArchiveDirectory(env);
  const fs::path native = os::resolvePath(dir);
  std::error_code ec;
  // Without an archive directory, the index holds the journal and no copies.
  if (!fs::is_directory(native, ec)) return idx;
  std::vector<std::string> names, sidecars;
  // The listing is not recursive and stops at the first error, which is thrown after the loop.
  for (fs::directory_iterator it(native, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    const std::string name = os::utf8Path(it->path().filename());
    // A name ending in .DBF.tsv, in any case, is a description and is stored under its copy's
    // name, with the four characters of ".tsv" cut off; other .DBF files are copies.
    if (endsWithNoCase(name, std::string(".DBF") + kSidecarExt)) sidecars.push_back(name.substr(0, name.size() - 4));
    else if (endsWithNoCase(name, ".DBF")) names.push_back(name);
  }
  if (ec) throw os::fileFailure("Ошибка чтения каталога", os::shownNative(native), os::SystemError(ec));
  for (const std::string& name : names) {
    ArchivedCopy c;
    c.name = name;
    const auto line = lines.find(name);
    c.journaled = line != lines.end();
    // The description beside the copy wins over the journal line, and a disagreement between them
    // is only flagged here. A copy with neither is described from the file itself.
    if (ReadSidecar(dir, name, c.entry)) {
      c.source = ArchivedCopy::Source::Sidecar;
      c.lineDiffers = c.journaled && !sameEntry(*line->second, c.entry);
    } else if (c.journaled) {
      c.entry = *line->second;
      c.source = ArchivedCopy::Source::Journal;
    } else {
      c.entry = DescribeBankFile(archiveName(dir, name), name);
    }
    idx.copies.push_back(std::move(c));
  }
  // Times in the fixed "yyyy-mm-dd hh:mm:ss" form sort as text in time order, with the name
  // breaking ties; an empty time sorts first.
  std::sort(idx.copies.begin(), idx.copies.end(), [](const ArchivedCopy& a, const ArchivedCopy& b) {
    return std::tie(a.entry.time, a.name) < std::tie(b.entry.time, b.name);
  });
  // Built after sorting, so each index points at the copy's sorted position.
  for (size_t i = 0; i < idx.copies.size(); ++i) idx.byName[idx.copies[i].name] = i;
  for (const std::string& name : sidecars) {
    JournalEntry e;
    // Only descriptions whose copy is absent and that read back whole are kept as lone ones.
    if (idx.byName.count(name) == 0 && ReadSidecar(dir, name, e))
      idx.loneSidecars.push_back(std::move(e));
  }
  return idx;
}

// Returns the messages for the user in Windows-1251 and updates idx to match what it writes. Open
// entries are settled from their copy's description when the copy exists, and from their journal
// line when only the line does.
std::vector<std::string> SettleArchive(const Environment& env, ArchiveIndex& idx, const std::string& damagedName) {
  std::vector<std::string> told;
  const std::string dir = ArchiveDirectory(env);
  const std::string journalPath = JournalPath(env);
  const auto w = [](const char* s) { return text::w(s); };
  // Published when the bank file stands where it went with the recorded bytes.
  const auto published = [](const JournalEntry& e) {
    const std::string target = text::utf8ToCp1251(e.file);
    try {
      // Published only when the target is a regular file whose hash equals the recorded one; a
      // different file at that path counts as not published.
      return !e.file.empty() && RegularFileExists(target) && FileSha256(target) == e.sha256;
    } catch (const IoError&) {
      return false;  // anything but a regular file there is not what was published
    }
  };
  // Nothing there at all after the rename was begun: the file may have gone
  // out and been taken away, so it is not taken for unpaid.
  const auto nothingThere = [](const JournalEntry& e) {
    std::error_code ec;
    // True only when the path is known not to exist; an error while checking gives false.
    return !e.file.empty() && !fs::exists(os::resolvePath(text::utf8ToCp1251(e.file)), ec) && !ec;
  };
  const auto settle = [&](JournalEntry& e) {
    const std::string head = w("Файл ") + text::utf8ToCp1251(e.file) + w(" прерванного запуска от ") +
                             text::utf8ToCp1251(ShownTime(e.time));
    // The order matters. A matching file settles as Done whatever the state. An absent file counts
    // as Uncertain only once Publishing had begun. Every other case, a Pending entry with nothing
    // there included, is RolledBack.
    if (published(e)) {
      e.state = EntryState::Done;
      told.push_back(head + w(" был передан: запись в журнале завершена."));
    } else if (e.state == EntryState::Publishing && nothingThere(e)) {
      e.state = EntryState::Uncertain;
      told.push_back(head + w(" не найден на месте, но мог быть передан: он учитывается при проверке повторной выплаты."));
    } else {
      e.state = EntryState::RolledBack;
      told.push_back(head + w(" не был передан: запись в журнале отмечена как отменённая."));
    }
  };

  // Copies of an earlier version, described by their journal line only, get
  // their description from it, so that the journal can be lost later.
  for (ArchivedCopy& c : idx.copies)
    if (c.source == ArchivedCopy::Source::Journal && !unsettled(c.entry.state)) {
      // Only entries already settled are written out here; open ones get their description in the
      // next loop, after they are settled.
      WriteSidecar(dir, c.entry);
      c.source = ArchivedCopy::Source::Sidecar;
    }
  // Entries a run left unfinished. The description beside the copy first:
  // it is written before the journal line.
  std::map<std::string, JournalEntry> settled;
  for (ArchivedCopy& c : idx.copies) {
    if (!unsettled(c.entry.state)) continue;
    settle(c.entry);
    WriteSidecar(dir, c.entry);
    c.source = ArchivedCopy::Source::Sidecar;
    // settled supplies the line the rebuild writes, and it keeps a missing or differing line for
    // these copies from being counted as damage below.
    settled[c.name] = c.entry;
  }
  // A description without its copy: the copy was never made, so neither was
  // the bank file.
  for (const JournalEntry& e : idx.loneSidecars)
    if (unsettled(e.state)) os::removeRegularFile(os::resolvePath(SidecarPath(dir, e.archive)));
  // A journal line still pending with no copy in the archive.
  for (const JournalLine& l : idx.journal.lines)
    if (l.readable && unsettled(l.entry.state) && idx.find(l.entry.archive) == nullptr) {
      // A line without a copy has only its journal entry settled; no description is written, since
      // there is no copy for it to stand beside.
      JournalEntry e = l.entry;
      settle(e);
      settled[e.archive] = e;
    }

  const JournalFile& j = idx.journal;
  // Damage means a non-empty file whose header cannot be read, or any unreadable line; an absent
  // or empty journal is not damage.
  const bool damaged = (j.exists && !j.headerReadable && !j.bytes.empty()) ||
                       std::any_of(j.lines.begin(), j.lines.end(), [](const JournalLine& l) { return !l.readable; });
  size_t lacking = 0, differing = 0;
  for (const ArchivedCopy& c : idx.copies) {
    // A copy whose line an interrupted run did not write, or did not bring
    // to its last step, is no damage.
    lacking += !c.journaled && settled.count(c.name) == 0;
    differing += c.lineDiffers && settled.count(c.name) == 0;
  }
  // unlisted also covers copies just settled, so any copy without a line forces a rewrite even
  // when lacking does not count it.
  const bool unlisted = std::any_of(idx.copies.begin(), idx.copies.end(), [](const ArchivedCopy& c) { return !c.journaled; });
  // Reached only when nothing was settled, so the list returned here is empty.
  if (!damaged && !unlisted && differing == 0 && settled.empty()) return told;

  // The journal again: its readable lines, each copy's as its description
  // says, then the copies it lacked, oldest first.
  std::vector<JournalLine> lines;
  for (const JournalLine& l : j.lines) {
    // Unreadable lines are not carried into the rebuilt journal; when any exist, the file counts
    // as damaged and its bytes are saved aside first.
    if (!l.readable) continue;
    JournalLine n = l;
    // A line whose copy has a description beside it is rewritten from that description, and a
    // settled entry overrides both; duplicate lines for one copy all get the same entry.
    if (const ArchivedCopy* c = idx.find(l.entry.archive); c != nullptr && c->source == ArchivedCopy::Source::Sidecar)
      n.entry = c->entry;
    if (const auto s = settled.find(l.entry.archive); s != settled.end()) n.entry = s->second;
    lines.push_back(std::move(n));
  }
  for (const ArchivedCopy& c : idx.copies)
    if (!c.journaled) {
      JournalLine n;
      n.readable = true;
      n.entry = c.entry;
      lines.push_back(std::move(n));
    }
  std::string kept;
  if (damaged) {
    // The damaged journal is saved byte for byte under damagedName in bank/ before it is
    // overwritten.
    kept = env.sDirExe + "bank/" + damagedName;
    os::replaceFileAtomically(os::resolvePath(kept), j.bytes);
  }
  // When the header cannot be read, the columns found are dropped and only this code's columns are
  // written.
  writeJournal(journalPath, j.headerReadable ? j.columns : std::vector<std::string>{}, lines);

  // At most one journal message is added: a lost or empty journal when copies lacked lines,
  // damage, or the mismatch counts. A rewrite caused only by settled entries adds nothing beyond
  // the settlement messages.
  if (!damaged && lacking > 0 && (!j.exists || j.bytes.empty()))
    told.push_back(w("Журнал банковских файлов ") + journalPath + w(" отсутствовал или был пуст; восстановлен по архиву ") +
                   dir + ".");
  else if (damaged)
    told.push_back(w("Журнал банковских файлов ") + journalPath + w(" повреждён; восстановлен по архиву ") + dir +
                   w(", прежний сохранён как ") + kept + ".");
  else if (lacking > 0 || differing > 0)
    told.push_back(w("Журнал банковских файлов ") + journalPath + w(" не совпадал с архивом ") + dir +
                   w(" (файлов без строки: ") + std::to_string(lacking) + w(", строк с другими данными: ") +
                   std::to_string(differing) + w("); восстановлен по архиву."));
  // Lines of this archive now stand in the journal.
  for (ArchivedCopy& c : idx.copies) {
    // Every copy now has a line written from its own description, so both flags are cleared to
    // match the file.
    c.journaled = true;
    c.lineDiffers = false;
  }
  // The reload keeps idx.journal in step with the file just written, so later lookups see the
  // settled states.
  idx.journal = LoadJournal(journalPath);
  return told;
}

}  // namespace kebank::bankfile
