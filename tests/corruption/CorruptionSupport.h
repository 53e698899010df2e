// What the damage suites share: byte editors for tables and indexes, a run
// of the module program in batch mode as the payroll program starts it, and
// a fixture that makes one small installation and the bank files of its
// undamaged runs.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "DemoModel.h"
#include "InstallationWriter.h"
#include "platform/xbase/ByteIo.h"
#include "platform/xbase/DbfFormat.h"
#include "platform/xbase/NtxFormat.h"

namespace kebank::corruption {

namespace fs = std::filesystem;
using xbase::le16;
using xbase::le32;
using xbase::put16;
using xbase::put32;

inline std::string readBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeBytes(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// Edits a file's bytes in place.
inline void edit(const fs::path& p, const std::function<void(std::string&)>& change) {
  std::string s = readBytes(p);
  change(s);
  writeBytes(p, s);
}

inline unsigned char* at(std::string& s, size_t off) { return reinterpret_cast<unsigned char*>(s.data() + off); }

// --- tables -------------------------------------------------------------

struct TableShape {
  uint32_t count, headerLength, recordLength;
};
inline TableShape shapeOf(std::string& s) {
  return {le32(at(s, xbase::dbf::kOffRecordCount)), le16(at(s, xbase::dbf::kOffHeaderLength)),
          le16(at(s, xbase::dbf::kOffRecordLength))};
}

// Record k taken out of the table and the count lowered, as a careless
// repair would leave it: the records after it move up by one place.
inline void removeRecord(std::string& s, uint32_t k) {
  const TableShape t = shapeOf(s);
  s.erase(t.headerLength + (k - 1) * t.recordLength, t.recordLength);
  put32(at(s, xbase::dbf::kOffRecordCount), t.count - 1);
}

// A copy of the first record added at the end and counted, as the payroll
// program adds a record: its index files then lack it until reindexed.
inline void appendFirstRecordAgain(std::string& s) {
  const TableShape t = shapeOf(s);
  s.insert(t.headerLength + t.count * t.recordLength, s, t.headerLength, t.recordLength);
  put32(at(s, xbase::dbf::kOffRecordCount), t.count + 1);
}

// --- indexes ------------------------------------------------------------

struct Item {
  size_t off;  // of the item in the file
  uint32_t child, recNo;
};
inline Item item(std::string& s, uint32_t page, int i) {
  const size_t off = page + le16(at(s, page + xbase::ntx::kOffItemOffsets + 2 * i));
  return {off, le32(at(s, off)), le32(at(s, off + 4))};
}
inline uint32_t root(std::string& s) { return le32(at(s, xbase::ntx::kOffRoot)); }
inline uint32_t firstLeaf(std::string& s) {
  uint32_t p = root(s);
  while (item(s, p, 0).child != 0) p = item(s, p, 0).child;
  return p;
}

// Every page's entries name the record of the entry after them, as an
// index left from another table of the same layout would.
inline void rotateRecords(std::string& s) {
  for (size_t page = xbase::ntx::kPageSize; page + xbase::ntx::kPageSize <= s.size(); page += xbase::ntx::kPageSize) {
    const auto p = static_cast<uint32_t>(page);
    const int n = le16(at(s, p));
    if (n < 2) continue;
    const uint32_t first = item(s, p, 0).recNo;
    for (int i = 0; i + 1 < n; ++i) put32(at(s, item(s, p, i).off + 4), item(s, p, i + 1).recNo);
    put32(at(s, item(s, p, n - 1).off + 4), first);
  }
}

// --- runs ---------------------------------------------------------------

struct ModuleRun {
  int code = -1;
  std::string err;
  std::string bank;  // the bank file's bytes; empty when none was made
};

inline ModuleRun runModule(const fs::path& home, const std::string& mode) {
  const fs::path out = home / "run.out", err = home / "run.err";
  const std::string cmd = std::string(KEBANK_BIN_DIR) + "/kebank --batch --home '" + home.string() + "' --pdf '" +
                          (home / "run.pdf").string() + "' " + mode + " 1 >'" + out.string() + "' 2>'" +
                          err.string() + "'";
  ModuleRun r;
  const int status = std::system(cmd.c_str());
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.err = readBytes(err);
  std::istringstream lines(readBytes(out));
  for (std::string line; std::getline(lines, line);) {
    std::string ext = fs::path(line).extension().string();
    for (auto& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (ext == ".DBF") r.bank = readBytes(line);
  }
  return r;
}

inline const char* const kYear = "FIRMA/work/YEAR2024/";
inline const char* const kWork = "FIRMA/work/";
inline const char* const kAnk = "FIRMA/ank/";

inline std::string indexRefusal(const std::string& index, const std::string& table) {
  return index + " повреждён или не соответствует таблице " + table +
         ". Переиндексируйте базы в программе расчёта зарплаты.";
}
inline std::string tableRefusal(const std::string& table, const std::string& reason) {
  return table + " повреждена: " + reason + ".";
}

class Corruption : public ::testing::Test {
 protected:
  static inline fs::path base_;
  static inline ModuleRun pristine_[2];

  static void SetUpTestSuite() {
    std::random_device rd;
    base_ = fs::temp_directory_path() / ("kebank-corruption-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
    demo::DemoOptions o;
    o.employees = 60;
    o.seed = 11;
    demo::WriteOptions wo;
    wo.payrollLibrary = fs::path(KEBANK_BIN_DIR) / "libKe_dll.so";
    demo::writeInstallation(demo::generateInstallation(o), base_ / "pristine", wo);
    for (int job : {0, 1}) pristine_[job] = runModule(copy("baseline" + std::to_string(job)), mode(job));
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    fs::remove_all(base_, ec);
  }
  static std::string mode(int job) { return job == 0 ? "REESTR_BANK" : "OPEN_BANK"; }
  static fs::path copy(const std::string& name) {
    const fs::path to = base_ / name;
    fs::remove_all(to);
    fs::copy(base_ / "pristine", to, fs::copy_options::recursive);
    return to;
  }

  // One damage to one file, and what the run must say about it.
  struct Damage {
    const char* what;
    int job;
    std::string file;  // relative to the program directory
    std::function<void(std::string&)> change;
    std::string refusal;  // empty: tolerated
  };
  // Each damage on a fresh copy (named prefix + its place in the list): the
  // run stops with its refusal and no bank file, or, when it is tolerated,
  // makes exactly the undamaged bank file.
  static void expectRefusedOrUndamaged(const std::string& prefix, const std::vector<Damage>& damages) {
    int n = 0;
    for (const auto& d : damages) {
      SCOPED_TRACE(d.what);
      const fs::path home = copy(prefix + std::to_string(n++));
      edit(home / d.file, d.change);
      const ModuleRun r = runModule(home, mode(d.job));
      if (d.refusal.empty()) {
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_TRUE(r.bank == pristine_[d.job].bank) << "the bank file differs from the undamaged one";
      } else {
        EXPECT_EQ(r.code, 1) << r.err;
        EXPECT_NE(r.err.find(d.refusal), std::string::npos) << r.err;
        EXPECT_TRUE(r.bank.empty()) << "a bank file was made";
      }
    }
  }
};

}  // namespace kebank::corruption
