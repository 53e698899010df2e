#include "bankfile/BankJournal.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <memory>

#include "common/Environment.h"
#include "platform/os/Errors.h"
#include "platform/os/Path.h"
#include "platform/os/SafeFile.h"
#include "platform/os/Sha256.h"
#include "platform/os/SystemError.h"
#include "platform/text/CodePage.h"

namespace kebank::bankfile {

namespace fs = std::filesystem;

namespace {

// A tab or a line break inside a value would move the columns.
std::string cell(std::string v) {
  for (char& c : v)
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  return v;
}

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

}  // namespace

const std::vector<std::string>& JournalColumns() {
  static const std::vector<std::string> c = {"time",     "job",     "month",   "first_half", "register_no", "order_no",
                                             "records",  "total",   "file",    "sha256",     "archive",     "login"};
  return c;
}

std::string JournalPath(const Environment& env) { return env.sDirExe + "bank/journal.tsv"; }
std::string ArchiveDirectory(const Environment& env) { return env.sDirExe + "bank/archive/"; }

void AppendJournal(const std::string& journalPath, const JournalEntry& e) {
  const fs::path path = os::resolvePath(journalPath);
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  const bool fresh = !fs::exists(path, ec) || fs::file_size(path, ec) == 0;
  std::string text;
  if (fresh) {
    for (size_t i = 0; i < JournalColumns().size(); ++i) text += (i ? "\t" : "") + JournalColumns()[i];
    text += '\n';
  }
  const std::vector<std::string> values = {
      e.time, std::to_string(e.job), std::to_string(e.month), e.firstHalf ? "1" : "0", e.registerNo, e.orderNo,
      std::to_string(e.records), e.total, e.file, e.sha256, e.archive, e.login};
  for (size_t i = 0; i < values.size(); ++i) text += (i ? "\t" : "") + cell(values[i]);
  text += '\n';
  // Never through a link planted in its place, never waiting on a FIFO.
  const int fd = os::openRegularFile(path, os::FileAccess::Append);
  const bool written = os::writeAll(fd, text);
  const os::SystemError writeError = os::SystemError::last();
  if (!os::closeFile(fd) || !written)
    throw IoError(text::w("Ошибка записи файла ") + journalPath + ": " +
                  (written ? os::SystemError::last() : writeError).text());
}

std::vector<JournalEntry> ReadJournal(const std::string& journalPath) {
  std::vector<JournalEntry> r;
  const fs::path path = os::resolvePath(journalPath);
  bool exists = false;
  std::istringstream in(os::readRegularFile(path, exists));
  if (!exists) return r;
  std::string line;
  bool header = true;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (header) {
      header = false;
      continue;
    }
    const std::vector<std::string> v = splitTabs(line);
    if (v.size() != JournalColumns().size()) continue;
    JournalEntry e;
    try {
      e.time = v[0];
      e.job = std::stoi(v[1]);
      e.month = std::stoi(v[2]);
      e.firstHalf = v[3] == "1";
      e.registerNo = v[4];
      e.orderNo = v[5];
      e.records = std::stoll(v[6]);
    } catch (const std::exception&) {
      continue;  // a line someone edited by hand: not one of ours
    }
    e.total = v[7];
    e.file = v[8];
    e.sha256 = v[9];
    e.archive = v[10];
    e.login = v[11];
    r.push_back(std::move(e));
  }
  return r;
}

std::string FileSha256(const std::string& path) {
  const fs::path native = os::resolvePath(path);
  const int fd = os::openRegularFile(native, os::FileAccess::Read);
  os::FdCloser closer{fd};
  os::Sha256 sha;
  std::vector<char> buf(1 << 16);
  for (;;) {
    const long n = os::readSome(fd, buf.data(), buf.size());
    if (n < 0) throw IoError(text::w("Ошибка чтения файла ") + path + ": " + os::SystemError::last().text());
    if (n == 0) break;
    sha.update(std::string_view(buf.data(), static_cast<size_t>(n)));
  }
  return sha.hexDigest();
}

std::string ArchiveName(const std::string& archiveDir, const std::string& fileName, const std::string& stamp) {
  const size_t dot = fileName.rfind('.');
  const std::string stem = fileName.substr(0, dot);
  const std::string ext = dot == std::string::npos ? std::string() : fileName.substr(dot);
  std::error_code ec;
  for (int n = 1;; ++n) {
    const std::string name = stem + "_" + stamp + (n > 1 ? "_" + std::to_string(n) : std::string()) + ext;
    if (!fs::exists(os::resolvePath(archiveDir + name), ec)) return name;
  }
}

}  // namespace kebank::bankfile
