// Draws the conditions dialog of a job to a PNG file, for looking at it:
//   dialog_screenshot JOB SKIN PAGE OUT.png [popup]
// SKIN is the number of a skin in resources/skins (0: none); PAGE 0 or 1;
// "popup" also opens the department list, "help" the help window, and the
// whole screen is grabbed.
#include <QApplication>
#include <QButtonGroup>
#include <QAbstractButton>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <cstdio>

#include "DialogTestSupport.h"
#include "common/skin/SkinPlus.h"
#include "dialog/ConditionsWindow.h"
#include "dialog/ContextHelp.h"
#include "dialog/LookupCombo.h"

using namespace kebank;
using namespace kebank::dialog;
using namespace kebank::dialog::testing;

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s JOB SKIN PAGE OUT.png [popup]\n", argv[0]);
    return 2;
  }
  QApplication app(argc, argv);
  const int job = std::atoi(argv[1]);
  const int skinNo = std::atoi(argv[2]);
  const int page = std::atoi(argv[3]);
  const QString out = QString::fromLocal8Bit(argv[4]);
  const std::string extra = argc > 5 ? argv[5] : "";
  const bool popup = extra == "popup" || extra == "help";

  DialogWorld world;
  if (skinNo > 0) {
    const std::string name = "Gamma" + std::to_string(skinNo) + ".asz";
    writeFile(world.root / "Skins" / name, readFile(fs::path(KEBANK_SKINS_DIR) / name));
  }
  world.env.iniKelta.writeBool("Skin", "bFirstGamma", false);
  world.env.iniKelta.writeInteger("Skin", "iGamma", skinNo);
  skin::SetupSkin(world.env);
  world.writeFirmIni("[Main]\niRaschMes2024=3\niFilSpis=1\nsShop=03\n[Bank]\niFilBik=1\nsBikMan=044525225\n");

  DialogServices s;
  s.env = &world.env;
  s.ui = &world.ui;
  s.sources = world.sources();
  s.startDay = kStartDay;
  ConditionsWindow form(s);
  form.prepare(layoutForJob(job), QStringLiteral("REVO"));
  form.show();
  form.PageControl->setCurrentIndex(page);
  QTimer::singleShot(300, [&] {
    if (popup) {
      if (extra == "help") {
        installStandardHelp();
        form.BitBtnHelp->click();
      } else {
        form.DBLooComShop->showPopup();
      }
      QTimer::singleShot(300, [&] {
        form.screen()->grabWindow(0).save(out);
        app.quit();
      });
      return;
    }
    form.grab().save(out);
    app.quit();
  });
  return app.exec();
}
