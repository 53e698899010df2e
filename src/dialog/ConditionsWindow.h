// ConditionsWindow: the conditions dialog's window, a view over ConditionsModel. Two
// pages ("Условия подготовки", "Дополнительные реквизиты") and three buttons;
// every field pushes what the user does into the model and shows the model's
// enabling and locking at once. Fixed size, centred, OK focused first; F1 and
// "Помощь" give help context 8.
#pragma once

#include <QDialog>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "dialog/ConditionsModel.h"

class QButtonGroup;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QToolButton;
class QUrl;

namespace kebank::dialog {

class LookupCombo;

// What the dialog needs of the module around it.
struct DialogServices {
  Environment* env = nullptr;
  ui::Ui* ui = nullptr;
  ConditionsModel::Sources sources;
  int32_t startDay = 0;  // the module's start date
  // Opened before the dialog and closed after it (BIK.DBF).
  std::function<void()> openBik;
  std::function<void()> closeBik;
  // "...": the payroll library's own choice of kinds, with the kinds table
  // closed meanwhile. None: the button does nothing.
  std::function<void(ConditionsModel&)> viewGroupYd;
  // Replaceable for tests: the browser and the folder dialog.
  std::function<bool(const QUrl&)> openUrl;
  std::function<QString(QWidget*, const QString&)> pickDirectory;
  // Why the caller's employee could not be taken (Windows-1251), shown under
  // the one-employee lookup while it shows no employee; empty: nothing to say.
  std::string employeeNote;
};

// The address of the instructions page: "sInstrWww" in "Main" of the
// program's KELTA.INI. Empty (the default): the link shows the dialog's help.
std::string instructionsAddress(const Environment& env);

class ConditionsWindow : public QDialog {
  Q_OBJECT
 public:
  // Creates the form; loading (FormCreate) runs now.
  explicit ConditionsWindow(DialogServices services, QWidget* parent = nullptr);
  ~ConditionsWindow() override;

  // ShowConditions steps 3 and 4: title and the groups of the layout.
  void prepare(const Layout& layout, const QString& title);
  // Opens with the fields as the user left them at an earlier OK of the run
  // (ConditionsModel::restore), in place of what activation gives.
  void restoreOnShow(const ConditionFields& left) { restored_ = left; }

  ConditionsModel& model() { return *model_; }
  // The error of a table read that ended the dialog (a damaged index met
  // while a list was scrolled, opened or filtered); none otherwise.
  std::exception_ptr readError() const { return readError_; }

  // Fields, by their component names.
  QTabWidget* PageControl = nullptr;
  QGroupBox* RadioGroupFilSpis = nullptr;
  QButtonGroup* filSpisButtons = nullptr;
  LookupCombo* DBLooComShop = nullptr;
  LookupCombo* DBLookComboSpis = nullptr;
  QGroupBox* RadioGroupVidNY = nullptr;
  QButtonGroup* vidNYButtons = nullptr;
  LookupCombo* RxDBLoComVidNY = nullptr;
  QPushButton* BitBtnViewGroupYd = nullptr;
  QComboBox* ComboBoxHalf = nullptr;
  QGroupBox* GroupBoxMes = nullptr;
  QComboBox* ComboBoxMes = nullptr;
  QGroupBox* GroupBoxReestr = nullptr;
  QLineEdit* EditNomReestr = nullptr;
  QDateEdit* DateEditSost = nullptr;
  QGroupBox* GroupBoxPPor = nullptr;
  QLineEdit* EditNomPP = nullptr;
  QDateEdit* DateEditDatePP = nullptr;
  QGroupBox* RadioGroupBik = nullptr;
  QButtonGroup* bikButtons = nullptr;
  LookupCombo* RxDBLookupComboBik = nullptr;
  QGroupBox* GroupBoxFileName = nullptr;
  QLineEdit* EditFileBank = nullptr;
  QGroupBox* GroupBoxPath = nullptr;
  QLineEdit* DirectoryEditBank = nullptr;
  QToolButton* DirectoryButton = nullptr;
  QGroupBox* GroupBoxKodFirm = nullptr;
  QLineEdit* EditKodFirm = nullptr;
  QGroupBox* GroupBoxSbB = nullptr;
  QLineEdit* EditOtdBank = nullptr;
  QLineEdit* EditFilBank = nullptr;
  QLineEdit* EditNameFilBank = nullptr;
  QLineEdit* EditVidVkl = nullptr;
  QDateEdit* DateEditDog = nullptr;
  QLineEdit* EditNomShet = nullptr;
  QLineEdit* EditBIK = nullptr;
  QGroupBox* GroupBoxKodFil = nullptr;
  QLineEdit* EditKodFil = nullptr;
  QGroupBox* GroupBoxInform = nullptr;
  QComboBox* ComboBoxKodIspList = nullptr;
  LookupCombo* RxDBLookupComboIspList = nullptr;
  QToolButton* SpeedButtonClearIspList = nullptr;
  QLabel* LabelOpenInstrWww = nullptr;
  QLabel* LabelSpisNote = nullptr;  // under the one-employee lookup
  QPushButton* BitBtnOK = nullptr;
  QPushButton* BitBtnHelp = nullptr;
  QPushButton* BitBtnStop = nullptr;

  // Handlers (also what the widgets call).
  void okClicked();
  void helpClicked();
  void instructionLinkClicked();
  void kindsButtonClicked();
  void clearWritKindClicked();
  void directoryButtonClicked();

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void build();
  void showModel();        // every field from the model
  void showStates();       // enabling, colours and visibility from the model
  void focusRefused();     // the field that kept OK from confirming
  void fixSize();
  void connectFields();
  // A table could not be read: the dialog closes as cancelled and keeps the
  // error for the run, which reports it like any other run error. Only the
  // first error counts; the lists read no more after theirs.
  void endWithReadError(std::exception_ptr error);

  DialogServices services_;
  std::unique_ptr<ConditionsModel> model_;
  bool activated_ = false;
  bool syncing_ = false;
  std::exception_ptr readError_;
  std::optional<ConditionFields> restored_;
};

// Creates, lays out, shows and destroys the dialog; true when it closed with
// OK. A table read that failed while the dialog was open is thrown again
// once the dialog is closed. Without windows (ui->isBatch()) the dialog is loaded and confirmed as
// it stands, and the result is true; fields that OK refuses end it with
// KeBankError and the reason. With kept, a dialog confirmed earlier in the
// run opens as it was left, and a confirmed one is kept there.
bool ShowConditions(DialogServices& services, bool showReestr, bool showPPor, bool showKodFirm, bool showMesBik,
                    bool showFileName, bool showSbB, bool showSums, bool showKodFil, const QString& title,
                    std::optional<ConditionFields>* kept = nullptr);

// Opens the dialog's help page (the application's help by context 8).
void installStandardHelp();

}  // namespace kebank::dialog
