// The employee's address as one line of text (from the address parts of the
// current SPIS.DBF record and the region name from the payroll library), and
// single fields of the employee's questionnaire record (ANK.DBF).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kebank {
struct ModuleContext;
}
namespace kebank::tables {
class Table;
}

namespace kebank::bankfile {

// Region name, district, town, settlement, street, "д. " house, "корп. "
// building and "кв. " flat, the non-empty ones joined with ", "; Moscow and
// St Petersburg (77, 78) drop the district and town that repeat the region.
// Empty for a non-resident without a region code.
std::string GetAdresMan(ModuleContext& ctx);

// The named field of the employee's record in the table (opened with its
// index when closed, left open), or an empty text.
std::string GetAnkStr(ModuleContext& ctx, tables::Table& table, std::string_view field);

// The named date field of the employee's record, or 0; leaves the table closed.
int32_t GetAnkDate(ModuleContext& ctx, tables::Table& table, std::string_view field);

// Opens the table when closed and seeks the current employee's key; true when
// the employee's record is now current. Leaves the table open.
bool SeekEmployee(ModuleContext& ctx, tables::Table& table);

}  // namespace kebank::bankfile
