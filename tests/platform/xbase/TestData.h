// Helpers for the fixture tables and their reference answers.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace kebank::xbase::testing {

// KEBANK_FIXTURES must be defined at build time as the fixtures root; expected() looks one
// directory deeper, under expected.
inline std::string fixture(const std::string& name) { return std::string(KEBANK_FIXTURES) + "/xbase/" + name; }
inline std::string expected(const std::string& name) { return fixture("expected/" + name); }

// A file that cannot be opened yields an empty vector, not an error.
inline std::vector<std::string> readLines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// Always returns at least one field: "a\t\tb" gives "a", "" and "b", and an empty line gives one
// empty field.
inline std::vector<std::string> splitTabs(const std::string& line) {
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    const size_t t = line.find('\t', start);
    out.push_back(line.substr(start, t == std::string::npos ? std::string::npos : t - start));
    if (t == std::string::npos) break;
    start = t + 1;
  }
  return out;
}

// Blank lines are skipped; any other line must parse with stoul, which throws otherwise.
inline std::vector<uint32_t> readNumbers(const std::string& path) {
  std::vector<uint32_t> v;
  for (const auto& l : readLines(path))
    if (!l.empty()) v.push_back(static_cast<uint32_t>(std::stoul(l)));
  return v;
}

// Reads two hex digits per byte; a trailing odd digit is dropped, so "414" gives one byte.
inline std::string fromHex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

inline std::string readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A fresh directory under the system temp directory, removed at scope end.
struct TempDir {
  std::filesystem::path path;
  // The counter separates directories within a run and the random number separates runs; leftovers
  // at the path are removed first.
  TempDir() {
    static std::atomic<int> n{0};
    static const unsigned run = std::random_device{}();
    path = std::filesystem::temp_directory_path() /
           ("kebank-xbase-" + std::to_string(run) + "-" + std::to_string(n++));
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~TempDir() {
    std::error_code ec;
    // Uses the error_code overload so a failed removal cannot throw from the destructor.
    std::filesystem::remove_all(path, ec);
  }
  std::string file(const std::string& name) const { return (path / name).string(); }
};

}  // namespace kebank::xbase::testing
