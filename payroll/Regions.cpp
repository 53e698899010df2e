// The table of region names. Codes follow the numbering of the subjects in
// addresses (01 to 79, the autonomous districts 83 to 89, 91 and 92 for
// Crimea and Sevastopol, 99 for Baikonur).
#include "payroll/Regions.h"

#include <array>
#include <cctype>
#include <vector>

#include "platform/text/CodePage.h"

namespace kebank::payroll {
namespace {

// One row of the table: code is the slot the row fills in the names vector built by regionName, so
// it must lie in 0..99; name is UTF-8 and is converted to Windows-1251 only when that vector is
// built.
struct RegionRow {
  int code;
  const char* name;  // UTF-8
};

// Row order does not matter, because each row is placed by its code. Codes with no row (0, 80..82,
// 84, 85, 88, 90, 93..98) give an empty name, and a code listed twice would keep its later row.
constexpr std::array kRegions{
    RegionRow{1, "Республика Адыгея"},
    RegionRow{2, "Республика Башкортостан"},
    RegionRow{3, "Республика Бурятия"},
    RegionRow{4, "Республика Алтай"},
    RegionRow{5, "Республика Дагестан"},
    RegionRow{6, "Республика Ингушетия"},
    RegionRow{7, "Кабардино-Балкарская Республика"},
    RegionRow{8, "Республика Калмыкия"},
    RegionRow{9, "Карачаево-Черкесская Республика"},
    RegionRow{10, "Республика Карелия"},
    RegionRow{11, "Республика Коми"},
    RegionRow{12, "Республика Марий Эл"},
    RegionRow{13, "Республика Мордовия"},
    RegionRow{14, "Республика Саха (Якутия)"},
    RegionRow{15, "Республика Северная Осетия - Алания"},
    RegionRow{16, "Республика Татарстан"},
    RegionRow{17, "Республика Тыва"},
    RegionRow{18, "Удмуртская Республика"},
    RegionRow{19, "Республика Хакасия"},
    RegionRow{20, "Чеченская Республика"},
    RegionRow{21, "Чувашская Республика"},
    RegionRow{22, "Алтайский край"},
    RegionRow{23, "Краснодарский край"},
    RegionRow{24, "Красноярский край"},
    RegionRow{25, "Приморский край"},
    RegionRow{26, "Ставропольский край"},
    RegionRow{27, "Хабаровский край"},
    RegionRow{28, "Амурская область"},
    RegionRow{29, "Архангельская область"},
    RegionRow{30, "Астраханская область"},
    RegionRow{31, "Белгородская область"},
    RegionRow{32, "Брянская область"},
    RegionRow{33, "Владимирская область"},
    RegionRow{34, "Волгоградская область"},
    RegionRow{35, "Вологодская область"},
    RegionRow{36, "Воронежская область"},
    RegionRow{37, "Ивановская область"},
    RegionRow{38, "Иркутская область"},
    RegionRow{39, "Калининградская область"},
    RegionRow{40, "Калужская область"},
    RegionRow{41, "Камчатский край"},
    RegionRow{42, "Кемеровская область"},
    RegionRow{43, "Кировская область"},
    RegionRow{44, "Костромская область"},
    RegionRow{45, "Курганская область"},
    RegionRow{46, "Курская область"},
    RegionRow{47, "Ленинградская область"},
    RegionRow{48, "Липецкая область"},
    RegionRow{49, "Магаданская область"},
    RegionRow{50, "Московская область"},
    RegionRow{51, "Мурманская область"},
    RegionRow{52, "Нижегородская область"},
    RegionRow{53, "Новгородская область"},
    RegionRow{54, "Новосибирская область"},
    RegionRow{55, "Омская область"},
    RegionRow{56, "Оренбургская область"},
    RegionRow{57, "Орловская область"},
    RegionRow{58, "Пензенская область"},
    RegionRow{59, "Пермский край"},
    RegionRow{60, "Псковская область"},
    RegionRow{61, "Ростовская область"},
    RegionRow{62, "Рязанская область"},
    RegionRow{63, "Самарская область"},
    RegionRow{64, "Саратовская область"},
    RegionRow{65, "Сахалинская область"},
    RegionRow{66, "Свердловская область"},
    RegionRow{67, "Смоленская область"},
    RegionRow{68, "Тамбовская область"},
    RegionRow{69, "Тверская область"},
    RegionRow{70, "Томская область"},
    RegionRow{71, "Тульская область"},
    RegionRow{72, "Тюменская область"},
    RegionRow{73, "Ульяновская область"},
    RegionRow{74, "Челябинская область"},
    RegionRow{75, "Забайкальский край"},
    RegionRow{76, "Ярославская область"},
    RegionRow{77, "Москва"},
    RegionRow{78, "Санкт-Петербург"},
    RegionRow{79, "Еврейская автономная область"},
    RegionRow{83, "Ненецкий автономный округ"},
    RegionRow{86, "Ханты-Мансийский автономный округ - Югра"},
    RegionRow{87, "Чукотский автономный округ"},
    RegionRow{89, "Ямало-Ненецкий автономный округ"},
    RegionRow{91, "Республика Крым"},
    RegionRow{92, "Севастополь"},
    RegionRow{99, "Байконур"},
};

}  // namespace

// Only spaces are trimmed, not tabs, and what remains must be one or two ASCII digits. So " 77 "
// gives 77, "5" and "05" both give 5, and "100", "7a" or "" give an empty name before any lookup.
std::string regionName(std::string_view code) {
  while (!code.empty() && code.front() == ' ') code.remove_prefix(1);
  while (!code.empty() && code.back() == ' ') code.remove_suffix(1);
  // At most two digits keeps number within 0..99, which is what keeps the unchecked index into the
  // 100-slot vector below in range.
  if (code.empty() || code.size() > 2) return {};
  int number = 0;
  for (char c : code) {
    // The cast to unsigned char keeps isdigit defined for bytes above 127, such as Windows-1251
    // letters.
    if (!std::isdigit(static_cast<unsigned char>(c))) return {};
    number = number * 10 + (c - '0');
  }
  // Converted to Windows-1251 once, on the first call.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> v(100);
    // The function-local static is built once, and C++ makes its initialisation thread-safe. Slots
    // with no row stay empty strings, so "00" and "88" return an empty name.
    for (const RegionRow& row : kRegions) v[static_cast<size_t>(row.code)] = text::w(row.name);
    return v;
  }();
  return names[static_cast<size_t>(number)];
}

}  // namespace kebank::payroll
