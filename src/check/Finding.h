// A finding of the check made before a run's files leave: what is wrong, for
// which employee, in words the accountant reads. The check itself
// (PaymentCheck) produces them; the problem window, batch mode's standard
// output and the text file saved beside the bank file show them.
//
// Texts are Windows-1251, like every text of the module.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kebank::check {

enum class FindingCode {
  NoAccount,         // no card account for the chosen rule
  AccountFormat,     // the account is not 20 digits
  AccountKey,        // the account's control digit does not match its bank's BIC
  CardLuhn,          // the card number fails the Luhn check or is not 16-19 digits
  DuplicateAccount,  // two selected employees share one account
  DuplicateTabN,     // two selected employees share a personnel number
  NoPay,             // nothing to pay: left out of the file
  MissingData,       // passport, its date or place, birth date or address missing
  TextCut,           // a value longer than its field
  TextChanged,       // characters the file cannot carry were replaced
  BankUnknown,       // the chosen BIC is not in BIK.DBF
  StaleIndex,        // an index of the employee table does not match the table
};

// All codes, in the order above (the order counts are shown in).
const std::vector<FindingCode>& AllFindingCodes();

// "NO_ACCOUNT", "ACCOUNT_FORMAT", ...: the code as batch mode prints it.
std::string_view CodeName(FindingCode code);
// A short Russian title of the code for the problem window's counts (Windows-1251).
std::string CodeTitle(FindingCode code);
// True for the codes whose employees "exclude employees with errors" leaves
// out of the register and the file: a payment that would go to no account or
// to a wrong one.
bool IsExcludable(FindingCode code);

struct Finding {
  FindingCode code = FindingCode::NoAccount;
  int32_t recNo = 0;     // record number in SPIS.DBF; 0 for a finding about no one employee (an index)
  std::string tabN;      // personnel number, as stored (trimmed)
  std::string fullName;  // surname, name, patronymic
  std::string value;     // the value at fault (an account, a card, a field's text); may be empty
  std::string text;      // what is wrong and what to do, in Russian
};

struct CheckReport {
  std::vector<Finding> findings;  // in the order of the selection's walk; run-wide findings first
  int64_t employees = 0;          // employees checked

  bool clean() const { return findings.empty(); }
  // How many findings of each code (codes with none are absent).
  std::map<FindingCode, int64_t> counts() const;
  // Record numbers of the employees that "exclude employees with errors"
  // leaves out, sorted, each once.
  std::vector<int32_t> excludableRecords() const;
};

// What the user decides when the check has findings.
enum class ProblemChoice {
  Continue,          // run as the conditions say
  ExcludeProblems,   // leave the employees of IsExcludable findings out of the register and the file
  BackToConditions,  // show the conditions dialog again
  Stop,              // end the run before anything is written
};

// One finding as batch mode prints it, without the line end:
// CODE<TAB>record number<TAB>personnel number<TAB>full name<TAB>text.
// Tabs and line breaks inside the values become blanks. Windows-1251.
std::string BatchLine(const Finding& f);

// The whole list as a text for the accountant (Windows-1251, CR LF line
// ends): a heading, the counts per code, then one line per finding.
std::string ReportText(const CheckReport& report, std::string_view heading);

}  // namespace kebank::check
