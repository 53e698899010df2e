// Fonts, colours and skins: the first-start rule, skin files, the font walk.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/Environment.h"
#include "platform/os/Errors.h"
#include "common/skin/SkinPlus.h"
#include "platform/ui/ScriptedUi.h"

namespace kebank::skin {
namespace {

namespace fs = std::filesystem;

// One QApplication serves the whole test binary. The offscreen platform is set before the
// application is built, because function statics are initialised in the order their declarations
// run, so the tests need no display.
QApplication& app() {
  static int argc = 1;
  static char name[] = "skin-test";
  static char* argv[] = {name, nullptr};
  static const bool offscreen = qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication a(argc, argv);
  (void)offscreen;
  return a;
}

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class SkinTest : public ::testing::Test {
 protected:
  SkinTest() {
    app();
    static int n = 0;
    root = fs::temp_directory_path() / ("kebank-skin-" + std::to_string(::getpid()) + "-" + std::to_string(++n));
    fs::remove_all(root);
    fs::create_directories(root);
    env.sDirExe = root.string() + "/";
    env.iniKelta = IniFile(env.sDirExe + "KELTA.INI");
    ResetSkin();
  }
  ~SkinTest() override {
    ResetSkin();
    fs::remove_all(root);
  }
  void writeIni(const std::string& text) { std::ofstream(root / "KELTA.INI", std::ios::binary) << text; }
  void writeSkin(const std::string& name, const std::string& text) {
    fs::create_directories(root / "skins");  // any letter case on disk
    std::ofstream(root / "skins" / name, std::ios::binary) << text;
  }

  fs::path root;
  Environment env;
};

// With no bFirstGamma=0 in the file, this counts as a first start: SetupSkin replaces iGamma=3
// with 2 and writes bFirstGamma=0. The edit colours come from the header comment of Gamma2.asz,
// and the file's whole text becomes the application style sheet.
TEST_F(SkinTest, FirstStartSelectsSkinTwoAndLoadsItsColours) {
  writeIni("[Skin]\niGamma=3\n");
  writeSkin("Gamma2.asz", "/* kebank-skin: edit-enabled=#fefefe; edit-disabled=#dddddd */\nQDialog {}\n");
  SetupSkin(env);
  EXPECT_EQ(env.iniKelta.readString("Skin", "iGamma", ""), "2");
  EXPECT_EQ(env.iniKelta.readString("Skin", "bFirstGamma", ""), "0");
  ASSERT_TRUE(skinActive());
  EXPECT_EQ(GetEditColor(true), QColor("#fefefe"));
  EXPECT_EQ(GetEditColor(false), QColor("#dddddd"));
  EXPECT_EQ(qApp->styleSheet(), skinStyleSheet());
  EXPECT_TRUE(qApp->styleSheet().contains(QStringLiteral("QDialog")));
}

TEST_F(SkinTest, NoSkinOrAMissingSkinFileLeavesTheSystemColoursAndWritesNothing) {
  // iGamma=0 asks for no skin, and iGamma=5 names a skin file that was never written; both leave
  // the system colours, an empty style sheet and KELTA.INI byte for byte unchanged.
  for (const char* ini : {"[Skin]\nbFirstGamma=0\niGamma=0\n", "[Skin]\nbFirstGamma=0\niGamma=5\n"}) {
    writeIni(ini);
    writeSkin("Gamma2.asz", "/* kebank-skin: edit-enabled=#fefefe; edit-disabled=#dddddd */\n");
    const std::string before = readFile(root / "KELTA.INI");
    SetupSkin(env);
    EXPECT_FALSE(skinActive()) << ini;
    EXPECT_EQ(GetEditColor(true), kClWindow);
    EXPECT_EQ(GetEditColor(false), kClBtnFace);
    EXPECT_TRUE(qApp->styleSheet().isEmpty());
    EXPECT_EQ(readFile(root / "KELTA.INI"), before);
  }
}

// A good skin is loaded first. The file is then replaced by one without the header, and SetupSkin
// must return a warning naming the file instead of throwing, dropping the earlier skin's colours
// and style sheet.
TEST_F(SkinTest, ADamagedSkinFileGivesTheDefaultLookAndOneWarning) {
  writeIni("[Skin]\nbFirstGamma=0\niGamma=2\n");
  writeSkin("Gamma2.asz", "/* kebank-skin: edit-enabled=#fefefe; edit-disabled=#dddddd */\n");
  EXPECT_EQ(SetupSkin(env), "");
  ASSERT_TRUE(skinActive());
  writeSkin("Gamma2.asz", "QDialog { background: red; }\n");
  std::string warning;
  EXPECT_NO_THROW(warning = SetupSkin(env));
  EXPECT_NE(warning.find("Gamma2.asz"), std::string::npos);
  EXPECT_FALSE(skinActive());
  EXPECT_EQ(GetEditColor(true), kClWindow);
  EXPECT_EQ(GetEditColor(false), kClBtnFace);
  EXPECT_TRUE(qApp->styleSheet().isEmpty());
}

// Each shipped skin must have a readable header with two different colours; the second check shows
// that a colour of five hex digits is rejected.
TEST(SkinFiles, ShippedSkinsDeclareBothColours) {
  for (const char* name : {"Gamma1.asz", "Gamma2.asz", "Gamma3.asz"}) {
    const std::string text = readFile(fs::path(KEBANK_SKINS_DIR) / name);
    QColor enabled, disabled;
    EXPECT_TRUE(parseSkinHeader(QString::fromStdString(text), enabled, disabled)) << name;
    EXPECT_NE(enabled, disabled) << name;
  }
  QColor e, d;
  EXPECT_FALSE(parseSkinHeader(QStringLiteral("/* kebank-skin: edit-enabled=#12345; edit-disabled=#ffffff */"), e, d));
}

// The label has no font of its own (WA_SetFont stays unset), so it follows the form's font. The
// edit has one, so only its family is replaced, keeping size 13 and bold. The blanks around
// FontName are trimmed.
TEST_F(SkinTest, FontNameGoesOnlyToWidgetsWithAFontOfTheirOwnAndKeepsSizeAndStyle) {
  writeIni("[Main]\nFontName= Liberation Serif \n");
  QWidget form;
  auto* label = new QLabel(QStringLiteral("label"), &form);  // takes its parent's font
  auto* edit = new QLineEdit(&form);
  QFont own = edit->font();
  own.setFamily(QStringLiteral("DejaVu Sans"));
  own.setPointSize(13);
  own.setBold(true);
  edit->setFont(own);
  SetFormFont(&form, env);
  EXPECT_EQ(configuredFontName(env), "Liberation Serif");
  EXPECT_EQ(form.font().family(), QStringLiteral("Liberation Serif"));
  EXPECT_FALSE(label->testAttribute(Qt::WA_SetFont));
  EXPECT_EQ(label->font().family(), form.font().family());
  EXPECT_EQ(edit->font().family(), QStringLiteral("Liberation Serif"));
  EXPECT_EQ(edit->font().pointSize(), 13);
  EXPECT_TRUE(edit->font().bold());
}

// A two-letter name counts as no name, like an empty file, and falls back to a default font that
// depends on the scale factor.
TEST_F(SkinTest, ShortFontNamesAndNamesDifferingOnlyInCaseOrBlanks) {
  writeIni("[Main]\nFontName=Ab\n");
  EXPECT_EQ(configuredFontName(env), "MS Sans Serif");
  writeIni("");
  EXPECT_EQ(configuredFontName(env), "MS Sans Serif");
  env.scaleFactor = 150;
  EXPECT_EQ(configuredFontName(env), "Tahoma");

  QLineEdit edit;
  QFont f = edit.font();
  f.setFamily(QStringLiteral("DejaVu Sans"));
  edit.setFont(f);
  // A name that matches the current family apart from letter case and surrounding blanks leaves
  // the font alone; any other name is set exactly as given, blanks included.
  SetControlFont(&edit, "  dejavu SANS ");
  EXPECT_EQ(edit.font().family(), QStringLiteral("DejaVu Sans"));
  SetControlFont(&edit, " Liberation Mono");
  EXPECT_EQ(edit.font().family(), QStringLiteral(" Liberation Mono"));
}

TEST_F(SkinTest, EditStateGivesTheColourAndEnables) {
  QLineEdit edit;
  applyEditState(&edit, false);
  EXPECT_FALSE(edit.isEnabled());
  EXPECT_EQ(edit.palette().color(QPalette::Base), kClBtnFace);
  applyEditState(&edit, true);
  EXPECT_TRUE(edit.isEnabled());
  EXPECT_EQ(edit.palette().color(QPalette::Base), kClWindow);
}

// The dialog is shown through the given ui, and the answer queued there comes back as its result.
TEST_F(SkinTest, SkinnedMessageBoxGoesThroughTheModulesUserInterface) {
  ui::ScriptedUi ui;
  ui.queueAnswer(ui::idNo);
  EXPECT_EQ(SkinMessageDlg(ui, "?", ui::MsgType::Confirmation, ui::mbYes | ui::mbNo, 0), ui::idNo);
  ASSERT_EQ(ui.shown().size(), 1u);
  EXPECT_EQ(ui.shown()[0].buttons, unsigned(ui::mbYes | ui::mbNo));
  EXPECT_EQ(ui.shown()[0].type, ui::MsgType::Confirmation);
}

}  // namespace
}  // namespace kebank::skin
