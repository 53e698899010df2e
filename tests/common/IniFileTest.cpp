/*
 * Tests IniFile, the reader and writer of Windows-style settings files. Reads follow the
 * private-profile rules: names compare without case, values are trimmed and lose one pair of
 * quotes, and the first matching section and key win. A read sees what another writer stored, and
 * a write merges into the file as it currently is, keeping every byte except the line it changes,
 * plus the file's line ends and encoding. holdWrites keeps writes in memory, visible through
 * copies, until releaseWrites stores them or dropWrites discards them. Linked files and files in
 * read-only directories are rewritten in place; read-only files, FIFOs and files in foreign
 * encodings are refused with a message that names the file.
 */
#include "common/IniFile.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <vector>

#include "TempDir.h"
#include "platform/os/Errors.h"
#include "platform/os/AtomicFile.h"
#include "platform/text/CodePage.h"

using kebank::IniFile;
using kebank::test::readFile;
using kebank::test::TempDir;
using kebank::test::writeFile;
using kebank::text::w;

namespace {

// Each parsing rule appears once. [Main] appears twice to show that the first section wins, and a
// line without an equals sign is not a key.
const std::string kSample =
    "; settings of the payroll product\r\n"
    "[Main]\r\n"
    "OtchGod=12\r\n"
    "  sName  =  \"  quoted value  \"  \r\n"
    "Single='x'\r\n"
    "Half=\"open\r\n"
    "Empty=\r\n"
    "Spaces =   a b   \r\n"
    "dup=first\r\n"
    "DUP=second\r\n"
    "\r\n"
    "[bank]\r\n"
    "sPathBank=C:\\BANK\\\r\n"
    "no equals sign here\r\n"
    "\r\n"
    "[Main]\r\n"
    "Later=ignored because the first Main wins\r\n";

TEST(IniFileRead, FollowsPrivateProfileRules) {
  TempDir d;
  writeFile(d / "KELTA.INI", kSample);
  IniFile ini((d / "KELTA.INI").string());
  struct Case { const char* section; const char* key; const char* expected; };
  // Section names are trimmed as well, so " Main " finds [Main].
  const Case cases[] = {
      {"Main", "OtchGod", "12"},
      {"MAIN", "otchgod", "12"},             // names compare without case
      {" Main ", "sName", "  quoted value  "},  // trimmed, one pair of quotes removed
      {"Main", "Single", "x"},
      {"Main", "Half", "\"open"},            // unmatched quote stays
      {"Main", "Empty", ""},                 // present but empty: not the default
      {"Main", "Spaces", "a b"},
      {"Main", "dup", "first"},              // first occurrence wins
      {"Bank", "SPATHBANK", "C:\\BANK\\"},
      {"Bank", "no equals sign here", "<def>"},
      {"Main", "Later", "<def>"},
      {"Missing", "OtchGod", "<def>"},
  };
  // "<def>" marks the cases where the key is not found and the default is returned.
  for (const auto& c : cases) EXPECT_EQ(ini.readString(c.section, c.key, "<def>"), c.expected) << c.section << "/" << c.key;
  // valueExists is true for a key whose value is empty.
  EXPECT_TRUE(ini.valueExists("main", "empty"));
  EXPECT_FALSE(ini.valueExists("main", "nothing"));
}

TEST(IniFileRead, MissingFileGivesDefaultsAndCreatesNothing) {
  TempDir d;
  IniFile ini((d / "NOPE.INI").string());
  EXPECT_EQ(ini.readString("Main", "k", "dflt"), "dflt");
  EXPECT_EQ(ini.readInteger("Main", "k", 10), 10);
  EXPECT_TRUE(ini.readBool("Main", "k", true));
  // Reading never creates the file.
  EXPECT_FALSE(std::filesystem::exists(d / "NOPE.INI"));
}

TEST(IniFileRead, FindsFileWithoutRegardToCaseAndBackslashes) {
  TempDir d;
  std::filesystem::create_directories(d / "firma");
  writeFile(d / "firma" / "kelta.ini", "[Main]\r\nA=1\r\n");
  // Backslashes and a different case still find firma/kelta.ini on a case-sensitive file system.
  IniFile ini(d.dir() + "FIRMA\\KELTA.INI");
  EXPECT_EQ(ini.readInteger("Main", "A", 0), 1);
}

TEST(IniFileRead, IntegerRules) {
  struct Case { const char* value; int32_t expected; };
  // A leading $ or 0x means hexadecimal, and $FFFFFFFF wraps to -1 as a 32-bit value. Text after
  // the number, a decimal point, a lone sign or a value outside the int32 range all give the
  // default 77.
  const Case cases[] = {
      {"12", 12},   {"-7", -7},   {"+5", 5},      {" 42 ", 42},   {"\"9\"", 9},
      {"$1F", 31},  {"0x10", 16}, {"$FFFFFFFF", -1},
      {"", 77},     {"abc", 77},  {"12abc", 77},  {"1.5", 77},    {"2147483648", 77},
      {"-2147483648", INT32_MIN}, {"2147483647", INT32_MAX},      {"-", 77},
  };
  TempDir d;
  for (const auto& c : cases) {
    writeFile(d / "A.INI", std::string("[S]\r\nK=") + c.value + "\r\n");
    IniFile ini((d / "A.INI").string());
    EXPECT_EQ(ini.readInteger("S", "K", 77), c.expected) << "value '" << c.value << "'";
  }
  // readBool is true for any nonzero integer and false for 0; text that is not a number gives the
  // default.
  writeFile(d / "B.INI", "[S]\r\nOne=1\r\nZero=0\r\nTwo=2\r\nText=yes\r\n");
  IniFile b((d / "B.INI").string());
  EXPECT_TRUE(b.readBool("S", "One", false));
  EXPECT_TRUE(b.readBool("S", "Two", false));
  EXPECT_FALSE(b.readBool("S", "Zero", true));
  EXPECT_TRUE(b.readBool("S", "Text", true));  // not a number: the default
  EXPECT_FALSE(b.readBool("S", "Text", false));
}

TEST(IniFileRead, SeesChangesMadeByAnotherWriter) {
  TempDir d;
  writeFile(d / "K.INI", "[Main]\r\nA=1\r\n");
  IniFile ini((d / "K.INI").string());
  EXPECT_EQ(ini.readInteger("Main", "A", 0), 1);
  IniFile other((d / "K.INI").string());
  // A second object writes, and the first object's next read returns the new value; once the file
  // is removed, the default comes back.
  other.writeInteger("Main", "A", 2345);
  EXPECT_EQ(ini.readInteger("Main", "A", 0), 2345);
  std::filesystem::remove(d / "K.INI");
  EXPECT_EQ(ini.readInteger("Main", "A", 0), 0);
}

TEST(IniFileWrite, ChangesOneLineAndKeepsEveryOtherByte) {
  TempDir d;
  const auto p = d / "KELTA.INI";
  writeFile(p, kSample);
  IniFile ini(p.string());
  // The lookup ignores case, but the line keeps its stored spelling OtchGod; only the value's
  // bytes change.
  ini.writeString("main", "OTCHGOD", "13");
  std::string expected = kSample;
  // "OtchGod=12" is 10 characters, so exactly that span is replaced.
  expected.replace(expected.find("OtchGod=12"), 10, "OtchGod=13");
  EXPECT_EQ(readFile(p), expected);
  EXPECT_EQ(ini.readInteger("Main", "OtchGod", 0), 13);
}

TEST(IniFileWrite, HeldWritesAreReadBackButReachTheFileOnlyWhenReleased) {
  TempDir d;
  const auto p = d / "KELTA.INI";
  writeFile(p, kSample);
  IniFile ini(p.string());
  IniFile copy = ini;  // the dialog and the run read through copies of one object

  ini.holdWrites();
  ini.writeString("Main", "OtchGod", "14");
  // Held values are read back under the same rules as values on disk, so the blanks and the quote
  // pair are stripped and the read gives v.
  ini.writeString("New", "Key", " \"v\" ");
  EXPECT_EQ(copy.readInteger("MAIN", "otchgod", 0), 14);
  EXPECT_EQ(copy.readString("new", "key", "-"), "v");
  EXPECT_TRUE(copy.valueExists("New", "Key"));
  EXPECT_EQ(readFile(p), kSample);
  // Dropping the held writes brings back the file's values and removes the held new key.
  ini.dropWrites();
  EXPECT_EQ(ini.readInteger("Main", "OtchGod", 0), 12);
  EXPECT_FALSE(ini.valueExists("New", "Key"));
  EXPECT_EQ(readFile(p), kSample);

  ini.holdWrites();
  ini.writeString("Main", "OtchGod", "15");
  ini.writeString("Main", "OtchGod", "16");  // the last held write wins, as on disk
  // A file that cannot be written keeps the writes held for another try.
  std::filesystem::permissions(p, std::filesystem::perms::owner_read);
  // A failed release throws SettingsReadOnlyError, leaves the file as it was and keeps the writes
  // held, so that a later releaseWrites can retry.
  EXPECT_THROW(ini.releaseWrites(), kebank::SettingsReadOnlyError);
  EXPECT_TRUE(ini.holdingWrites());
  EXPECT_EQ(ini.readInteger("Main", "OtchGod", 0), 16);
  EXPECT_EQ(readFile(p), kSample);
  std::filesystem::permissions(p, std::filesystem::perms(0644));
  // Once the permissions are restored, only the final held value, 16, reaches the file.
  ini.releaseWrites();
  EXPECT_FALSE(ini.holdingWrites());
  std::string expected = kSample;
  expected.replace(expected.find("OtchGod=12"), 10, "OtchGod=16");
  EXPECT_EQ(readFile(p), expected);
  // A fresh object holds nothing in memory, so this read comes from disk.
  EXPECT_EQ(IniFile(p.string()).readInteger("Main", "OtchGod", 0), 16);
}

TEST(IniFileWrite, NewKeyGoesAtEndOfItsSectionAndNewSectionAtEndOfFile) {
  TempDir d;
  const auto p = d / "KELTA.INI";
  // [Main] uses CRLF and [Bank] uses LF, ending with a blank line.
  writeFile(p, "[Main]\r\nA=1\r\n\r\n[Bank]\n;comment\nB=2\n\n");
  IniFile ini(p.string());
  ini.writeString("Main", "sNew", w("Значение"));
  ini.writeInteger("bank", "iC", -3);
  ini.writeBool("BankZure", "bX", true);
  // Each new key goes after the last key of its section and before any blank line. The new line
  // ends in CRLF even inside the LF section, because the file uses CRLF elsewhere. The new section
  // is added at the end of the file, and the bool is written as 1.
  EXPECT_EQ(readFile(p), "[Main]\r\nA=1\r\nsNew=" + w("Значение") +
                             "\r\n\r\n[Bank]\n;comment\nB=2\niC=-3\r\n\n[BankZure]\r\nbX=1\r\n");
  EXPECT_EQ(ini.readString("MAIN", "SNEW", ""), w("Значение"));
  EXPECT_EQ(ini.readInteger("Bank", "iC", 0), -3);
  EXPECT_TRUE(ini.readBool("BankZure", "bX", false));
}

TEST(IniFileWrite, LastLineWithoutLineEndAndMissingFile) {
  TempDir d;
  writeFile(d / "A.INI", "[Main]\r\nA=1");
  IniFile a((d / "A.INI").string());
  a.writeString("Main", "B", "2");
  // A CRLF is supplied for the unterminated last line before the new key is appended.
  EXPECT_EQ(readFile(d / "A.INI"), "[Main]\r\nA=1\r\nB=2\r\n");
  a.writeString("Other", "C", "3");
  // A new section is preceded by a blank line.
  EXPECT_EQ(readFile(d / "A.INI"), "[Main]\r\nA=1\r\nB=2\r\n\r\n[Other]\r\nC=3\r\n");

  IniFile fresh((d / "NEW.INI").string());
  fresh.writeInteger("Kadr", "iScaleFactor", 100);
  // A missing file is created holding only the written section.
  EXPECT_EQ(readFile(d / "NEW.INI"), "[Kadr]\r\niScaleFactor=100\r\n");
}

TEST(IniFileWrite, KeepsKeysThatAnotherProgramWroteMeanwhile) {
  TempDir d;
  const auto p = d / "K.INI";
  writeFile(p, "[Main]\r\nA=1\r\n");
  IniFile ini(p.string());
  EXPECT_EQ(ini.readInteger("Main", "A", 0), 1);  // cached now
  // Another program adds a key after the cached read; the write below must keep it, so the write
  // merges with the file as it now is.
  writeFile(p, "[Main]\r\nA=1\r\nParent=yes\r\n");
  ini.writeInteger("Main", "A", 5);
  EXPECT_EQ(readFile(p), "[Main]\r\nA=5\r\nParent=yes\r\n");
}

TEST(IniFileWrite, UnwritableDirectoryIsAnIoErrorAndLeavesTheFile) {
  TempDir d;
  // The missing directory is reported as an IoError and is not created.
  IniFile ini((d / "NoSuchDir" / "K.INI").string());
  EXPECT_THROW(ini.writeInteger("Main", "A", 1), kebank::IoError);
  EXPECT_FALSE(std::filesystem::exists(d / "NoSuchDir"));
}

TEST(IniFileWrite, FailureBeforeRenameLeavesOriginalIntactAndNoTemporary) {
  TempDir d;
  const auto p = d / "KELTA.INI";
  writeFile(p, kSample);
  // The hook runs once the temporary file is complete and just before the rename; throwing from it
  // must leave the original unchanged and the temporary removed.
  kebank::os::setBeforeRenameHook([](const std::filesystem::path& tmp) {
    // The new content is complete on disk at this point.
    EXPECT_NE(kebank::test::readFile(tmp).find("OtchGod=99"), std::string::npos);
    throw kebank::IoError("simulated failure");
  });
  IniFile ini(p.string());
  EXPECT_THROW(ini.writeInteger("Main", "OtchGod", 99), kebank::IoError);
  // Clears the hook so that later tests rename normally.
  kebank::os::setBeforeRenameHook({});
  EXPECT_EQ(readFile(p), kSample);
  size_t files = 0;
  // The only entry left must be KELTA.INI itself.
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(d.path())) ++files;
  EXPECT_EQ(files, 1u);
}

#ifndef _WIN32  // POSIX file kinds, permissions and processes
TEST(IniFileWrite, ProcessKilledMidWriteLeavesOriginalIntact) {
  TempDir d;
  const auto p = d / "KELTA.INI";
  writeFile(p, kSample);
  // The child calls _exit(3) from the hook, ending the process with no unwinding. The parent
  // checks the exit status to confirm that the hook was reached, then checks that the original
  // file is untouched.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child dies the hard way between writing the new file and the rename.
    kebank::os::setBeforeRenameHook([](const std::filesystem::path&) { ::_exit(3); });
    IniFile ini(p.string());
    ini.writeString("Main", "OtchGod", std::string(100000, '9'));
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
  EXPECT_EQ(readFile(p), kSample);
  EXPECT_EQ(IniFile(p.string()).readInteger("Main", "OtchGod", 0), 12);
}
#endif

#ifndef _WIN32  // POSIX file kinds, permissions and processes
TEST(IniFileWrite, KeepsPermissionsOfTheFile) {
  TempDir d;
  const auto p = d / "K.INI";
  writeFile(p, "[Main]\r\n");
  std::filesystem::permissions(p, std::filesystem::perms(0640));
  IniFile(p.string()).writeInteger("Main", "A", 1);
  // The replaced file keeps the original file's 0640 mode.
  EXPECT_EQ(std::filesystem::status(p).permissions() & std::filesystem::perms::all, std::filesystem::perms(0640));
}
#endif

}  // namespace

// --- damaged and unusual settings files ---------------------------------------

namespace {

// The bytes of a settings file as an editor, a copy or a user left them; a
// read must give the stored values or refuse, a write must keep the form.
struct SettingsVariant {
  // Used in SCOPED_TRACE and, through its "utf-8" prefix, to choose the encoding expected for the
  // new line.
  const char* name;
  std::string bytes;
  bool refused;  // a read and a write end with a message naming the file
};

// Covers three kinds of line end, UTF-8 with and without a BOM whose characters Windows-1251 can
// hold, and four files that must be refused: UTF-8 with a character Windows-1251 lacks, the same
// without a BOM, UTF-16, and a BOM followed by Windows-1251 bytes.
std::vector<SettingsVariant> settingsVariants() {
  const std::string cyr = w("Алименты");  // Windows-1251
  // This keeps the literal's own bytes, which are UTF-8 as the source file is read.
  const std::string cyrUtf8 = "Алименты";
  return {
      {"crlf", "[Main]\r\niLastMes=5\r\niDateSost=44000\r\n[Bank]\r\nsVidIspList=" + cyr + "\r\n", false},
      {"cr cr lf", "[Main]\r\r\niLastMes=5\r\r\niDateSost=44000\r\r\n[Bank]\r\r\nsVidIspList=" + cyr + "\r\r\n",
       false},
      {"lf", "[Main]\niLastMes=5\niDateSost=44000\n[Bank]\nsVidIspList=" + cyr + "\n", false},
      {"utf-8 with bom", "\xEF\xBB\xBF[Main]\r\niLastMes=5\r\niDateSost=44000\r\n[Bank]\r\nsVidIspList=" + cyrUtf8 + "\r\n",
       false},
      {"utf-8 without bom", "[Main]\r\niLastMes=5\r\niDateSost=44000\r\n[Bank]\r\nsVidIspList=" + cyrUtf8 + "\r\n",
       false},
      {"utf-8 beyond 1251", "\xEF\xBB\xBF[Main]\r\niLastMes=5\r\niDateSost=44000\r\n[Bank]\r\nsVidIspList=\xE4\xB8\xAD\r\n",
       true},
      {"utf-8 without bom beyond 1251",
       "[Main]\r\niLastMes=5\r\niDateSost=44000\r\n[Bank]\r\nsVidIspList=АЛИМ\r\nsNameFil=Банк ₽\r\n", true},
      {"utf-16", std::string("\xFF\xFE[\0M\0a\0i\0n\0]\0\r\0\n\0", 18), true},
      {"bom and broken utf-8", "\xEF\xBB\xBF[Main]\r\niLastMes=5\r\niDateSost=44000\r\n[Bank]\r\nsVidIspList=" + cyr + "\r\n",
       true},
  };
}

}  // namespace

TEST(IniFileDamage, EachVariantReadsItsValuesOrIsRefusedAndAWriteKeepsItsForm) {
  for (const SettingsVariant& v : settingsVariants()) {
    SCOPED_TRACE(v.name);
    TempDir d;
    writeFile(d / "KELTA.INI", v.bytes);
    IniFile ini(d.dir() + "KELTA.INI");
    // A refused file makes both the read and the write throw IoError, and its bytes stay
    // untouched.
    if (v.refused) {
      try {
        ini.readInteger("Main", "iLastMes", 12);
        ADD_FAILURE() << "read a file it cannot hold";
      } catch (const kebank::IoError& e) {
        EXPECT_NE(std::string(e.what()).find("KELTA.INI"), std::string::npos);
        // The message is in CP1251, so it is converted before the search.
        EXPECT_NE(kebank::text::cp1251ToUtf8(e.what()).find("UTF-"), std::string::npos);
      }
      EXPECT_THROW(ini.writeInteger("Main", "iLastMes", 7), kebank::IoError);
      EXPECT_EQ(readFile(d / "KELTA.INI"), v.bytes);
      continue;
    }
    EXPECT_EQ(ini.readInteger("Main", "iLastMes", 12), 5);
    EXPECT_EQ(ini.readInteger("Main", "iDateSost", 0), 44000);
    EXPECT_EQ(ini.readString("Bank", "sVidIspList", "none"), w("Алименты"));

    // A changed value and a new key: every other byte stays, and the new
    // line takes the file's own line end and encoding.
    ini.writeInteger("Main", "iLastMes", 7);
    ini.writeString("Bank", "sNameNY", w("Премия"));
    std::string expected = v.bytes;
    // CR CR LF is checked first because it contains CRLF.
    const std::string eol = v.bytes.find("\r\r\n") != std::string::npos ? "\r\r\n"
                            : v.bytes.find("\r\n") != std::string::npos ? "\r\n" : "\n";
    expected.replace(expected.find("iLastMes=5"), 10, "iLastMes=7");
    // rfind(..., 0) == 0 tests for the prefix; UTF-8 files receive the new value in UTF-8.
    const bool utf8 = std::string(v.name).rfind("utf-8", 0) == 0;
    // [Bank] is the last section, so the new key goes at the very end.
    expected += "sNameNY=" + (utf8 ? std::string("Премия") : w("Премия")) + eol;
    EXPECT_EQ(readFile(d / "KELTA.INI"), expected);
    EXPECT_EQ(ini.readInteger("Main", "iLastMes", 12), 7);
    // Reads return CP1251 whatever the file's encoding.
    EXPECT_EQ(ini.readString("Bank", "sNameNY", ""), w("Премия"));
  }
}

// The refusal says where the foreign character stands: the key and its
// section, or the line when it is not in a value.
TEST(IniFileDamage, Utf8BeyondWindows1251NamesTheKeyOrTheLine) {
  const struct {
    std::string bytes;
    const char* place;
  } cases[] = {
      {"[Main]\r\niLastMes=5\r\n[BankZure]\r\nsKodFirm=1234\r\nsNameFil=Филиал ₽\r\n",
       "ключ sNameFil в разделе [BankZure]"},
      {"[Main]\nsVidNY=АЛИМ\n; заметка ₽\n", "строка 3"},
      {"\xEF\xBB\xBF[Bank]\r\nsVidIspList=\xD0\r\n", "ключ sVidIspList в разделе [Bank]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.place);
    try {
      (void)kebank::decodeSettingsText(c.bytes, "FIRMA\\KELTA.INI");
      ADD_FAILURE() << "decoded";
    } catch (const kebank::IoError& e) {
      const std::string m = kebank::text::cp1251ToUtf8(e.what());
      EXPECT_NE(m.find("FIRMA\\KELTA.INI"), std::string::npos) << m;
      EXPECT_NE(m.find(c.place), std::string::npos) << m;
    }
  }
}

// Windows-1251 Cyrillic must be read as it is, and the new line must be written in Windows-1251.
TEST(IniFileDamage, PlainWindows1251IsNeverTakenForUtf8) {
  TempDir d;
  const std::string bytes = "[Firma]\r\nsSurnameRuk=" + w("Иванов Ёж ёлка") + "\r\n";
  writeFile(d / "KELTA.INI", bytes);
  IniFile ini(d.dir() + "KELTA.INI");
  EXPECT_EQ(ini.readString("Firma", "sSurnameRuk", ""), w("Иванов Ёж ёлка"));
  ini.writeString("Firma", "sTelBuh", w("тел"));
  EXPECT_EQ(readFile(d / "KELTA.INI"), bytes + "sTelBuh=" + w("тел") + "\r\n");
}

#ifndef _WIN32  // POSIX file kinds, permissions and processes
TEST(IniFileDamage, ReadOnlyFileIsNeverRewrittenAndTheMessageNamesIt) {
  TempDir d;
  const std::string bytes = "[Main]\r\niLastMes=5\r\n";
  writeFile(d / "KELTA.INI", bytes);
  std::filesystem::permissions(d / "KELTA.INI", std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
  IniFile ini(d.dir() + "KELTA.INI");
  try {
    ini.writeInteger("Main", "iLastMes", 7);
    FAIL() << "a read-only settings file was written";
  } catch (const kebank::SettingsReadOnlyError& e) {
    EXPECT_NE(std::string(e.what()).find(d.dir() + "KELTA.INI"), std::string::npos);
    // The check looks for the read-only phrase in the message.
    EXPECT_NE(kebank::text::cp1251ToUtf8(e.what()).find("только для чтения"), std::string::npos);
  }
  EXPECT_EQ(readFile(d / "KELTA.INI"), bytes);
  // A refused write still leaves reads working.
  EXPECT_EQ(ini.readInteger("Main", "iLastMes", 12), 5);
}
#endif

#ifndef _WIN32  // POSIX file kinds, permissions and processes
// A FIFO must not block either call; both fail at once.
TEST(IniFileDamage, FifoInPlaceOfTheFileIsRefusedAtOnce) {
  TempDir d;
  ASSERT_EQ(::mkfifo((d / "KELTA.INI").c_str(), 0644), 0);
  IniFile ini(d.dir() + "KELTA.INI");
  EXPECT_THROW(ini.readInteger("Main", "iLastMes", 12), kebank::IoError);
  EXPECT_THROW(ini.writeInteger("Main", "iLastMes", 7), kebank::IoError);
}
#endif

#ifndef _WIN32  // POSIX file kinds, permissions and processes
TEST(IniFileLinks, SymbolicLinkStaysAndItsTargetIsUpdatedKeepingPermissions) {
  TempDir d;
  std::filesystem::create_directory(d / "shared");
  writeFile(d / "shared" / "real.ini", "[Main]\r\niLastMes=5\r\n");
  ::chmod((d / "shared" / "real.ini").c_str(), 0640);
  // The link target is relative; the write must follow it, leave the link as a link and keep the
  // target's mode.
  std::filesystem::create_symlink("shared/real.ini", d / "KELTA.INI");
  IniFile ini(d.dir() + "KELTA.INI");
  EXPECT_EQ(ini.readInteger("Main", "iLastMes", 12), 5);
  ini.writeInteger("Main", "iLastMes", 7);
  EXPECT_TRUE(std::filesystem::is_symlink(d / "KELTA.INI"));
  EXPECT_EQ(readFile(d / "shared" / "real.ini"), "[Main]\r\niLastMes=7\r\n");
  struct stat st{};
  ASSERT_EQ(::stat((d / "shared" / "real.ini").c_str(), &st), 0);
  // Masking with 07777 compares the permission bits only.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}
#endif

#ifndef _WIN32  // POSIX file kinds, permissions and processes
TEST(IniFileLinks, HardLinkIsWrittenInPlaceSoEveryNameSeesTheChange) {
  TempDir d;
  writeFile(d / "KELTA.INI", "[Main]\r\niLastMes=5\r\n");
  std::filesystem::create_hard_link(d / "KELTA.INI", d / "copy.ini");
  struct stat before{}, after{};
  ::stat((d / "KELTA.INI").c_str(), &before);
  IniFile ini(d.dir() + "KELTA.INI");
  ini.writeInteger("Main", "iLastMes", 11);
  ::stat((d / "KELTA.INI").c_str(), &after);
  // An unchanged inode and a link count of 2 show the file was rewritten in place rather than
  // replaced.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_nlink, 2u);
  EXPECT_EQ(readFile(d / "copy.ini"), "[Main]\r\niLastMes=11\r\n");
  ini.writeInteger("Main", "iLastMes", 3);  // shorter content: the file is cut to it
  EXPECT_EQ(readFile(d / "copy.ini"), "[Main]\r\niLastMes=3\r\n");
}
#endif

#ifndef _WIN32  // POSIX file kinds, permissions and processes
TEST(IniFileLinks, WritableFileInAReadOnlyDirectoryIsStoredInPlace) {
  TempDir d;
  std::filesystem::create_directory(d / "FIRMA");
  writeFile(d / "FIRMA" / "KELTA.INI", "[Main]\r\niLastMes=5\r\n");
  struct stat before{}, after{};
  ::stat((d / "FIRMA" / "KELTA.INI").c_str(), &before);
  ::chmod((d / "FIRMA").c_str(), 0555);
  IniFile ini(d.dir() + "FIRMA/KELTA.INI");
  ini.writeInteger("Main", "iLastMes", 9);
  ::stat((d / "FIRMA" / "KELTA.INI").c_str(), &after);
  ::chmod((d / "FIRMA").c_str(), 0755);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(readFile(d / "FIRMA" / "KELTA.INI"), "[Main]\r\niLastMes=9\r\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(d / "FIRMA"), {}), 1);  // no temporary left
}
#endif
