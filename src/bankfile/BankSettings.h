// The conditions of a bank-file run that the employee pass and the line
// writers read from the firm's KELTA.INI. The pass reads them once and hands
// them down, so that a firm of 100,000 employees does not re-read the
// settings file for every line; nothing writes them while the pass runs.
#pragma once

#include <cstdint>
#include <string>

namespace kebank {
struct Environment;
}

namespace kebank::bankfile {

// The bank word: the section "Bank" + kZure holds the organisation code.
inline constexpr const char* kZure = "Zure";
inline constexpr const char* kBankZureSection = "BankZure";

struct BankSettings {
  // The month the run pays for (RunMonth): of the amount, of the sum
  // withheld and of the journal's entry alike.
  int32_t passMonth = 1;
  bool firstHalf = false;   // "Vedom" b1Half
  int32_t iFilVidNY = 0;    // "Vedom" iFilVidNY
  std::string sVidNY;       // "Vedom" sVidNY
  std::string sKodFirm = "1234";  // "BankZure" sKodFirm
  std::string sVidIspList;        // "Bank" sVidIspList (default "АЛИМ")
  int32_t iFilBik = 0;            // "Bank" iFilBik
  std::string sBikMan;            // "Bank" sBikMan
  std::string sTelBuh;            // "Firma" sTelBuh

  // Throws KeBankError when the month is not 1 to 12 (RunMonth).
  static BankSettings read(const Environment& env);
};

// The organisation code names the bank file and fills COMPANY in every
// record: an empty (or blank) code, or one holding control characters,
// cannot be what the bank expects. Returns the message naming the key and
// the settings file, or empty when the code can be used.
std::string OrganisationCodeProblem(const std::string& kodFirm, const std::string& settingsFile);

// True when the card-account rule pays into the account at a chosen bank
// (iFilBik not 0) but no bank is chosen: sBikMan is not a nine-digit code
// (blank, or the dialog's "Банк не выбран") or is all zeros. No employee's
// account is then found, and every line would say "Не указан № для БИК".
bool NoBankChosen(const BankSettings& s);

}  // namespace kebank::bankfile
