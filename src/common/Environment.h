// The start-up values that hold for the whole process: directories, the
// report year, the three settings files and the process-wide date format.
#pragma once

#include <string>

#include "common/Dates.h"
#include "common/IniFile.h"

namespace kebank {

struct Environment {
  std::string sDirExe;   // program directory, ends with the path separator
  std::string sDirFirm;  // firm directory relative to sDirExe: empty or ending in "\" (as stored)
  std::string sOtchGod;  // report year, at most 4 characters
  std::string sDirYear;  // year work directory relative to sDirExe (set by the table set)
  IniFile iniMyOrg;      // sDirExe + "MYORG.INI"
  IniFile iniKelta;      // sDirExe + "KELTA.INI"
  IniFile iniFirm;       // sDirExe + sDirFirm + "KELTA.INI"
  std::string shortDateFormat = "dd.mm.yyyy";  // process-wide short date format
  int scaleFactor = 100;
  Clock clock;  // today's date; tests and demos may fix it
};

}  // namespace kebank
