// One QApplication for the widget tests (offscreen platform), created on
// first use and destroyed when the tests end, before the process's exit
// handlers run (Qt's own globals are gone by then).
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <memory>

namespace kebank::dialog::testing {

inline std::unique_ptr<QApplication>& qtAppHolder() {
  static std::unique_ptr<QApplication> app;
  return app;
}

inline QApplication& qtApp() {
  static int argc = 1;
  static char name[] = "kebank-dialog-test";
  static char* argv[] = {name, nullptr};
  auto& app = qtAppHolder();
  if (!app) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    app = std::make_unique<QApplication>(argc, argv);
  }
  return *app;
}

class QtAppEnvironment : public ::testing::Environment {
 public:
  void TearDown() override {
    if (!qtAppHolder()) return;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    qtAppHolder().reset();
  }
};

// A caption as the user reads it: without the & that marks its Alt shortcut.
inline QString shown(QString caption) {
  caption.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
  caption.remove(QLatin1Char('&'));
  caption.replace(QStringLiteral("\x01"), QStringLiteral("&"));
  return caption;
}

inline const bool kQtAppEnvironmentAdded = (::testing::AddGlobalTestEnvironment(new QtAppEnvironment), true);

}  // namespace kebank::dialog::testing
