/*
 * Checks the order in which RunBank drives the ten RunSteps hooks for a record number and a job,
 * and which hooks still run when one throws. RecordingSteps logs each hook under a numbered name
 * and throws from the one chosen by failAt, so each test compares that log with an expected
 * sequence. When any of steps one to six fails, the run jumps straight to the release. A failing
 * job still frees the report modules but skips closing the tables. The release runs exactly once
 * even when freeing or closing fails.
 */
#include "app/ModuleRun.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using kebank::app::RunBank;
using kebank::app::RunSteps;

namespace {

// Records every step; throws in the step named by failAt.
class RecordingSteps : public RunSteps {
 public:
  // The number of the step to fail, matched against the leading number of each step name.
  std::string failAt;
  std::vector<std::string> log;

  void createLibraryModule() override { step("1 createLibraryModule"); }
  void createTableSet() override { step("2 createTableSet"); }
  void openTables() override { step("3 openTables"); }
  void gotoRecord(int32_t recNo) override { step("4 gotoRecord " + std::to_string(recNo)); }
  void spisGoTo() override { step("5 spisGoTo"); }
  void createReportModules() override { step("6 createReportModules"); }
  void runJob(int job) override { step("7 runJob " + std::to_string(job)); }
  void freeReportModules() override { step("8 freeReportModules"); }
  void closeTables() override { step("9 closeTables"); }
  void releaseLibraryModule() override { step("10 releaseLibraryModule"); }

 private:
  // The name is logged before any throw, so the failing step itself appears in the log. Matching
  // needs the number followed by a space, so failAt "1" fails "1 createLibraryModule" but not "10
  // releaseLibraryModule".
  void step(const std::string& name) {
    log.push_back(name);
    if (name.rfind(failAt + " ", 0) == 0 || name == failAt) throw std::runtime_error("failed in " + name);
  }
};

// The log of a run with record 7 and job 2 where nothing fails; the failure tests cut expected
// prefixes from it.
const std::vector<std::string> kFullRun = {
    "1 createLibraryModule", "2 createTableSet", "3 openTables", "4 gotoRecord 7", "5 spisGoTo",
    "6 createReportModules", "7 runJob 2",       "8 freeReportModules", "9 closeTables",
    "10 releaseLibraryModule"};

}  // namespace

TEST(RunBank, NormalRunTakesTheTenStepsInOrder) {
  // A cancelled conditions dialog is a job that returns at once: the frame's
  // path is the same.
  RecordingSteps steps;
  RunBank(7, 2, steps);
  EXPECT_EQ(steps.log, kFullRun);
}

TEST(RunBank, RecordZeroLeavesTheTableWhereOpeningPutIt) {
  RecordingSteps steps;
  // Record 0 leaves out step 4 and nothing else.
  RunBank(0, 0, steps);
  EXPECT_EQ(steps.log, (std::vector<std::string>{"1 createLibraryModule", "2 createTableSet", "3 openTables",
                                                 "5 spisGoTo", "6 createReportModules", "7 runJob 0",
                                                 "8 freeReportModules", "9 closeTables",
                                                 "10 releaseLibraryModule"}));
}

TEST(RunBank, ErrorInStepsOneToSixSkipsToTheRelease) {
  for (int failing = 1; failing <= 6; ++failing) {
    RecordingSteps steps;
    steps.failAt = std::to_string(failing);
    EXPECT_THROW(RunBank(7, 2, steps), std::runtime_error) << "step " << failing;
    // For failing = 4 this expects steps 1 to 4, then step 10.
    std::vector<std::string> expected(kFullRun.begin(), kFullRun.begin() + failing);
    expected.push_back("10 releaseLibraryModule");
    EXPECT_EQ(steps.log, expected) << "step " << failing;
  }
}

TEST(RunBank, ErrorInTheJobFreesReportModulesKeepsTablesOpenAndReleases) {
  RecordingSteps steps;
  steps.failAt = "7";
  try {
    RunBank(7, 2, steps);
    FAIL() << "the error did not leave RunBank";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "failed in 7 runJob 2");  // the job's own error
  }
  EXPECT_EQ(steps.log, (std::vector<std::string>{"1 createLibraryModule", "2 createTableSet", "3 openTables",
                                                 "4 gotoRecord 7", "5 spisGoTo", "6 createReportModules",
                                                 "7 runJob 2", "8 freeReportModules",
                                                 "10 releaseLibraryModule"}));
}

TEST(RunBank, ErrorWhileReleasingStillReleasesTheLibrary) {
  for (const char* failing : {"8", "9"}) {
    RecordingSteps steps;
    steps.failAt = failing;
    EXPECT_THROW(RunBank(7, 2, steps), std::runtime_error);
    EXPECT_EQ(steps.log.back(), "10 releaseLibraryModule") << failing;
    // The release appears exactly once, so the failure path does not repeat it.
    EXPECT_EQ(std::count(steps.log.begin(), steps.log.end(), "10 releaseLibraryModule"), 1);
  }
}
