// What the conditions window's tests give it: the test world's settings,
// messages and lookup lists, a fixed start day, and links recorded instead
// of opened.
#pragma once

#include <QString>
#include <QUrl>
#include <vector>

#include "DialogTestSupport.h"
#include "dialog/ConditionsWindow.h"

namespace kebank::dialog::testing {

inline DialogServices formServices(DialogWorld& world, std::vector<QString>& opened) {
  DialogServices s;
  s.env = &world.env;
  s.ui = &world.ui;
  s.sources = world.sources();
  s.startDay = kStartDay;
  s.openUrl = [&opened](const QUrl& url) {
    opened.push_back(url.toString());
    return true;
  };
  return s;
}

}  // namespace kebank::dialog::testing
