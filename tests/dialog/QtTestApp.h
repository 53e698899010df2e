// One QApplication for the widget tests (offscreen platform).
#pragma once

#include <QApplication>

namespace kebank::dialog::testing {

inline QApplication& qtApp() {
  static int argc = 1;
  static char name[] = "kebank-dialog-test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QApplication(argc, argv);
  }();
  return *app;
}

}  // namespace kebank::dialog::testing
