// The conditions dialog without its widgets: the values of every field, the
// enabling and locking rules, loading from the firm's KELTA.INI (FormCreate,
// FormActivate) and confirmation (okClicked), which alone writes the
// settings. The Qt form ConditionsWindow is a view over this object; batch mode
// runs it with no window.
//
// Texts are Windows-1251. Dates are day numbers from 30 Dec 1899.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "dialog/LookupSource.h"

namespace kebank {
struct Environment;
}
namespace kebank::ui {
class Ui;
}
namespace kebank::payroll {
class PayrollApi;
}
namespace kebank::tables {
class Table;
}

namespace kebank::dialog {

// Section "Bank" + the bank word: the keys of this one bank.
inline constexpr const char* kSectionBankZure = "BankZure";

// Caption of the plain message boxes of the dialog.
inline constexpr const char* kMessageCaption = "KeBank";

// What a lookup holds: its key (none at all, or a code) and the text that
// its closed box shows.
struct LookupValue {
  std::optional<std::string> key;
  std::string text;
  uint32_t recNo = 0;  // the record shown; 0 when none
  // A stored code that the lookup could not find (a damaged index, a
  // closed table, a deleted kind); cleared when the user picks or clears.
  bool notFound = false;
};

// The flags of ShowConditions.
struct Layout {
  bool showReestr = true;
  bool showPPor = true;
  bool showKodFirm = true;
  bool showMesBik = true;
  bool showFileName = false;
  bool showSbB = false;
  bool showSums = true;
  bool showKodFil = false;
};
// The layout that ShowConditions gives a job: 0 register, 1 and 2 the lists.
Layout layoutForJob(int job);

// Groups of the dialog that the layout shows or hides.
struct Visibility {
  bool reestr = true;       // "Реестр"
  bool pPor = true;         // "Платежное поручение"
  bool kodFirm = true;      // "Код организации (договор)"
  bool mes = true;          // "Месяц"
  bool half = true;         // the half-month list
  bool bik = true;          // "Выбор карточного счета сотрудника"
  bool bikLookup = true;    // the bank lookup
  bool fileName = true;     // "Имя файла"
  bool sbB = true;          // "Реквизиты банка"
  bool sums = true;         // "Суммы"
  bool vidNYLookup = true;  // the kind lookup of "Суммы"
  bool viewGroupYd = true;  // the "..." button
  bool inform = true;       // "Информирование"
  bool kodFil = true;       // "Код филиала банка"
  bool pathBank = true;     // "Путь записи файла"
};

// The fields of both pages.
struct ConditionFields {
  // "Выбор лиц": -1 none, 0 marked, 1 one department, 2 one employee, 3 all.
  int filSpis = -1;
  LookupValue shop;  // DBLooComShop
  LookupValue spis;  // DBLookComboSpis (key: surname)
  bool shopEnabled = true;
  bool spisEnabled = true;

  // "Суммы": 0 the calculation, 1 one kind, 2 several kinds.
  int vidNY = -1;
  LookupValue vidNYKind;  // RxDBLoComVidNY
  bool vidNYKindEnabled = true;
  // Half-month list: 0 "За 1-ю половину месяца", 1 "За месяц", -1 typed text.
  int half = -1;
  std::string halfText;
  bool halfEnabled = true;
  // Month list: 0..11, -1 none (a typed text or a stored month out of range).
  int mes = -1;
  std::string mesText;

  std::string nomReestr;
  int32_t dateSost = 0;
  std::string nomPP;
  int32_t datePP = 0;

  // "Выбор карточного счета сотрудника": 0 salary account, 1 by BIC, -1 none.
  int filBik = -1;
  LookupValue bik;  // RxDBLookupComboBik
  bool bikEnabled = true;

  std::string fileBank;
  std::string pathBank;

  // "Дополнительные реквизиты"
  std::string kodFirm;
  std::string otdBank;
  std::string filBank;  // branch code of the bank details
  std::string nameFil;
  std::string vidVkl;
  int32_t dateDog = 0;
  std::string nomShet;
  std::string bikDetails;  // EditBIK
  std::string kodFil;      // EditKodFil, at most 4 characters
  int ispList = -1;        // income-kind list: 0..2, -1 none
  LookupValue ispVid;      // RxDBLookupComboIspList
};

// What keeps OK from confirming the dialog as it stands: the field to put
// right and the message that says why (Windows-1251).
struct Refusal {
  enum class Field { Month, Employee };
  Field field = Field::Month;
  std::string message;
};

class ConditionsModel {
 public:
  struct Sources {
    LookupSource* shop = nullptr;     // SHOP.DBF
    LookupSource* spis = nullptr;     // SPIS.DBF, shared with the module
    LookupSource* sprYder = nullptr;  // SPR_YDER.DBF, both kind lookups
    LookupSource* bik = nullptr;      // BIK.DBF
  };

  // startDay: the module's start date, taken once when the module started.
  ConditionsModel(Environment& env, ui::Ui& ui, Sources sources, int32_t startDay);

  ConditionFields& fields() { return f_; }
  const ConditionFields& fields() const { return f_; }
  const Visibility& visibility() const { return vis_; }
  Sources sources() const { return src_; }

  // FormCreate: loads every field from the settings.
  void load();
  // ShowConditions step 4: the groups of the layout, in its order.
  void applyLayout(const Layout& layout);
  // FormActivate: the month of calculation, the half-month list, the rules.
  void activate();

  // --- the user's actions ---
  void chooseSelection(int item);
  void leaveDepartment();
  void leaveEmployee();
  void chooseSums(int item);
  void chooseAccountRule(int item);
  // A line chosen in a lookup list. Choosing an employee moves the employee
  // table to that record.
  void pickShop(const LookupRow& row);
  void pickSpis(const LookupRow& row);
  void pickVidNY(const LookupRow& row);
  void pickIspVid(const LookupRow& row);
  void pickBik(const LookupRow& row);
  // Typed into the half-month or month list: selects the line whose text it
  // is (blanks and letter case aside), none otherwise.
  void typeHalf(const std::string& text);
  void typeMes(const std::string& text);
  // clearWritKindClicked: clears the writ deduction lookup.
  void clearWritKind();
  // kindsButtonClicked: the payroll library's own choice of kinds, with
  // the kinds table closed meanwhile.
  void chooseKindsInLibrary(payroll::PayrollApi& payroll, tables::Table& sprYder);
  // Shows the kinds again after their table changed.
  void refreshKindTexts();

  // The fields as the user left them at an earlier OK of the same run, in
  // place of what loading and activation give; the employee table goes back
  // to the employee that the one-employee lookup showed.
  void restore(const ConditionFields& left);

  // Why OK cannot confirm the fields as they stand, if it cannot: a month
  // text that names no month of the list (where the month is shown), or
  // "Только одного" with no employee to take.
  std::optional<Refusal> refusal() const;

  // okClicked: writes the whole set of conditions, in its order. When
  // refusal() has a reason, it is told in a message, nothing is written and
  // the result is false.
  bool confirm();

  // Day number shown for a stored date: the start date for 0 or an invalid day.
  int32_t shownDate(int32_t stored) const;

  static const char* const kFilSpisItems[4];
  static const char* const kVidNYItems[3];
  static const char* const kBikItems[2];
  static const char* const kHalfItems[2];
  static const char* const kIspListItems[3];
  static std::string monthName(int month);  // 1..12, Windows-1251

 private:
  void applyFilSpisRule();
  void applyVidNYRule();
  void applyBikRule();
  void selectFilSpis(int item);
  void selectVidNY(int item);
  LookupValue lookupByKey(LookupSource* src, const std::string& key) const;
  void setEmployeeFromCurrent();

  Environment& env_;
  ui::Ui& ui_;
  Sources src_;
  int32_t startDay_;
  // The month of calculation as activation read it from the settings.
  int32_t storedMonth_ = 0;
  ConditionFields f_;
  Visibility vis_;
};

// "SHOP = " followed by the department code as a text literal of the table
// engine's expression language. An ordinary code stands between double
// quotes, exactly as the parent program expects; a code that holds a double
// quote takes the first delimiter it does not hold (' or [ ]), and a code
// that holds all three is built from pieces joined with CHR(34).
std::string shopFilterExpression(std::string_view code8);
// The selection expression of an item of "Выбор лиц" (-1 for none).
std::string selectionExpression(int filSpis, std::string_view shopCode8, uint32_t spisRecNo);

// Cut or blank-padded on the right to exactly width characters.
std::string padCode(std::string_view s, size_t width);

}  // namespace kebank::dialog
