// A small firm for the bank templates: employees with realistic names and
// amounts, the run's variables, and the per-employee callback that fills the
// variables a real run computes.
#pragma once

#include "TestSupport.h"
#include "platform/report/ReportEngine.h"
#include "platform/text/Calendar.h"
#include "report/Templates.h"

namespace kebank::report::testing {

using namespace kebank::reportengine;
using namespace kebank::reportengine::testing;

// The callbacks capture this, so a BankSample must outlive any report built from it and must stay
// where it was constructed; a copy's lambdas would still read the original.
struct BankSample {
  RowsDataSet data;
  ReportVariables vars;
  PrepareCallbacks cb;
  // Counts calls of the user function's questionnaire lookup; ankFound keeps the result of the
  // latest call.
  int ankSeeks = 0;

  // rows is the number of employees; job 1 also fills the passport and actual addresses on each
  // record.
  explicit BankSample(int job, int rows) {
    using text::w;
    static const char* surnames[] = {"Иванов", "Петрова", "Сидоренко", "Кузнецов", "Смирнова", "Попов",
                                     "Васильева", "Соколов", "Михайлов", "Новикова", "Фёдоров", "Морозова"};
    static const char* names[] = {"Александр", "Мария", "Сергей", "Ольга", "Дмитрий", "Елена"};
    static const char* patrons[] = {"Петрович", "Ивановна", "Николаевич", "Сергеевна", "Викторович", "Андреевна"};
    // Each field cycles with i by a small modulus, so combinations repeat: surname i%12 and first
    // name i%6 both hit index 0 at i = 0, 12, 24.
    for (int i = 0; i < rows; ++i) {
      std::map<std::string, Value> r;
      r["SURNAME"] = Value::text(w(surnames[i % 12]));
      r["NAME"] = Value::text(w(names[i % 6]));
      r["PATRON"] = Value::text(w(patrons[i % 6]));
      r["TAB_N"] = Value::text(std::to_string(1000 + i));
      r["MAN"] = Value::boolean(i % 2 == 0);
      r["REZIDENT"] = Value::boolean(i % 5 != 4);
      // Row 1 is the only row given date 0 in place of a computed birth day.
      r["DAT_BORN"] = Value::date(i == 1 ? 0 : calendar::dayNumber(1970 + i % 30, 1 + i % 12, 1 + i % 28));
      r["PASP"] = Value::text("45 0" + std::to_string(i % 10) + " 12345" + std::to_string(i % 10));
      // Ten-thousandths: row 0 holds 15000 roubles, while row 1 holds 16234 roubles plus 1300,
      // that is 13 kopecks.
      r["INHAND"] = Value::money((15000 + 1234 * int64_t{i}) * 10000 + (i % 7) * 1300);
      // Every fourth row, starting at row 0, carries a 2500-rouble deduction.
      r["YD"] = Value::money(i % 4 == 0 ? 2500'0000 : 0);
      // Row 2 is the only employee whose questionnaire lookup fails.
      r["HAS_ANK"] = Value::boolean(i != 2);
      r["INDEX"] = Value::integer(i % 3 == 0 ? 2 : 1);
      r["PSP_DATE"] = Value::date(calendar::dayNumber(2005 + i % 15, 3, 14));
      r["MBD"] = Value::text(w("ОВД Центрального района г. Новосибирска"));
      r["KART"] = Value::text("4276 8800 1234 " + std::to_string(5000 + i));
      r["SCH"] = Value::text("4081781084400000" + std::to_string(1000 + i));
      data.rows.push_back(std::move(r));
    }
    vars.setText("N_REESTR", "17");
    vars.setText("Period", w("за ноябрь 2026 г."));
    vars.setInteger("DateSost", calendar::dayNumber(2026, 12, 10));
    vars.setText("N_PPOR", "245");
    vars.setInteger("D_PPOR", calendar::dayNumber(2026, 12, 11));
    vars.setText("FioDir", w("Кравченко В. П."));
    vars.setText("FioBux", w("Лебедева Н. А."));
    vars.setText("KODORG", "1234");
    vars.setText("TELBUH", "2-34-56");
    vars.setInteger("RecCount", rows);
    // The firm's name is answered even with no current row. ApTAnk fields are empty unless the
    // latest lookup found the record, and an unknown field gives an empty Value.
    cb.fields = [this](const std::string& alias, const std::string& field) -> Value {
      if (alias == "ApTFirma" && field == "NAME") return Value::text(firmName);
      const auto* r = data.current();
      if (!r) return {};
      if (alias == "ApTAnk" && !ankFound) return {};
      auto it = r->find(field);
      return it == r->end() ? Value() : it->second;
    };
    // Runs for each record and copies that row's amounts, account and card into the run's
    // variables; NotViewMan turns true when the amount in hand is zero.
    cb.onRecord = [this, job] {
      const auto* r = data.current();
      if (!r) return;
      vars.setMoney("InHand", r->at("INHAND").asFixed());
      vars.setBoolean("NotViewMan", r->at("INHAND").asFixed() == 0);
      vars.setMoney("YdIspList", r->at("YD").asFixed());
      vars.setText("SCH_MAN", r->at("SCH").textValue());
      vars.setText("KART_MAN", r->at("KART").textValue());
      if (job == 1) {
        // data.pos + 1 gives each record its own flat number.
        vars.setText("ADRPASP", w("630099, г. Новосибирск, ул. Ленина, д. 12, кв. ") + std::to_string(data.pos + 1));
        vars.setText("ADRFACT", w("630005  г. Новосибирск  ул. Крылова  д. 3"));
      }
    };
    // The lookup stores its result in ankFound, which the fields callback reads for ApTAnk, so
    // those fields show data only after the lookup has run for the current row.
    cb.userFunction = makeBankUserFunction([this] {
      ++ankSeeks;
      const auto* r = data.current();
      ankFound = r && r->at("HAS_ANK").asBool();
      return ankFound;
    });
  }
  // Although these are declared after the constructor, they are initialized before its body runs,
  // as are all default member initializers.
  bool ankFound = false;
  std::string firmName = text::w("ООО «Сибирские промыслы»");
};

}  // namespace kebank::report::testing
