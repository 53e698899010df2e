// Writes a demo installation to disk: the settings files, the payroll tables
// in code page 866 with their Clipper index files, the BIC directory and the
// skins. Directories follow the payroll product: the firm in FIRMA\, its
// tables in FIRMA\work\, the year's tables in FIRMA\work\YEARyyyy\.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "DemoModel.h"

namespace kebank::demo {

// One index file: the table and the file, relative to the installation
// directory, and its key expression.
struct IndexSpec {
  std::string table;
  std::string file;
  std::string key;
};

// The index files that the demo creates for the options' year.
std::vector<IndexSpec> demoIndexes(const DemoOptions& options);

// Relative directory of the year's tables ("FIRMA/work/YEAR2024/").
std::string yearDirectory(const DemoOptions& options);

struct WriteOptions {
  std::filesystem::path skinsSource;  // folder with *.asz files to copy; may be empty or missing
  bool withIndexes = true;            // create the index files
  // The payroll library to put into the program directory, where the module
  // looks for it first and where the stand-in library finds the firm's data
  // (its own directory is the program directory). Empty: none.
  std::filesystem::path payrollLibrary;
};

// Writes everything into dir (created when missing). MYORG.INI is written
// last, so an installation that has it is complete. Throws kebank::IoError or
// xbase::XbaseError naming the file that failed.
void writeInstallation(const Installation& inst, const std::filesystem::path& dir, const WriteOptions& options);

// The firm's KELTA.INI, the program's KELTA.INI and MYORG.INI as Windows-1251
// text with CR LF line ends (exposed for the tests).
std::string firmSettingsText(const Installation& inst, const std::filesystem::path& dir);
std::string programSettingsText(const Installation& inst);
std::string myOrgText();

}  // namespace kebank::demo
