// What the real program's batch lines say when a bank file cannot be made and
// when a register would pay people again: each line carries the caption its
// box has on screen, a failure is an error and never a confirmation.
#include "CorruptionSupport.h"

namespace kebank::corruption {
namespace {

class MessageBoxes : public Corruption {
 protected:
  // The lines of standard error that begin with this caption and a colon.
  static std::vector<std::string> linesOf(const std::string& err, const std::string& caption) {
    std::vector<std::string> found;
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);)
      if (line.rfind(caption + ": ", 0) == 0) found.push_back(line);
    return found;
  }
  static bool anyHas(const std::vector<std::string>& lines, const std::string& part) {
    for (const auto& l : lines)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
};

TEST_F(MessageBoxes, BankFileNotMadeIsAnErrorLine) {
  ASSERT_EQ(pristine_[0].code, 0) << pristine_[0].err;
  const fs::path home = copy("bank-directory-missing");
  // The firm's bank directory points where nothing exists.
  edit(home / "FIRMA" / "KELTA.INI", [&](std::string& s) {
    const size_t at = s.find("\r\nsPathBank=");
    ASSERT_NE(at, std::string::npos);
    const size_t end = s.find("\r\n", at + 2);
    s.replace(at, end - at, "\r\nsPathBank=" + (home / "no-such-directory").string());
  });
  const ModuleRun r = runModule(home, mode(0));
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_TRUE(r.bank.empty());
  EXPECT_TRUE(anyHas(linesOf(r.err, "Ошибка"), "НЕ создан файл " + (home / "no-such-directory").string()))
      << r.err;
  EXPECT_FALSE(anyHas(linesOf(r.err, "Подтверждение"), "НЕ создан файл")) << r.err;
  EXPECT_FALSE(fs::exists(home / "no-such-directory"));
}

TEST_F(MessageBoxes, QuestionsCarryTheCaptionsOfTheScreen) {
  ASSERT_EQ(pristine_[0].code, 0) << pristine_[0].err;
  EXPECT_TRUE(anyHas(linesOf(pristine_[0].err, "Подтверждение"), "Подготовить файл с данными?")) << pristine_[0].err;
  const fs::path home = copy("paid-twice");
  ASSERT_EQ(runModule(home, mode(0)).code, 0);
  const ModuleRun second = runModule(home, mode(0));
  EXPECT_EQ(second.code, 3) << second.err;
  EXPECT_TRUE(anyHas(linesOf(second.err, "Подтверждение"), "сотрудников уже включены в файл")) << second.err;
  for (const char* english : {"Confirm: ", "Warning: ", "Error: ", "Information: "})
    EXPECT_EQ(second.err.find(english), std::string::npos) << english << second.err;
}

}  // namespace
}  // namespace kebank::corruption
