// Every window of the module fits the screen it opens on, with its buttons,
// close box and scroll bars in sight: on the screens the window system
// describes here (1024 x 768 first, then a smaller one beside it), each window
// opened over a window on that screen.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QToolBar>
#include <memory>

#include "dialog/HelpWindow.h"
#include "dialog/ProblemList.h"
#include "platform/report/PreparedReport.h"
#include "platform/report/ReportPreviewWindow.h"
#include "platform/text/CodePage.h"
#include "platform/ui/ScreenFit.h"

namespace kebank {
namespace {

using text::w;

// The screens, side by side: the size the preview did not fit, and a smaller one.
const QRect kScreens[] = {QRect(0, 0, 1024, 768), QRect(1024, 0, 800, 600)};

std::unique_ptr<QApplication> instance;

// The offscreen window system with the screens above, for this program only.
QApplication& app() {
  static QTemporaryDir dir;
  if (!instance) {
    QString screens;
    for (const QRect& s : kScreens)
      screens += QStringLiteral(R"(%1{"name": "screen%2", "x": %3, "y": %4, "width": %5, "height": %6,
                                   "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1})")
                     .arg(screens.isEmpty() ? "" : ",")
                     .arg(s.x())
                     .arg(s.x())
                     .arg(s.y())
                     .arg(s.width())
                     .arg(s.height());
    const QString config = dir.filePath(QStringLiteral("screens.json"));
    QFile f(config);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral(R"({"screens": [%1]})").arg(screens).toUtf8());
    f.close();
    static std::string platform = "offscreen:configfile=" + config.toStdString();
    static int argc = 3;
    static char name[] = "window-fit-test", option[] = "-platform";
    static char* argv[] = {name, option, platform.data(), nullptr};
    instance = std::make_unique<QApplication>(argc, argv);
  }
  return *instance;
}

// Destroyed when the tests end, before Qt's own globals are gone.
struct AppEnvironment : ::testing::Environment {
  void TearDown() override {
    if (!instance) return;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    instance.reset();
  }
};
const bool kEnvironmentAdded = (::testing::AddGlobalTestEnvironment(new AppEnvironment), true);

// A window standing on the screen, for the windows under test to open over.
std::unique_ptr<QWidget> ownerOn(const QRect& screen) {
  auto owner = std::make_unique<QWidget>();
  owner->setGeometry(screen.x() + 20, screen.y() + 40, 200, 100);
  owner->show();
  QApplication::processEvents();
  return owner;
}

// The window, its frame included, within the free area of the screen.
void expectOnScreen(QWidget& window, const QRect& screen, const char* what) {
  window.show();
  QApplication::processEvents();
  ASSERT_EQ(window.screen()->geometry(), screen) << what;
  const QRect outer = window.geometry().marginsAdded(ui::frameOf(window));
  EXPECT_TRUE(window.screen()->availableGeometry().contains(outer))
      << what << ": " << outer.x() << "," << outer.y() << " " << outer.width() << "x" << outer.height()
      << " on a screen of " << screen.width() << "x" << screen.height();
}

// A child widget shown whole inside its window.
void expectInSight(QWidget* child, QWidget& window, const QString& what) {
  ASSERT_NE(child, nullptr) << what.toStdString();
  EXPECT_TRUE(child->isVisibleTo(&window)) << what.toStdString();
  const QRect r(child->mapTo(&window, QPoint(0, 0)), child->size());
  EXPECT_TRUE(window.rect().contains(r)) << what.toStdString() << " at " << r.x() << "," << r.y() << " "
                                         << r.width() << "x" << r.height() << " in " << window.width() << "x"
                                         << window.height();
}

// Ten tall pages: the page view needs its scroll bar.
reportengine::PreparedReport tallReport() {
  reportengine::PreparedReport r;
  for (int i = 0; i < 10; ++i) {
    reportengine::PreparedPage page;
    page.width = 2100;
    page.height = 2970;
    r.pages.push_back(page);
  }
  return r;
}

// The size wanted, within the free area less the frame, centred on the area;
// a screen left of or above the first one has negative coordinates.
TEST(WindowFit, APlaceWithinTheFreeAreaOfAScreen) {
  const QMargins frame(8, 31, 8, 8);
  const struct {
    QSize wanted;
    QRect available, placed;
  } cases[] = {
      {QSize(1170, 760), QRect(0, 0, 1024, 768), QRect(8, 31, 1008, 729)},
      {QSize(640, 560), QRect(0, 0, 1024, 728), QRect(192, 96, 640, 560)},
      {QSize(1170, 760), QRect(-1280, 0, 1280, 984), QRect(-1224, 124, 1170, 760)},
      {QSize(900, 900), QRect(0, -600, 800, 560), QRect(8, -569, 784, 521)},
  };
  for (const auto& c : cases) {
    const QRect placed = ui::placeWithin(c.wanted, c.available, frame);
    EXPECT_EQ(placed, c.placed) << placed.x() << "," << placed.y() << " " << placed.width() << "x" << placed.height();
    EXPECT_TRUE(c.available.contains(placed.marginsAdded(frame)));
  }
}

TEST(WindowFit, ThePreviewShowsEveryButtonAndItsScrollBarOnEachScreen) {
  app();
  for (const QRect& screen : kScreens) {
    SCOPED_TRACE(screen.width());
    auto owner = ownerOn(screen);
    reportengine::ReportPreviewWindow window(tallReport(), owner.get());
    expectOnScreen(window, screen, "preview");
    for (QToolBar* bar : window.findChildren<QToolBar*>())
      for (QAction* a : bar->actions())
        if (!a->isSeparator()) expectInSight(bar->widgetForAction(a), window, a->text());
    auto* scroll = window.findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    expectInSight(scroll->verticalScrollBar(), window, QStringLiteral("scroll bar"));
  }
}

TEST(WindowFit, TheProblemWindowShowsItsChoicesOnEachScreen) {
  app();
  check::CheckReport report;
  report.employees = 2;
  for (int i = 1; i <= 200; ++i)
    report.findings.push_back({check::FindingCode::NoAccount, i, std::to_string(i), w("Сотрудник с длинной фамилией"),
                               "", w("Нет карточного счёта по выбранному правилу: в файл ушёл бы текст")});
  for (const QRect& screen : kScreens) {
    SCOPED_TRACE(screen.width());
    auto owner = ownerOn(screen);
    dialog::ProblemListDialog window(report, w("Реестр на перечисление за 3.2024"), owner.get());
    expectOnScreen(window, screen, "problem window");
    for (QPushButton* b : window.findChildren<QPushButton*>()) expectInSight(b, window, b->text());
  }
}

TEST(WindowFit, TheHelpWindowFitsEachScreen) {
  app();
  for (const QRect& screen : kScreens) {
    SCOPED_TRACE(screen.width());
    auto owner = ownerOn(screen);
    dialog::HelpWindow window(owner.get());
    ASSERT_TRUE(window.showContext(8));
    expectOnScreen(window, screen, "help");
    expectInSight(window.browser(), window, QStringLiteral("page"));
  }
}

}  // namespace
}  // namespace kebank
