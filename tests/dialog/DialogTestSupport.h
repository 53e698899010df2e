// A program directory in a temporary folder with the firm's KELTA.INI, the
// lookup tables in memory and a scripted user interface: what the conditions
// dialog needs, without the payroll tables.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/Environment.h"
#include "dialog/LookupSource.h"
#include "dialog/ConditionsModel.h"
#include "platform/text/CodePage.h"
#include "platform/ui/ScriptedUi.h"
#include "platform/xbase/XbaseError.h"

namespace kebank::dialog::testing {

namespace fs = std::filesystem;
using text::w;

// 1 Jan 2024.
inline constexpr int32_t kStartDay = 45292;

// Returns the file's bytes unchanged. A file that cannot be opened gives an empty string.
inline std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Creates any missing parent folders, then overwrites the file in binary mode, so no line ends are
// translated.
inline void writeFile(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// (section, key) of every key line, in file order.
inline std::vector<std::pair<std::string, std::string>> keyOrder(const std::string& ini) {
  std::vector<std::pair<std::string, std::string>> out;
  std::istringstream in(ini);
  std::string line, section;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    if (line.front() == '[') {
      section = line.substr(1, line.find(']') - 1);
    } else if (auto eq = line.find('='); eq != std::string::npos) {
      out.emplace_back(section, line.substr(0, eq));
    }
  }
  return out;
}

// Builds a lookup row from its record number, key and column texts.
inline LookupRow row(uint32_t recNo, const std::string& key, std::vector<std::string> cols) {
  return {recNo, key, std::move(cols)};
}

// A lookup whose index breaks after a number of reads: the read after them,
// and every one later, throws the engine's damaged-index error.
class BrokenLookupSource : public MemoryLookupSource {
 public:
  // Copies the fields and rows of `good`. readsBeforeDamage is how many reads succeed before every
  // later one throws.
  BrokenLookupSource(MemoryLookupSource good, int readsBeforeDamage)
      : MemoryLookupSource(good.fields(), good.rows()), readsLeft_(readsBeforeDamage) {}
  int reads() const { return reads_; }

  // Every scan, backward scan and row fetch counts as one read before it reaches the in-memory
  // rows.
  Chunk scan(uint32_t after, std::string_view filter, int maxRows, int maxScan) override {
    read();
    return MemoryLookupSource::scan(after, filter, maxRows, maxScan);
  }
  Chunk scanBack(uint32_t before, std::string_view filter, int maxRows, int maxScan) override {
    read();
    return MemoryLookupSource::scanBack(before, filter, maxRows, maxScan);
  }
  std::optional<LookupRow> rowAt(uint32_t recNo) override {
    read();
    return MemoryLookupSource::rowAt(recNo);
  }

 private:
  // The counter is decremented after the test. With readsBeforeDamage 1, the first call sees 1 and
  // passes, the second sees 0 and throws, and later calls see negatives and throw too. Reads that
  // throw are still counted in reads_.
  void read() {
    ++reads_;
    if (readsLeft_-- <= 0) throw xbase::DamagedIndexError("SPIS.NTX", "SPIS.DBF", "page out of range");
  }
  int readsLeft_;
  int reads_ = 0;
};

class DialogWorld {
 public:
  // The process id plus a counter shared by all instances gives each world its own folder.
  // remove_all clears anything left there by an earlier run.
  DialogWorld() {
    static int n = 0;
    root = fs::temp_directory_path() /
           ("kebank-dialog-" + std::to_string(::getpid()) + "-" + std::to_string(++n));
    fs::remove_all(root);
    fs::create_directories(root / "FIRMA");
    env.sDirExe = root.string() + "/";
    env.sDirFirm = "FIRMA\\";
    env.sOtchGod = "2024";
    env.iniMyOrg = IniFile(env.sDirExe + "MYORG.INI");
    env.iniKelta = IniFile(env.sDirExe + "KELTA.INI");
    env.iniFirm = IniFile(env.sDirExe + "FIRMA\\KELTA.INI");
    firmIni = root / "FIRMA" / "KELTA.INI";

    // The tables include rows with empty keys. Employee record numbers are out of order (5, 17,
    // 9), and the table starts on record 5.
    shop.rows() = {row(1, "01", {"01", w("Бухгалтерия")}), row(2, "03", {"03", w("Склад")}),
                   row(3, "3A", {"3A", w("Цех 3А")}), row(4, "", {"", w("Без кода")})};
    spis.rows() = {row(5, w("Иванов"), {w("Иванов"), w("Иван"), w("Иванович"), "101"}),
                   row(17, w("Петрова"), {w("Петрова"), w("Анна"), w("Сергеевна"), "117"}),
                   row(9, w("Сидоров"), {w("Сидоров"), w("Пётр"), "", "109"})};
    spis.moveTo(5);
    kinds.rows() = {row(1, w("АЛИМ"), {w("Алименты")}), row(2, "PREM", {w("Премия")}),
                    row(3, "", {w("Вид без кода")})};
    banks.rows() = {row(1, "044525225", {"044525225", w("ПАО Сбербанк")}),
                    row(2, "044525974", {"044525974", w("Тинькофф Банк")})};
  }
  // Leaves the folder as working directory before removing it. The error_code overloads keep the
  // destructor from throwing.
  ~DialogWorld() {
    std::error_code ec;
    fs::current_path(fs::temp_directory_path(), ec);
    fs::remove_all(root, ec);
  }

  // Pointers to this world's tables, valid only while the world lives.
  ConditionsModel::Sources sources() { return {&shop, &spis, &kinds, &banks}; }

  // Tests write UTF-8; the file is stored converted by text::utf8ToCp1251.
  void writeFirmIni(const std::string& utf8) { writeFile(firmIni, text::utf8ToCp1251(utf8)); }
  std::string firmIniBytes() const { return readFile(firmIni); }
  // Reads through env.iniFirm and returns "<missing>" when the key is absent. Tests compare
  // Cyrillic values with w(...).
  std::string firm(const std::string& section, const std::string& key) const {
    return env.iniFirm.readString(section, key, "<missing>");
  }
  // The key's raw value text on its line, untrimmed (for padded codes).
  std::string rawValue(const std::string& section, const std::string& key) const {
    std::istringstream in(firmIniBytes());
    std::string line, sec;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty() && line.front() == '[') {
        sec = line.substr(1, line.find(']') - 1);
      } else if (sec == section && line.rfind(key + "=", 0) == 0) {
        return line.substr(key.size() + 1);
      }
    }
    return "<missing>";
  }

  // The temporary program folder, removed again by the destructor.
  fs::path root;
  // The firm's KELTA.INI, read and written directly by the helpers here.
  fs::path firmIni;
  Environment env;
  ui::ScriptedUi ui;
  MemoryLookupSource shop{shopLookupFields()};
  MemoryLookupSource spis{spisLookupFields()};
  MemoryLookupSource kinds{kindLookupFields()};
  MemoryLookupSource banks{bikLookupFields()};
};

}  // namespace kebank::dialog::testing
