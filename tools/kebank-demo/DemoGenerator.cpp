// Generation of the demo installation's records. Every employee draws from a
// random sequence of its own (forked from the seed by its number), so an
// employee's data do not depend on how many employees are asked for.
#include <algorithm>
#include <array>
#include <cstdio>
#include <unordered_map>

#include "BankCodes.h"
#include "DemoModel.h"
#include "DemoNames.h"
#include "DemoRandom.h"
#include "platform/text/Calendar.h"
#include "payroll/Regions.h"
#include "platform/text/CodePage.h"

namespace kebank::demo {
namespace {

using text::w;

// A literal converted once: the generator uses the same few words for
// millions of records.
const std::string& cw(const char* utf8) {
  // Keyed by the literal's address, not its text, so a lookup hashes only a pointer; equal
  // literals stored at different addresses get separate entries, and only literals that live for
  // the whole program may be passed.
  static std::unordered_map<const char*, std::string> converted;
  auto it = converted.find(utf8);
  // Elements of an unordered_map do not move on rehash, so the returned reference stays valid
  // after later insertions.
  if (it == converted.end()) it = converted.emplace(utf8, w(utf8)).first;
  return it->second;
}

// Builds the digits from least significant upward, prepending each n % 36; the do-while yields "0"
// for zero. Example: 1000 = 27 * 36 + 28 gives "RS".
std::string base36(uint64_t n) {
  static const char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string s;
  do {
    s.insert(s.begin(), kDigits[n % 36]);
    n /= 36;
  } while (n != 0);
  return s;
}

using calendar::dayNumber;
using calendar::daysInMonth;

std::string decimal(int64_t n) { return std::to_string(n); }

// Pads with leading zeros up to width and leaves longer numbers whole: zeroPadded(7, 4) is "0007",
// zeroPadded(12345, 4) is "12345".
std::string zeroPadded(int64_t n, int width) {
  std::string s = std::to_string(n);
  if (static_cast<int>(s.size()) < width) s.insert(0, width - s.size(), '0');
  return s;
}

// A place where employees live: region, district and town as the payroll
// product's address fields hold them.
struct Place {
  std::string code, district, town;
  std::vector<std::string> punkts;  // empty entries leave PUNKT empty
  // Relative share in pickPlace; the weights in makePlaces add up to 100, so each is a percentage.
  int weight;
  // Range handed to r.between for the postal index of addresses in this place.
  int32_t indexLo, indexHi;
  std::string authority;  // passport issuing office, for MBD
};

// Each text is converted by w once per run; the second Moscow and St Petersburg entries leave TOWN
// empty, which addressText answers by using DISTRICT instead.
std::vector<Place> makePlaces() {
  auto v = [](std::initializer_list<const char*> l) {
    std::vector<std::string> out;
    for (const char* s : l) out.push_back(w(s));
    return out;
  };
  std::vector<Place> p;
  // Moscow and St Petersburg: DISTRICT holds the region's own name.
  p.push_back({"77", w("Москва"), w("Москва"), v({"", "", "", "", "Москва", "Зеленоград", "Щербинка"}), 17,
               101000, 129999, w("ГУ МВД России по г. Москве")});
  p.push_back({"77", w("Москва"), "", v({"", "", "Москва", "Зеленоград"}), 8, 101000, 129999,
               w("ОВД района Хамовники, г. Москвы")});
  p.push_back({"78", w("Санкт-Петербург"), w("Санкт-Петербург"), v({"", "", "", "Санкт-Петербург", "Колпино", "Пушкин"}),
               7, 190000, 199999, w("ГУ МВД России по г. Санкт-Петербургу и Ленинградской области")});
  p.push_back({"78", w("Санкт-Петербург"), "", v({"", "Санкт-Петербург", "Кронштадт"}), 3, 190000, 199999,
               w("ТП № 45 отдела УФМС России по Санкт-Петербургу, в Невском районе")});
  p.push_back({"50", w("Одинцовский район"), w("Одинцово"), v({"", "", "", "Лесной Городок"}), 5, 143000, 143099,
               w("ОУФМС России по Московской обл. в Одинцовском р-не")});
  p.push_back({"50", w("Люберецкий район"), w("Люберцы"), v({"", "", "Томилино"}), 5, 140000, 140099,
               w("ТП УФМС России по Московской области, в Люберецком районе")});
  p.push_back({"50", w("Ленинский район"), w("Видное"), v({""}), 5, 142700, 142799,
               w("ОУФМС России по Московской обл. в Ленинском р-не")});
  // DISTRICT equal to TOWN.
  p.push_back({"66", w("Екатеринбург"), w("Екатеринбург"), v({"", "", "Екатеринбург"}), 6, 620000, 620999,
               w("ОУФМС России по Свердловской обл. в Ленинском р-не г. Екатеринбурга")});
  // DISTRICT equal to the region's name outside Moscow and St Petersburg.
  p.push_back({"66", w("Свердловская область"), w("Нижний Тагил"), v({""}), 4, 622000, 622999,
               w("Отделом УФМС России по Свердловской области, в г. Нижний Тагил")});
  p.push_back({"16", w("Казань"), w("Казань"), v({""}), 8, 420000, 420999, w("МВД по Республике Татарстан")});
  p.push_back({"23", w("Сочи"), w("Сочи"), v({"", "Адлер"}), 4, 354000, 354999,
               w("Отделом УФМС России по Краснодарскому краю, в Центральном р-не г. Сочи")});
  p.push_back({"23", w("Темрюкский район"), w("Темрюк"), v({"", "Тамань"}), 4, 353500, 353599,
               w("ОВД Темрюкского района Краснодарского края")});
  p.push_back({"54", w("Новосибирск"), w("Новосибирск"), v({""}), 8, 630000, 630999,
               w("ГУ МВД России по Новосибирской области")});
  p.push_back({"47", w("Всеволожский район"), w("Всеволожск"), v({"", "Мурино", "Кудрово"}), 8, 188640, 188699,
               w("ТП № 112 отдела УФМС России по СПб и ЛО, во Всеволожском р-не")});
  p.push_back({"52", w("Нижний Новгород"), w("Нижний Новгород"), v({""}), 8, 603000, 603999,
               w("ГУ МВД России по Нижегородской области")});
  return p;
}

// Address text of the questionnaire's actual address, with its commas.
std::string addressText(DemoRandom& r, const Place& place) {
  const DemoNames& n = demoNames();
  // Starts with a postal index from the place's range and the region's name from
  // payroll::regionName.
  std::string s = decimal(r.between(place.indexLo, place.indexHi)) + ", " + payroll::regionName(place.code);
  const std::string& town = place.town.empty() ? place.district : place.town;
  // A town equal to the region's name is skipped, so a city region is not named twice.
  if (town != payroll::regionName(place.code)) s += cw(", г. ") + town;
  s += ", " + r.pick(n.streetTypes) + ". " + r.pick(n.streets) + cw(", д. ") + decimal(r.between(1, 140));
  // chance takes odds per thousand, so about 15 % of addresses get a building number.
  if (r.chance(150)) s += cw(", корп. ") + decimal(r.between(1, 5));
  s += cw(", кв. ") + decimal(r.between(1, 320));
  return s;
}

// Codes such as "3", "03", "30" and "3A" differ only by a leading zero, a digit or a letter, and
// "Б2" and "А7" start with Cyrillic letters.
std::vector<Department> makeDepartments() {
  const std::array<std::array<const char*, 2>, 20> rows{{
      {"1", "Администрация"}, {"2", "Бухгалтерия"}, {"3", "Цех № 3"}, {"03", "Склад готовой продукции"},
      {"30", "Цех № 30"}, {"3A", "Участок 3А (сборка)"}, {"Б2", "Бригада № 2"}, {"А7", "Автотранспортный цех"},
      {"4", "Отдел кадров"}, {"5", "Отдел снабжения"}, {"6", "Отдел продаж"}, {"7", "Служба охраны"},
      {"8", "Лаборатория"}, {"9", "Ремонтно-механический цех"}, {"10", "Цех № 10"}, {"11", "Цех № 11"},
      {"12", "Инструментальный участок"}, {"20", "Столовая"}, {"21", "Учебный центр"},
      {"99", "Упразднённый отдел"}}};
  std::vector<Department> out;
  for (const auto& row : rows) out.push_back({w(row[0]), w(row[1]), false});
  // Only the last department is deleted; makeEmployee relies on that by drawing from all but the
  // last entry.
  out.back().deleted = true;  // a department closed long ago
  return out;
}

std::vector<DeductionKind> makeDeductionKinds() {
  struct Row {
    const char* kod;
    const char* name;
    bool vedom;
    bool deleted;
  };
  const Row rows[] = {
      {"АВАНС", "Аванс", true, false},
      {"НДФЛ", "Налог на доходы физических лиц", false, false},
      {"АЛИМ", "Алименты по исполнительному листу", false, false},
      {"ИСП", "Взыскание по исполнительному листу", false, false},
      {"ПРОФ", "Профсоюзные взносы", false, false},
      {"СТАРЫЙ", "Вид удержания, отменённый в 2019 году", false, true},
      {"ЗАЙМ", "Погашение займа", false, false},
      {"БАНК", "Перечисление на карточку", true, false},
      {"КАССА", "Выплата через кассу", true, false},
      {"СТРАХ", "Добровольное страхование", false, false},
  };
  std::vector<DeductionKind> out;
  // Rows keep their table order; VEDOM is set only for АВАНС, БАНК and КАССА, and only СТАРЫЙ is
  // deleted.
  for (const Row& row : rows) out.push_back({w(row.kod), w(row.name), row.vedom, row.deleted});
  return out;
}

// Takes its random sequence by value, a fork of the seed, so drawing the made-up BICs moves no
// other sequence.
std::vector<Bank> makeBanks(DemoRandom r) {
  const std::array<std::array<const char*, 2>, 17> known{{
      {"044525225", "ПАО Сбербанк"}, {"044030653", "Северо-Западный банк ПАО Сбербанк"},
      {"046577674", "Уральский банк ПАО Сбербанк"}, {"045004641", "Сибирский банк ПАО Сбербанк"},
      {"042202603", "Волго-Вятский банк ПАО Сбербанк"}, {"044525187", "Банк ВТБ (ПАО)"},
      {"044525593", "АО \"Альфа-Банк\""}, {"044525974", "АО \"Тинькофф Банк\""},
      {"044525823", "Банк ГПБ (АО)"}, {"044525700", "АО \"Райффайзенбанк\""},
      {"044525555", "ПАО \"Промсвязьбанк\""}, {"044525256", "ПАО Росбанк"},
      {"044525214", "ПАО \"Почта Банк\""}, {"044525659", "ПАО \"Московский кредитный банк\""},
      {"044525787", "ПАО \"Банк УРАЛСИБ\""}, {"043469743", "ПАО \"Совкомбанк\""},
      {"049205805", "ПАО \"АК БАРС\" БАНК"}}};
  std::vector<Bank> out;
  int n = 0;
  for (const auto& row : known) {
    ++n;
    // n counts banks from 1: every third known bank gets a four-digit KOD_ZATR and each gets a
    // nine-digit KOD_1C; n = 3 gives "0003" and "000000003".
    out.push_back({row[0], w(row[1]), n % 3 == 0 ? zeroPadded(n, 4) : "", zeroPadded(n, 9), false});
  }
  // Small regional banks, made up.
  const char* towns[] = {"Северный", "Волжский", "Уральский", "Таёжный", "Балтийский", "Донской",
                         "Приокский", "Камский", "Енисейский", "Байкальский", "Невский", "Кубанский"};
  for (const char* town : towns) {
    ++n;
    // Nine digits: "04", a two-digit number from between(1, 99) and five random digits.
    std::string bic = "04" + zeroPadded(r.between(1, 99), 2) + r.digits(5);
    out.push_back({bic, w("КБ \"") + w(town) + w(" кредит\" (ООО)"), "", zeroPadded(n, 9), false});
  }
  // Banks whose licence was revoked: deleted from the directory.
  out.insert(out.begin() + 5, Bank{"044525545", w("АО \"Банк закрыт\""), "", zeroPadded(++n, 9), true});
  out.push_back({"044525001", w("ООО КБ \"Ликвидирован\""), "", zeroPadded(++n, 9), true});
  return out;
}

// Fixed data except the account, whose last seven digits are 1234567 plus the year: 2024 gives
// 1236591.
Firm makeFirm(const DemoOptions& o) {
  Firm f;
  f.name = w("Общество с ограниченной ответственностью \"Северное сияние\"");
  f.inn = "7701234560";  // legal INN with a valid check digit
  f.kpp = "770101001";
  f.ogrn = "1027700123450";
  f.postIdx = "101000";
  f.address = w("г. Москва, ул. Мясницкая, д. 24");
  f.phone = "9212345";
  f.headSurname = w("Петров");
  f.headName = w("Иван");
  f.headPatron = w("Сергеевич");
  f.headPost = w("Генеральный директор");
  f.kodRegion = "77";
  f.district = w("Москва");
  f.town = w("Москва");
  f.street = w("Мясницкая");
  f.house = "24";
  f.okato = "45286555000";
  f.kodGni = "7701";
  f.regPf = "087-101-012345";
  f.facePi = 101000;
  // Twenty digits with a 0 in the ninth place, where a Russian account carries its key;
  // WithControlKey is given the salary bank's BIC along with them.
  f.account = WithControlKey("044525225", "40702810" + std::string("0") + "3800" + zeroPadded(1234567 + o.year, 7));
  return f;
}

// An empty BIC keys the account as if at the salary bank's BIC, while the caller's BIC field stays
// empty.
std::string accountAt(DemoRandom& r, const std::string& bic) {
  return WithControlKey(bic.empty() ? "044525225" : bic, "40817810" + std::string("0") + r.digits(4) + r.digits(7));
}

std::string cardNumber(DemoRandom& r) {
  static const char* kBins[] = {"427638", "427601", "546901", "220220", "220070", "415428", "553691"};
  // A six-digit prefix and nine random digits make 15; LuhnDigit adds the sixteenth. below(7) must
  // match the prefix count.
  std::string digits = kBins[r.below(7)] + r.digits(9);
  return digits + LuhnDigit(digits);
}

// Shared by every employee of one run; o is a reference, so a Context must not outlive the options
// it was built from.
struct Context {
  const DemoOptions& o;
  std::vector<Place> places;
  int totalWeight = 0;
  std::vector<Bank> liveBanks;
  int32_t firstDataDay = 0;  // first day of the first month with payroll data
  int32_t lastDataDay = 0;   // last day of the payment month
};

// Weighted draw: x is walked down the weights. Example: x = 20 passes the first Moscow place (17),
// leaves 3, and lands on the second (8).
const Place& pickPlace(Context& c, DemoRandom& r) {
  int x = static_cast<int>(r.below(static_cast<uint32_t>(c.totalWeight)));
  for (const Place& p : c.places) {
    if (x < p.weight) return p;
    x -= p.weight;
  }
  return c.places.front();
}

int32_t randomDay(DemoRandom& r, int32_t from, int32_t to) {
  // A range that ends before it starts collapses to from: in January firstDataDay is 1 January, so
  // the before-data hiring range yields yearStart itself.
  return static_cast<int32_t>(r.between(from, std::max(from, to)));
}

// placeOut receives a pointer into c.places so the caller's questionnaire can reuse the employee's
// place; it stays valid as long as c.places is not changed.
Employee makeEmployee(Context& c, DemoRandom& r, int number, std::string unic, const std::vector<Department>& deps,
                      const Place*& placeOut) {
  const DemoNames& n = demoNames();
  const DemoOptions& o = c.o;
  Employee e;
  e.unic = std::move(unic);
  // About 95 % of numbers are zero-padded: 42 becomes "00042", otherwise "42".
  e.tabN = r.chance(950) ? zeroPadded(number, 5) : decimal(number);
  // Small departments stay small: the first ones take most of the staff.
  const uint32_t liveDeps = static_cast<uint32_t>(deps.size() - 1);
  // Minimum of two draws over all departments but the deleted last one, so deps needs at least two
  // entries: with 19 live ones, index k comes up with odds (37 - 2k)/361, about 10 % for index 0
  // and 1/361 for index 18.
  e.shop = deps[std::min(r.below(liveDeps), r.below(liveDeps))].kod;
  e.man = r.chance(480);
  const std::string& surname = r.pick(n.surnames);
  e.surname = e.man ? surname : femaleSurname(surname);
  e.name = e.man ? r.pick(n.maleNames) : r.pick(n.femaleNames);
  const FatherName& father = r.pick(n.patronymics);
  e.patron = r.chance(30) ? "" : (e.man ? father.male : father.female);
  if (r.chance(15)) {  // entered with Caps Lock on
    e.surname = text::upper1251(e.surname);
    e.name = text::upper1251(e.name);
  } else if (r.chance(8)) {
    e.name = text::lower1251(e.name);
  }

  // Birth years lie between year - 64 and year - 19; days stop at 28 so every month holds them.
  const int birthYear = static_cast<int>(r.between(o.year - 64, o.year - 19));
  e.datBorn = dayNumber(birthYear, static_cast<int>(r.between(1, 12)), static_cast<int>(r.between(1, 28)));
  // 1 January of the year the employee turns 18, the earliest long-ago hiring date unless 1995 is
  // later.
  const int32_t adult = dayNumber(birthYear + 18, 1, 1);

  // Hiring: mostly years ago; some in the months with payroll data, some
  // after the payment month.
  const int32_t yearStart = dayNumber(o.year, 1, 1);
  // Per thousand: 30 hired after the payment month (up to 31 March next year), 60 within the data
  // months, 60 earlier this year, 10 with no date, the rest before this year.
  const uint32_t hire = r.below(1000);
  if (hire < 30) {
    // These start after lastDataDay, so makePayroll skips every month for them.
    e.dataIn = randomDay(r, c.lastDataDay + 1, dayNumber(o.year + 1, 3, 31));
  } else if (hire < 90) {
    e.dataIn = randomDay(r, c.firstDataDay, c.lastDataDay);
  } else if (hire < 150) {
    e.dataIn = randomDay(r, yearStart, c.firstDataDay - 1);
  } else if (hire < 160) {
    // A zero dataIn is below every monthEnd, so makePayroll treats the employee as hired.
    e.dataIn = 0;  // hiring date never entered
  } else {
    e.dataIn = randomDay(r, std::max(adult, dayNumber(1995, 1, 1)), yearStart - 1);
  }
  // About 1.2 % left during the previous year; a dataOut before yearStart makes makePayroll skip
  // both months.
  if (r.chance(12)) e.dataOut = randomDay(r, dayNumber(o.year - 1, 1, 1), yearStart - 1);

  // Passport.
  if (r.chance(985)) {
    e.kodDoc = "21";
    // Series is two random digits, a space and a two-digit number, e.g. "45 07"; PASP later joins
    // it with the number.
    e.pspSeries = r.digits(2) + " " + zeroPadded(r.between(0, 24), 2);
    e.pspNumber = r.between(100000, 999999);
    // Issued from about age 14 (14 * 366 days after birth) up to 30 days before the year starts.
    e.pspDate = randomDay(r, e.datBorn + 14 * 366, yearStart - 30);
    e.pasp = e.pspSeries + " " + decimal(*e.pspNumber);
  } else {  // foreign passport
    e.kodDoc = "10";
    e.pspSeries = "AB";
    e.pspNumber = r.between(1000000, 9999999);
    e.pspDate = randomDay(r, yearStart - 3000, yearStart - 100);
    e.pasp = "AB " + decimal(*e.pspNumber);
    e.grajd = "860";
  }
  // Citizenship 643 for every holder of a Russian passport; the foreign branch has already set
  // 860.
  if (e.grajd.empty()) e.grajd = "643";
  // About 10 % have no INN; the rest get ten random digits plus two check digits.
  if (r.chance(900)) e.inn = personalInn(r.digits(10));

  // Address.
  const Place& place = pickPlace(c, r);
  placeOut = &place;
  const uint32_t res = r.below(1000);
  // Per thousand: 10 non-residents have no address at all, 6 more are non-residents with an
  // address, and the rest are residents.
  if (res < 10) {  // non-resident without a Russian address
    e.rezident = false;
  } else {
    e.rezident = res >= 16;  // a few non-residents keep a Russian address
    e.kodRegion = place.code;
    e.district = place.district;
    e.town = place.town;
    e.punkt = r.pick(place.punkts);
    e.type = r.pick(n.streetTypes);
    e.street = r.pick(n.streets);
    e.house = decimal(r.between(1, 140));
    if (r.chance(60)) e.house += cw("а");
    if (r.chance(40)) e.house += "/" + decimal(r.between(1, 9));
    if (r.chance(180)) e.kor = r.chance(700) ? decimal(r.between(1, 5)) : cw("А");
    if (r.chance(880)) e.flat = decimal(r.between(1, 320));
    if (r.chance(950)) e.facePi = static_cast<int32_t>(r.between(place.indexLo, place.indexHi));
    e.kodState = 643;
  }
  const uint32_t ins = r.below(1000);
  // Per thousand: 30 get INSERT 1, 20 leave the optional unset, and the rest get 0.
  if (ins < 30) {
    e.insert = 1;
  } else if (ins >= 50) {
    e.insert = 0;
  }  // else never written: blank
  // About 90 % get a child count from below(4); the rest leave CHILD unset.
  if (r.chance(900)) e.child = static_cast<int32_t>(r.below(4));
  return e;
}

// The month's payroll of one employee: accruals in two halves, the income
// tax, writs, the advance and other deductions.
void makePayroll(Context& c, DemoRandom& r, const Employee& e, int64_t salary, bool hasWrit, bool union_,
                 Installation& out) {
  const DemoOptions& o = c.o;
  // Covers the month before the payment month and the payment month itself; in January only
  // January, since the first month is clamped to 1.
  const int firstMonth = std::max(1, o.month - 1);
  for (int m = firstMonth; m <= o.month; ++m) {
    const int32_t monthStart = dayNumber(o.year, m, 1);
    const int32_t day15 = dayNumber(o.year, m, 15);
    const int32_t monthEnd = dayNumber(o.year, m, daysInMonth(o.year, m));
    if (e.dataIn > monthEnd) continue;  // not yet hired
    // A dataOut of 0 means still employed; an earlier dataOut skips the month.
    if (e.dataOut != 0 && e.dataOut < monthStart) continue;

    // Zero or negative amounts are dropped, so a late hire's empty first half writes no row.
    auto accrue = [&](const char* kod, int64_t kopecks, int half) {
      if (kopecks > 0) out.accruals.push_back({e.unic, cw(kod), kopecks, m, half, false});
    };
    // Same filter as accrue; start and end are the period the deduction belongs to, date the day
    // it is withheld.
    auto deduct = [&](const char* kod, int64_t kopecks, int32_t date, int32_t start, int32_t end,
                      std::string note = {}) {
      if (kopecks > 0) out.deductions.push_back({e.unic, cw(kod), e.surname, std::move(note), kopecks, m, date, start, end, false});
    };

    // About 1 % of months; half of them still repay a loan of 5,000 to 20,000 roubles.
    if (r.chance(10)) {  // unpaid leave: nothing accrued, a loan still repaid
      if (r.chance(500)) deduct("ЗАЙМ", r.between(5000, 20000) * 100, monthEnd, day15 + 1, monthEnd);
      continue;
    }
    const bool hiredLate = e.dataIn > day15;
    // Halves in kopecks: salary 5,000,000 gives first (225,000,000 + 50) / 100 = 2,250,000,
    // rounded to the nearest kopeck, and second 2,750,000; hired after the 15th, first is 0 and
    // second is half the salary.
    int64_t first = hiredLate ? 0 : (salary * 45 + 50) / 100;
    int64_t second = hiredLate ? salary / 2 : salary - first;
    accrue("ОКЛАД", first, 1);
    accrue("ОКЛАД", second, 2);
    int64_t bonus = 0;
    if (r.chance(400)) {
      // A bonus of 10 to 50 % of the salary in about 40 % of months.
      bonus = salary * r.between(10, 50) / 100;
      accrue("ПРЕМИЯ", bonus, 2);
    }
    int64_t leave = 0;
    if (r.chance(60)) {
      // Holiday pay of 15,000 to 90,000 roubles, in either half.
      leave = r.between(1500000, 9000000);
      accrue("ОТПУСК", leave, r.chance(500) ? 1 : 2);
    }
    const int64_t total = first + second + bonus + leave;
    // The deleted duplicate is not in total, so it changes no deduction.
    if (r.chance(25)) {  // an accrual entered twice and deleted
      out.accruals.push_back({e.unic, cw("ОКЛАД"), second, m, 2, true});
    }

    // Income tax: 13 %, in whole roubles.
    const int64_t tax = (total * 13 + 5000) / 10000 * 100;
    deduct("НДФЛ", tax, monthEnd, monthStart, monthEnd);
    int64_t writFirst = 0;
    if (hasWrit) {
      // A quarter of the first half is withheld on the 15th and the rest of a quarter of net pay
      // at month end: first 2,250,000, total 5,000,000 and tax 650,000 give 562,500 and 1,087,500
      // - 562,500 = 525,000.
      writFirst = first / 4;
      const int64_t writAll = (total - tax) / 4;
      // The writ number depends only on the length of unic, so both parts of a month carry the
      // same note: a two-character unic gives 174.
      const std::string note = cw("исп. лист № ") + decimal(100 + (e.unic.size() * 37) % 900);
      deduct("АЛИМ", writFirst, day15, monthStart, day15, note);
      deduct("АЛИМ", writAll - writFirst, monthEnd, day15 + 1, monthEnd, note);
    }
    // The advance pays out the first half less the writ already withheld; for a late hire it is 0
    // and no row is written.
    const int64_t advance = first - writFirst;
    deduct("АВАНС", advance, dayNumber(o.year, m, 20), day15 + 1, monthEnd);
    // Union dues are 1 % of total, rounded to the nearest kopeck.
    if (union_) deduct("ПРОФ", (total + 50) / 100, monthEnd, day15 + 1, monthEnd);
    if (r.chance(30)) {  // withheld on the 16th: the first day of the second half
      deduct("ИСП", r.between(500, 3000) * 100, day15 + 1, day15 + 1, day15 + 1, cw("штраф ГИБДД"));
    }
    if (r.chance(8)) deduct("ЗАЙМ", total + r.between(100, 5000) * 100, monthEnd, day15 + 1, monthEnd);  // more than earned
    if (r.chance(25)) {  // a deduction entered by mistake and deleted
      // A deleted tax row 100 roubles above the real one, for the same period.
      out.deductions.push_back({e.unic, cw("НДФЛ"), e.surname, {}, tax + 10000, m, monthEnd, monthStart, monthEnd, true});
    }
  }
}

}  // namespace

Installation generateInstallation(const DemoOptions& o) {
  Installation inst;
  inst.options = o;
  inst.paymentDay = dayNumber(o.year, o.month, 25);
  // Streams forked from the root: 1 for banks, 2 for orphan rows, 1000 + i for employee i; firm,
  // departments and deduction kinds draw nothing.
  DemoRandom root(o.seed);
  inst.firm = makeFirm(o);
  inst.departments = makeDepartments();
  inst.deductionKinds = makeDeductionKinds();
  inst.banks = makeBanks(root.fork(1));

  Context c{o, makePlaces(), 0, {}, 0, 0};
  for (const Place& p : c.places) c.totalWeight += p.weight;
  for (const Bank& b : inst.banks)
    if (!b.deleted) c.liveBanks.push_back(b);
  // Must match makePayroll's first month, max(1, month - 1), so the hiring ranges line up with the
  // months paid.
  c.firstDataDay = dayNumber(o.year, std::max(1, o.month - 1), 1);
  c.lastDataDay = dayNumber(o.year, o.month, daysInMonth(o.year, o.month));

  // A reference into inst.banks, valid because the bank list is not changed after this; it is
  // 044525225, the BIC the firm's account uses.
  const std::string& salaryBic = inst.banks.front().bic;
  inst.employees.reserve(o.employees);
  for (int i = 0; i < o.employees; ++i) {
    // Employee i draws only from its own fork, so the order of draws inside this loop decides
    // every value: adding a draw before the salary changes that employee's salary but no other
    // employee's.
    DemoRandom r = root.fork(1000 + static_cast<uint64_t>(i));
    const int number = i + 1;
    // About 3 % get "00" and the decimal number, the rest base 36: number 1000 gives "001000" or
    // "RS"; both fit the eight-character UNIC field.
    std::string unic = r.chance(30) ? "00" + decimal(number) : base36(number);
    const Place* place = nullptr;
    Employee e = makeEmployee(c, r, number, std::move(unic), inst.departments, place);
    // About one in forty employee records is deleted, and always one in the
    // middle of a firm of ten or more.
    e.deleted = r.chance(25) || (o.employees >= 10 && i == o.employees / 2);

    // Extended record: card and accounts.
    if (r.chance(930)) {
      ExtRecord x;
      x.unic = e.unic;
      // About 80 % the salary bank, 3 % an empty BIC, 17 % a live bank drawn at random.
      x.bik1 = r.chance(800) ? salaryBic : (r.chance(150) ? "" : r.pick(c.liveBanks).bic);
      x.bnkSchet = accountAt(r, x.bik1);
      if (r.chance(950)) x.bnkCard = cardNumber(r);
      if (r.chance(150)) {
        x.bik2 = r.pick(c.liveBanks).bic;
        x.card2 = accountAt(r, x.bik2);
        if (r.chance(350)) {
          x.bik3 = r.chance(200) ? x.bik2 : r.pick(c.liveBanks).bic;
          x.card3 = accountAt(r, x.bik3);
        }
      }
      // The deleted copy keeps bik2, bik3 and the second and third accounts, gets a new account
      // and card, and precedes the live row.
      if (r.chance(25)) {  // the old account, closed: a deleted row with the same code
        ExtRecord old = x;
        old.bnkSchet = accountAt(r, old.bik1);
        old.bnkCard = cardNumber(r);
        old.deleted = true;
        inst.extRecords.push_back(old);
      }
      inst.extRecords.push_back(std::move(x));
    }

    // Questionnaire.
    if (r.chance(900)) {
      Questionnaire q;
      q.unic = e.unic;
      if (r.chance(800)) {
        const DemoNames& n = demoNames();
        // Transliterated surname, a dot and the first byte of the name, which is one letter in
        // Windows-1251.
        q.email = transliterate(e.surname) + "." + transliterate(e.name.substr(0, 1));
        if (r.chance(500)) q.email += decimal(r.between(1, 99));
        q.email += "@" + r.pick(n.emailDomains);
        // Longer addresses are dropped rather than cut, since EMAIL holds 30 characters.
        if (q.email.size() > 30) q.email.clear();
      }
      // About 30 % take a second place; that extra draw shifts every later value of this employee.
      q.ftAdress = r.chance(700) ? addressText(r, *place) : addressText(r, pickPlace(c, r));
      q.index = r.chance(300) ? 1 : 0;
      q.pspDate = r.chance(950) ? e.pspDate : 0;
      q.mbd = place->authority;
      // Appends a unit code built from the region code: region 77 and draw 42 give "770-042".
      if (r.chance(700)) q.mbd += cw(", код подразделения ") + place->code + "0-" + zeroPadded(r.between(1, 99), 3);
      // Cut to the width of MBD; one byte is one character in Windows-1251, so no letter is split.
      if (q.mbd.size() > 100) q.mbd.resize(100);
      if (r.chance(25)) {
        // The deleted copy without email is written before the live record with the same unic.
        Questionnaire old = q;
        old.email.clear();
        old.deleted = true;
        inst.questionnaires.push_back(old);
      }
      inst.questionnaires.push_back(std::move(q));
    }

    // About 10 % get any kopeck amount in 20,000..250,000 roubles, the rest whole roubles in the
    // same range.
    const int64_t salary = r.chance(100) ? r.between(2000000, 25000000) : r.between(20000, 250000) * 100;
    const bool hasWrit = r.chance(50);
    const bool union_ = r.chance(200);
    makePayroll(c, r, e, salary, hasWrit, union_, inst);
    inst.employees.push_back(std::move(e));
  }

  // Rows that belong to no employee.
  DemoRandom r = root.fork(2);
  // One more per thousand employees: 1000 gives 2, numbered from Z900000.
  const int orphans = 1 + o.employees / 1000;
  for (int i = 0; i < orphans; ++i) {
    ExtRecord x;
    x.unic = "Z" + decimal(900000 + i);
    x.bik1 = salaryBic;
    x.bnkSchet = accountAt(r, x.bik1);
    x.bnkCard = cardNumber(r);
    inst.extRecords.push_back(x);
    // Questionnaire fields in order: unic, email, address, INDEX, PSP_DATE, MBD, deleted.
    inst.questionnaires.push_back({x.unic, "", w("г. Москва, ул. Ленина, д. 1"), 0, 0, "", false});
  }
  return inst;
}

}  // namespace kebank::demo
