// Helpers shared by the demo generator's and the payroll library's tests: a
// temporary directory, a generated installation in it, and independent
// readers of the written tables (raw stored bytes through the table engine).
#pragma once

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "DemoModel.h"
#include "InstallationWriter.h"
#include "platform/xbase/Cursor.h"

namespace kebank::demotest {

namespace fs = std::filesystem;

class ScratchDir {
 public:
  ScratchDir() {
    static std::atomic<int> n{0};
    static const unsigned run = std::random_device{}();
    path_ = fs::temp_directory_path() / ("kebank-demo-test-" + std::to_string(run) + "-" + std::to_string(n++));
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~ScratchDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

inline std::string readBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeBytes(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Every regular file under dir, by relative path, with its bytes.
inline std::map<std::string, std::string> allFiles(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) out[fs::relative(e.path(), dir).generic_string()] = readBytes(e.path());
  return out;
}

inline demo::Installation writeDemo(const fs::path& dir, int employees, uint64_t seed, int month = 3) {
  demo::DemoOptions o;
  o.employees = employees;
  o.seed = seed;
  o.month = month;
  demo::Installation inst = demo::generateInstallation(o);
  demo::writeInstallation(inst, dir, demo::WriteOptions{});
  return inst;
}

// One record as the table holds it: stored bytes of each field, blanks kept.
struct RawRecord {
  uint32_t recNo = 0;
  bool deleted = false;
  std::map<std::string, std::string> fields;
  std::string trimmed(const std::string& name) const {
    std::string s = fields.at(name);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
};

// All records in file order, deleted ones included.
inline std::vector<RawRecord> readAllRecords(const fs::path& table) {
  auto c = xbase::Cursor::open(table.string(), xbase::OpenMode::ReadOnly);
  std::vector<RawRecord> out;
  for (uint32_t rec = 1; rec <= c->recCount(); ++rec) {
    c->goTo(rec);
    RawRecord r;
    r.recNo = rec;
    r.deleted = c->deleted();
    for (const auto& f : c->fields()) r.fields[f.name] = c->fieldRaw(f.name);
    out.push_back(std::move(r));
  }
  return out;
}

// "  1234.56" -> 123456 kopecks, without floating point; blank -> 0.
inline int64_t kopecks(std::string s) {
  while (!s.empty() && s.front() == ' ') s.erase(s.begin());
  while (!s.empty() && s.back() == ' ') s.pop_back();
  if (s.empty()) return 0;
  bool neg = s[0] == '-';
  if (neg) s.erase(s.begin());
  const size_t dot = s.find('.');
  std::string whole = s.substr(0, dot), frac = dot == std::string::npos ? "" : s.substr(dot + 1);
  frac.resize(2, '0');
  const int64_t v = std::stoll(whole.empty() ? "0" : whole) * 100 + std::stoll(frac);
  return neg ? -v : v;
}

}  // namespace kebank::demotest
