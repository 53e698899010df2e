// The bank file: one pass over the selected employees writes the job's lines
// to man.txt (Windows-1251), the lines are converted to code page 866 as
// pdv.txt, loaded into zure.dbf in the job's layout, and zure.dbf is copied
// under the bank's name into the bank directory and handed to the payroll
// library. Every table is written under a temporary name and renamed when
// complete, so a failure never leaves a partial or stale file under a final
// name.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/Dates.h"
#include "platform/xbase/DbfTypes.h"

namespace kebank {
struct ModuleContext;
}

namespace kebank::bankfile {

class RunPlan;

enum Job : int { kRegister = 0, kOpening = 1, kReissue = 2 };

// Each job's document, named at the head of a sentence and within one
// (UTF-8 here; the functions below give Windows-1251). Indexed by Job.
struct JobNames {
  const char* title;       // "Реестр на перечисление"
  const char* inSentence;  // "реестр на перечисление"
};
inline constexpr JobNames kJobNames[] = {
    {"Реестр на перечисление", "реестр на перечисление"},
    {"Список на открытие счетов", "список на открытие счетов"},
    {"Список на перевыпуск карт", "список на перевыпуск карт"},
};
// The job's document: "Реестр на перечисление", "Список на открытие
// счетов" or "Список на перевыпуск карт" (Windows-1251).
std::string JobTitle(int job);
// The same within a sentence: "реестр на перечисление".
std::string JobTitleInSentence(int job);

struct BankFileOptions {
  // The day that names the file and dates the table; the system date when empty.
  std::optional<DayNumber> today;
  // Failure injection for tests: asked at the steps "create" (the table file
  // cannot be started), "fields" (its structure cannot be made), "load" (the
  // disk fills while the table is written), "sidecar" (the archive copy's
  // description cannot be written), "archive" (the disk fills while the
  // archive copy is written), "journal" (the journal line cannot be written),
  // "copy" (the disk fills while the bank's copy is written) and "complete"
  // (after the bank file is published, the journal line cannot be marked
  // done). Returning true makes that step fail; a callback that throws an
  // exception not derived from std::exception stops the run there, as a kill
  // would, with nothing cleaned up.
  std::function<bool(std::string_view step)> failAt;
};

struct BankFileResult {
  bool made = false;
  std::string targetPath;  // the bank file's full path (Windows-1251)
  std::string reason;      // why it was not made, as the user was told; empty when made
  bool stopped = false;    // not made because the user (or batch mode's rule) said No
  // What the file made holds, read back from it.
  int64_t records = 0;
  int64_t totalKopecks = 0;     // register: the sum of SBK_SUM
  int64_t withheldKopecks = 0;  // register: the sum of VZS
};

// MakeBankFile: the whole preparation for the job (0, 1 or 2) from the run's
// plan: the lines the plan holds for the employees not left out, in its
// order, nothing computed again. The earlier bank file of the same name
// stays until the new one is complete; every file made is copied into
// bank/archive/ and written in bank/journal.tsv before it is published
// (BankJournal.h), and is not made when they cannot take it; an earlier file
// replaced is kept in the archive and the user is told. First the entries of
// an interrupted run are settled and a damaged journal is rebuilt from the
// archive. Before a register file is made, its employees are compared with
// the archived registers of the same month and half, and the user decides
// whether to pay those already paid again. Past that last question, the
// conditions that the settings file holds back (IniFile::holdWrites) are
// written to it before the file is recorded.
BankFileResult MakeBankFile(ModuleContext& ctx, int job, const RunPlan& plan, const BankFileOptions& options = {});

// The bank's table layouts.
const std::vector<xbase::FieldDef>& RegisterLayout();  // 9 fields
const std::vector<xbase::FieldDef>& OpeningLayout();   // 17 fields
const std::vector<xbase::FieldDef>& ReissueLayout();   // 4 fields

// The DBF writers: make zure.dbf in the program directory from the text file.
struct DbfResult {
  bool ok = false;
  std::string path;   // program directory + "zure.dbf"
  std::string error;  // why the load failed (engine or file error text)
};
DbfResult DbfPlBank(ModuleContext& ctx, const std::string& sourcePath, const BankFileOptions& options = {});
DbfResult DbfForOpen(ModuleContext& ctx, const std::string& sourcePath, const BankFileOptions& options = {});
DbfResult DbfForRemake(ModuleContext& ctx, const std::string& sourcePath, const BankFileOptions& options = {});

// The bank file's name: sKodFirm, "M" (job 0) or "C", day and month.
std::string BankFileName(std::string_view kodFirm, int job, DayNumber today);
// The bank file's full path: sPathBank without one trailing separator, a
// separator ("\" when the directory is written Windows-style), the name.
std::string BankFilePath(std::string_view pathBank, std::string_view fileName);

}  // namespace kebank::bankfile
