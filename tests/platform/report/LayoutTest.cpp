#include <gtest/gtest.h>

#include "TestSupport.h"
#include "platform/report/ReportEngine.h"
#include "platform/report/ReportRender.h"

namespace kebank::reportengine {
namespace {

using namespace kebank::reportengine::testing;

// A4 portrait, margins 38: 1046.5 units of band room. Page 1: title 50 +
// header 20 leave room for 40 rows of 24; later pages 42 rows.
std::string listTemplate(bool keepWithSummary, bool grow = false, const std::string& extraCell = "") {
  return std::string(R"({"format":"kebank-report-template","version":1,"name":"t",
   "page":{"size":"A4","orientation":"portrait","margins":{"left":38,"top":38,"right":38,"bottom":38}},
   "bands":[
    {"type":"reportTitle","height":50,"cells":[{"x":100,"y":0,"w":300,"h":20,"text":"Title [Firm]"}]},
    {"type":"pageHeader","height":20,"cells":[{"x":100,"y":0,"w":60,"h":20,"text":"No","frame":"all"}]},
    {"type":"masterData","height":24,"grow":)") +
         (grow ? "true" : "false") + R"(,)" +
         (keepWithSummary ? R"("keepWithSummary":"[RecCount] - [LINE#] <= 0",)" : "") +
         R"("beforeRow":["[Mark(1)]"],
     "cells":[{"x":100,"y":0,"w":60,"h":24,"text":"[LINE#]","frame":"all","valign":"middle","align":"center"},
              {"x":160,"y":0,"w":120,"h":24,"text":"[InHand]","format":"money","align":"right","frame":"all"})" +
         extraCell + R"(]},
    {"type":"reportSummary","height":100,"cells":[
      {"x":100,"y":0,"w":200,"h":24,"text":"Total [SUM(InHand)]","format":"money"},
      {"x":100,"y":30,"w":200,"h":24,"text":"Rows [RecCount]"}]}]})";
}

struct ListRun {
  RowsDataSet data;
  ReportVariables vars;
  PrepareCallbacks cb;
  int onRecordCalls = 0, marks = 0;
  std::vector<int64_t> amounts;

  explicit ListRun(int rows, int64_t amount = 100'0000) {
    for (int i = 0; i < rows; ++i) data.rows.push_back({{"AMOUNT", Value::money(amount + i)}});
    vars.setInteger("RecCount", rows);
    vars.setText("FIRM", "ACME");
    cb.fields = data.provider();
    // Like the per-employee computation: put the current row's amount into a variable.
    cb.onRecord = [this] {
      ++onRecordCalls;
      const auto* r = data.current();
      vars.setMoney("InHand", r ? r->at("AMOUNT").asFixed() : 0);
    };
    cb.userFunction = [this](const std::string& name, const FunctionArgs&, Value& result) {
      if (name == "MARK") {
        ++marks;
        result = Value::boolean(true);
      }
    };
  }
  PreparedReport prepare(const std::string& json) {
    const ReportTemplate t = ReportTemplate::fromJson(json);
    return reportengine::prepare(t, data, vars, cb);
  }
};

TEST(Layout, LastRowMovesToTheSummaryPageWhenBothDoNotFit) {
  ListRun run(40);
  const PreparedReport r = run.prepare(listTemplate(true));
  ASSERT_EQ(r.pages.size(), 2u);
  EXPECT_EQ(findRun(r, "39", 100).page, 0);
  EXPECT_EQ(findRun(r, "40", 100).page, 1);
  EXPECT_EQ(findRun(r, "Total 4 000,08").page, 1);  // 40 * 100.00 + 0.0780
  // The page header repeats; the title is on the first page only.
  EXPECT_EQ(findRun(r, "No", 100).page, 0);
  int headers = 0, titles = 0;
  for (const auto& p : r.pages)
    for (const auto& t : p.texts) headers += t.text == "No", titles += t.text == "Title ACME";
  EXPECT_EQ(headers, 2);
  EXPECT_EQ(titles, 1);
}

TEST(Layout, EarlierRowsFillThePage) {
  ListRun run(45);
  const PreparedReport r = run.prepare(listTemplate(true));
  ASSERT_EQ(r.pages.size(), 2u);
  EXPECT_EQ(findRun(r, "40", 100).page, 0);  // the page is full, not cut short
  EXPECT_EQ(findRun(r, "41", 100).page, 1);
  EXPECT_EQ(findRun(r, "Rows 45").page, 1);
}

TEST(Layout, WithoutTheRuleTheSummaryAloneGoesToTheNextPage) {
  ListRun run(40);
  const PreparedReport r = run.prepare(listTemplate(false));
  ASSERT_EQ(r.pages.size(), 2u);
  EXPECT_EQ(findRun(r, "40", 100).page, 0);
  EXPECT_EQ(findRun(r, "Total 4 000,08").page, 1);
}

TEST(Layout, CallbacksRunPerRecordAndOnceMoreAfterTheLast) {
  ListRun run(3);
  const PreparedReport r = run.prepare(listTemplate(true));
  ASSERT_EQ(r.pages.size(), 1u);
  EXPECT_EQ(run.onRecordCalls, 4);
  EXPECT_EQ(run.marks, 3);
  // Each row shows the variable set for it.
  EXPECT_EQ(findRun(r, "100,00", 160).page, 0);
  EXPECT_EQ(findRun(r, "100,00", 160).run->clipY, findRun(r, "1", 100).run->clipY);
  EXPECT_EQ(findRun(r, "Total 300,00").page, 0);
}

TEST(Layout, SharedBordersAreDrawnOnce) {
  ListRun run(3);
  const PreparedReport r = run.prepare(listTemplate(false));
  const auto& lines = r.pages[0].lines;
  for (size_t i = 0; i < lines.size(); ++i)
    for (size_t j = i + 1; j < lines.size(); ++j)
      EXPECT_FALSE(lines[i].x1 == lines[j].x1 && lines[i].y1 == lines[j].y1 && lines[i].x2 == lines[j].x2 &&
                   lines[i].y2 == lines[j].y2)
          << i << " " << j;
  // The header cell's 4 sides; per row 3 verticals and 2 bottoms; the first
  // row's top over its second cell (the first lies on the header's bottom).
  EXPECT_EQ(lines.size(), 4u + 1u + 3u * 5u);
}

TEST(Layout, EmptyDataSetStillPrintsTitleHeaderAndSummary) {
  ListRun run(0);
  const PreparedReport r = run.prepare(listTemplate(true));
  ASSERT_EQ(r.pages.size(), 1u);
  EXPECT_EQ(run.onRecordCalls, 1);
  EXPECT_EQ(findRun(r, "Total 0,00").page, 0);
  EXPECT_EQ(findRun(r, "Rows 0").page, 0);
}

TEST(Layout, RowsOverManyPagesKeepOrderAndCount) {
  ListRun run(490);
  const PreparedReport r = run.prepare(listTemplate(true));
  // 40 on page 1, 42 on each later page: 490 rows need 1 + ceil(450 / 42) = 12 pages.
  EXPECT_EQ(r.pages.size(), 12u);
  int rows = 0;
  double lastY = 0;
  int lastPage = -1;
  for (int i = 1; i <= 490; ++i) {
    const Found f = findRun(r, std::to_string(i), 100);
    ASSERT_GE(f.page, lastPage) << i;
    if (f.page == lastPage) {
      EXPECT_GT(f.run->y, lastY) << i;
    }
    lastPage = f.page;
    lastY = f.run->y;
    ++rows;
  }
  EXPECT_EQ(rows, 490);
}

TEST(Layout, GrowingBandTakesTheTallestCellAndStretchesFrames) {
  const std::string longText =
      R"(,{"x":280,"y":0,"w":80,"h":24,"text":"[Address]","frame":"all"})";
  const char* address = "one two three four five six seven eight nine ten eleven twelve";
  ListRun run(2);
  run.vars.setText("Address", address);
  const PreparedReport grown = run.prepare(listTemplate(false, true, longText));
  ListRun fixedRun(2);
  fixedRun.vars.setText("Address", "one two");
  const PreparedReport fixed = fixedRun.prepare(listTemplate(false, false, longText));

  auto rowGap = [](const PreparedReport& r) { return findRun(r, "2", 100).run->clipY - findRun(r, "1", 100).run->clipY; };
  EXPECT_NEAR(rowGap(fixed), 24, 0.01);
  EXPECT_GT(rowGap(grown), 48);  // several lines of text
  // Every cell of a grown row is as tall as the row: frames line up.
  const Found one = findRun(grown, "1", 100);
  EXPECT_NEAR(one.run->clipH, rowGap(grown), 0.01);
  // Fixed band: a text that fits keeps its row and its font.
  int fixedLines = 0;
  std::string grownText;
  for (const auto& t : fixed.pages[0].texts) fixedLines += std::abs(t.clipX - 280) < 0.01;
  for (const auto& t : grown.pages[0].texts)
    if (std::abs(t.clipX - 280) < 0.01 && t.clipY == one.run->clipY) grownText += (grownText.empty() ? "" : " ") + utf8(t.text);
  EXPECT_EQ(fixedLines, 2);  // one line per row
  for (const auto& t : fixed.pages[0].texts) {
    EXPECT_FALSE(t.clipped) << "short text needs no clip";
    EXPECT_DOUBLE_EQ(fixed.fonts[t.font].sizePt, 10);
  }
  EXPECT_EQ(grownText, address);  // wrapped at blanks, nothing lost
}

// The text of a cell's runs in reading order, lines joined by sep.
std::string cellText(const PreparedReport& r, double x, const char* sep = "") {
  std::string out;
  bool first = true;
  for (const auto& p : r.pages)
    for (const auto& t : p.texts)
      if (std::abs(t.clipX - x) < 0.01) {
        out += (first ? "" : sep) + utf8(t.text);
        first = false;
      }
  return out;
}

std::string oneCellTemplate(const std::string& cell, bool grow) {
  return std::string(R"({"format":"kebank-report-template","version":1,"name":"t",
   "page":{"size":"A4","orientation":"portrait","margins":{"left":38,"top":38,"right":38,"bottom":38}},
   "bands":[
    {"type":"reportTitle","height":40,"grow":)") + (grow ? "true" : "false") + R"(,"cells":[)" + cell + R"(,
      {"x":100,"y":20,"w":200,"h":20,"text":"Below"}]},
    {"type":"masterData","height":24,"cells":[{"x":100,"y":0,"w":60,"h":24,"text":"[LINE#]"}]}]})";
}

TEST(Layout, NoTextIsEverCut) {
  struct Case {
    const char* name;
    std::string cell;
    std::string value;
    bool grow;
    const char* sep;  // how the lines join back into the value
  };
  const std::string words = "The quick brown fox jumps over the lazy dog again and again until the line ends";
  const std::string digits = "4276123456789012345";
  const std::string longWord = std::string(100, 'W');
  const std::vector<Case> cases = {
      {"words wrap, band grows", R"({"x":50,"y":0,"w":120,"h":20,"align":"right","text":"[V]"})", words, true, " "},
      {"fixed band shrinks then grows", R"({"x":50,"y":0,"w":120,"h":20,"align":"center","text":"[V]"})", words, false,
       " "},
      {"card number shrinks to one line", R"({"x":50,"y":0,"w":110,"h":20,"size":8,"fit":"shrink","align":"right","text":"[V]"})",
       digits, true, ""},
      {"a word wider than the cell is split", R"({"x":50,"y":0,"w":60,"h":20,"text":"[V]"})", longWord, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ListRun run(1);
    run.vars.setText("V", c.value);
    const PreparedReport r = run.prepare(oneCellTemplate(c.cell, c.grow));
    std::string joined = cellText(r, 50, c.sep);
    if (c.value == longWord) std::erase(joined, '-');  // the hyphens of its breaks (see below)
    EXPECT_EQ(joined, c.value);
    double bottom = 0;
    for (const auto& t : r.pages[0].texts) {
      if (std::abs(t.clipX - 50) > 0.01) continue;
      EXPECT_FALSE(t.clipped) << utf8(t.text);
      EXPECT_GE(t.x, t.clipX);
      bottom = std::max<double>(bottom, t.clipY + t.clipH);
    }
    // What stands below the cell moves down with it.
    const Found below = findRun(r, "Below");
    ASSERT_TRUE(below.run);
    EXPECT_GE(below.run->clipY + 0.01, bottom);
  }
  // Lines break at blanks: every line is made of whole words.
  ListRun run(1);
  run.vars.setText("V", words);
  const PreparedReport r = run.prepare(oneCellTemplate(cases[0].cell, true));
  int lines = 0;
  for (const auto& t : r.pages[0].texts)
    if (std::abs(t.clipX - 50) < 0.01) {
      ++lines;
      EXPECT_NE(words.find(utf8(t.text)), std::string::npos);
      EXPECT_NE(utf8(t.text).back(), ' ');
    }
  EXPECT_GT(lines, 3);
  // The shrunk card number is one line in a smaller font, not under kMinFontPt.
  ListRun card(1);
  card.vars.setText("V", digits);
  const PreparedReport cr = card.prepare(oneCellTemplate(cases[2].cell, true));
  const Found f = findRun(cr, digits, 50);
  ASSERT_TRUE(f.run);
  EXPECT_LT(cr.fonts[f.run->font].sizePt, 8);
  EXPECT_GE(cr.fonts[f.run->font].sizePt, kMinFontPt);
}

TEST(Layout, AValueWithoutBlanksOfAnyLengthIsLaidOutWholeOrCutWithAMark) {
  std::string value;
  for (int i = 0; i < 10000; ++i) value += static_cast<char>('0' + i % 10);
  const std::string cell = R"({"x":50,"y":0,"w":48,"h":20,"fit":"shrink","align":"center","text":"[V]"})";
  // 400 characters fit in half a page at the smallest size: whole.
  ListRun fits(1);
  fits.vars.setText("V", value.substr(0, 400));
  EXPECT_EQ(cellText(fits.prepare(oneCellTemplate(cell, true)), 50), value.substr(0, 400));
  // 10,000 do not: what is printed is the value's beginning, on the page,
  // and its last line ends in the mark of the cut.
  ListRun run(1);
  run.vars.setText("V", value);
  const PreparedReport r = run.prepare(oneCellTemplate(cell, true));
  const std::string printed = cellText(r, 50);
  ASSERT_GT(printed.size(), 300u);
  EXPECT_EQ(printed.substr(printed.size() - 3), "\u2026");
  EXPECT_EQ(value.substr(0, printed.size() - 3), printed.substr(0, printed.size() - 3));
  for (const auto& t : r.pages[0].texts) EXPECT_LT(t.y, r.pages[0].height - 38) << utf8(t.text);
  EXPECT_TRUE(findRun(r, "1", 100).run);  // the data row still has its place
}

// The lines of the one cell at x = 50 and the size they are printed in.
struct CellLines {
  std::vector<std::string> lines;
  double sizePt = 0;
  bool clipped = false;
};
CellLines layOutCell(const std::string& cell, bool grow, const std::string& value) {
  ListRun run(1);
  run.vars.setText("V", value);
  const PreparedReport r = run.prepare(oneCellTemplate(cell, grow));
  CellLines out;
  for (const auto& t : r.pages[0].texts)
    if (std::abs(t.clipX - 50) < 0.01) {
      out.lines.push_back(utf8(t.text));
      out.sizePt = r.fonts[t.font].sizePt;
      out.clipped |= t.clipped;
    }
  return out;
}

TEST(Layout, AWordShrinksBeforeItBreaksAndANumberNeverBreaks) {
  using text::w;
  struct Case {
    const char* name;
    std::string cell;
    bool grow;
    std::string value;  // Windows-1251
    std::vector<std::string> lines;  // UTF-8
    double minPt, maxPt;  // the size the lines are printed in
  };
  const std::vector<Case> cases = {
      {"a heading that fits smaller shrinks and stays whole",
       R"({"x":50,"y":0,"w":56,"h":52,"size":8,"text":"[V]"})", false, w("Табельный номер"),
       {"Табельный", "номер"}, kMinFontPt, 7.5},
      {"so does a heading in a growing row",
       R"({"x":50,"y":0,"w":56,"h":24,"size":8,"text":"[V]"})", true, w("Табельный номер"),
       {"Табельный", "номер"}, kMinFontPt, 7.5},
      {"a phone breaks only between its parts",
       R"({"x":50,"y":0,"w":32,"h":24,"size":8,"text":"[V]"})", true, "(495) 921-23-45",
       {"(495)", "921-23-45"}, kMinNumberPt, kMinFontPt},
      {"words that fit keep the size and break at blanks",
       R"({"x":50,"y":0,"w":120,"h":20,"text":"[V]"})", true, "The quick brown fox jumps over the lazy dog",
       {"The quick brown", "fox jumps over the", "lazy dog"}, 10, 10},
      {"a word too long even at the smallest size breaks with a hyphen",
       R"({"x":50,"y":0,"w":60,"h":20,"text":"[V]"})", true, w("Сельскохозяйственное"),
       {"Сельскохозяй-", "ственное"}, kMinFontPt, kMinFontPt},
      {"... at its own hyphen when it has one in reach",
       R"({"x":50,"y":0,"w":60,"h":20,"text":"[V]"})", true, w("Северо-Кавказский"),
       {"Северо-", "Кавказский"}, kMinFontPt, kMinFontPt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CellLines got = layOutCell(c.cell, c.grow, c.value);
    EXPECT_EQ(got.lines, c.lines);
    EXPECT_GE(got.sizePt, c.minPt);
    EXPECT_LE(got.sizePt, c.maxPt);
    EXPECT_FALSE(got.clipped);
  }
}

TEST(Layout, SkippedRecordsTakeNoLineNumberNorSumAndTheLastRowKeepsWithTheSummary) {
  // Rows with an amount of 0 are skipped; 41 printed rows do not leave room
  // for the summary on page 1 (40 rows fit), so row 41 goes with it.
  ListRun run(60);
  for (size_t i = 0; i < run.data.rows.size(); ++i)
    if (i % 3 == 1 && i < 57) run.data.rows[i]["AMOUNT"] = Value::money(0);
  run.cb.onRecord = [&run] {
    const auto* row = run.data.current();
    run.vars.setMoney("InHand", row ? row->at("AMOUNT").asFixed() : 0);
    run.vars.setBoolean("Skip", row && row->at("AMOUNT").asFixed() == 0);
  };
  std::string json = listTemplate(false);
  const std::string from = R"("type":"masterData","height":24,"grow":false,)";
  ASSERT_NE(json.find(from), std::string::npos);
  json.replace(json.find(from), from.size(), from + R"("skipWhen":"[Skip]","lastRowWithSummary":true,)");
  json.replace(json.find("Rows [RecCount]"), 15, "Rows [LINE#]");
  const PreparedReport r = run.prepare(json);
  ASSERT_EQ(r.pages.size(), 2u);
  EXPECT_TRUE(findRun(r, "41", 100).run);
  EXPECT_FALSE(findRun(r, "42", 100).run);
  EXPECT_EQ(findRun(r, "40", 100).page, 0);
  EXPECT_EQ(findRun(r, "41", 100).page, 1);
  EXPECT_EQ(findRun(r, "Rows 41").page, 1);
  // 60 rows of 100.00 + i/10000, less the 19 skipped ones (i = 1, 4, ..., 55).
  int64_t total = 0;
  for (int i = 0; i < 60; ++i)
    if (!(i % 3 == 1 && i < 57)) total += 100'0000 + i;
  EXPECT_EQ(findRun(r, "Total " + text::cp1251ToUtf8(formatValue(Value::money(total), FormatKind::Money, false))).page, 1);
}

// The list template with one more page-header cell, at `place`, saying "Page N of M".
std::string listWithPageTotal(const std::string& place) {
  std::string json = listTemplate(true);
  const std::string from = R"("text":"No","frame":"all"})";
  json.replace(json.find(from), from.size(), from + ",{" + place + R"(,"text":"Page [PAGE#] of [TOTALPAGES#]"})");
  return json;
}

// The PDF made from json (100 rows, 3 pages) says each page's number and the total.
void expectPageTotalsInPdf(const std::string& json, const std::string& name) {
  const auto dir = freshDir(name);
  ListRun pdf(100);
  EXPECT_EQ(preparePdf(ReportTemplate::fromJson(json), pdf.data, pdf.vars, pdf.cb, dir / "t.pdf"), 3);
  const std::string txt = pdfText(dir / "t.pdf");
  for (int p = 1; p <= 3; ++p) EXPECT_NE(txt.find("Page " + std::to_string(p) + " of 3"), std::string::npos) << txt;
  std::filesystem::remove_all(dir);
}

TEST(Layout, EveryPageSaysItsNumberAndThePageTotal) {
  const std::string json = listWithPageTotal(R"("x":300,"y":0,"w":150,"h":20,"align":"right")");
  ListRun mem(100);
  const PreparedReport r = mem.prepare(json);
  ASSERT_EQ(r.pages.size(), 3u);
  for (int p = 0; p < 3; ++p) {
    const Found f = findRun(r, "Page " + std::to_string(p + 1) + " of 3");
    ASSERT_TRUE(f.run) << p;
    EXPECT_EQ(f.page, p);
  }
  // A sink that takes the page-total texts late ends up with the same pages,
  // item for item, as one whose pages were held back until the total was known.
  struct LateSink : PageSink {
    std::vector<PreparedPage> pages;
    size_t lateCalls = 0;
    bool expectLateTexts() override { return true; }
    void addPage(PreparedPage&& page, const FontTable&) override { pages.push_back(std::move(page)); }
    void addLateTexts(size_t page, std::vector<TextRun>&& texts) override {
      EXPECT_EQ(page, lateCalls++);
      for (auto& t : texts) pages.at(page).texts.push_back(std::move(t));
    }
  } late;
  ListRun lateRun(100);
  EXPECT_EQ(reportengine::prepare(ReportTemplate::fromJson(json), lateRun.data, lateRun.vars, lateRun.cb, late), 3);
  ASSERT_EQ(late.pages.size(), r.pages.size());
  EXPECT_EQ(late.lateCalls, r.pages.size());
  for (size_t p = 0; p < r.pages.size(); ++p) {
    ASSERT_EQ(late.pages[p].texts.size(), r.pages[p].texts.size()) << p;
    for (size_t i = 0; i < r.pages[p].texts.size(); ++i) {
      EXPECT_EQ(late.pages[p].texts[i].text, r.pages[p].texts[i].text);
      EXPECT_EQ(late.pages[p].texts[i].x, r.pages[p].texts[i].x);
      EXPECT_EQ(late.pages[p].texts[i].y, r.pages[p].texts[i].y);
    }
    EXPECT_EQ(late.pages[p].lines.size(), r.pages[p].lines.size());
  }

  expectPageTotalsInPdf(json, "layout-total");
}

TEST(Layout, APageTotalThatMustShrinkStillReachesThePdf) {
  // A cell too small for its page-total text: laying it out after the last
  // page brings a smaller font into the report's font table.
  const std::string json = listWithPageTotal(R"("x":300,"y":0,"w":70,"h":12,"fit":"shrink")");
  ListRun mem(100);
  const PreparedReport r = mem.prepare(json);
  const Found f = findRun(r, "Page 1 of 3");
  ASSERT_TRUE(f.run);
  ASSERT_LT(r.fonts[f.run->font].sizePt, 10) << "the cell's text did not need a smaller font";
  expectPageTotalsInPdf(json, "layout-total-shrunk");
}

TEST(Layout, AlternativeTextAndRotatedCell) {
  const std::string cells =
      R"(,{"x":280,"y":0,"w":80,"h":24,"text":"[AdrFact]","alternatives":[{"when":"[[DModSpis.ApTAnk.\"INDEX\"]<>1]","text":"[AdrPasp]"}]},
        {"x":360,"y":0,"w":20,"h":24,"rotate":90,"size":7,"align":"center","text":"[IF([DModSpis.ApTSpis.\"REZIDENT\"], 'True', 'False')]"})";
  ListRun run(2);
  run.data.rows[0]["INDEX"] = Value::integer(1);
  run.data.rows[0]["REZIDENT"] = Value::boolean(true);
  run.data.rows[1]["INDEX"] = Value::integer(2);
  run.vars.setText("AdrFact", "fact");
  run.vars.setText("AdrPasp", "passport");
  const PreparedReport r = run.prepare(listTemplate(false, false, cells));
  const Found fact = findRun(r, "fact", 280), pasp = findRun(r, "passport", 280);
  ASSERT_TRUE(fact.run && pasp.run);
  EXPECT_LT(fact.run->clipY, pasp.run->clipY);  // row 1 fact, row 2 passport
  const Found rot = findRun(r, "True", 360);
  ASSERT_TRUE(rot.run);
  EXPECT_EQ(rot.run->rotation, 90);
  EXPECT_TRUE(findRun(r, "False", 360).run);  // "False" fits the 24-unit column without being cut
  // Text reading upward starts near the bottom of its cell and stays inside it.
  EXPECT_GT(rot.run->y, rot.run->clipY + rot.run->clipH / 2);
  EXPECT_LT(rot.run->y, rot.run->clipY + rot.run->clipH);
}

TEST(Layout, StreamingPdfHasEveryPageAndLeavesNoFileOnFailure) {
  const auto dir = freshDir("layout-pdf");
  ListRun run(100);
  const ReportTemplate t = ReportTemplate::fromJson(listTemplate(true));
  const int pages = preparePdf(t, run.data, run.vars, run.cb, dir / "out.pdf");
  EXPECT_EQ(pages, 3);
  const std::string txt = pdfText(dir / "out.pdf");
  EXPECT_NE(txt.find("Total 10 000,50"), std::string::npos) << txt.substr(0, 300);
  EXPECT_NE(txt.find("Title ACME"), std::string::npos);
  EXPECT_EQ(std::count(txt.begin(), txt.end(), '\f'), 3);

  ListRun again(3);
  EXPECT_THROW(preparePdf(t, again.data, again.vars, again.cb, dir / "missing" / "out.pdf"), IoError);
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
  // A failing callback ends the preparation; the half-written PDF never appears.
  ListRun failing(50);
  failing.cb.onRow = [](int64_t row) {
    if (row == 45) throw std::runtime_error("stop");
  };
  EXPECT_THROW(preparePdf(t, failing.data, failing.vars, failing.cb, dir / "half.pdf"), std::runtime_error);
  EXPECT_FALSE(std::filesystem::exists(dir / "half.pdf"));
  for (const auto& e : std::filesystem::directory_iterator(dir))
    EXPECT_EQ(e.path().filename(), "out.pdf") << "stray file " << e.path();
  std::filesystem::remove_all(dir);
}

TEST(Template, RejectsBrokenTemplatesWithAMessage) {
  const char* bad[] = {
      "not json",
      R"({"format":"other","version":1})",
      R"({"format":"kebank-report-template","version":2})",
      R"({"format":"kebank-report-template","version":1,"bands":[]})",
      R"({"format":"kebank-report-template","version":1,"bands":[{"type":"masterData","cells":[{"x":0,"y":0,"w":0,"h":5}]}]})",
      R"({"format":"kebank-report-template","version":1,"bands":[{"type":"masterData","cells":[{"x":0,"y":0,"w":5,"h":5,"text":"[1 +]"}]}]})",
      R"({"format":"kebank-report-template","version":1,"bands":[{"type":"masterData","cells":[{"x":0,"y":0,"w":5,"h":5,"align":"middle"}]}]})",
      R"({"format":"kebank-report-template","version":1,"bands":[{"type":"masterData"},{"type":"masterData"}]})",
  };
  for (const char* json : bad) EXPECT_THROW(ReportTemplate::fromJson(json), ReportError) << json;
}

}  // namespace
}  // namespace kebank::reportengine
