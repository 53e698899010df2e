/*
 * Reads the run's month from the firm's KELTA.INI, falling back from iLastMes to the calculation
 * month of the report year, and builds the period text from that month.
 */
#include "common/RunMonth.h"

#include <string>

#include "common/Environment.h"
#include "platform/os/Errors.h"
#include "platform/text/Calendar.h"
#include "platform/text/CodePage.h"

namespace kebank {
namespace {

constexpr const char* kMain = "Main";
constexpr const char* kRunMonthKey = "iLastMes";

// The key carries the report year, so with sOtchGod "2024" it is "iRaschMes2024".
std::string calculationMonthKey(const Environment& env) { return "iRaschMes" + env.sOtchGod; }

}  // namespace

int32_t CalculationMonth(const Environment& env) { return env.iniFirm.readInteger(kMain, calculationMonthKey(env), 1); }

int32_t RunMonth(const Environment& env) {
  const int32_t month = env.iniFirm.readInteger(kMain, kRunMonthKey, CalculationMonth(env));
  if (month >= 1 && month <= 12) return month;
  // Names the key the bad number came from: iLastMes when it is present, otherwise the
  // calculation-month key whose value served as the default.
  const std::string key = env.iniFirm.valueExists(kMain, kRunMonthKey) ? kRunMonthKey : calculationMonthKey(env);
  throw KeBankError(text::w("Месяц формирования вне диапазона 1..12: ") + std::to_string(month) + text::w(" (ключ ") +
                    key + text::w(" в разделе [Main] файла ") + env.iniFirm.path() +
                    text::w("). Выберите месяц в условиях формирования."));
}

std::string PaymentPeriod(const Environment& env) {
  const int32_t month = RunMonth(env);
  // b1Half chooses the genitive half-month wording; otherwise the nominative month name is
  // lower-cased.
  const std::string monthText = env.iniFirm.readBool("Vedom", "b1Half", false)
                                    ? text::w("1-ю половину ") + calendar::monthNameGenitive(month)
                                    : text::lower1251(calendar::monthNameNominative(month));
  return text::w("за ") + monthText + " " + env.sOtchGod + text::w(" г.");
}

}  // namespace kebank
