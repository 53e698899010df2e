// Help of the conditions dialog: "Помощь", F1 and the HTML help route.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <QTextBrowser>

#include "DialogTestSupport.h"
#include "QtTestApp.h"
#include "dialog/ConditionsWindow.h"
#include "dialog/HelpWindow.h"
#include "dialog/ContextHelp.h"

namespace kebank::dialog {
namespace {

using namespace testing;

// One record per call that reaches the HTML help entry, so a test can check the window, file,
// command and data it was given.
struct HtmlCall {
  void* window;
  std::string file;
  unsigned command;
  uintptr_t data;
};
// A global, because fakeHtmlHelp is a plain function pointer and cannot capture; each HelpTest
// constructor empties it.
std::vector<HtmlCall> htmlCalls;
// Records the call; the tests shown check only the recorded arguments, not this return value.
intptr_t fakeHtmlHelp(void* window, const char* file, unsigned command, uintptr_t data) {
  htmlCalls.push_back({window, file, command, data});
  return 42;
}

class HelpTest : public ::testing::Test {
 protected:
  // Saves the whole context help state before replacing standardHelp, so the destructor can put it
  // back; the standard route then only records the context it was asked for.
  HelpTest() {
    qtApp();
    saved_ = contextHelp();
    contextHelp().standardHelp = [this](int context) { contexts.push_back(context); };
    htmlCalls.clear();
  }
  // Restores the saved state and removes the fake entry, so no later test reaches fakeHtmlHelp or
  // this fixture's contexts.
  ~HelpTest() override {
    contextHelp() = saved_;
    htmlHelp().setEntry(nullptr);
  }
  // Sets up the same services as formServices except openUrl; making the window active and
  // processing events lets key clicks reach it.
  std::unique_ptr<ConditionsWindow> show() {
    DialogServices s;
    s.env = &world.env;
    s.ui = &world.ui;
    s.sources = world.sources();
    s.startDay = kStartDay;
    auto f = std::make_unique<ConditionsWindow>(s);
    f->prepare(layoutForJob(0), QStringLiteral("REVO"));
    f->show();
    QApplication::setActiveWindow(f.get());
    QApplication::processEvents();
    return f;
  }

  DialogWorld world;
  std::vector<int> contexts;
  ContextHelp saved_;
};

TEST_F(HelpTest, HelpButtonMakesTheProgramDirectoryCurrentAndAsksForContext8) {
  // Moves the current directory elsewhere first, so the later check shows that the click itself
  // changed it to world.root.
  fs::current_path(fs::temp_directory_path());
  auto f = show();
  f->BitBtnHelp->click();
  EXPECT_EQ(contexts, std::vector<int>{8});
  EXPECT_EQ(fs::canonical(fs::current_path()), fs::canonical(world.root));
  EXPECT_TRUE(world.ui.shown().empty());
}

TEST_F(HelpTest, HtmlRouteOpensKeltaChmAtTopic8WithNoOwnerAndF1KeepsTheStandardRoute) {
  contextHelp().useHtmlHelp = true;
  contextHelp().dirExe = world.env.sDirExe;
  htmlHelp().setEntry(&fakeHtmlHelp);
  auto f = show();
  f->BitBtnHelp->click();
  ASSERT_EQ(htmlCalls.size(), 1u);
  EXPECT_EQ(htmlCalls[0].window, nullptr);
  EXPECT_EQ(htmlCalls[0].file, world.env.sDirExe + "Kelta.chm");
  EXPECT_EQ(htmlCalls[0].command, 15u);
  EXPECT_EQ(htmlCalls[0].data, 8u);
  EXPECT_TRUE(contexts.empty());

  // F1 takes the standard route even with the HTML route on: contexts gains 8 while htmlCalls
  // stays at one.
  QTest::keyClick(f.get(), Qt::Key_F1);
  EXPECT_EQ(contexts, std::vector<int>{8});
  EXPECT_EQ(htmlCalls.size(), 1u);
}

TEST_F(HelpTest, HtmlRouteWithoutTheEngineDoesNothingAndSaysNothing) {
  contextHelp().useHtmlHelp = true;
  htmlHelp().setEntry(nullptr);
  EXPECT_EQ(CallHtmlHelp(nullptr, "Kelta.chm", kHH_HELP_CONTEXT, 8), 0);
  auto f = show();
  f->BitBtnHelp->click();
  EXPECT_TRUE(contexts.empty());
  EXPECT_TRUE(world.ui.shown().empty());
}

TEST_F(HelpTest, StandardHelpShowsTheDialogsPageAndNothingForUnknownContexts) {
  installStandardHelp();
  auto f = show();
  f->BitBtnHelp->click();
  HelpWindow* help = HelpWindow::current();
  ASSERT_NE(help, nullptr);
  EXPECT_TRUE(help->isVisible());
  const QString page = help->browser()->toPlainText();
  for (const char* words : {"Выбор лиц", "Суммы", "Выбор карточного счета сотрудника", "Путь записи файла",
                            "Код организации", "Информирование", "Проверка перед отправкой",
                            "Исключить сотрудников с ошибками", "--strict"})
    EXPECT_TRUE(page.contains(QString::fromUtf8(words))) << words;
  help->close();
  // close only schedules the deletion; sending the DeferredDelete events deletes the window, so
  // current() becomes null.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(HelpWindow::current(), nullptr);
  // An unknown context opens no window.
  EXPECT_EQ(HelpWindow::open(12345), nullptr);
}

}  // namespace
}  // namespace kebank::dialog
