#include "bankfile/BankSettings.h"

#include "common/Environment.h"
#include "platform/text/CodePage.h"

namespace kebank::bankfile {

BankSettings BankSettings::read(const Environment& env) {
  const IniFile& ini = env.iniFirm;
  BankSettings s;
  s.passMonth = ini.readInteger("Main", "iLastMes", 12);
  s.writsMonth = ini.readInteger("Main", "iLastMes", 1);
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

}  // namespace kebank::bankfile
