#include "report/Templates.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <fstream>

#include "BankSample.h"
#include "platform/report/ReportRender.h"
#include "report/AmountInWords.h"

namespace kebank::report {

// The report engine that lays out and renders the module's documents.
using namespace kebank::reportengine;
namespace {

using namespace kebank::report::testing;
using text::w;

const JobTemplates& templates() {
  static const JobTemplates rep;
  return rep;
}

int rowOf(const PreparedReport& r, const TextRun* run) {
  // Row index on page 1 from the LINE# runs that share the run's top.
  for (const auto& t : r.pages[0].texts)
    if (std::abs(t.clipY - run->clipY) < 0.01 && std::abs(t.clipX - 40) < 0.01) return t.text.toInt();
  return -1;
}

const TextRun* cellOfRow(const PreparedReport& r, int line, double columnX) {
  const Found lineRun = findRun(r, std::to_string(line), 40);
  if (!lineRun.run) return nullptr;
  for (const auto& t : r.pages[lineRun.page].texts)
    if (std::abs(t.clipX - columnX) < 0.01 && std::abs(t.clipY - lineRun.run->clipY) < 0.01) return &t;
  return nullptr;
}

// The whole text of a row's cell: its wrapped lines joined by a blank.
std::string cellText(const PreparedReport& r, int line, double columnX) {
  const Found lineRun = findRun(r, std::to_string(line), 40);
  if (!lineRun.run) return "<no row>";
  std::string out;
  for (const auto& t : r.pages[lineRun.page].texts)
    if (std::abs(t.clipX - columnX) < 0.01 && std::abs(t.clipY - lineRun.run->clipY) < 0.01)
      out += (out.empty() ? "" : " ") + t.text.toStdString();
  return out;
}

TEST(BankTemplates, PagesAndBandsAsDesigned) {
  const auto& reg = templates().registerTemplate();
  const auto& open = templates().openingTemplate();
  const auto& remake = templates().reissueTemplate();
  EXPECT_EQ(reg.name, "frRepPlBank");
  EXPECT_TRUE(reg.page.landscape);
  EXPECT_TRUE(open.page.landscape);
  EXPECT_FALSE(remake.page.landscape);
  EXPECT_EQ(&templates().reportFor(1), &open);
  EXPECT_THROW(templates().reportFor(3), std::out_of_range);
  EXPECT_DOUBLE_EQ(reg.band(BandKind::ReportTitle)->height, 100);
  EXPECT_DOUBLE_EQ(reg.band(BandKind::ReportSummary)->height, 164);
  EXPECT_TRUE(reg.band(BandKind::MasterData)->lastRowWithSummary);
  EXPECT_TRUE(remake.band(BandKind::MasterData)->lastRowWithSummary);
  // Only the register leaves out rows that do not pay; the lists keep everyone.
  EXPECT_FALSE(reg.band(BandKind::MasterData)->skipWhen.empty());
  EXPECT_TRUE(open.band(BandKind::MasterData)->skipWhen.empty());
  EXPECT_TRUE(remake.band(BandKind::MasterData)->skipWhen.empty());
  EXPECT_TRUE(open.band(BandKind::MasterData)->grow);
  EXPECT_EQ(open.band(BandKind::MasterData)->beforeRow.size(), 1u);
  // Every cell lies on the paper.
  for (const auto* t : {&reg, &open, &remake})
    for (const auto& b : t->bands)
      for (const auto& c : b.cells) EXPECT_LE(c.x + c.w, t->page.width) << t->name << " " << c.source;
}

TEST(BankTemplates, RegisterTotalsAndSpellsTheSum) {
  BankSample s(0, 2);
  s.data.rows[0]["INHAND"] = Value::money(1000'2500);
  s.data.rows[1]["INHAND"] = Value::money(234'2500);
  const PreparedReport r = prepare(templates().registerTemplate(), s.data, s.vars, s.cb);
  ASSERT_EQ(r.pages.size(), 1u);
  EXPECT_TRUE(findRun(r, "1 234,50", 532).run);
  EXPECT_TRUE(findRun(r, "1 000,25", 532).run);
  EXPECT_TRUE(findRun(r, utf8(fromCp1251(w("Одна тысяча двести тридцать четыре руб. 50 коп."))), 172).run);
  EXPECT_TRUE(findRun(r, utf8(fromCp1251(w("10 декабря 2026 г."))), 416).run);
  EXPECT_TRUE(findRun(r, utf8(fromCp1251(w("от ООО «Сибирские промыслы»")))).run);
  // The heading names the period paid for.
  EXPECT_TRUE(findRun(r, utf8(fromCp1251(w("на зачисление денежных средств на карточные счета сотрудников "
                                            "за ноябрь 2026 г."))),
                      112)
                  .run);
  EXPECT_TRUE(findRun(r, utf8(fromCp1251(w("Иванов Александр Петрович"))), 112).run);
  EXPECT_TRUE(findRun(r, "2 500,00", 728).run);
}

TEST(BankTemplates, LastRegisterRowKeepsWithTheSummary) {
  // Landscape page 1: 793.7 - 76 - 100 - 56 = 561.7 units for rows: 23 rows fit,
  // but 23 rows and the summary (164) do not; 16 rows and the summary do.
  BankSample fits(0, 16);
  const PreparedReport one = prepare(templates().registerTemplate(), fits.data, fits.vars, fits.cb);
  EXPECT_EQ(one.pages.size(), 1u);
  BankSample full(0, 23);
  const PreparedReport two = prepare(templates().registerTemplate(), full.data, full.vars, full.cb);
  ASSERT_EQ(two.pages.size(), 2u);
  EXPECT_EQ(findRun(two, "22", 72).page, 0);
  EXPECT_EQ(findRun(two, "23", 72).page, 1);
  // A row that pays nothing is not printed and takes no number: the
  // numbering is the bank file's, and the last printed row still keeps with
  // the summary.
  BankSample skipped(0, 24);
  skipped.data.rows[5]["INHAND"] = Value::money(0);
  const PreparedReport s = prepare(templates().registerTemplate(), skipped.data, skipped.vars, skipped.cb);
  ASSERT_EQ(s.pages.size(), 2u);
  EXPECT_FALSE(findRun(s, "24", 72).run);
  EXPECT_EQ(findRun(s, "23", 72).page, 1);
  EXPECT_EQ(findRun(s, utf8(fromCp1251(w("Сотрудников: 23"))), 396).page, 1);
  // Continuation pages name the register; every page says which sheet it is.
  EXPECT_TRUE(findRun(s, utf8(fromCp1251(w("Лист 1 из 2"))), 692).run);
  EXPECT_EQ(findRun(s, utf8(fromCp1251(w("Лист 2 из 2"))), 692).page, 1);
  EXPECT_EQ(findRun(s, utf8(fromCp1251(w("Реестр № 17"))), 72).page, 1);
  EXPECT_EQ(findRun(s, utf8(fromCp1251(w("от 10 декабря 2026 г."))), 492).page, 1);
  EXPECT_EQ(findRun(two, utf8(fromCp1251(w("Итого"))), 72).page, 1);
}

TEST(BankTemplates, OpeningListSeeksTheQuestionnaireForEveryRow) {
  BankSample s(1, 4);
  const PreparedReport r = prepare(templates().openingTemplate(), s.data, s.vars, s.cb);
  EXPECT_EQ(s.ankSeeks, 4);
  const std::string pasp1 = utf8(fromCp1251(w("630099, г. Новосибирск, ул. Ленина, д. 12, кв. 1")));
  // Row 1 (INDEX 2): the registration column shows the passport address, wrapped.
  const TextRun* reg1 = cellOfRow(r, 1, 706);
  ASSERT_TRUE(reg1);
  EXPECT_EQ(cellText(r, 1, 706), pasp1);
  EXPECT_NE(reg1->text.toStdString(), pasp1);
  // Row 2 (INDEX 1): the actual address. Its birth date is empty: an empty cell.
  EXPECT_EQ(cellText(r, 2, 706), utf8(fromCp1251(w("630005  г. Новосибирск  ул. Крылова  д. 3"))));
  EXPECT_EQ(cellOfRow(r, 2, 242), nullptr);
  EXPECT_TRUE(cellOfRow(r, 1, 242));
  EXPECT_EQ(cellOfRow(r, 1, 242)->text.toStdString(), "01.01.1970");
  // Row 3 has no questionnaire: passport date and place print empty.
  EXPECT_EQ(cellOfRow(r, 3, 894), nullptr);
  EXPECT_EQ(cellOfRow(r, 3, 954), nullptr);
  ASSERT_TRUE(cellOfRow(r, 4, 894));
  EXPECT_EQ(cellOfRow(r, 4, 894)->text.toStdString(), "14.03.2008");
  // Sex and residency.
  EXPECT_EQ(cellOfRow(r, 1, 218)->text.toStdString(), "М");
  EXPECT_EQ(cellOfRow(r, 2, 218)->text.toStdString(), "Ж");
  EXPECT_EQ(cellOfRow(r, 1, 686)->rotation, 90);
  EXPECT_EQ(cellOfRow(r, 1, 686)->text.toStdString(), "Да");
  BankSample five(1, 5);  // the fifth is not a resident
  const PreparedReport r5 = prepare(templates().openingTemplate(), five.data, five.vars, five.cb);
  EXPECT_EQ(cellOfRow(r5, 5, 686)->text.toStdString(), "Нет");
  // The band grew for the wrapped addresses; all cells of a row share its height.
  EXPECT_GT(reg1->clipH, 24);
  EXPECT_FLOAT_EQ(cellOfRow(r, 1, 40)->clipH, reg1->clipH);
  EXPECT_EQ(rowOf(r, reg1), 1);
}

TEST(BankTemplates, ReissueListShowsCardsAndAccounts) {
  BankSample s(2, 3);
  const PreparedReport r = prepare(templates().reissueTemplate(), s.data, s.vars, s.cb);
  ASSERT_EQ(r.pages.size(), 1u);
  EXPECT_FALSE(r.pages[0].landscape);
  EXPECT_TRUE(findRun(r, "4276 8800 1234 5001", 112).run);
  EXPECT_TRUE(findRun(r, "40817810844000001002", 396).run);
  EXPECT_TRUE(findRun(r, utf8(fromCp1251(w("Лебедева Н. А."))), 368).run);
  EXPECT_FALSE(findRun(r, utf8(fromCp1251(w("Итого")))).run);
  // Whose card it is: the holder's name and personnel number beside it.
  const Found card = findRun(r, "4276 8800 1234 5001", 112);
  const Found holder = findRun(r, utf8(fromCp1251(w("Петрова Мария Ивановна"))), 532);
  ASSERT_TRUE(holder.run);
  EXPECT_FLOAT_EQ(holder.run->clipY, card.run->clipY);
  EXPECT_FLOAT_EQ(findRun(r, "1001", 692).run->clipY, card.run->clipY);
}

TEST(BankUserFunction, ServesItsNamesAndLeavesOthersAlone) {
  SymbolTable sym;
  int seeks = 0;
  UserFunctionHandler h = makeBankUserFunction([&] { return ++seeks == 1; });
  ReportVariables vars;
  vars.setMoney("Total", 1234'5000);
  auto eval = [&](const std::string& src) {
    const Expression e = Expression::parse(src, sym);
    std::vector<size_t> slotIds;
    for (const auto& n : sym.variables) slotIds.push_back(vars.slot(n));
    EvalContext ctx;
    ctx.vars = &vars;
    ctx.varSlots = &slotIds;
    ctx.symbols = &sym;
    ctx.userFunction = &h;
    return e.evaluate(ctx);
  };
  const std::string words = w("Одна тысяча двести тридцать четыре руб. 50 коп.");
  EXPECT_EQ(eval("Sum_Propis([Total])").asText(), words);
  EXPECT_EQ(eval("SUM_PROPIS(Total)").asText(), words);
  EXPECT_EQ(eval("sum_propis('12.3456')").asText(), w("Двенадцать руб. 34 коп."));
  EXPECT_TRUE(eval("ANK_GO_SP(15)").asBool());
  EXPECT_FALSE(eval("Ank_Go_Sp(1)").asBool());
  EXPECT_EQ(seeks, 2);
  EXPECT_TRUE(eval("OTHER(1)").isNull());

  // The handler leaves another name's result as it was.
  const UserFunctionHandler chained = [](const std::string& name, const FunctionArgs& args, Value& result) {
    result = Value::text("engine's own");
    bankUserFunction(name, args, result, nullptr);
  };
  const UserFunctionHandler saved = h;
  h = chained;
  EXPECT_EQ(eval("FormatDateTime(1)").asText(), "engine's own");
  EXPECT_EQ(eval("Sum_Propis(2)").asText(), w("Два руб. 00 коп."));
  h = saved;
}

TEST(BankTemplateFiles, WrittenWholeAndNamedPerJob) {
  EXPECT_EQ(templateFileName(0), "bank\\Reestr.frf");
  EXPECT_EQ(templateFileName(1), "bank\\ForOpen.frf");
  EXPECT_EQ(templateFileName(2), "bank\\ForRemake.frf");
  const auto dir = freshDir("frf");
  for (int job = 0; job < 3; ++job) {
    const auto path = dir / ("t" + std::to_string(job) + ".frf");
    writeTemplateFile(job, path);
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(bytes, builtInTemplateJson(job));
    EXPECT_EQ(ReportTemplate::fromJson(bytes).name, templates().reportFor(job).name);
  }
  EXPECT_THROW(writeTemplateFile(0, dir / "bank" / "Reestr.frf"), IoError);
  std::ofstream(dir / "bank") << "a file, not a directory";
  EXPECT_THROW(writeTemplateFile(0, dir / "bank" / "Reestr.frf"), IoError);
  size_t files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++files;
  EXPECT_EQ(files, 4u);  // three templates and "bank"; no temporary left
  std::filesystem::remove_all(dir);
}

TEST(BankTemplateFiles, LinkOrFifoUnderTheTemplateNameIsRefusedAndItsTargetUntouched) {
  namespace fs = std::filesystem;
  const auto dir = freshDir("frf-planted");
  std::ofstream(dir / "KELTA.INI") << "settings";
  fs::create_symlink(dir / "KELTA.INI", dir / "linked.frf");
  fs::create_symlink(dir / "nowhere.txt", dir / "dangling.frf");
  ASSERT_EQ(::mkfifo((dir / "fifo.frf").c_str(), 0644), 0);
  for (const char* name : {"linked.frf", "dangling.frf", "fifo.frf"}) {
    try {
      writeTemplateFile(0, dir / name);
      FAIL() << name << " was written";
    } catch (const IoError& e) {
      EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
    }
  }
  std::ifstream in(dir / "KELTA.INI", std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "settings");
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "nowhere.txt")));
  EXPECT_TRUE(fs::is_symlink(dir / "linked.frf"));
  fs::remove_all(dir);
}

TEST(BankTemplates, EachTemplateRendersToPdfWithItsHeadings) {
  const char* keep = std::getenv("KEBANK_REPORT_SAMPLES");  // keep the PDFs to look at them
  const auto dir = keep ? std::filesystem::path(keep) : freshDir("bank-pdf");
  std::filesystem::create_directories(dir);
  const char* expected[][2] = {{"Реестр №", "Главный бухгалтер"},
                               {"Список сотрудников", "Подпись ответственного лица"},
                               {"на перевыпуска банковских карт сотрудников", "М.П."}};
  for (int job = 0; job < 3; ++job) {
    BankSample s(job, 30);
    const auto pdf = dir / ("job" + std::to_string(job) + ".pdf");
    const int pages = preparePdf(templates().reportFor(job), s.data, s.vars, s.cb, pdf);
    EXPECT_GE(pages, 1);
    const std::string txt = pdfText(pdf);
    EXPECT_NE(txt.find(expected[job][0]), std::string::npos) << job;
    EXPECT_NE(txt.find(expected[job][1]), std::string::npos) << job;
  }
  if (!keep) std::filesystem::remove_all(dir);
}

// Words of a PDF as pdftotext finds them, with the left edge of each (points).
std::vector<std::pair<std::string, double>> pdfWords(const std::filesystem::path& pdf) {
  QProcess proc;
  proc.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QString::fromStdString(pdf.string()), QStringLiteral("-")});
  EXPECT_TRUE(proc.waitForFinished(30000));
  static const QRegularExpression word(QStringLiteral("<word xMin=\"([0-9.]+)\"[^>]*>([^<]*)</word>"));
  std::vector<std::pair<std::string, double>> out;
  for (auto it = word.globalMatch(QString::fromUtf8(proc.readAllStandardOutput())); it.hasNext();) {
    const auto m = it.next();
    out.emplace_back(m.captured(2).toStdString(), m.captured(1).toDouble());
  }
  return out;
}

// The narrow columns of the opening list: headings and the phone are
// printed whole, not broken inside a word or a number.
TEST(BankTemplates, OpeningListKeepsHeadingsAndPhoneWhole) {
  const auto dir = freshDir("bank-open-words");
  BankSample s(1, 3);
  s.vars.setText("TELBUH", "(495) 921-23-45");
  const auto pdf = dir / "open.pdf";
  preparePdf(templates().openingTemplate(), s.data, s.vars, s.cb, pdf);
  const auto words = pdfWords(pdf);
  std::map<std::string, std::vector<double>> at;
  for (const auto& [text, x] : words) at[text].push_back(x);
  for (const char* whole : {"Табельный", "номер", "Занимаемая", "должность", "Рабочий", "телефон", "организации",
                            "подразделен.", "сотрудник"})
    EXPECT_TRUE(at.count(whole)) << whole;
  // One phone per row, its two parts in the phone column, each whole.
  ASSERT_EQ(at["(495)"].size(), 3u);
  ASSERT_EQ(at["921-23-45"].size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(at["(495)"][i], at["921-23-45"][i], 1.0);
  // Nothing else in the document is a broken piece of a word.
  for (const auto& [text, x] : words) EXPECT_NE(text.back(), '-') << text;
  std::filesystem::remove_all(dir);
}

// Text of a PDF in the order it was drawn, without any blank, line break or
// hyphen, so that a value wrapped over several lines reads as one (a word
// too long for its cell breaks with a hyphen).
std::string pdfLetters(const std::filesystem::path& pdf) {
  QProcess proc;
  proc.start(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), QString::fromStdString(pdf.string()), QStringLiteral("-")});
  EXPECT_TRUE(proc.waitForFinished(30000));
  QString all = QString::fromUtf8(proc.readAllStandardOutput());
  all.remove(QRegularExpression(QStringLiteral("[\\s-]")));
  return all.toStdString();
}

std::string letters(const std::string& cp1251) {
  QString s = fromCp1251(cp1251);
  s.remove(QRegularExpression(QStringLiteral("[\\s-]")));
  return s.toStdString();
}

TEST(BankTemplates, OverLongValuesArePrintedWhole) {
  const char* keep = std::getenv("KEBANK_REPORT_SAMPLES");  // keep the PDFs to look at them
  const auto dir = keep ? std::filesystem::path(keep) : freshDir("bank-long");
  std::filesystem::create_directories(dir);
  const std::string firm = w("Общество с ограниченной ответственностью «Сибирская производственно-торговая "
                             "компания по переработке древесины и строительных материалов имени Героев Труда»");
  const std::string nomReestr = w("2026/12-ЗП-00017-ДОПОЛНИТЕЛЬНЫЙ");
  const std::string nomPP = "000245-1234567890";
  const std::string surname = w("Константинопольская-Римская-Корсакова");
  const std::string name = w("Анастасия-Александра");
  const std::string patron = w("Константиновна-Ибрагимовна");
  const std::string address = w("630099, Новосибирская область, Новосибирский район, рабочий поселок Краснообск, "
                                "микрорайон Центральный, улица имени Академика Михаила Алексеевича Лаврентьева, "
                                "дом 123, корпус 4, строение 5, квартира 678");
  const std::string card19 = "4276880012345678901", card16 = "4276880012345678";
  for (int job = 0; job < 3; ++job) {
    SCOPED_TRACE(job);
    BankSample s(job, 3);
    s.firmName = firm;
    s.vars.setText("N_REESTR", nomReestr);
    s.vars.setText("N_PPOR", nomPP);
    s.data.rows[0]["SURNAME"] = Value::text(surname);
    s.data.rows[0]["NAME"] = Value::text(name);
    s.data.rows[0]["PATRON"] = Value::text(patron);
    s.data.rows[0]["INHAND"] = Value::money(27'000'000'0000);
    s.data.rows[1]["INHAND"] = Value::money(878'878'8800);
    s.data.rows[2]["INHAND"] = Value::money(0);  // not paid: not on the register
    s.data.rows[0]["KART"] = Value::text(card19);
    s.data.rows[1]["KART"] = Value::text(card16);
    s.data.rows[0]["MBD"] = Value::text(address);
    if (job == 1) {
      s.cb.onRecord = [&s, inner = s.cb.onRecord, &address] {
        inner();
        s.vars.setText("ADRPASP", address);
        s.vars.setText("ADRFACT", address);
      };
    }
    const auto pdf = dir / ("long" + std::to_string(job) + ".pdf");
    preparePdf(templates().reportFor(job), s.data, s.vars, s.cb, pdf);
    const std::string txt = pdfLetters(pdf);
    std::vector<std::string> whole = {firm, surname + " " + name + " " + patron};
    if (job == 0) {
      whole.insert(whole.end(), {nomReestr, nomPP, amountInWords(27'878'878'8800), w("за ноябрь 2026 г.")});
      EXPECT_NE(txt.find(letters(w("восемь руб. 88 коп."))), std::string::npos);
      EXPECT_NE(txt.find(letters(w("Сотрудников: 2"))), std::string::npos);
      EXPECT_NE(txt.find(letters("27 878 878,88")), std::string::npos);
    }
    if (job == 1) whole.insert(whole.end(), {address});
    if (job == 2) whole.insert(whole.end(), {card19, card16});
    for (const std::string& v : whole) EXPECT_NE(txt.find(letters(v)), std::string::npos) << text::cp1251ToUtf8(v);
  }
  if (!keep) std::filesystem::remove_all(dir);
}

// A register number too long for any page: the title and the page header
// that show it are cut, and every row and the totals are still printed once,
// inside the page (the header once grew past the page's end and took the
// rows under it out of sight).
TEST(BankTemplates, AnOverLongRegisterNumberLosesNoRowNorTheTotals) {
  std::string number;
  for (int i = 0; i < 10000; ++i) number += static_cast<char>('0' + i % 10);
  for (int rows : {2, 3, 30}) {
    SCOPED_TRACE(rows);
    BankSample s(0, rows);
    s.vars.setText("N_REESTR", number);
    const PreparedReport r = prepare(templates().registerTemplate(), s.data, s.vars, s.cb);
    std::map<std::string, int> lineNumbers;
    int totals = 0;
    for (size_t p = 0; p < r.pages.size(); ++p)
      for (const auto& t : r.pages[p].texts) {
        EXPECT_GE(t.clipY, 38 - 0.01) << "page " << p + 1;
        EXPECT_LE(t.clipY + t.clipH, r.pages[p].height - 38 + 0.01) << "page " << p + 1;
        if (std::abs(t.clipX - 72) < 0.01) ++lineNumbers[t.text.toStdString()];
        if (t.text == QStringLiteral("Итого")) {
          ++totals;
          EXPECT_EQ(p + 1, r.pages.size());
        }
      }
    for (int i = 1; i <= rows; ++i) EXPECT_EQ(lineNumbers[std::to_string(i)], 1) << "row " << i;
    EXPECT_EQ(totals, 1);
  }
}

// The first page of the register against a reviewed reference: every text
// run with its position. KEBANK_UPDATE_REFERENCE=1 writes the reference anew.
TEST(BankTemplates, RegisterFirstPageMatchesTheReference) {
  BankSample s(0, 8);
  const PreparedReport r = prepare(templates().registerTemplate(), s.data, s.vars, s.cb);
  QJsonArray items;
  for (const auto& t : r.pages[0].texts)
    items.append(QJsonObject{{"text", t.text},
                             {"x", std::round(static_cast<double>(t.x) * 10) / 10.0},
                             {"y", std::round(static_cast<double>(t.y) * 10) / 10.0},
                             {"font", t.font},
                             {"rotation", t.rotation}});
  const QString path = QStringLiteral(KEBANK_REFERENCE_DIR "/reestr_page1.json");
  if (std::getenv("KEBANK_UPDATE_REFERENCE")) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QJsonDocument(items).toJson());
    GTEST_SKIP() << "reference written";
  }
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
  const QJsonArray ref = QJsonDocument::fromJson(f.readAll()).array();
  ASSERT_EQ(items.size(), ref.size());
  for (qsizetype i = 0; i < ref.size(); ++i) {
    const QJsonObject a = items[i].toObject(), b = ref[i].toObject();
    EXPECT_EQ(a["text"].toString().toStdString(), b["text"].toString().toStdString()) << i;
    EXPECT_NEAR(a["x"].toDouble(), b["x"].toDouble(), 0.5) << a["text"].toString().toStdString();
    EXPECT_NEAR(a["y"].toDouble(), b["y"].toDouble(), 0.5) << a["text"].toString().toStdString();
    EXPECT_EQ(a["font"].toInt(), b["font"].toInt()) << i;
  }
}

}  // namespace
}  // namespace kebank::report
