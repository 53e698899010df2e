// Settings, paths and a payroll library that cannot be right, met by the
// module program itself: each is refused with the module's message (or asked
// about), never turned into a bank file with wrong or blank contents, and
// never into a crash.
#include <sys/stat.h>

#include <algorithm>

#include "CorruptionSupport.h"
#include "platform/text/CodePage.h"

namespace kebank::corruption {
namespace {

// What a run of the program gave: its exit code (-1 when it ended by a
// signal, then in signal), its standard output and error, and the bank file
// it printed.
struct Outcome {
  int code = -1;
  int signal = 0;
  std::string out, err;
  std::string bank;
};

std::string quoted(const std::string& s) { return "'" + s + "'"; }

// The program in batch mode on home, as the payroll program starts it, with
// extra options, the report path (default home/run.pdf) and environment
// assignments placed before the command.
Outcome runProgram(const fs::path& home, const std::string& mode, const std::string& extra = {},
                   const std::string& pdf = {}, const std::string& environment = {}) {
  const fs::path out = home / "run.out", err = home / "run.err";
  const std::string cmd = environment + " " + std::string(KEBANK_BIN_DIR) + "/kebank --batch --home " +
                          quoted(home.string()) + " --pdf " + quoted(pdf.empty() ? (home / "run.pdf").string() : pdf) +
                          " " + extra + " " + mode + " 1 >" + quoted(out.string()) + " 2>" + quoted(err.string());
  Outcome r;
  const int status = std::system(cmd.c_str());
  if (WIFEXITED(status)) r.code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
  r.out = readBytes(out);
  r.err = readBytes(err);
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);)
    if (line.size() > 4 && line.substr(line.size() - 4) == ".DBF") r.bank = readBytes(line);
  return r;
}

// Sets a key of the firm's KELTA.INI (each key used here stands once in it),
// the value given as Windows-1251 bytes.
void setFirmSetting(const fs::path& home, const std::string& key, const std::string& value) {
  edit(home / "FIRMA/KELTA.INI", [&](std::string& s) {
    const size_t at = s.find("\r\n" + key + "=");
    ASSERT_NE(at, std::string::npos) << key;
    const size_t end = s.find("\r\n", at + 2);
    s.replace(at + 2, end - at - 2, key + "=" + value);
  });
}

// Every file directly in a directory, by name.
std::vector<std::string> filesIn(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file()) names.push_back(it->path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class SettingsAndPathDamage : public Corruption {
 protected:
  // A copy of the installation whose bank files go into its own empty bank
  // directory, so that what a run leaves there can be looked at.
  static fs::path installation(const std::string& name) { return ownBankDirectory(copy(name)); }
  static fs::path ownBankDirectory(const fs::path& home) {
    fs::remove_all(home / "bank");
    fs::create_directory(home / "bank");
    setFirmSetting(home, "sPathBank", (home / "bank").string());
    return home;
  }
  // The run made no bank file and no report: nothing under a final name.
  static void expectNothingMade(const fs::path& home, const Outcome& r) {
    EXPECT_TRUE(r.bank.empty());
    for (std::string name : filesIn(home / "bank")) {
      std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::toupper(c); });
      EXPECT_NE(fs::path(name).extension(), ".DBF") << name;
    }
    EXPECT_FALSE(fs::exists(home / "run.pdf"));
  }
  static bool says(const Outcome& r, const std::string& utf8) { return r.err.find(utf8) != std::string::npos; }
};

// A link planted as the lock file, or a FIFO in its place: refused with the
// message naming it, at once, and what the link leads to (here the program's
// own settings file) keeps its bytes.
TEST_F(SettingsAndPathDamage, LinkOrFifoPlantedAsTheLockFileIsRefusedAndNothingIsWrittenThroughIt) {
  const fs::path link = installation("lock-link");
  const std::string settings = readBytes(link / "KELTA.INI");
  fs::create_symlink(link / "KELTA.INI", link / "kebank.lock");
  const Outcome r = runProgram(link, "REESTR_BANK");
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_TRUE(says(r, (link / "kebank.lock").string() + " является символической ссылкой")) << r.err;
  EXPECT_EQ(readBytes(link / "KELTA.INI"), settings);
  EXPECT_TRUE(fs::is_symlink(link / "kebank.lock"));
  expectNothingMade(link, r);

  const fs::path fifo = installation("lock-fifo");
  ASSERT_EQ(::mkfifo((fifo / "kebank.lock").c_str(), 0644), 0);
  const Outcome f = runProgram(fifo, "REESTR_BANK");
  EXPECT_EQ(f.code, 1) << f.err;
  EXPECT_TRUE(says(f, "На месте файла " + (fifo / "kebank.lock").string() + " находится не обычный файл")) << f.err;
  expectNothingMade(fifo, f);
}

// The firm's settings saved as UTF-8 without a byte-order mark, holding one
// character Windows-1251 lacks: refused, naming the file and the key, where
// today's reading as Windows-1251 garbles the deduction kind and withholds 0.
TEST_F(SettingsAndPathDamage, FirmSettingsInUtf8WithACharacterOutsideWindows1251AreRefused) {
  const fs::path home = installation("utf8-settings");
  edit(home / "FIRMA/KELTA.INI", [](std::string& s) {
    s = text::cp1251ToUtf8(s);
    const size_t at = s.find("\r\nsNameFil=");
    ASSERT_NE(at, std::string::npos);
    s.insert(s.find("\r\n", at + 2), " №\xE2\x82\xBD");  // the rouble sign
  });
  const Outcome r = runProgram(home, "REESTR_BANK");
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_TRUE(says(r, "KELTA.INI сохранён в кодировке UTF-8")) << r.err;
  EXPECT_TRUE(says(r, "ключ sNameFil в разделе [BankZure]")) << r.err;
  expectNothingMade(home, r);
}

// An empty organisation code, or one holding a control character, is
// refused naming the key, before the report and the file ("M1412.DBF" with
// a blank COMPANY).
TEST_F(SettingsAndPathDamage, OrganisationCodeEmptyOrWithAControlCharacterIsRefusedBeforeAnythingIsWritten) {
  const struct {
    const char* name;
    std::string code;
  } cases[] = {{"empty", ""}, {"tab", "50\t42"}, {"escape", "\x1B" "5042"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path home = installation(std::string("kodfirm-") + c.name);
    setFirmSetting(home, "sKodFirm", c.code);
    const Outcome r = runProgram(home, "REESTR_BANK");
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_TRUE(says(r, "ключ sKodFirm в разделе [BankZure]")) << r.err;
    expectNothingMade(home, r);
  }
}

// The card account taken at a chosen bank with no bank chosen: the run
// stops for the user's decision (exit 3) with nothing written, and goes on
// only under --allow-no-account.
TEST_F(SettingsAndPathDamage, AccountRuleWithNoBankChosenStopsUnlessAllowed) {
  const fs::path home = installation("no-bank");
  setFirmSetting(home, "iFilBik", "1");
  setFirmSetting(home, "sBikMan", text::w("Банк не выбран"));
  const Outcome stopped = runProgram(home, "REESTR_BANK");
  EXPECT_EQ(stopped.code, 3) << stopped.err;
  EXPECT_TRUE(says(stopped, "банк не выбран")) << stopped.err;
  expectNothingMade(home, stopped);

  const Outcome allowed = runProgram(home, "REESTR_BANK", "--allow-no-account");
  EXPECT_EQ(allowed.code, 0) << allowed.err;
  EXPECT_FALSE(allowed.bank.empty());
}

// A program directory or a report path that Windows-1251 cannot carry, and
// a report path that names a directory, are refused before any run.
TEST_F(SettingsAndPathDamage, PathsTheModuleCannotCarryAreRefused) {
  // The program directory itself under a name with a CJK character.
  const fs::path home = base_ / "\xE6\x9D\xB1-home";
  fs::copy(base_ / "pristine", home, fs::copy_options::recursive);
  ownBankDirectory(home);
  const Outcome r = runProgram(home, "REESTR_BANK", "", (base_ / "cjk-home.pdf").string());
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_TRUE(says(r, "Путь к каталогу программы")) << r.err;
  EXPECT_TRUE(says(r, "Windows-1251")) << r.err;
  expectNothingMade(home, r);
  EXPECT_FALSE(fs::exists(base_ / "cjk-home.pdf"));
  EXPECT_FALSE(fs::exists(home / "kebank.lock"));

  const fs::path good = installation("pdf-paths");
  fs::create_directory(good / "reports");
  const struct {
    const char* name;
    std::string pdf;
    const char* message;
  } pdfs[] = {
      {"character outside 1251", (good / "\xE6\x9D\xB1.pdf").string(), "кодировке Windows-1251"},
      {"ending in a slash", (good / "reports").string() + "/", "называет каталог"},
      {"a directory", (good / "reports").string(), "называет каталог"},
  };
  for (const auto& p : pdfs) {
    SCOPED_TRACE(p.name);
    const Outcome bad = runProgram(good, "REESTR_BANK", "", p.pdf);
    EXPECT_EQ(bad.code, 2) << bad.err;
    EXPECT_TRUE(says(bad, "--pdf")) << bad.err;
    EXPECT_TRUE(says(bad, p.message)) << bad.err;
    EXPECT_TRUE(bad.bank.empty());
    EXPECT_EQ(filesIn(good / "reports"), std::vector<std::string>{});
    EXPECT_EQ(filesIn(good / "bank"), std::vector<std::string>{});
  }
}

// A payroll library that ends the process itself in one of its entry points:
// the module's message naming the library and the call, exit code 1, no
// crash signal.
TEST_F(SettingsAndPathDamage, LibraryCallingExitEndsTheRunWithTheModulesMessage) {
  for (const char* entry : {"SumInHand", "KeltaDataModCreat"}) {
    SCOPED_TRACE(entry);
    const fs::path home = installation(std::string("library-exit-") + entry);
    const Outcome r = runProgram(home, "REESTR_BANK", "", "", std::string("KE_DLL_TEST_FAULT=exit:") + entry);
    EXPECT_EQ(r.signal, 0) << r.err;
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_TRUE(says(r, "Библиотека расчёта зарплаты " + (home / "libKe_dll.so").string() +
                            " завершила работу программы во время вызова " + entry))
        << r.err;
    expectNothingMade(home, r);
  }
}

// A library that deletes the bank file it is handed: the file is not told as
// made, and the run fails.
TEST_F(SettingsAndPathDamage, LibraryDeletingTheBankFileIsNotToldAsMade) {
  const fs::path home = installation("library-removes");
  const Outcome r = runProgram(home, "REESTR_BANK", "", "", "KE_DLL_TEST_FAULT=remove:CallAskFile");
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_EQ(r.out.find("сформирован"), std::string::npos) << r.out;
  EXPECT_TRUE(says(r, "удалён библиотекой расчёта зарплаты")) << r.err;
  EXPECT_TRUE(r.bank.empty());
}

// A damaged deduction-kind table whose indexes the run has to create: the
// table's own message, not a missing index.
TEST_F(SettingsAndPathDamage, DamagedDeductionKindTableIsToldAsTheTable) {
  const fs::path home = installation("spr-yder");
  edit(home / kWork / "SPR_YDER.DBF", [](std::string& s) {
    const TableShape t = shapeOf(s);
    ASSERT_GE(t.count, 2u);
    s[t.headerLength + t.recordLength] = 'X';  // record 2 without its deletion flag
  });
  const Outcome r = runProgram(home, "REESTR_BANK");
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_TRUE(says(r, "SPR_YDER.DBF повреждена: запись 2 без признака удаления")) << r.err;
  EXPECT_FALSE(says(r, "spr_yder.ntx")) << r.err;
  expectNothingMade(home, r);
}

}  // namespace
}  // namespace kebank::corruption
