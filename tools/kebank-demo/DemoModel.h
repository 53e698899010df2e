// The content of a demo installation, record by record, before it is written
// to disk. Texts are Windows-1251 (the writer turns them into code page 866),
// money is whole kopecks, dates are day numbers (0 = empty). Every table
// keeps its deleted records, marked, in the place where they are written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kebank::demo {

struct DemoOptions {
  int employees = 1000;
  int year = 2024;
  int month = 3;       // the month of calculation and payment, 1..12
  uint64_t seed = 1;
};

struct Department {  // SHOP.DBF
  std::string kod, name;
  bool deleted = false;
};

struct DeductionKind {  // SPR_YDER.DBF
  std::string kod, name;
  bool vedom = false;
  bool deleted = false;
};

struct Bank {  // BIK.DBF
  std::string bic, name, kodZatr, kod1c;
  bool deleted = false;
};

struct Firm {  // FIRMA.DBF, one record, and the firm's settings
  std::string name, inn, kpp, ogrn, postIdx, address, phone;
  std::string headSurname, headName, headPatron, headPost;
  std::string kodRegion, district, town, street, house, okato, kodGni, regPf;
  int32_t facePi = 0;
  std::string account;  // the firm's settlement account at the salary bank
};

struct Employee {  // SPIS.DBF
  std::string tabN, shop, surname, name, patron;
  bool man = true;
  std::string kodDoc, pspSeries;
  std::optional<int64_t> pspNumber;
  int32_t pspDate = 0, datBorn = 0;
  std::optional<int32_t> kodState;
  std::optional<int32_t> facePi;
  std::string kodRegion, district, town, punkt, type, street, house, kor, flat;
  bool rezident = true;
  std::string inn;
  std::optional<int32_t> insert;  // 1 = marked by the accountant; empty = never written
  std::string pasp;
  int32_t dataIn = 0, dataOut = 0;
  std::string unic;
  std::optional<int32_t> child;
  std::string grajd;
  bool deleted = false;
};

struct ExtRecord {  // EXT_SPIS.DBF
  std::string unic, bnkCard, bnkSchet, bik1, bik2, bik3, card2, card3;
  bool deleted = false;
};

struct Questionnaire {  // ANK.DBF
  std::string unic, email, ftAdress;
  int32_t index = 0;
  int32_t pspDate = 0;
  std::string mbd;
  bool deleted = false;
};

struct Accrual {  // NACH.DBF
  std::string unic, kod;
  int64_t kopecks = 0;
  int32_t month = 0;
  int32_t half = 0;  // 1 first half of the month, 2 second half
  bool deleted = false;
};

struct Deduction {  // YDER.DBF
  std::string unic, kod, surname, note;
  int64_t kopecks = 0;
  int32_t month = 0;
  int32_t date = 0, dateStart = 0, dateEnd = 0;
  bool deleted = false;
};

struct Installation {
  DemoOptions options;
  int32_t paymentDay = 0;  // the 25th of the payment month: settings dates, DBF header dates
  Firm firm;
  std::vector<Department> departments;
  std::vector<DeductionKind> deductionKinds;
  std::vector<Bank> banks;  // banks[0] is the salary bank
  std::vector<Employee> employees;
  std::vector<ExtRecord> extRecords;
  std::vector<Questionnaire> questionnaires;
  std::vector<Accrual> accruals;
  std::vector<Deduction> deductions;
};

// Builds the whole installation from the options; the same options give the
// same installation.
Installation generateInstallation(const DemoOptions& options);

}  // namespace kebank::demo
