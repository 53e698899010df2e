#include "check/PaymentCheck.h"

#include <memory>
#include <unordered_map>

#include "bankfile/BankFile.h"
#include "bankfile/BankLines.h"
#include "bankfile/BankSettings.h"
#include "bankfile/CardAccount.h"
#include "bankfile/EmployeePay.h"
#include "check/BankCodes.h"
#include "common/Environment.h"
#include "common/ModuleContext.h"
#include "platform/os/Errors.h"
#include "platform/os/Path.h"
#include "platform/text/CodePage.h"
#include "platform/ui/Ui.h"
#include "platform/xbase/FieldRead.h"
#include "platform/xbase/NtxVerify.h"
#include "platform/xbase/XbaseError.h"
#include "tables/PayrollTables.h"

namespace kebank::check {
namespace {

using text::w;

constexpr size_t kAccountDigits = 20;
constexpr int64_t kProgressStep = 256;

// Fields of the account-opening line that the bank needs filled, with the
// words that name them.
constexpr std::pair<const char*, const char*> kRequiredOpeningFields[] = {
    {"PASNOM", "паспорт"},
    {"PASDAT", "дата выдачи паспорта"},
    {"PASPLACE", "кем выдан паспорт"},
    {"BIRTHDAY", "дата рождения"},
    {"ADRESS", "адрес"},
};

bool blank(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }

std::string inQuotes(const std::string& s) { return w("«") + s + w("»"); }

class Walk {
 public:
  Walk(ModuleContext& ctx, int job) : ctx_(ctx), job_(job), s_(bankfile::BankSettings::read(*ctx.env)) {}
  // The BIC directory opened for the walk closes however the walk ends (a
  // table engine error goes on to the caller).
  ~Walk() { closeBik(); }

  PaymentCheckResult run() {
    PaymentCheckResult r;
    report_ = &r.report;
    xbase::Cursor& c = ctx_.payrollTables->spisTable().cursor();
    // The progress comes first: on a cold disk the index proof reads the
    // whole table once per index, and the payroll library reads its tables
    // at the first employee's amount, seconds before any count moves.
    std::unique_ptr<ui::Progress> progress;
    if (ctx_.ui) progress = ctx_.ui->beginCancellableProgress(w("Проверка перед отправкой"), c.recCount());
    const auto stopped = [&] {
      if (!progress || !progress->cancelled()) return false;
      r = PaymentCheckResult{};
      r.cancelled = true;
      return true;
    };
    for (Finding& f : StaleIndexFindings(ctx_, progress.get())) report_->findings.push_back(std::move(f));
    if (stopped()) return r;
    // The selection cannot be walked through an index that misses records:
    // the engine ends such a walk as damage, and the employees it would
    // skip are the ones the accountant would miss.
    if (!report_->clean()) return r;
    if (progress) progress->stage(w("Расчёт сумм и проверка сотрудников"), c.recCount());
    openBik();
    if (s_.iFilBik != 0) checkBank(s_.sBikMan, nullptr);  // the bank the rule pays into

    r.plan.reserve(c.recCount());
    for (c.goTop(); !c.eof(); c.skip(1)) {
      employee(c, r.plan.add(static_cast<int32_t>(c.recNo())));
      ++report_->employees;
      // The first employee too: the library's first amount is the slow one.
      if (progress && (report_->employees == 1 || report_->employees % kProgressStep == 0)) {
        progress->update(report_->employees);
        if (stopped()) return r;
      }
    }
    if (progress) progress->update(report_->employees);
    return r;
  }

 private:
  // Who had a value first, for every employee with a value to compare: the
  // personnel number and name sit in one shared text, as a large firm has
  // one of each per employee.
  struct Person {
    int32_t recNo;
    uint32_t at;  // in names_: the personnel number, then the full name
    uint32_t tabNSize, nameSize;
  };
  // An account of 20 digits (checked before it gets here) as two numbers of
  // ten: no text kept per account.
  struct AccountKey {
    uint64_t high, low;
    bool operator==(const AccountKey&) const = default;
  };
  struct AccountHash {
    size_t operator()(const AccountKey& k) const { return std::hash<uint64_t>()(k.high * 0x9E3779B97F4A7C15ull ^ k.low); }
  };
  static AccountKey accountKey(const std::string& digits) {
    AccountKey k{0, 0};
    for (size_t i = 0; i < digits.size(); ++i) {
      uint64_t& half = i < 10 ? k.high : k.low;
      half = half * 10 + static_cast<uint64_t>(digits[i] - '0');
    }
    return k;
  }
  struct FirstSeen {
    uint32_t person;  // into people_
    bool told;        // the first one's own finding is out
  };

  void employee(const xbase::Cursor& c, bankfile::PlannedEmployee& e) {
    who_.recNo = e.recNo;
    who_.tabN = c.fieldString("TAB_N");
    who_.fullName = c.fieldString("SURNAME") + " " + c.fieldString("NAME") + " " + c.fieldString("PATRON");
    while (!who_.fullName.empty() && who_.fullName.back() == ' ') who_.fullName.pop_back();

    const bankfile::CardDetails d = bankfile::GetCardDetails(ctx_, s_.iFilBik, s_.sBikMan);
    e.card = d.card;
    e.account = d.account;
    e.amount = bankfile::EmployeeAmount(ctx_, s_);
    e.withheld = bankfile::SumYdIspList(ctx_, s_);

    bool paid = true;  // the employee gets a line
    switch (job_) {
      case bankfile::kRegister:
        paid = e.amount > 0;
        if (paid) e.line = bankfile::RegisterLine(c, e.account, e.amount, e.withheld, s_, &notes_);
        else add(FindingCode::NoPay, "", w("Нечего перечислять (сумма к выплате 0): сотрудник не попадёт в файл"));
        break;
      case bankfile::kOpening:
        e.line = bankfile::LineForOpen(ctx_, s_, &notes_);
        missingData();
        break;
      default:
        e.line = bankfile::ReissueLine(e.card, e.account, &notes_);
        if (!CardNumberValid(e.card))
          add(FindingCode::CardLuhn, e.card,
              blank(e.card) ? w("Нет номера карты")
                            : w("Номер карты ") + inQuotes(e.card) +
                                  w(" не из 16-19 цифр или не проходит проверку контрольной цифры"));
        break;
    }
    if (paid) {
      account(d);
      textNotes();
    }
    // The file carries the personnel number as a whole number: "168" and
    // "00168" are one number there.
    const int32_t tabN = xbase::parseWholeExact(who_.tabN);
    duplicate(tabNs_, who_.tabN, tabN != 0 ? std::to_string(tabN) : who_.tabN, FindingCode::DuplicateTabN,
              w("табельный номер"));
  }

  void account(const bankfile::CardDetails& d) {
    if (job_ != bankfile::kOpening && d.account.empty()) {
      add(FindingCode::NoAccount, "",
          w("Нет карточного счёта по выбранному правилу: в файл ушёл бы текст ") + inQuotes(bankfile::NoAccountText()));
      return;
    }
    if (d.account.empty()) return;
    if (d.account.size() != kAccountDigits || !AllDigits(d.account)) {
      add(FindingCode::AccountFormat, d.account, w("Счёт ") + inQuotes(d.account) + w(" не из 20 цифр"));
      return;
    }
    if (job_ == bankfile::kOpening) return;
    if (d.bic != s_.sBikMan) checkBank(d.bic, &d.account);  // the employee's own bank
    if (d.bic.size() == 9 && AllDigits(d.bic) && !AccountKeyValid(d.bic, d.account))
      add(FindingCode::AccountKey, d.account,
          w("Контрольный ключ счёта ") + inQuotes(d.account) + w(" не сходится с БИК ") + d.bic +
              w(": счёт набран с ошибкой или открыт в другом банке"));
    duplicate(accounts_, d.account, accountKey(d.account), FindingCode::DuplicateAccount, w("счёт"));
  }

  // The second and later employees with a value already seen get a finding,
  // and so does the first one, once. Who had a value first is kept once per
  // employee, not per value: a large firm has a personnel number and an
  // account for each of its employees.
  template <class Key, class Hash>
  void duplicate(std::unordered_map<Key, FirstSeen, Hash>& seen, const std::string& value, const Key& key,
                 FindingCode code, const std::string& what) {
    if (blank(value)) return;
    if (people_.empty() || people_.back().recNo != who_.recNo) {
      people_.push_back({who_.recNo, static_cast<uint32_t>(names_.size()), static_cast<uint32_t>(who_.tabN.size()),
                         static_cast<uint32_t>(who_.fullName.size())});
      names_ += who_.tabN;
      names_ += who_.fullName;
    }
    auto [it, fresh] = seen.try_emplace(key, FirstSeen{static_cast<uint32_t>(people_.size() - 1), false});
    if (fresh) return;
    const Person& p = people_[it->second.person];
    const std::string firstTabN = names_.substr(p.at, p.tabNSize);
    const std::string firstName = names_.substr(p.at + p.tabNSize, p.nameSize);
    const auto text = [&](const std::string& name, const std::string& tabN, int32_t recNo) {
      return w("Тот же ") + what + " " + inQuotes(value) + w(" у сотрудника ") + name + w(" (таб. № ") + tabN +
             w(", запись ") + std::to_string(recNo) + ")";
    };
    if (!it->second.told) {
      Finding f;
      f.code = code;
      f.recNo = p.recNo;
      f.tabN = firstTabN;
      f.fullName = firstName;
      f.value = value;
      f.text = text(who_.fullName, who_.tabN, who_.recNo);
      report_->findings.push_back(std::move(f));
      it->second.told = true;
    }
    Finding me = who_;
    me.code = code;
    me.value = value;
    me.text = text(firstName, firstTabN, p.recNo);
    report_->findings.push_back(std::move(me));
  }

  void missingData() {
    std::string missing;
    for (const auto& [field, words] : kRequiredOpeningFields)
      for (const bankfile::FieldNote& n : notes_)
        if (std::string_view(n.field) == field && blank(n.value)) missing += (missing.empty() ? "" : ", ") + w(words);
    if (!missing.empty()) add(FindingCode::MissingData, "", w("Не заполнено: ") + missing);
  }

  void textNotes() {
    for (const bankfile::FieldNote& n : notes_) {
      if (n.cut > 0)
        add(FindingCode::TextCut, n.value,
            w("Поле ") + n.field + w(": не уместилось символов: ") + std::to_string(n.cut) + w(" (значение ") +
                inQuotes(n.value) + ")");
      if (n.replaced > 0)
        add(FindingCode::TextChanged, n.value,
            w("Поле ") + n.field + w(": символов, которых файл не передаёт, заменено: ") + std::to_string(n.replaced) +
                w(" (значение ") + inQuotes(n.value) + ")");
    }
  }

  void openBik() {
    tables::Table& bik = ctx_.payrollTables->bikTable();
    if (bik.active()) return;
    try {
      bik.open();
      openedBik_ = true;
    } catch (const std::exception&) {
      // No BIC directory to look in: banks are then not checked against it.
    }
  }
  void closeBik() noexcept {
    if (!openedBik_) return;
    openedBik_ = false;
    try {
      ctx_.payrollTables->bikTable().close();
    } catch (...) {
      // Closing a table that was only read loses nothing.
    }
  }

  // BANK_UNKNOWN: the rule's BIC once for the run (account == nullptr), or
  // an employee's own bank once per employee.
  void checkBank(const std::string& bic, const std::string* account) {
    tables::Table& bik = ctx_.payrollTables->bikTable();
    if (!bik.active() || blank(bic)) return;
    auto [it, fresh] = banks_.try_emplace(bic, false);
    if (fresh) {
      xbase::Cursor& c = bik.cursor();
      it->second = c.seek(bic) && c.fieldString("KOD") == bic;
    }
    if (it->second) return;
    Finding f = account ? who_ : Finding{};
    f.code = FindingCode::BankUnknown;
    f.value = bic;
    // A text in place of the code ("Банк не выбран", which the conditions
    // dialog stores when no bank was chosen) is said as what it is.
    const std::string shown = bic.substr(0, bic.find_last_not_of(' ') + 1);
    if (AllDigits(shown))
      f.text = w("БИК ") + shown + w(" нет в справочнике банков BIK.DBF: проверьте выбранный банк");
    else if (account)
      f.text = w("Вместо БИК банка сотрудника записано ") + inQuotes(shown) + w(": укажите банк из справочника BIK.DBF");
    else
      f.text = w("Банк не выбран: в условиях вместо БИК записано ") + inQuotes(shown) +
               w(". Выберите банк из справочника банков BIK.DBF");
    report_->findings.push_back(std::move(f));
  }

  void add(FindingCode code, const std::string& value, std::string text) {
    Finding f = who_;
    f.code = code;
    f.value = value;
    f.text = std::move(text);
    report_->findings.push_back(std::move(f));
  }

  ModuleContext& ctx_;
  int job_;
  bankfile::BankSettings s_;
  CheckReport* report_ = nullptr;
  Finding who_;
  bankfile::LineNotes notes_;
  std::vector<Person> people_;
  std::string names_;
  std::unordered_map<AccountKey, FirstSeen, AccountHash> accounts_;
  std::unordered_map<std::string, FirstSeen> tabNs_;
  std::unordered_map<std::string, bool> banks_;
  bool openedBik_ = false;
};

}  // namespace

std::vector<Finding> StaleIndexFindings(ModuleContext& ctx, ui::Progress* progress) {
  std::vector<Finding> out;
  xbase::Cursor& c = ctx.payrollTables->spisTable().cursor();
  for (int order = 1; order <= c.orderCount(); ++order) {
    const std::string index = c.indexInfo(order).path;
    if (progress) {
      if (progress->cancelled()) break;
      progress->stage(w("Проверка индекса ") + index + " (" + std::to_string(order) + w(" из ") +
                          std::to_string(c.orderCount()) + ")",
                      0);
    }
    std::string why;
    try {
      const xbase::IndexSample s = xbase::sampleIndex(c.path(), index);
      if (!s.stale()) continue;
      if (s.unprovable)
        why = w("ключ индекса нельзя сверить с полями таблицы");
      else
        why = w("в индексе ") + std::to_string(s.liveKeyed) + w(" из ") + std::to_string(s.liveRecords) +
              w(" записей");
      if (s.outOfOrder > 0) why += w(", ключей не по порядку ") + std::to_string(s.outOfOrder);
      if (s.beyondTable > 0) why += w(", ключей на несуществующие записи ") + std::to_string(s.beyondTable);
      if (s.keyMismatch > 0) why += w(", ключей не по данным записи ") + std::to_string(s.keyMismatch);
    } catch (const std::exception& e) {
      why = os::errorText(e);
    }
    Finding f;
    f.code = FindingCode::StaleIndex;
    f.value = index;
    // The engine's own words for such an index: it names the index and its
    // table and tells the accountant to rebuild the indexes.
    const std::string head = xbase::DamagedIndexError(index, c.path(), {}).what();
    // An index the engine refuses outright is told in these same words: they
    // are not said twice.
    f.text = why == head ? head : head + " (" + why + ")";
    out.push_back(std::move(f));
  }
  return out;
}

PaymentCheckResult PaymentCheck(ModuleContext& ctx, int job) { return Walk(ctx, job).run(); }

}  // namespace kebank::check
