/*
 * Derives the report year by adding 1998 to OtchGod in 64 bits, so large values cannot overflow;
 * the default 10 gives "2008".
 */
#include "common/ReportYear.h"

#include "common/IniFile.h"

namespace kebank {

std::string ReportYearOf(const IniFile& programKelta) {
  return std::to_string(static_cast<int64_t>(programKelta.readInteger("Main", "OtchGod", 10)) + 1998).substr(0, 4);
}

}  // namespace kebank
