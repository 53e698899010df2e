#include "bankfile/BankFile.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <system_error>

#include "bankfile/BankJournal.h"
#include "bankfile/BankSettings.h"
#include "bankfile/DelimitedLoad.h"
#include "bankfile/RunPlan.h"
#include "common/Environment.h"
#include "platform/os/Errors.h"
#include "common/TextFiles.h"
#include "common/TextUtils.h"
#include "common/ModuleContext.h"
#include "platform/os/AtomicFile.h"
#include "platform/os/Path.h"
#include "platform/os/RunLock.h"
#include "platform/os/Process.h"
#include "platform/os/SafeFile.h"
#include "platform/os/SystemError.h"
#include "platform/payroll/PayrollApi.h"
#include "platform/text/CodePage.h"
#include "platform/text/MoneyText.h"
#include "platform/ui/Ui.h"
#include "platform/xbase/DbfWriter.h"
#include "platform/xbase/XbaseError.h"
#include "tables/PayrollTables.h"
#include "tables/TableAccess.h"

namespace kebank::bankfile {

namespace fs = std::filesystem;

namespace {

constexpr const char* kManFile = "man.txt";
constexpr const char* kPdvFile = "pdv.txt";
constexpr const char* kTmpFile = "tmp.txt";
constexpr const char* kZureFile = "zure.dbf";
constexpr size_t kCopyBlock = 1 << 20;
constexpr int64_t kProgressStep = 256;

bool failAt(const BankFileOptions& o, std::string_view step) { return o.failAt && o.failAt(step); }

// Clears the read-only flag of the file and deletes it; true when no file is
// left. Anything but a regular file in its place (a planted link, a FIFO) is
// refused with kebank::IoError naming it, and nothing is done through a link.
bool deleteFile(const std::string& path) { return os::removeRegularFile(os::resolvePath(path)); }


// Copies source to target through a temporary file in the target's
// directory, renamed over the target only when it is complete and on disk.
// step names the copy for failure injection.
void copyAtomically(const std::string& source, const std::string& target, const BankFileOptions& o,
                    std::string_view step) {
  const fs::path src = os::resolvePath(source);
  const fs::path dst = os::resolvePath(target);
  std::error_code ec;
  const fs::path dir = dst.parent_path().empty() ? fs::path(".") : dst.parent_path();
  if (!fs::is_directory(dir, ec))
    throw IoError(text::w("Нет каталога ") + os::shownNative(dir));
  const int in = os::openRegularFile(src, os::FileAccess::Read);
  os::FdCloser closer{in};
  // A link or FIFO planted under the target's name is refused here.
  os::AtomicWriter out(dst);
  std::vector<char> buf(kCopyBlock);
  for (;;) {
    const long n = os::readSome(in, buf.data(), buf.size());
    if (n < 0) throw os::fileFailure("Ошибка чтения файла", os::shownPath(source), os::SystemError::last());
    if (n == 0) break;
    if (failAt(o, step))
      throw os::fileFailure("Ошибка записи файла", os::shownPath(target), os::SystemError::diskFull());
    out.write(std::string_view(buf.data(), static_cast<size_t>(n)));
  }
  out.commit();
}

DbfResult writeBankDbf(ModuleContext& ctx, const std::string& sourcePath, const std::vector<xbase::FieldDef>& layout,
                       const BankFileOptions& o) {
  DbfResult r;
  r.path = ctx.env->sDirExe + kZureFile;
  const std::string caption = text::w("Банк");
  // An old zure.dbf must not outlive a failed preparation.
  if (!deleteFile(r.path)) {
    ctx.ui->message(text::w("Ошибка создания файла"), caption);
    r.error = text::w("Не удалось удалить файл ") + os::shownPath(r.path);
    return r;
  }
  const YearMonthDay ymd = fromDayNumber(Clock{o.today}.today());
  std::unique_ptr<xbase::DbfWriter> w;
  try {
    if (failAt(o, "create")) throw xbase::XbaseError("Unable to create table.", r.path);
    w = xbase::DbfWriter::create(r.path, layout, xbase::HeaderDate{ymd.year, ymd.month, ymd.day});
  } catch (const std::exception& e) {
    ctx.ui->message(text::w("Ошибка создания файла"), caption);
    r.error = os::errorText(e);
    return r;
  }
  if (failAt(o, "fields")) {
    ctx.ui->message(text::w("Сбой при создании файла dbf"), caption);
    r.error = text::w("Сбой при создании файла dbf");
    return r;  // the writer is dropped: nothing under zure.dbf
  }
  try {
    appendDelimitedFile(sourcePath, *w);
    if (failAt(o, "load")) throw xbase::XbaseError("Unable to write table.", r.path, os::SystemError::diskFull().text());
    w->close();
    r.ok = true;
  } catch (const std::exception& e) {
    r.error = os::errorText(e);
  }
  return r;
}


// What the employee pass wrote to man.txt.
struct LinesWritten {
  int64_t employees = 0;  // employees of the plan, those left out too
  int64_t lines = 0;      // lines written
};

// The employee pass: the plan's lines, in its order, for the employees not
// left out, appended to manPath under a progress.
LinesWritten writeBankLines(ModuleContext& ctx, const RunPlan& plan, const std::string& manPath) {
  tables::TextAppender out(manPath);
  std::unique_ptr<ui::Progress> progress;
  if (ctx.ui)
    progress = ctx.ui->beginProgress(text::w("Подготовка файла для банка"),
                                     static_cast<int64_t>(plan.employees().size()));
  LinesWritten r;
  for (const PlannedEmployee& e : plan.employees()) {
    if (!e.excluded && !e.line.empty()) {
      out.append(e.line);
      ++r.lines;
    }
    ++r.employees;
    if (progress && r.employees % kProgressStep == 0) progress->update(r.employees);
  }
  out.close();
  if (progress) progress->update(r.employees);
  return r;
}

// The names of a job; any other number than those of the register and the
// opening list names the reissue list.
const JobNames& namesOf(int job) {
  return kJobNames[job == kRegister ? kRegister : job == kOpening ? kOpening : kReissue];
}

}  // namespace

std::string JobTitle(int job) { return text::w(namesOf(job).title); }

std::string JobTitleInSentence(int job) { return text::w(namesOf(job).inSentence); }

namespace {

// The payment a register is made for: the firm, the report year, the month
// and the half.
struct Payment {
  std::string firmDir;  // sDirFirm, module text
  int year = 0;
  int month = 0;
  bool firstHalf = false;
};

// One firm directory is one firm, however its name is written: Windows
// finds a directory whatever the case of its letters and either separator.
// The firm's tables, and so its employees, are in that directory; its
// organisation code is recorded but not compared, for a firm that corrects
// its code still pays the same people.
std::string firmDirectoryKey(const std::string& dir) {
  std::string k = text::upper1251(dir);
  for (char& c : k)
    if (c == '/') c = '\\';
  while (!k.empty() && k.back() == '\\') k.pop_back();
  return k;
}

// A copy whose period is not known (archived before copies were described)
// is compared while it can still be of the same payment: made in the same
// year, at most this many days ago. Older ones would ask about every later
// register for ever.
constexpr int kUnknownPeriodDays = 62;

// The year, month and day of a journal time; false when it is no date.
bool madeOn(const std::string& time, int& y, int& m, int& d) {
  if (time.size() < 10) return false;
  y = std::atoi(time.substr(0, 4).c_str());
  m = std::atoi(time.substr(5, 2).c_str());
  d = std::atoi(time.substr(8, 2).c_str());
  return isValidDate(y, m, d);
}

bool recentEnough(const std::string& time, DayNumber today) {
  int y = 0, m = 0, d = 0;
  if (!madeOn(time, y, m, d)) return false;
  const DayNumber made = dayNumber(y, m, d);
  return y == fromDayNumber(today).year && made <= today && today - made <= kUnknownPeriodDays;
}

// An archived file that may pay the same people for the same payment. One
// whose firm and year were not recorded (made by an earlier version, or
// described from the file alone) may be of any firm of the directory: it is
// compared as it always was, by job, month and half, but only when it was
// written in the year paid now or in the year the new file is made (a
// December register is often made in January), so that it does not stand in
// for every later year's register of its month.
bool samePayment(const JournalEntry& e, const Payment& now, DayNumber today) {
  if (e.job != kRegister || e.state == EntryState::RolledBack) return false;
  if (e.yearAndFirmKnown()) {
    if (e.year != now.year || firmDirectoryKey(text::utf8ToCp1251(e.firmDir)) != firmDirectoryKey(now.firmDir))
      return false;
  } else {
    int y = 0, m = 0, d = 0;
    if (!madeOn(e.time, y, m, d) || (y != now.year && y != fromDayNumber(today).year)) return false;
  }
  return e.periodKnown() ? e.month == now.month && e.firstHalf == now.firstHalf : recentEnough(e.time, today);
}

// The archived registers of the same payment (and those of a period not
// known that may be), published or left unfinished by a killed run.
std::vector<const ArchivedCopy*> earlierRegisters(const ArchiveIndex& archive, const Payment& now, DayNumber today) {
  std::vector<const ArchivedCopy*> r;
  for (const ArchivedCopy& c : archive.copies)
    if (samePayment(c.entry, now, today)) r.push_back(&c);
  return r;
}

// The employees of the new register that earlier registers already hold,
// with each of those files: how many of them it holds and what it paid them.
struct EarlierFile {
  const ArchivedCopy* copy = nullptr;
  int64_t employees = 0;
  int64_t kopecks = 0;
};
struct PaidBefore {
  int64_t employees = 0;  // each counted once, however many files hold them
  int64_t kopecks = 0;    // paid by all those files
  std::vector<EarlierFile> files;  // oldest first
};

PaidBefore findPaidBefore(const std::vector<const ArchivedCopy*>& registers, const std::string& archiveDir,
                          const RegisterContent& now) {
  // For each employee of the new register: the last file found to hold
  // them (so that two rows of one file count once) and whether any did.
  struct Seen {
    size_t lastFile = SIZE_MAX;
    bool paid = false;
  };
  std::map<std::string, Seen> employees;
  for (const auto& row : now.rows) employees.emplace(row.first, Seen{});
  PaidBefore p;
  for (const ArchivedCopy* c : registers) {
    RegisterContent before;
    try {
      before = ReadRegister(archiveDir + text::utf8ToCp1251(c->name), true);
    } catch (const std::exception&) {
      // A copy of unknown period that is no register table (a file kept
      // from before the archive) cannot be compared; a known register that
      // cannot be read stops the run.
      if (c->entry.periodKnown()) throw;
      continue;
    }
    EarlierFile f;
    f.copy = c;
    for (const auto& [key, k] : before.rows) {
      const auto it = employees.find(key);
      if (it == employees.end()) continue;
      Seen& s = it->second;
      f.kopecks += k;
      if (s.lastFile == p.files.size()) continue;
      s.lastFile = p.files.size();
      ++f.employees;
      if (!s.paid) ++p.employees;
      s.paid = true;
    }
    if (f.employees == 0) continue;
    p.kopecks += f.kopecks;
    p.files.push_back(f);
  }
  return p;
}

// The question before paying again: the employees already paid, and every
// earlier file that holds some of them, by its bank file's path (the archive
// copy's when that is not known or names more than one of them), with its
// time and, when there are several, its own count and amount.
std::string repeatQuestion(const PaidBefore& paid, const std::string& archiveDir) {
  const auto w = [](const char* s) { return text::w(s); };
  const auto archived = [&](const EarlierFile& f) {
    return os::shownPath(archiveDir + text::utf8ToCp1251(f.copy->name));
  };
  const auto named = [&](const EarlierFile& f) {
    const JournalEntry& e = f.copy->entry;
    const bool shared = std::count_if(paid.files.begin(), paid.files.end(), [&](const EarlierFile& o) {
                          return o.copy->entry.file == e.file;
                        }) > 1;
    // A copy archived before copies were described: its own path, and the
    // user learns that its period is not known.
    std::string where = e.file.empty() ? archived(f) : os::shownPath(text::utf8ToCp1251(e.file));
    if (!e.file.empty() && shared) where += w(" (копия в архиве ") + archived(f) + ")";
    if (!e.periodKnown()) where += w(" (период неизвестен)");
    else if (!e.yearAndFirmKnown()) where += w(" (год и фирма неизвестны)");
    if (e.state == EntryState::Uncertain) where += w(" (возможно, не передан)");
    return where + w(" от ") + text::utf8ToCp1251(ShownTime(e.time));
  };
  const std::string head = std::to_string(paid.employees) + w(" сотрудников уже включены в файл");
  if (paid.files.size() == 1)
    return head + " " + named(paid.files[0]) + w(" на сумму ") + text::formatKopecks(paid.kopecks) +
           w("; сформировать ещё раз?");
  std::string q = head + w("ы на сумму ") + text::formatKopecks(paid.kopecks) + ":";
  for (const EarlierFile& f : paid.files)
    q += "\n" + named(f) + w(" — ") + std::to_string(f.employees) + w(" сотрудников на сумму ") +
         text::formatKopecks(f.kopecks) + ";";
  return q + w("\nсформировать ещё раз?");
}

std::string dirOf(const Environment& env, const char* name) { return env.sDirExe + name; }

// The year the register pays in: the report year; the year of the day when
// the report year is no year at all, so that a register is still compared
// and recorded with one.
int reportYear(const Environment& env, DayNumber today) {
  const std::string& y = env.sOtchGod;
  if (!y.empty() && y.size() <= 4 && std::all_of(y.begin(), y.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
      std::atoi(y.c_str()) >= 1)
    return std::atoi(y.c_str());
  return fromDayNumber(today).year;
}

}  // namespace

const std::vector<xbase::FieldDef>& RegisterLayout() {
  static const std::vector<xbase::FieldDef> f = {
      {"SBK_NUM", 'C', 20, 0}, {"SBK_SUM", 'N', 18, 2}, {"SBK_FIO", 'C', 40, 0},
      {"SBK_PAS", 'C', 20, 0}, {"SBK_COR", 'C', 20, 0}, {"COMPANY", 'N', 15, 0},
      {"CEH", 'N', 15, 0},     {"TABNOM", 'N', 15, 0},  {"VZS", 'N', 13, 2},
  };
  return f;
}

const std::vector<xbase::FieldDef>& OpeningLayout() {
  static const std::vector<xbase::FieldDef> f = {
      {"FIO", 'C', 40, 0},      {"SEX", 'C', 1, 0},         {"BIRTHDAY", 'D', 8, 0}, {"ADRESS", 'C', 80, 0},
      {"PHONE", 'C', 20, 0},    {"COMPANY", 'N', 15, 0},    {"CEH", 'N', 15, 0},     {"TABNOM", 'N', 15, 0},
      {"LATFIO", 'C', 40, 0},   {"FAMILY", 'N', 15, 0},     {"JOB", 'C', 40, 0},     {"JOBPHONE", 'C', 20, 0},
      {"RESIDENT", 'L', 1, 0},  {"RESADDRESS", 'C', 80, 0}, {"PASNOM", 'C', 20, 0},  {"PASDAT", 'D', 8, 0},
      {"PASPLACE", 'C', 100, 0},
  };
  return f;
}

const std::vector<xbase::FieldDef>& ReissueLayout() {
  static const std::vector<xbase::FieldDef> f = {
      {"PAN", 'C', 20, 0}, {"MBR", 'N', 2, 0}, {"REASON", 'N', 3, 0}, {"ACCOUNT", 'C', 20, 0}};
  return f;
}

DbfResult DbfPlBank(ModuleContext& ctx, const std::string& sourcePath, const BankFileOptions& o) {
  return writeBankDbf(ctx, sourcePath, RegisterLayout(), o);
}
DbfResult DbfForOpen(ModuleContext& ctx, const std::string& sourcePath, const BankFileOptions& o) {
  return writeBankDbf(ctx, sourcePath, OpeningLayout(), o);
}
DbfResult DbfForRemake(ModuleContext& ctx, const std::string& sourcePath, const BankFileOptions& o) {
  return writeBankDbf(ctx, sourcePath, ReissueLayout(), o);
}

std::string BankFileName(std::string_view kodFirm, int job, DayNumber today) {
  const std::string date = formatDate(today, "dd.mm.yyyy");
  // The code is typed by the user; a separator in it must not send the file
  // into another directory, nor may a character no file name can hold.
  std::string code(kodFirm);
  for (char& ch : code)
    if (std::string_view("\\/:*?\"<>|").find(ch) != std::string_view::npos || static_cast<unsigned char>(ch) < 0x20)
      ch = '_';
  return code + (job == kRegister ? "M" : "C") + date.substr(0, 2) + date.substr(3, 2) + ".DBF";
}

std::string BankFilePath(std::string_view pathBank, std::string_view fileName) {
  const std::string dir = DelLastSlash(pathBank);
  const char sep = dir.find('\\') != std::string::npos ? '\\' : os::kSeparator;
  return dir + sep + std::string(fileName);
}

BankFileResult MakeBankFile(ModuleContext& ctx, int job, const RunPlan& plan, const BankFileOptions& o) {
  Environment& env = *ctx.env;
  env.shortDateFormat = "dd.mm.yyyy";
  // An empty sPathBank means the program directory, as a missing key does:
  // never the file-system root.
  std::string pathBank = env.iniFirm.readString("Bank", "sPathBank", env.sDirExe);
  if (pathBank.empty()) pathBank = env.sDirExe;
  pathBank = DelLastSlash(pathBank);
  const std::string kodFirm = env.iniFirm.readString(kBankZureSection, "sKodFirm", "1234");
  const DayNumber today = Clock{o.today}.today();

  BankFileResult result;
  const std::string fileName = BankFileName(kodFirm, job, today);
  result.targetPath = BankFilePath(pathBank, fileName);
  const std::string& target = result.targetPath;
  const std::string man = dirOf(env, kManFile);
  const std::string pdv = dirOf(env, kPdvFile);
  const std::string tmp = dirOf(env, kTmpFile);
  const std::string archiveDir = ArchiveDirectory(env);
  const std::string caption = text::w("Банк");

  auto notMade = [&](const std::string& why) {
    std::string text = why;
    if (!text.empty() && text.back() != '\n') text += '\n';
    text += text::w("НЕ создан файл ") + os::shownPath(target);
    ctx.ui->messageDlg(text, ui::MsgType::Error, ui::mbOK, 0);
    result.made = false;
    result.reason = why.empty() ? text::w("НЕ создан файл ") + os::shownPath(target) : why;
    return result;
  };

  // Leftovers of a run that was killed half-way: its temporary files.
  for (const std::string& dir : {env.sDirExe, pathBank + "/", archiveDir}) os::removeStaleTemporaries(os::resolvePath(dir));

  auto warn = [&](const std::string& text) { ctx.ui->messageDlg(text, ui::MsgType::Warning, ui::mbOK, 0); };

  // The earlier bank file of this name stays until the new one is complete.
  try {
    // What an interrupted run left unfinished is settled, and a journal that
    // does not describe the archive is rebuilt from it, before anything is
    // compared with the archive or added to it.
    ArchiveIndex archive = ReadArchive(env);
    for (const std::string& told :
         SettleArchive(env, archive, "journal-damaged-" + LocalTimeText(std::time(nullptr), "%Y%m%d-%H%M%S") + ".tsv"))
      warn(told);

    for (const std::string* p : {&tmp, &man, &pdv}) {
      if (!deleteFile(*p)) return notMade(text::w("Не удалось удалить прежний файл ") + *p);
    }
    const LinesWritten pass = writeBankLines(ctx, plan, man);
    if (pass.lines == 0) {
      if (pass.employees == 0) return notMade(text::w("Не выбран ни один сотрудник."));
      // The register run has let the user decide about a register of zeros
      // before it was printed; there is still nothing to pay.
      return notMade(text::w("Ни у одного из выбранных сотрудников нет суммы к выплате."));
    }
    ConvertTextFile(man, pdv, false);
    const DbfResult dbf = job == kRegister  ? DbfPlBank(ctx, pdv, o)
                          : job == kOpening ? DbfForOpen(ctx, pdv, o)
                                            : DbfForRemake(ctx, pdv, o);
    if (!dbf.ok || !RegularFileExists(dbf.path)) return notMade(dbf.error);

    const BankSettings s = BankSettings::read(env);
    Payment payment;
    payment.firmDir = env.sDirFirm;
    payment.year = reportYear(env, today);
    payment.month = s.passMonth;
    payment.firstHalf = s.firstHalf;
    RegisterContent content;
    if (job == kRegister) {
      const auto earlier = earlierRegisters(archive, payment, today);
      content = ReadRegister(dbf.path, !earlier.empty());
      const PaidBefore paid = findPaidBefore(earlier, archiveDir, content);
      if (paid.employees > 0) {
        const std::string question = repeatQuestion(paid, archiveDir);
        if (ctx.ui->messageDlg(question, ui::MsgType::Confirmation, ui::mbYes | ui::mbNo, 0,
                               ui::Question::RepeatPayment) != ui::idYes) {
          result.stopped = true;
          result.reason = question;
          return result;
        }
      }
    }

    // Every question of the run has been answered: the conditions held since
    // the dialog reach the settings file now, before anything is recorded or
    // published. Settings that cannot take them leave the file unmade.
    if (env.iniFirm.holdingWrites()) env.iniFirm.releaseWrites();

    const std::time_t now = std::time(nullptr);
    os::createDirectories(os::resolvePath(archiveDir));
    // An earlier file under this name (the other list of the day, or an
    // earlier run) is kept in the archive before it is replaced.
    if (RegularFileExists(target)) {
      const std::string oldHash = FileSha256(target);
      const ArchivedCopy* known = nullptr;
      for (const ArchivedCopy& c : archive.copies)
        if (c.entry.sha256 == oldHash) known = &c;
      std::string kept;
      std::string what = text::w("файл прежнего запуска");
      if (known != nullptr) {
        kept = archiveDir + text::utf8ToCp1251(known->name);
        what = JobTitleInSentence(known->entry.job) + text::w(" от ") + text::utf8ToCp1251(ShownTime(known->entry.time));
      } else {
        const std::string name = ArchiveName(archiveDir, fileName, LocalTimeText(FileWrittenAt(target), "%Y%m%d-%H%M%S"));
        kept = archiveDir + name;
        copyAtomically(target, kept, {}, "copy");
        // Described as the file tells itself; its period is not known.
        JournalEntry e = DescribeBankFile(kept, text::cp1251ToUtf8(name));
        e.file = text::cp1251ToUtf8(target);
        WriteSidecar(archiveDir, e);
        PutJournal(JournalPath(env), e);
      }
      ctx.ui->messageDlg(text::w("Файл ") + os::shownPath(target) + " (" + what +
                             text::w(") заменяется новым; прежний сохранён в архиве: ") + os::shownPath(kept),
                         ui::MsgType::Information, ui::mbOK, 0);
    }

    JournalEntry entry;
    entry.time = LocalTimeText(now, "%Y-%m-%d %H:%M:%S");
    entry.job = job;
    entry.year = payment.year;
    entry.month = s.passMonth;
    entry.firstHalf = s.firstHalf;
    entry.firmDir = text::cp1251ToUtf8(env.sDirFirm);
    entry.firmCode = text::cp1251ToUtf8(kodFirm);
    entry.registerNo = text::cp1251ToUtf8(env.iniFirm.readString("Bank", "sNomReestr", "1"));
    entry.orderNo = text::cp1251ToUtf8(env.iniFirm.readString("Bank", "sNomPP", "1"));
    entry.records = pass.lines;
    entry.total = text::plainKopecks(content.total);
    entry.file = text::cp1251ToUtf8(target);
    entry.archive = text::cp1251ToUtf8(ArchiveName(archiveDir, fileName, LocalTimeText(now, "%Y%m%d-%H%M%S")));
    entry.login = os::LoginName();
    entry.sha256 = FileSha256(dbf.path);
    entry.state = EntryState::Pending;

    // Recorded before it is published: the description, the archive copy and
    // the journal line, each marked pending. A bank file the archive and the
    // journal cannot hold is not made: the repeat check would never see it.
    const std::string journalPath = JournalPath(env);
    const std::string archived = archiveDir + text::utf8ToCp1251(entry.archive);
    const auto diskFull = [](const std::string& path) {
      return os::fileFailure("Ошибка записи файла", os::shownPath(path), os::SystemError::diskFull());
    };
    // A failure before the rename: nothing went out, so the record goes too.
    // What cannot be taken back stays pending for the next run to settle.
    const auto forget = [&] {
      try {
        DropJournalLine(journalPath, entry.archive);
        deleteFile(archived);
        deleteFile(SidecarPath(archiveDir, entry.archive));
      } catch (const std::exception&) {
      }
    };
    try {
      if (failAt(o, "sidecar")) throw diskFull(SidecarPath(archiveDir, entry.archive));
      WriteSidecar(archiveDir, entry);
      copyAtomically(dbf.path, archived, o, "archive");
      if (failAt(o, "journal")) throw diskFull(journalPath);
      PutJournal(journalPath, entry);
    } catch (const std::exception& e) {
      forget();
      return notMade(text::w("Файл не сохранён в архиве и журнале банковских файлов: ") + os::errorText(e));
    }
    try {
      entry.state = EntryState::Publishing;
      WriteSidecar(archiveDir, entry);
      copyAtomically(dbf.path, target, o, "copy");
    } catch (const std::exception& e) {
      forget();
      return notMade(os::errorText(e));
    }
    result.records = pass.lines;
    result.totalKopecks = content.total;
    result.withheldKopecks = content.withheld;
    // Published: the entry is complete. When that cannot be written, the
    // pending entry still counts, and the next run completes it.
    entry.state = EntryState::Done;
    try {
      if (failAt(o, "complete")) throw diskFull(journalPath);
      PutJournal(journalPath, entry);
      WriteSidecar(archiveDir, entry);
    } catch (const std::exception& e) {
      warn(text::w("Запись о файле в журнале банковских файлов не завершена: ") + os::errorText(e) +
           text::w(". Её завершит следующий запуск."));
    }
  } catch (const std::exception& e) {
    return notMade(os::errorText(e));
  }
  if (!RegularFileExists(target)) return notMade({});
  ctx.payroll->callAskFile(target.substr(0, 255));
  // The library is handed the finished file; one that removed it leaves
  // nothing to send, and the file is not told as made.
  if (!RegularFileExists(target))
    return notMade(text::w("Файл для банка ") + os::shownPath(target) +
                   text::w(" удалён библиотекой расчёта зарплаты после передачи ей (CallAskFile)."));
  result.made = true;
  return result;
}

}  // namespace kebank::bankfile
