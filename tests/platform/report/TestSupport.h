// Shared pieces of the report tests: a Qt application for fonts and widgets,
// an in-memory data set, and lookups in prepared pages.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QProcess>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/report/PreparedReport.h"
#include "platform/report/ReportEngine.h"
#include "platform/text/CodePage.h"

namespace kebank::reportengine::testing {

class QtAppEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (!QCoreApplication::instance()) {
      static int argc = 1;
      static char arg0[] = "report-test";
      static char* argv[] = {arg0, nullptr};
      app_ = new QApplication(argc, argv);
    }
  }
  void TearDown() override {
    delete app_;
    app_ = nullptr;
  }

 private:
  QApplication* app_ = nullptr;
};
inline ::testing::Environment* const qtAppEnvironment = ::testing::AddGlobalTestEnvironment(new QtAppEnvironment);

// Rows of named values; fields are looked up by field name (any alias).
class RowsDataSet : public DataSet {
 public:
  std::vector<std::map<std::string, Value>> rows;
  size_t pos = 0;
  void first() override { pos = 0; }
  void next() override { ++pos; }
  bool eof() const override { return pos >= rows.size(); }
  const std::map<std::string, Value>* current() const { return pos < rows.size() ? &rows[pos] : nullptr; }
  FieldProvider provider() const {
    return [this](const std::string&, const std::string& field) -> Value {
      const auto* r = current();
      if (!r) return {};
      auto it = r->find(field);
      return it == r->end() ? Value() : it->second;
    };
  }
};

inline std::string utf8(const QString& s) { return s.toStdString(); }

// Page (0-based) and run of the first text run equal to text, in the column at x.
struct Found {
  int page = -1;
  const TextRun* run = nullptr;
};
inline Found findRun(const PreparedReport& r, const std::string& utf8Text, double columnX = -1) {
  for (size_t p = 0; p < r.pages.size(); ++p)
    for (const auto& t : r.pages[p].texts)
      if (t.text.toStdString() == utf8Text && (columnX < 0 || std::abs(t.clipX - columnX) < 0.01))
        return {static_cast<int>(p), &t};
  return {};
}

inline std::string pageText(const PreparedPage& p) {
  std::string all;
  for (const auto& t : p.texts) all += t.text.toStdString() + "\n";
  return all;
}

// Text of a PDF through pdftotext (poppler-utils).
inline std::string pdfText(const std::filesystem::path& pdf) {
  QProcess proc;
  proc.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QString::fromStdString(pdf.string()),
                                           QStringLiteral("-")});
  if (!proc.waitForFinished(30000)) return {};
  return proc.readAllStandardOutput().toStdString();
}

inline std::filesystem::path freshDir(const std::string& name) {
  const auto dir = std::filesystem::temp_directory_path() / ("kebank-report-" + name + "-" +
                                                             std::to_string(QCoreApplication::applicationPid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

}  // namespace kebank::reportengine::testing
