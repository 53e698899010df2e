// An index of UPPER() keys follows the case rule of the engine that built
// it: some change Latin letters only, some Cyrillic as well, some turn "ё"
// into "Ё" and some do not. The proof learns the rule from the keys (the
// module's own, or one mapping of single bytes the same for every key) and
// the seeks use it; an index that no one rule explains is refused by the
// walk, the seek, the inspector's check and the sample before sending.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

#include "platform/text/CodePage.h"
#include "platform/xbase/Cursor.h"
#include "platform/xbase/DbfWriter.h"
#include "platform/xbase/Expression.h"
#include "platform/xbase/NtxBuilder.h"
#include "platform/xbase/NtxRules.h"
#include "platform/xbase/NtxVerify.h"
#include "TestData.h"

namespace kebank::xbase {
namespace {
using namespace testing;

std::string cp866(std::string_view utf8) { return text::utf8ToCp866(utf8); }

unsigned char latinOnly(unsigned char c) { return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c; }
unsigned char withYo(unsigned char c) { return c == 0xF1 ? 0xF0 : upper866(c); }
// An engine that upper-cases the table's 866 bytes as if they were Windows-1251.
unsigned char as1251(unsigned char c) { return text::upper1251(c); }

std::string mapped(std::string s, unsigned char (*rule)(unsigned char)) {
  for (char& c : s) c = static_cast<char>(rule(static_cast<unsigned char>(c)));
  return s;
}

TEST(CaseMapping, LearnsOneMappingOfBytesAndFillsTheRestFromAKnownRule) {
  const std::string lowerA = cp866("а"), upperA = cp866("А"), lowerB = cp866("б"), upperB = cp866("Б"),
                    yo = cp866("ё"), capitalYo = cp866("Ё");
  struct Step {
    std::string text, key;
    bool fits;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    // Bytes no key showed, and how the learned rule maps them.
    std::vector<std::pair<std::string, std::string>> unseen;
  };
  const std::vector<Case> cases = {
      {"the module's own rule", {{cp866("Иван ivan"), cp866("ИВАН IVAN"), true}},
       {{cp866("дёz"), cp866("ДёZ")}}},
      {"Latin letters only", {{cp866("Иван ivan"), cp866("Иван IVAN"), true}}, {{cp866("дёz"), cp866("дёZ")}}},
      {"\"ё\" to \"Ё\" as well", {{cp866("Семёнов"), cp866("СЕМЁНОВ"), true}}, {{cp866("дz"), cp866("ДZ")}}},
      {"a rule no engine is known for: unseen bytes stay",
       {{cp866("Иван ivan"), mapped(cp866("Иван ivan"), as1251), true}},
       {{cp866("щ"), cp866("щ")}}},
      {"a byte mapped two ways in one key", {{lowerA + lowerA, upperA + lowerA, false}}, {}},
      {"a byte mapped two ways in two keys", {{lowerA, upperA, true}, {lowerA, lowerA, false}}, {}},
      {"a byte the rule gives mapped to another", {{lowerA, upperA, true}, {upperA, upperB, false}}, {}},
      {"a byte mapped to one the rule maps to another", {{upperA, upperB, true}, {lowerA, upperA, false}}, {}},
      {"a key that does not fit teaches nothing",
       {{lowerA, upperA, true}, {lowerB + lowerB, upperB + upperA, false}, {lowerB, upperA, true}},
       {}},
      {"keys of another length", {{lowerA + lowerA, upperA, false}}, {}},
      {"\"ё\" left as it is, then turned into \"Ё\"", {{yo, yo, true}, {yo, capitalYo, false}}, {}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    CaseMapping m;
    for (const auto& s : k.steps) EXPECT_EQ(m.learn(s.text, s.key), s.fits) << s.text;
    for (const auto& [text, want] : k.unseen) {
      std::string got = text;
      for (char& c : got) c = static_cast<char>(m.map(static_cast<unsigned char>(c)));
      EXPECT_EQ(got, want);
    }
  }
}

// Employees: SURNAME C(12) + NAME C(10), 866 bytes, with "ё", namesakes,
// upper- and lower-case Latin. 60 records: the index has two levels, and
// the sample before sending looks at every key.
struct Person {
  std::string surname, name;
};
std::vector<Person> people() {
  const char* surnames[] = {"Фёдоров", "Семёнов", "Иванов", "Яковлев", "Ёлкин", "Smith", "петров", "Щукин",
                            "Абрамов", "Иванова", "Жуков",  "Эйхе",    "Юдин",  "Ожегов"};
  const char* names[] = {"Анна", "Пётр", "Olga", "Юрий", "Эмма"};
  std::vector<Person> v;
  for (size_t i = 0; i < 60; ++i) v.push_back({cp866(surnames[i % 14]), cp866(names[i % 5])});
  return v;
}

void writeTable(const std::string& path, const std::vector<Person>& ps) {
  auto w = DbfWriter::create(path, {{"SURNAME", 'C', 12, 0}, {"NAME", 'C', 10, 0}});
  for (const auto& p : ps) w->appendRaw({p.surname, p.name});
  w->close();
}

using Rule = unsigned char (*)(unsigned char);
std::string padded(const std::string& s, size_t n) { return s + std::string(n - s.size(), ' '); }

// The keys of UPPER(SURNAME+NAME), or of UPPER(SURNAME)+UPPER(NAME), under a rule.
std::string upperOfBoth(const Person& p, Rule rule) { return mapped(padded(p.surname, 12) + padded(p.name, 10), rule); }
// The keys of UPPER(SURNAME)+NAME.
std::string upperOfSurname(const Person& p, Rule rule) { return mapped(padded(p.surname, 12), rule) + padded(p.name, 10); }

// The index an engine with this case rule builds; alter may change the key
// of a record after that.
void writeIndex(const std::string& path, const std::vector<Person>& ps, const std::string& keyExpr,
                std::string (*keyOf)(const Person&, Rule), Rule rule,
                const std::function<void(uint32_t, std::string&)>& alter = nullptr) {
  NtxHeaderFields head;
  head.keyExpr = keyExpr;
  head.keySize = static_cast<uint16_t>(keyOf(ps.front(), rule).size());
  NtxKeySet keys(head.keySize);
  for (uint32_t n = 1; n <= ps.size(); ++n) {
    std::string k = keyOf(ps[n - 1], rule);
    if (alter) alter(n, k);
    keys.add(k, n);
  }
  writeNtx(path, path, head, keys);
}

// The records a seek of the surname (Windows-1251, as typed) and the walk
// on from it find while the surname stays the same.
std::set<uint32_t> bySurname(Cursor& c, const std::string& surname1251) {
  std::set<uint32_t> found;
  if (!c.seekCased(surname1251)) return found;
  for (; !c.eof() && c.fieldString("SURNAME") == surname1251; c.skip()) found.insert(c.recNo());
  return found;
}

TEST(CaseRule, IndexesOfEveryEnginesRuleAreReadAndSoughtByIt) {
  TempDir dir;
  const std::string table = dir.file("SPIS.DBF"), index = dir.file("spis_fio.ntx");
  const std::vector<Person> ps = people();
  writeTable(table, ps);
  std::map<std::string, std::set<uint32_t>> want;  // by surname in Windows-1251
  for (uint32_t n = 1; n <= ps.size(); ++n) want[text::cp866ToCp1251(ps[n - 1].surname)].insert(n);
  struct Case {
    const char* what;
    std::string keyExpr;
    std::string (*keyOf)(const Person&, Rule);
    Rule rule;
  } cases[] = {
      {"the module's own rule", "UPPER(SURNAME+NAME)", upperOfBoth, upper866},
      {"Latin letters only", "UPPER(SURNAME+NAME)", upperOfBoth, latinOnly},
      {"\"ё\" to \"Ё\" as well", "UPPER(SURNAME+NAME)", upperOfBoth, withYo},
      {"the 866 text upper-cased as Windows-1251", "UPPER(SURNAME+NAME)", upperOfBoth, as1251},
      {"one UPPER per field, Latin letters only", "UPPER(SURNAME)+UPPER(NAME)", upperOfBoth, latinOnly},
      {"the own rule over the surname, the name as it is", "UPPER(SURNAME)+NAME", upperOfSurname, upper866},
      {"Latin only over the surname, the name as it is", "UPPER(SURNAME)+NAME", upperOfSurname, latinOnly},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    writeIndex(index, ps, k.keyExpr, k.keyOf, k.rule);
    auto c = Cursor::open(table);
    c->setTranslate(true);
    c->openIndex(index);
    c->setOrder(1);
    for (const auto& [surname, records] : want) EXPECT_EQ(bySurname(*c, surname), records) << surname;
    size_t walked = 0;
    for (c->goTop(); !c->eof(); c->skip()) ++walked;
    EXPECT_EQ(walked, ps.size());
    const VerifyResult v = verifyIndex(table, index);
    EXPECT_TRUE(v.problems.empty()) << v.problems.front();
    EXPECT_FALSE(sampleIndex(table, index).stale());
  }
}

TEST(CaseRule, AnIndexNoOneRuleExplainsIsRefused) {
  TempDir dir;
  const std::string table = dir.file("SPIS.DBF"), index = dir.file("spis_fio.ntx");
  const std::vector<Person> ps = people();
  writeTable(table, ps);
  // Record 3 is "Иванов Olga".
  const auto record3 = [](Rule rule) {
    return [rule](uint32_t n, std::string& key) {
      if (n == 3) key = upperOfBoth(people()[2], rule);
    };
  };
  struct Case {
    const char* what;
    std::string keyExpr;
    Rule rule;
    std::function<void(uint32_t, std::string&)> alter;
    uint32_t blamed;  // the record whose entry the walk finds fitting no rule of the entries before
  } cases[] = {
      {"Latin letters only, one key by the module's own rule", "UPPER(SURNAME+NAME)", latinOnly, record3(upper866), 3},
      {"the module's own rule, one key with \"ё\" turned into \"Ё\"", "UPPER(SURNAME+NAME)", upper866,
       [](uint32_t n, std::string& key) {
         if (n == 1) key = upperOfBoth(people()[0], withYo);  // "Фёдоров"
       },
       1},
      {"Latin letters only, one letter of one key changed", "UPPER(SURNAME+NAME)", latinOnly,
       [](uint32_t n, std::string& key) {
         if (n == 3) key[1] = cp866("ш")[0];
       },
       3},
      // "SMITH     OLGA" comes first.
      {"a key that changes no case, upper-cased", "SURNAME+NAME", upper866, nullptr, 48},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    writeIndex(index, ps, k.keyExpr, upperOfBoth, k.rule, k.alter);
    const std::string blamed = "record " + std::to_string(k.blamed);
    {
      auto c = Cursor::open(table);
      c->openIndex(index);
      c->setOrder(1);
      try {
        (void)c->seekCased(text::w("Иванов"));
        ADD_FAILURE() << "the seek used the index";
      } catch (const DamagedIndexError& e) {
        EXPECT_NE(e.detail.find(blamed), std::string::npos) << e.detail;
        EXPECT_NE(e.detail.find("does not give the key its entry holds"), std::string::npos) << e.detail;
      }
    }
    auto c = Cursor::open(table);
    c->openIndex(index);
    c->setOrder(1);
    EXPECT_THROW(
        for (c->goTop(); !c->eof(); c->skip()) {}, DamagedIndexError);
    const VerifyResult v = verifyIndex(table, index);
    ASSERT_FALSE(v.problems.empty());
    EXPECT_NE(v.problems.front().find(blamed + " has key"), std::string::npos) << v.problems.front();
    if (k.alter) {
      EXPECT_EQ(v.problems.size(), 1u) << "the other keys follow one rule";
    }
    EXPECT_TRUE(sampleIndex(table, index).stale());
  }
}

}  // namespace
}  // namespace kebank::xbase
