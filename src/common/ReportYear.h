// The report year of an installation: OtchGod in section "Main" of the
// program's KELTA.INI (default 10, read by the settings rules of IniFile)
// plus 1998, as text cut to four characters. The module and the stand-in
// payroll library both read it here, so they always work on the same year.
#pragma once

#include <string>

namespace kebank {

class IniFile;

std::string ReportYearOf(const IniFile& programKelta);

}  // namespace kebank
