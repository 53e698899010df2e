// A payroll installation in a temporary directory for tests: the program
// directory with its settings files, the firm's work, year and questionnaire
// directories, tables copied from the fixtures or written on the spot.
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "common/Environment.h"
#include "platform/payroll/PayrollApi.h"
#include "platform/text/CodePage.h"
#include "platform/xbase/DbfWriter.h"

namespace kebank::testing {

namespace fs = std::filesystem;

inline fs::path fixturePath(const std::string& name) { return fs::path(KEBANK_FIXTURES) / "xbase" / name; }

// A fresh directory under the system's temporary directory, removed at the end.
class TempDir {
 public:
  TempDir() {
    std::random_device rd;
    path_ = fs::temp_directory_path() / ("kebank-test-" + std::to_string(rd()) + "-" + std::to_string(rd()));
    fs::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

inline void writeFile(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

inline std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// One row: field name -> value. C values are Windows-1251 text (stored in
// 866), N values decimal text, D values "yyyymmdd", L values "T"/"F".
using Row = std::map<std::string, std::string>;

inline void writeTable(const fs::path& path, const std::vector<xbase::FieldDef>& fields, const std::vector<Row>& rows,
                       const std::vector<bool>& deleted = {}) {
  fs::create_directories(path.parent_path());
  auto w = xbase::DbfWriter::create(path.string(), fields, xbase::HeaderDate{2025, 6, 30});
  for (size_t r = 0; r < rows.size(); ++r) {
    std::vector<std::string> bytes(fields.size());
    for (size_t i = 0; i < fields.size(); ++i) {
      auto it = rows[r].find(fields[i].name);
      if (it == rows[r].end()) continue;
      const auto& f = fields[i];
      if (f.type == 'C') {
        bytes[i] = text::cp1251ToCp866(it->second);
      } else if (f.type == 'N') {
        bytes[i] = std::string(f.width > it->second.size() ? f.width - it->second.size() : 0, ' ') + it->second;
      } else {
        bytes[i] = it->second;
      }
    }
    w->appendRaw(bytes);
    if (r < deleted.size() && deleted[r]) w->setDeleted(w->recCount());
  }
  w->close();
}

// The employee fields the module reads, a subset of the 78-field layout.
inline const std::vector<xbase::FieldDef>& spisFields() {
  static const std::vector<xbase::FieldDef> f = {
      {"TAB_N", 'C', 8, 0},     {"SHOP", 'C', 8, 0},      {"SURNAME", 'C', 25, 0},  {"NAME", 'C', 17, 0},
      {"PATRON", 'C', 20, 0},   {"FACE_PI", 'N', 6, 0},   {"KOD_REGION", 'C', 2, 0}, {"DISTRICT", 'C', 40, 0},
      {"TOWN", 'C', 40, 0},     {"PUNKT", 'C', 40, 0},    {"STREET", 'C', 40, 0},   {"HOUSE", 'C', 8, 0},
      {"KOR", 'C', 10, 0},      {"FLAT", 'C', 8, 0},      {"REZIDENT", 'L', 1, 0},  {"PASP", 'C', 24, 0},
      {"DATA_IN", 'D', 8, 0},   {"UNIC", 'C', 8, 0},      {"MAN", 'L', 1, 0},       {"DAT_BORN", 'D', 8, 0},
  };
  return f;
}

inline const std::vector<xbase::FieldDef>& extSpisFields() {
  static const std::vector<xbase::FieldDef> f = {
      {"UNIC", 'C', 8, 0},  {"BNK_CARD", 'C', 20, 0}, {"BNK_SCHET", 'C', 20, 0}, {"BIK_1", 'C', 9, 0},
      {"BIK_2", 'C', 9, 0}, {"BIK_3", 'C', 9, 0},     {"CARD_2", 'C', 20, 0},    {"CARD_3", 'C', 20, 0},
  };
  return f;
}

inline const std::vector<xbase::FieldDef>& ankFields() {
  static const std::vector<xbase::FieldDef> f = {
      {"UNIC", 'C', 8, 0}, {"EMAIL", 'C', 30, 0}, {"FT_ADRESS", 'C', 120, 0},
      {"INDEX", 'N', 1, 0}, {"PSP_DATE", 'D', 8, 0}, {"MBD", 'C', 100, 0},
  };
  return f;
}

// A program directory with MYORG.INI naming the firm directory, the program's
// KELTA.INI and an Environment over them.
struct Installation {
  TempDir tmp;
  fs::path exe;  // program directory
  std::string firm;
  std::unique_ptr<Environment> env;

  explicit Installation(std::string sDirFirm = "FIRMA\\", std::string year = "2010") : firm(std::move(sDirFirm)) {
    exe = tmp.path() / "prog";
    fs::create_directories(exe);
    if (!firm.empty()) writeFile(exe / "MYORG.INI", "[Firma]\r\nsDirFirm=" + firm + "\r\n");
    env = std::make_unique<Environment>();
    env->sDirExe = exe.string() + "/";
    env->sOtchGod = year;
    env->iniMyOrg = IniFile(env->sDirExe + "MYORG.INI");
    env->iniKelta = IniFile(env->sDirExe + "KELTA.INI");
    env->iniFirm = IniFile(env->sDirExe + firm + "KELTA.INI");
  }

  // The native directory of a firm-relative Windows path ("work\\").
  fs::path firmDir(const std::string& sub) const {
    std::string f = firm;
    for (auto& c : f)
      if (c == '\\') c = '/';
    return exe / f / sub;
  }
  fs::path yearDir() const { return firmDir("work/YEAR" + env->sOtchGod); }

  void copyFixture(const std::string& name, const fs::path& dir, const std::string& as = {}) const {
    fs::create_directories(dir);
    fs::copy_file(fixturePath(name), dir / (as.empty() ? name : as), fs::copy_options::overwrite_existing);
    fs::permissions(dir / (as.empty() ? name : as), fs::perms::owner_read | fs::perms::owner_write,
                    fs::perm_options::add);
  }
};

// A payroll library that answers from tables set up by the test and records
// the calls made.
class FakePayroll : public payroll::PayrollApi {
 public:
  std::map<int32_t, payroll::Money> inHand;   // record number -> SumInHand
  std::map<int32_t, payroll::Money> writs;    // record number -> SumYderHalfForKod
  std::map<std::string, std::string> regions; // code -> name
  std::vector<std::string> calls;             // "SpisGoTo 3", "MakeList 3 3 1 0", ...
  std::vector<std::string> askedFiles;
  int32_t current = 0;
  bool recordCalls = true;

  void keltaDataModCreat() override {}
  void keltaDataModDestroy() override {}
  void spisGoTo(int32_t recNo) override {
    current = recNo;
    if (recordCalls) calls.push_back("SpisGoTo " + std::to_string(recNo));
  }
  void selectKodYder() override {}
  void makeListSumNYOnHalf(int32_t m1, int32_t m2, bool half, int32_t zero) override {
    if (recordCalls)
      calls.push_back("MakeList " + std::to_string(m1) + " " + std::to_string(m2) + " " + (half ? "1" : "0") + " " +
                      std::to_string(zero));
  }
  int32_t getListSumNY() override { return 1000 + current; }
  payroll::Money sumInHand(const std::string& kinds) override {
    if (recordCalls) calls.push_back("SumInHand '" + kinds + "'");
    auto it = inHand.find(current);
    return it == inHand.end() ? 0 : it->second;
  }
  payroll::Money sumYderHalfForKod(const std::string& kod, int32_t h1, int32_t h2, int32_t list) override {
    if (recordCalls)
      calls.push_back("SumYder " + kod + " " + std::to_string(h1) + " " + std::to_string(h2) + " " +
                      std::to_string(list));
    auto it = writs.find(current);
    return it == writs.end() ? 0 : it->second;
  }
  std::string zRegionName(const std::string& code) override {
    auto it = regions.find(code);
    return it == regions.end() ? std::string() : it->second;
  }
  void callAskFile(const std::string& path) override {
    askedFiles.push_back(path);
    if (onAskFile) onAskFile(path);
  }
  // What the library does with the file it is handed (nothing by default).
  std::function<void(const std::string& path)> onAskFile;
};

}  // namespace kebank::testing
