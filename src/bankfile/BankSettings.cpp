/*
 * Reads the run's bank settings from the firm's INI file and judges two of them before anything is
 * made. OrganisationCodeProblem gives the message to show for an unusable organisation code, or an
 * empty text when the code is usable. NoBankChosen tells whether a bank filter is switched on
 * without a valid bank code.
 */
#include "bankfile/BankSettings.h"

#include <string_view>

#include "common/Environment.h"
#include "common/RunMonth.h"
#include "platform/text/CodePage.h"
#include "platform/text/Trim.h"

namespace kebank::bankfile {

BankSettings BankSettings::read(const Environment& env) {
  const IniFile& ini = env.iniFirm;
  BankSettings s;
  // The month comes from the run, not from the INI file; the half comes from [Vedom] b1Half.
  s.passMonth = RunMonth(env);
  s.firstHalf = ini.readBool("Vedom", "b1Half", false);
  s.iFilVidNY = ini.readInteger("Vedom", "iFilVidNY", 0);
  s.sVidNY = ini.readString("Vedom", "sVidNY", "");
  s.sKodFirm = ini.readString(kBankZureSection, "sKodFirm", "1234");
  s.sVidIspList = ini.readString("Bank", "sVidIspList", text::w("АЛИМ"));
  s.iFilBik = ini.readInteger("Bank", "iFilBik", 0);
  s.sBikMan = ini.readString("Bank", "sBikMan", "");
  s.sTelBuh = ini.readString("Firma", "sTelBuh", "");
  return s;
}

std::string OrganisationCodeProblem(const std::string& kodFirm, const std::string& settingsFile) {
  const std::string where = text::w(" (ключ sKodFirm в разделе [") + kBankZureSection + text::w("] файла ") +
                            settingsFile + ")";
  // Control characters are checked first, so a code of tabs and blanks is reported for its control
  // characters.
  for (const char c : kodFirm)
    if (static_cast<unsigned char>(c) < 0x20 || c == '\x7F')
      return text::w("Код организации") + where +
             text::w(" содержит управляющие символы. Исправьте код организации в условиях формирования; "
                     "ничего не создано.");
  // An empty code, or one made only of blanks, is refused.
  if (kodFirm.find_first_not_of(' ') == std::string::npos)
    return text::w("Не указан код организации") + where +
           text::w(": он входит в имя файла для банка и в каждую его запись. Укажите код организации в условиях "
                   "формирования; ничего не создано.");
  return {};
}

bool NoBankChosen(const BankSettings& s) {
  // With iFilBik 0 there is no bank filter, so no bank code is needed.
  if (s.iFilBik == 0) return false;
  const std::string_view code = text::trimBoth(s.sBikMan);
  // Example: " 04452 " trims to five digits and counts as no bank chosen; so does "000000000".
  if (code.size() != 9 || code.find_first_not_of("0123456789") != std::string_view::npos) return true;
  return code == "000000000";
}

}  // namespace kebank::bankfile
