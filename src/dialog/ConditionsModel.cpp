// The conditions dialog's logic: loading, rules and confirmation.
#include "dialog/ConditionsModel.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "common/Dates.h"
#include "common/Environment.h"
#include "platform/os/Errors.h"
#include "common/IniFile.h"
#include "common/RunMonth.h"
#include "platform/os/Path.h"
#include "platform/payroll/PayrollApi.h"
#include "platform/text/CodePage.h"
#include "platform/text/Trim.h"
#include "platform/ui/Ui.h"
#include "tables/PayrollTables.h"

namespace kebank::dialog {

namespace {

// Section names of the firm's settings file; the bank's own keys go under kSectionBankZure, the
// rest under these three.
constexpr const char* kMain = "Main";
constexpr const char* kVedom = "Vedom";
constexpr const char* kBank = "Bank";

// Widths of the codes compared with table fields.
constexpr size_t kShopWidth = 8;
// Both kind codes, sVidNY and sVidIspList, are written padded or cut to this width by padCode.
constexpr size_t kKindWidth = 8;
// sBikMan is written at this width, so a seven-character code gains two trailing blanks.
constexpr size_t kBicWidth = 9;

// The last day a date field can show: 31 Dec 9999; the first: 1 Jan 100.
constexpr int32_t kMaxDay = 2958465;
// shownDate treats any stored day outside kMinDay..kMaxDay as never stored, so the date fields,
// limited to years 100..9999, are never given a day they cannot show.
constexpr int32_t kMinDay = -657434;

// Only blanks and tabs are removed, at both ends; a line break or other whitespace stays in the
// text.
std::string trim(std::string_view s) { return std::string(text::trimBoth(s, " \t")); }

// A text of blanks and tabs only counts as empty, so a code stored as eight blanks reads as no
// code at all.
bool blank(std::string_view s) { return trim(s).empty(); }

// Keeps at most the first four characters: "012345" gives "0123", while "12" stays "12".
std::string first4(std::string_view s) { return std::string(s.substr(0, std::min<size_t>(4, s.size()))); }

// The text a closed lookup box shows for a row, built from the source's own list of display
// fields.
std::string displayOf(const LookupSource& src, const LookupRow& row) { return displayText(src.fields(), row); }

}  // namespace

// The index of each caption is the value of filSpis it selects (0 marked through 3 all), and the
// window uses the same index as the radio button's id.
const char* const ConditionsModel::kFilSpisItems[4] = {"Только отмеченных", "Отдел №        ----",
                                                "    ---- Только одного ---", "Всех"};
// Index 0..2 is the vidNY value: item 0 opens the half-month list and item 1 the kind lookup.
const char* const ConditionsModel::kVidNYItems[3] = {"Расчёт", "Только     ----------------- ", "Несколько"};
const char* const ConditionsModel::kBikItems[2] = {"Зарплатный ", "     ------------------------"};
const char* const ConditionsModel::kHalfItems[2] = {"За 1-ю половину месяца", "За месяц"};
// A line's index plus one is the number stored as iIspList, and load maps it back.
const char* const ConditionsModel::kIspListItems[3] = {"1 - заработная плата и т.п.. (ограниченый размер взыскания)",
                                                "2 - не может быть обращено взыскание",
                                                "3 - взыскание применяется без ограничения"};

// Takes a 1-based month, while ConditionFields::mes is 0-based, so callers add one.
std::string ConditionsModel::monthName(int month) { return calendar::monthNameNominative(month); }

// Only job 0 shows the register, payment order, month, account choice and sums groups; any other
// job number gets the list layout. The firm code is shown for every job, while the file name, bank
// details and branch code are always hidden.
Layout layoutForJob(int job) {
  Layout l;
  const bool reg = job == 0;
  l.showReestr = reg;
  l.showPPor = reg;
  l.showKodFirm = true;
  l.showMesBik = reg;
  l.showFileName = false;
  l.showSbB = false;
  l.showSums = reg;
  l.showKodFil = false;
  return l;
}

std::string padCode(std::string_view s, size_t width) {
  // Cut first, then padded with blanks: padCode("AB", 4) gives "AB  ", and padCode("ABCDEF", 4)
  // gives "ABCD".
  std::string r(s.substr(0, std::min(width, s.size())));
  r.resize(width, ' ');
  return r;
}

std::string shopFilterExpression(std::string_view code) {
  const std::string prefix = "SHOP = ";
  const std::string c(code);
  // The first delimiter the code lacks is used, tried in the order double quote, single quote,
  // brackets: A'B gives SHOP = "A'B", and A"B gives SHOP = 'A"B'. An empty code gives SHOP = "".
  if (c.find('"') == std::string::npos) return prefix + "\"" + c + "\"";
  if (c.find('\'') == std::string::npos) return prefix + "'" + c + "'";
  if (c.find(']') == std::string::npos) return prefix + "[" + c + "]";
  // Every delimiter occurs: join double-quoted pieces with CHR(34).
  std::string expr;
  size_t start = 0;
  // Each pass quotes the text up to the next double quote, skipping an empty piece, then adds
  // CHR(34) for that quote. For a"b'c] this gives "a", then +CHR(34), then +"b'c]", so the result
  // is SHOP = "a"+CHR(34)+"b'c]". A leading quote starts the expression with CHR(34) and no plus
  // sign.
  for (;;) {
    const size_t q = c.find('"', start);
    const std::string piece = c.substr(start, q == std::string::npos ? std::string::npos : q - start);
    if (!piece.empty()) {
      if (!expr.empty()) expr += "+";
      expr += "\"" + piece + "\"";
    }
    if (q == std::string::npos) break;
    if (!expr.empty()) expr += "+";
    expr += "CHR(34)";
    start = q + 1;
  }
  return prefix + expr;
}

std::string selectionExpression(int filSpis, std::string_view shopCode8, uint32_t spisRecNo) {
  // Item 2 uses the employee's record number and item 1 the department code. Any value outside
  // 0..3, including -1 for none, gives RECNO() = 1.
  switch (filSpis) {
    case 0: return "INSERT = 1";
    case 1: return shopFilterExpression(shopCode8);
    case 2: return "RECNO() = " + std::to_string(spisRecNo);
    case 3: return "1=1";
    default: return "RECNO() = 1";
  }
}

ConditionsModel::ConditionsModel(Environment& env, ui::Ui& ui, Sources sources, int32_t startDay)
    : env_(env), ui_(ui), src_(sources), startDay_(startDay) {}

// With startDay_ 45000, a stored 0 and a stored 3000000 both show as 45000, while a stored 44000
// shows as itself.
int32_t ConditionsModel::shownDate(int32_t stored) const {
  return stored == 0 || stored < kMinDay || stored > kMaxDay ? startDay_ : stored;
}

// The result always keeps the key it was asked for. A null source or a blank key gives no text and
// record 0, with notFound clear. A key that is not blank sets notFound when it finds no row, or
// finds a row whose record is 0.
LookupValue ConditionsModel::lookupByKey(LookupSource* src, const std::string& key) const {
  LookupValue v;
  v.key = key;
  if (src && !blank(key)) {
    if (auto row = src->find(key)) {
      v.text = displayOf(*src, *row);
      v.recNo = row->recNo;
    }
  }
  v.notFound = !blank(key) && v.recNo == 0;
  return v;
}

void ConditionsModel::setEmployeeFromCurrent() {
  // The caller's employee is the current record: it keeps that place even
  // when other employees share the surname.
  f_.spis = {};
  // With no employee source the lookup stays empty and has no key at all. With a source but no
  // current record, the key is an empty string rather than none.
  if (!src_.spis) return;
  if (auto row = src_.spis->current()) {
    f_.spis.key = row->key;
    f_.spis.text = displayOf(*src_.spis, *row);
    f_.spis.recNo = row->recNo;
  } else {
    f_.spis.key = std::string();
  }
}

// --- rules -------------------------------------------------------------------

void ConditionsModel::applyFilSpisRule() {
  // Only the lookup of the chosen item opens: item 1 the department, item 2 the employee. Items 0,
  // 3 and -1 lock both.
  f_.spisEnabled = f_.filSpis == 2;
  f_.shopEnabled = f_.filSpis == 1;
}

void ConditionsModel::applyVidNYRule() {
  // Item 1 opens the kind lookup and item 0 the half-month list; items 2 and -1 lock both.
  f_.vidNYKindEnabled = f_.vidNY == 1;
  f_.halfEnabled = f_.vidNY == 0;
}

void ConditionsModel::applyBikRule() { f_.bikEnabled = f_.filBik == 1; }

void ConditionsModel::selectFilSpis(int item) {
  // Values outside -1..3 are clamped to the nearer end, so 7 becomes 3 (all) and -4 becomes -1.
  item = std::clamp(item, -1, 3);
  // Choosing the item already selected changes nothing, not even the locks. After leaveDepartment
  // has locked the department lookup, clicking "Отдел" again keeps it locked until another item is
  // chosen first.
  if (item == f_.filSpis) return;
  f_.filSpis = item;
  applyFilSpisRule();
}

void ConditionsModel::selectVidNY(int item) {
  item = std::clamp(item, -1, 2);
  // As in selectFilSpis, choosing the current item leaves halfEnabled and vidNYKindEnabled as they
  // are.
  if (item == f_.vidNY) return;
  f_.vidNY = item;
  applyVidNYRule();
}

void ConditionsModel::chooseSelection(int item) { selectFilSpis(item); }
void ConditionsModel::chooseSums(int item) { selectVidNY(item); }

// Unlike the other two choices, this one reapplies its rule even when the item has not changed.
void ConditionsModel::chooseAccountRule(int item) {
  f_.filBik = std::clamp(item, -1, 1);
  applyBikRule();
}

// Leaving a lookup locks it whatever item is chosen. Only a change of item, or a confirm refused
// for the employee, opens it again.
void ConditionsModel::leaveDepartment() { f_.shopEnabled = false; }
void ConditionsModel::leaveEmployee() { f_.spisEnabled = false; }

namespace {

// A line chosen in a lookup: its key, its record and the text the closed box shows.
void pick(LookupValue& v, const LookupSource* src, const LookupRow& row) {
  // Picking clears notFound, so confirm no longer keeps a stored code that could not be found.
  // With a null source the key and record are still taken, but the box text is empty.
  v.notFound = false;
  v.key = row.key;
  v.recNo = row.recNo;
  v.text = src ? displayOf(*src, row) : std::string();
}

}  // namespace

void ConditionsModel::pickShop(const LookupRow& row) { pick(f_.shop, src_.shop, row); }

void ConditionsModel::pickSpis(const LookupRow& row) {
  pick(f_.spis, src_.spis, row);
  // Moving the table makes the pick its current record, which refusal and confirm read for "Только
  // одного".
  if (src_.spis) src_.spis->moveTo(row.recNo);
}

void ConditionsModel::pickVidNY(const LookupRow& row) { pick(f_.vidNYKind, src_.sprYder, row); }
void ConditionsModel::pickIspVid(const LookupRow& row) { pick(f_.ispVid, src_.sprYder, row); }
void ConditionsModel::pickBik(const LookupRow& row) { pick(f_.bik, src_.bik, row); }

namespace {

// The line of a list whose text the typed text is, blanks and case aside.
int matchLine(const std::string& typed, const std::string* lines, int count) {
  // Both sides are trimmed and upper-cased in Windows-1251 before they are compared, so a month
  // typed in capitals or with blanks around it still selects its line. The result is -1 when no
  // line matches.
  const std::string t = text::upper1251(trim(typed));
  for (int i = 0; i < count; ++i)
    if (text::upper1251(trim(lines[i])) == t) return i;
  return -1;
}

}  // namespace

void ConditionsModel::typeHalf(const std::string& typed) {
  // halfText keeps what was typed for the box to show, while half becomes -1 unless the text
  // equals one of the two lines.
  f_.halfText = typed;
  const std::string lines[2] = {text::w(kHalfItems[0]), text::w(kHalfItems[1])};
  // A typed text chooses a line only when it is that line exactly.
  f_.half = -1;
  for (int i = 0; i < 2; ++i)
    if (typed == lines[i]) f_.half = i;
}

void ConditionsModel::typeMes(const std::string& typed) {
  f_.mesText = typed;
  std::string lines[12];
  // lines[i] holds month i+1, so the index that matches is already the 0-based mes.
  for (int i = 0; i < 12; ++i) lines[i] = monthName(i + 1);
  f_.mes = matchLine(typed, lines, 12);
}

void ConditionsModel::clearWritKind() {
  f_.ispVid = {};
  // The key becomes an empty string rather than none, and notFound is false after the reset. The
  // next confirm therefore does not keep an earlier stored code.
  f_.ispVid.key = std::string();
}

void ConditionsModel::refreshKindTexts() {
  // A missing key is looked up as an empty one, which gives an empty value without notFound.
  f_.vidNYKind = lookupByKey(src_.sprYder, f_.vidNYKind.key.value_or(std::string()));
  f_.ispVid = lookupByKey(src_.sprYder, f_.ispVid.key.value_or(std::string()));
}

void ConditionsModel::chooseKindsInLibrary(payroll::PayrollApi& payroll, tables::Table& sprYder) {
  // The table is closed before the library's two calls and opened again after them. The kind texts
  // are then looked up anew through the sources, because lookupByKey reads what the table now
  // holds.
  sprYder.close();
  payroll.keltaDataModCreat();
  payroll.selectKodYder();
  sprYder.open();
  refreshKindTexts();
}

// --- loading -----------------------------------------------------------------

void ConditionsModel::load() {
  const IniFile& ini = env_.iniFirm;
  const std::string zure = kSectionBankZure;

  // Steps 1 and 2 set the locks that item -1 gives. When the stored item equals the field's
  // starting item and selectFilSpis or selectVidNY returns early, the locks still match the rule.
  f_.shopEnabled = false;                                         // 1
  f_.spisEnabled = false;
  applyVidNYRule();                                               // 2
  // The default 3 selects all employees when no selection was stored.
  selectFilSpis(ini.readInteger(kMain, "iFilSpis", 3));           // 3
  f_.dateSost = startDay_;                                        // 4
  // A department code that SHOP does not hold keeps its key but gets an empty text and notFound.
  f_.shop = lookupByKey(src_.shop, ini.readString(kMain, "sShop", ""));  // 5
  setEmployeeFromCurrent();                                       // 6
  f_.nomReestr = ini.readString(kBank, "sNomReestr", "1");        // 7
  f_.nomPP = ini.readString(kBank, "sNomPP", "1");                // 8
  f_.kodFirm = ini.readString(zure, "sKodFirm", "1234");          // 9
  {                                                               // 10
    const int32_t v = ini.readInteger(kBank, "iIspList", 1);
    f_.ispList = v > 3 ? 0 : (v <= 0 ? -1 : v - 1);
  }
  // When the key is absent, the default code is looked up. If the kinds table lacks it as well,
  // the next line clears notFound, and confirm then stores blanks rather than the default.
  f_.ispVid = lookupByKey(src_.sprYder, ini.readString(kBank, "sVidIspList", text::w("АЛИМ")));  // 11
  f_.ispVid.notFound = f_.ispVid.notFound && ini.valueExists(kBank, "sVidIspList");  // the default is no stored code
  // The payment-order date stays as the clerk last typed it; a date never
  // stored (or out of range) starts at the day of the run.
  f_.datePP = shownDate(ini.readInteger(kBank, "iDatePP", 0));    // 12
  f_.fileBank = ini.readString(kBank, "sFileNameBank", "CardBank.txt");  // 13
  f_.pathBank = ini.readString(kBank, "sPathBank", env_.sDirExe);        // 14
  selectVidNY(ini.readInteger(kVedom, "iFilVidNY", 0));           // 15
  f_.vidNYKind = lookupByKey(src_.sprYder, ini.readString(kVedom, "sVidNY", ""));  // 16
  f_.vidVkl = ini.readString(kBank, "sVidVkl", "");               // 17
  f_.otdBank = ini.readString(zure, "sOtdBank", "0000");          // 18
  // filBank and kodFil both come from sFilBank cut to four characters, so a stored "012345" shows
  // as "0123" in each.
  f_.filBank = first4(ini.readString(zure, "sFilBank", "0000"));  // 19
  f_.bikDetails = ini.readString(zure, "sBIK", "000000000");      // 20
  f_.nameFil = ini.readString(zure, "sNameFil", text::w("Наименование филиала Сбербанка"));  // 21
  f_.dateDog = shownDate(ini.readInteger(zure, "iDateDog", 0));   // 22
  f_.nomShet = ini.readString(zure, "sNomShet", "00000000000000000000");  // 23
  f_.kodFil = first4(ini.readString(zure, "sFilBank", "0000"));   // 24
  // 25: the drop-down width of the income-kind list is the view's.
  f_.bik = lookupByKey(src_.bik, ini.readString(kBank, "sBikMan", "000000000"));  // 26
  // Clamped directly rather than through a select call, and the rule is applied once afterwards.
  f_.filBik = std::clamp(ini.readInteger(kBank, "iFilBik", 0), -1, 1);  // 27
  applyBikRule();
  // Replaces the start day set in step 4 with the stored date; a date never stored still shows the
  // start day through shownDate.
  f_.dateSost = shownDate(ini.readInteger(kMain, "iDateSost", 0));  // 28
  // 29: the font is the view's.
}

void ConditionsModel::applyLayout(const Layout& l) {
  // Runs before activate, which then sets the "..." button from sums; pathBank is never changed
  // here and stays shown.
  vis_.reestr = l.showReestr;
  vis_.pPor = l.showPPor;
  vis_.kodFirm = l.showKodFirm;
  vis_.mes = l.showMesBik;
  vis_.half = l.showMesBik;
  vis_.bik = l.showMesBik;
  vis_.bikLookup = l.showMesBik;
  vis_.fileName = l.showFileName;
  vis_.sbB = l.showSbB;
  vis_.sums = l.showSums;
  vis_.inform = l.showSums;
  vis_.half = l.showSums;
  vis_.mes = l.showSums;
  vis_.vidNYLookup = vis_.sums;
  vis_.kodFil = l.showKodFil;
}

void ConditionsModel::activate() {
  // viewGroupYd is set only here, so the "..." button follows the sums group as the layout left
  // it.
  vis_.vidNYLookup = vis_.sums;  // 1
  vis_.viewGroupYd = vis_.sums;
  // 2: the first page is the view's.
  const int32_t month = CalculationMonth(env_);                 // 3
  // Kept for refusal, which quotes this stored number when it lies outside 1..12.
  storedMonth_ = month;
  f_.mes = month >= 1 && month <= 12 ? month - 1 : -1;           // 4
  f_.mesText = f_.mes >= 0 ? monthName(f_.mes + 1) : std::string();
  f_.half = env_.iniFirm.readBool(kVedom, "b1Half", false) ? 0 : 1;  // 5
  f_.halfText = text::w(kHalfItems[f_.half]);
  // Reapplies the sums rule after the half-month line has been set; vidNY itself stays as load
  // left it.
  applyVidNYRule();                                              // 6
}

void ConditionsModel::restore(const ConditionFields& left) {
  // Every field is replaced, including the lock flags and the month and half-month values that
  // activate set.
  f_ = left;
  // Record 0 means no employee was shown, and the table stays where it is.
  if (src_.spis && f_.spis.recNo != 0) src_.spis->moveTo(f_.spis.recNo);
}

// --- confirmation ------------------------------------------------------------

std::optional<Refusal> ConditionsModel::refusal() const {
  // A month that the list does not hold would leave the month of an earlier
  // run in force, and the register would pay for it without a word.
  if (vis_.mes && (f_.mes < 0 || f_.mes > 11)) {
    // The message starts empty and one of three texts fills it: for typed text that names no
    // month, for a stored month outside 1..12, or for no month chosen at all.
    Refusal r{Refusal::Field::Month, {}};
    if (!blank(f_.mesText))
      r.message = text::w("Месяц «") + trim(f_.mesText) +
                  text::w("» не найден в списке месяцев. Выберите месяц из списка.");
    else if (storedMonth_ < 1 || storedMonth_ > 12)
      r.message = text::w("Месяц расчёта ") + std::to_string(storedMonth_) + text::w(" (ключ iRaschMes") +
                  env_.sOtchGod + text::w(" в разделе [Main] файла ") + env_.iniFirm.path() +
                  text::w(") не из 1..12. Выберите месяц из списка.");
    else
      r.message = text::w("Месяц не выбран. Выберите месяц из списка.");
    return r;
  }
  // "Только одного" takes the employee table's current record: with none,
  // the stored selection would hold nobody and the register would be empty.
  if (f_.filSpis == 2 && (f_.spis.recNo == 0 || !src_.spis || !src_.spis->current()))
    return Refusal{Refusal::Field::Employee,
                   text::w("Сотрудник не выбран. Выберите сотрудника в списке «Только одного».")};
  // No reason found, so confirm goes on to write.
  return std::nullopt;
}

bool ConditionsModel::confirm() {
  IniFile& ini = env_.iniFirm;
  const std::string zure = kSectionBankZure;
  const std::string caption = kMessageCaption;
  // focusRefused in the window calls refusal again to choose which field gets the focus.
  if (const std::optional<Refusal> refused = refusal()) {
    ui_.message(refused->message, caption);
    // The employee lookup locks once left; it opens again to be chosen from.
    if (refused->field == Refusal::Field::Employee) f_.spisEnabled = true;
    return false;
  }

  ini.writeString(kBank, "sNomPP", f_.nomPP);                               // 1
  ini.writeInteger(kBank, "iDatePP", f_.datePP);                            // 2
  ini.writeString(kBank, "sNomReestr", f_.nomReestr);                       // 3
  ini.writeString(kBank, "sFileNameBank", f_.fileBank);                     // 4
  ini.writeString(zure, "sKodFirm", f_.kodFirm);                            // 5
  ini.writeString(kBank, "sPathBank", f_.pathBank);                         // 6
  ini.writeInteger(kBank, "iIspList", f_.ispList >= 0 ? f_.ispList + 1 : 0);  // 7
  // 8. A stored code that the kinds lookup could not find is written back
  // as it was: an unreadable kinds index must not blank the writ deduction
  // for every later run. Clearing the lookup still stores blanks.
  const bool keepStoredKind = f_.ispVid.notFound && blank(f_.ispVid.text);
  ini.writeString(kBank, "sVidIspList",
                  padCode(blank(f_.ispVid.text) && !keepStoredKind ? std::string() : f_.ispVid.key.value_or(std::string()),
                          kKindWidth));
  // A value of -1 for none reloads as -1, because load clamps the item to -1..3.
  ini.writeInteger(kMain, "iFilSpis", f_.filSpis);                          // 9
  // 10: a month that names none is refused above where the month is shown;
  // where it is hidden (the lists), the month of the last run stays.
  if (f_.mes >= 0 && f_.mes < 12) ini.writeInteger(kMain, "iLastMes", f_.mes + 1);
  // Written as shown in the field; load reads it back through shownDate.
  ini.writeInteger(kMain, "iDateSost", f_.dateSost);                        // 11
  ini.writeInteger(kVedom, "iFilVidNY", f_.vidNY);                          // 12
  // The kind is written only for item 1. If the box shows a text without a code, a message says so
  // and neither sVidNY nor sNameNY changes. An empty box writes eight blanks as the code and an
  // empty name.
  if (f_.vidNY == 1) {                                                      // 13
    const bool shows = !blank(f_.vidNYKind.text);
    const std::string code = f_.vidNYKind.key.value_or(std::string());
    if (shows && blank(code)) {
      ui_.message(text::w("Вид не выбран"), caption);
    } else {
      ini.writeString(kVedom, "sVidNY", padCode(shows ? code : std::string(), kKindWidth));
      ini.writeString(kVedom, "sNameNY", f_.vidNYKind.text);
    }
  }
  ini.writeString(zure, "sBIK", f_.bikDetails);                             // 14
  ini.writeString(zure, "sOtdBank", f_.otdBank);                            // 15
  // sFilBank is written again at step 21 when the branch-code group is shown, and that later value
  // is the one the file keeps.
  ini.writeString(zure, "sFilBank", first4(f_.filBank));                    // 16
  ini.writeString(kBank, "sVidVkl", f_.vidVkl);                             // 17
  ini.writeString(zure, "sNameFil", f_.nameFil);                            // 18
  ini.writeInteger(zure, "iDateDog", f_.dateDog);                           // 19
  ini.writeString(zure, "sNomShet", f_.nomShet);                            // 20
  if (vis_.kodFil) ini.writeString(zure, "sFilBank", first4(f_.kodFil));    // 21
  // Set to true on every OK that gets past the refusal check.
  ini.writeBool(kVedom, "bPlatOrd", true);                                  // 22
  // Only the by-BIC item writes sBikMan. Without both a text and a code, the message is shown and
  // sBikMan holds the same words as the message.
  if (f_.filBik == 1) {                                                     // 23
    const std::string notChosen = text::w("Банк не выбран");
    std::string bikMan = notChosen;
    const std::string code = f_.bik.key.value_or(std::string());
    if (!blank(f_.bik.text) && !blank(code)) bikMan = padCode(code, kBicWidth);
    if (bikMan == notChosen) ui_.message(notChosen, caption);
    ini.writeString(kBank, "sBikMan", bikMan);
  }
  ini.writeInteger(kBank, "iFilBik", f_.filBik);                            // 24
  // Only the one-department item builds a code; for other items shopCode stays empty and
  // selectionExpression does not use it. Item 1 with no key gives SHOP = "".
  std::string shopCode;                                                     // 25
  if (f_.filSpis == 1) {
    if (f_.shop.key) {
      // Trimmed, then padded to eight, so " 12 " is stored as "12" followed by six blanks.
      shopCode = padCode(trim(*f_.shop.key), kShopWidth);
      ini.writeString(kMain, "sShop", shopCode);
    } else {
      ui_.message(text::w("Отдел не выбран"), caption);
    }
  }
  // The record comes from the table's current record, not from f_.spis.recNo; for item 2, refusal
  // has already required that one exists.
  uint32_t recNo = 0;                                                       // 26
  if (f_.filSpis == 2 && src_.spis) {
    if (auto row = src_.spis->current()) recNo = row->recNo;
  }
  ini.writeString(kMain, "sFilSpis", selectionExpression(f_.filSpis, shopCode, recNo));
  ini.writeBool(kMain, "bShop", f_.filSpis == 1);                           // 27
  ini.writeBool(kVedom, "b1Half", f_.vidNY == 0 && f_.half == 0);          // 28
  // Runs after every write, so when a truthy result from changeDirectory raises IoError, the
  // settings are already stored.
  const std::filesystem::path exe = os::resolvePath(env_.sDirExe);          // 29
  if (os::changeDirectory(exe))
    throw IoError(text::w("Не удалось перейти в каталог программы: ") + os::shownNative(exe));
  return true;
}

}  // namespace kebank::dialog
