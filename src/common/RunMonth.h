// The month a run pays for. The conditions dialog proposes the month of
// calculation that the payroll program keeps for the report year, and
// stores the month chosen as "Main"/iLastMes of the firm's KELTA.INI. Every
// part of the run (the check before sending, the printed register, the bank
// file's amounts and sums withheld, the journal) takes the month from
// RunMonth, so that they never disagree, even when the key is missing.
#pragma once

#include <cstdint>
#include <string>

namespace kebank {

struct Environment;

// "Main"/iRaschMes followed by the report year (default 1): the month the
// conditions dialog proposes.
int32_t CalculationMonth(const Environment& env);

// "Main"/iLastMes; when missing, the month the dialog proposes
// (CalculationMonth). Throws KeBankError naming the key and the settings
// file when the month is not 1 to 12.
int32_t RunMonth(const Environment& env);

// The period the run pays for, as the register's heading and the check's
// window name it: "за март 2024 г.", or "за 1-ю половину марта 2024 г." when
// only the first half is paid ("Vedom"/b1Half). Windows-1251.
std::string PaymentPeriod(const Environment& env);

}  // namespace kebank
