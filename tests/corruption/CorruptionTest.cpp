// Damage of each kind applied to one file of a small installation, then the
// module program run on it in batch mode as the payroll program starts it:
// the run either stops with the message that names the damaged file, leaving
// no bank file, or it writes exactly the bank file of the undamaged
// installation. Never a bank file with other data.
#include <gtest/gtest.h>

#include <sys/wait.h>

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

namespace kebank {
namespace {

namespace fs = std::filesystem;
using xbase::le16;
using xbase::le32;
using xbase::put16;
using xbase::put32;

std::string readBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// Edits a file's bytes in place.
void edit(const fs::path& p, const std::function<void(std::string&)>& change) {
  std::string s = readBytes(p);
  change(s);
  writeBytes(p, s);
}

unsigned char* at(std::string& s, size_t off) { return reinterpret_cast<unsigned char*>(s.data() + off); }

// --- tables -------------------------------------------------------------

struct TableShape {
  uint32_t count, headerLength, recordLength;
};
TableShape shapeOf(std::string& s) {
  return {le32(at(s, xbase::dbf::kOffRecordCount)), le16(at(s, xbase::dbf::kOffHeaderLength)),
          le16(at(s, xbase::dbf::kOffRecordLength))};
}

// Record k taken out of the table and the count lowered, as a careless
// repair would leave it: the records after it move up by one place.
void removeRecord(std::string& s, uint32_t k) {
  const TableShape t = shapeOf(s);
  s.erase(t.headerLength + (k - 1) * t.recordLength, t.recordLength);
  put32(at(s, xbase::dbf::kOffRecordCount), t.count - 1);
}

// A copy of the first record added at the end and counted, as the payroll
// program adds a record: its index files then lack it until reindexed.
void appendFirstRecordAgain(std::string& s) {
  const TableShape t = shapeOf(s);
  s.insert(t.headerLength + t.count * t.recordLength, s, t.headerLength, t.recordLength);
  put32(at(s, xbase::dbf::kOffRecordCount), t.count + 1);
}

// --- indexes ------------------------------------------------------------

struct Item {
  size_t off;  // of the item in the file
  uint32_t child, recNo;
};
Item item(std::string& s, uint32_t page, int i) {
  const size_t off = page + le16(at(s, page + xbase::ntx::kOffItemOffsets + 2 * i));
  return {off, le32(at(s, off)), le32(at(s, off + 4))};
}
uint32_t root(std::string& s) { return le32(at(s, xbase::ntx::kOffRoot)); }
uint32_t firstLeaf(std::string& s) {
  uint32_t p = root(s);
  while (item(s, p, 0).child != 0) p = item(s, p, 0).child;
  return p;
}

// Every page's entries name the record of the entry after them, as an
// index left from another table of the same layout would.
void rotateRecords(std::string& s) {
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

ModuleRun runModule(const fs::path& home, const std::string& mode) {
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

const char* const kYear = "FIRMA/work/YEAR2024/";
const char* const kWork = "FIRMA/work/";
const char* const kAnk = "FIRMA/ank/";

std::string indexRefusal(const std::string& index, const std::string& table) {
  return index + " повреждён или не соответствует таблице " + table +
         ". Переиндексируйте базы в программе расчёта зарплаты.";
}
std::string tableRefusal(const std::string& table, const std::string& reason) {
  return table + " повреждена: " + reason + ".";
}

class Corruption : public ::testing::Test {
 protected:
  static fs::path base_;
  static ModuleRun pristine_[2];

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
};
fs::path Corruption::base_;
ModuleRun Corruption::pristine_[2];

TEST_F(Corruption, EveryDamageIsRefusedByNameOrGivesTheUndamagedBankFile) {
  for (int job : {0, 1}) {
    ASSERT_EQ(pristine_[job].code, 0) << pristine_[job].err;
    ASSERT_FALSE(pristine_[job].bank.empty());
  }
  const std::string shorter = "файл короче, чем указано в заголовке";
  const std::string longer = "файл длиннее, чем указано в заголовке";
  struct Damage {
    const char* what;
    int job;
    std::string file;  // relative to the program directory
    std::function<void(std::string&)> change;
    std::string refusal;  // empty: tolerated
  };
  const std::vector<Damage> damages = {
      // Indexes out of date or damaged.
      {"stale ext_spis.ntx: a record removed from the table", 0, std::string(kYear) + "EXT_SPIS.DBF",
       [](std::string& s) { removeRecord(s, 5); }, indexRefusal("ext_spis.ntx", "EXT_SPIS.DBF")},
      {"spis_fio.ntx out of date: an employee added to SPIS.DBF", 0, std::string(kYear) + "SPIS.DBF",
       appendFirstRecordAgain,
       indexRefusal("spis_fio.ntx", "SPIS.DBF")},
      {"ext_spis.ntx out of date: an account added to EXT_SPIS.DBF", 0, std::string(kYear) + "EXT_SPIS.DBF",
       appendFirstRecordAgain,
       indexRefusal("ext_spis.ntx", "EXT_SPIS.DBF")},
      {"ext_spis.ntx: a key changed into one nobody seeks", 0, std::string(kYear) + "ext_spis.ntx",
       [](std::string& s) {
         const size_t keySize = le16(at(s, xbase::ntx::kOffKeySize));
         s.replace(item(s, firstLeaf(s), 0).off + 8, keySize, keySize, '~');
       },
       indexRefusal("ext_spis.ntx", "EXT_SPIS.DBF")},
      {"ank.ntx: two entries name each other's records", 1, std::string(kAnk) + "ank.ntx",
       [](std::string& s) {
         const uint32_t leaf = firstLeaf(s);
         const Item a = item(s, leaf, 0), b = item(s, leaf, 1);
         put32(at(s, a.off + 4), b.recNo);
         put32(at(s, b.off + 4), a.recNo);
       },
       indexRefusal("ank.ntx", "ANK.DBF")},
      {"ext_spis.ntx: a key overwritten with the next one", 0, std::string(kYear) + "ext_spis.ntx",
       [](std::string& s) {
         const uint32_t leaf = firstLeaf(s);
         const size_t keySize = le16(at(s, xbase::ntx::kOffKeySize));
         s.replace(item(s, leaf, 0).off + 8, keySize, s, item(s, leaf, 1).off + 8, keySize);
       },
       indexRefusal("ext_spis.ntx", "EXT_SPIS.DBF")},
      {"spis_fio.ntx: two children of the root cross-linked", 0, std::string(kYear) + "spis_fio.ntx",
       [](std::string& s) { put32(at(s, item(s, root(s), 1).off), item(s, root(s), 0).child); },
       indexRefusal("spis_fio.ntx", "SPIS.DBF")},
      {"spis_fio.ntx: a child pointing back at the root", 0, std::string(kYear) + "spis_fio.ntx",
       [](std::string& s) { put32(at(s, item(s, root(s), 0).off), root(s)); },
       indexRefusal("spis_fio.ntx", "SPIS.DBF")},
      {"spis_fio.ntx: every page a chain of the root's first child, fanned", 0, std::string(kYear) + "spis_fio.ntx",
       [](std::string& s) {
         // Each page's children all point at the page after it: a walk
         // that does not notice pages entered twice takes 2^pages steps.
         const size_t pages = s.size() / xbase::ntx::kPageSize;
         for (size_t p = 1; p < pages; ++p) {
           const uint32_t page = static_cast<uint32_t>(p * xbase::ntx::kPageSize);
           const int n = le16(at(s, page));
           const uint32_t next = p + 1 < pages ? page + static_cast<uint32_t>(xbase::ntx::kPageSize) : 0;
           for (int i = 0; i <= n; ++i) put32(at(s, item(s, page, i).off), next);
         }
         put32(at(s, xbase::ntx::kOffRoot), static_cast<uint32_t>(xbase::ntx::kPageSize));
       },
       indexRefusal("spis_fio.ntx", "SPIS.DBF")},
      {"ext_spis.ntx: the root page beyond the file", 0, std::string(kYear) + "ext_spis.ntx",
       [](std::string& s) { put32(at(s, xbase::ntx::kOffRoot), 0x100000); }, indexRefusal("ext_spis.ntx", "EXT_SPIS.DBF")},
      {"BIK.NTX: entries naming other banks", 0, "kladr/BIK.NTX", rotateRecords, indexRefusal("BIK.NTX", "BIK.DBF")},
      {"spr_yder.ntx: entries naming other deduction kinds", 0, std::string(kWork) + "spr_yder.ntx", rotateRecords,
       indexRefusal("spr_yder.ntx", "SPR_YDER.DBF")},
      {"ank.ntx: a page counting more keys than a page holds", 1, std::string(kAnk) + "ank.ntx",
       [](std::string& s) { put16(at(s, firstLeaf(s)), 0x7FFF); }, indexRefusal("ank.ntx", "ANK.DBF")},
      {"ext_spis.ntx: an item outside its page", 0, std::string(kYear) + "ext_spis.ntx",
       [](std::string& s) { put16(at(s, firstLeaf(s) + xbase::ntx::kOffItemOffsets), 0x3F0); },
       indexRefusal("ext_spis.ntx", "EXT_SPIS.DBF")},
      // Tables that disagree with themselves.
      {"SPIS.DBF cut inside a record", 0, std::string(kYear) + "SPIS.DBF",
       [](std::string& s) { s.resize(s.size() / 2); }, tableRefusal("SPIS.DBF", shorter)},
      {"EXT_SPIS.DBF with bytes after its end", 0, std::string(kYear) + "EXT_SPIS.DBF",
       [](std::string& s) { s += std::string(300, ' '); }, tableRefusal("EXT_SPIS.DBF", longer)},
      {"EXT_SPIS.DBF counting one record less", 0, std::string(kYear) + "EXT_SPIS.DBF",
       [](std::string& s) { put32(at(s, xbase::dbf::kOffRecordCount), shapeOf(s).count - 1); },
       tableRefusal("EXT_SPIS.DBF", longer)},
      {"ANK.DBF with a record length off by one", 1, std::string(kAnk) + "ANK.DBF",
       [](std::string& s) { put16(at(s, xbase::dbf::kOffRecordLength), shapeOf(s).recordLength + 1); },
       tableRefusal("ANK.DBF", "длина записи не соответствует полям")},
      {"SHOP.DBF with a header length off by one", 0, std::string(kWork) + "SHOP.DBF",
       [](std::string& s) { put16(at(s, xbase::dbf::kOffHeaderLength), shapeOf(s).headerLength + 1); },
       tableRefusal("SHOP.DBF", "длина заголовка не соответствует числу полей")},
      {"EXT_SPIS.DBF with a zeroed record", 0, std::string(kYear) + "EXT_SPIS.DBF",
       [](std::string& s) {
         const TableShape t = shapeOf(s);
         std::fill_n(s.begin() + t.headerLength + 3 * t.recordLength, t.recordLength, '\0');
       },
       tableRefusal("EXT_SPIS.DBF", "запись 4 без признака удаления")},
      {"SHOP.DBF with a field of zero width", 0, std::string(kWork) + "SHOP.DBF",
       [](std::string& s) { s[xbase::dbf::kFileHeaderSize + xbase::dbf::kOffFieldLength] = 0; },
       tableRefusal("SHOP.DBF", "поле нулевой ширины")},
      {"FIRMA.DBF that is no dBase table", 0, std::string(kWork) + "FIRMA.DBF", [](std::string& s) { s[0] = 0x44; },
       tableRefusal("FIRMA.DBF", "это не таблица dBase III")},
      // What other writers leave, tolerated.
      {"EXT_SPIS.DBF without the end-of-file byte", 0, std::string(kYear) + "EXT_SPIS.DBF",
       [](std::string& s) { s.pop_back(); }, ""},
      {"ANK.DBF without the end-of-file byte", 1, std::string(kAnk) + "ANK.DBF", [](std::string& s) { s.pop_back(); },
       ""},
  };
  int n = 0;
  for (const auto& d : damages) {
    SCOPED_TRACE(d.what);
    const fs::path home = copy("case" + std::to_string(n++));
    edit(home / d.file, d.change);
    const ModuleRun r = runModule(home, mode(d.job));
    if (d.refusal.empty()) {
      EXPECT_EQ(r.code, 0) << r.err;
      EXPECT_TRUE(r.bank == pristine_[d.job].bank) << "the bank file differs from the undamaged one";
    } else {
      EXPECT_EQ(r.code, 1);
      EXPECT_NE(r.err.find(d.refusal), std::string::npos) << r.err;
      EXPECT_TRUE(r.bank.empty()) << "a bank file was made";
    }
  }
}

}  // namespace
}  // namespace kebank
