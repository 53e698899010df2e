// The conditions dialog's window.
#include "dialog/ConditionsWindow.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "common/Environment.h"
#include "common/IniFile.h"
#include "common/skin/SkinPlus.h"
#include "dialog/HelpWindow.h"
#include "dialog/ContextHelp.h"
#include "dialog/LookupCombo.h"
#include "platform/text/Calendar.h"
#include "platform/os/Errors.h"
#include "platform/os/Path.h"
#include "platform/xbase/XbaseError.h"
#include "platform/text/CodePage.h"
#include "platform/ui/ScreenFit.h"
#include "platform/ui/Ui.h"

namespace kebank::dialog {

namespace {

// Widgets hold UTF-8 text while the model holds Windows-1251; toQ and fromQ convert at each
// crossing, and u reads the UTF-8 literals of the source, such as the model's item arrays.
QString toQ(const std::string& cp1251) { return QString::fromStdString(text::cp1251ToUtf8(cp1251)); }
std::string fromQ(const QString& s) { return text::utf8ToCp1251(s.toStdString()); }
QString u(const char* utf8) { return QString::fromUtf8(utf8); }

// Day numbers of the payroll calendar and the date fields' dates (the
// fields show years 100 to 9999, where both count the same).
QDate toQDate(int32_t day) {
  // Converts through year, month and day. The model's shownDate passes only days within the
  // fields' 100..9999 range.
  const calendar::YearMonthDay ymd = calendar::fromDayNumber(day);
  return QDate(ymd.year, ymd.month, ymd.day);
}
// The inverse of toQDate, used by bindDate each time a date changes.
int32_t fromQDate(const QDate& d) { return calendar::dayNumber(d.year(), d.month(), d.day()); }

// A date field that Tab enters and leaves in one step, like every other
// field; inside it the arrows and typing move between day, month and year.
class DateField : public QDateEdit {
 public:
  using QDateEdit::QDateEdit;

 protected:
  // Skipping QDateEdit's own override, which steps between the date's sections, is what lets Tab
  // leave the field at once.
  bool focusNextPrevChild(bool next) override { return QWidget::focusNextPrevChild(next); }
};

QDateEdit* makeDateEdit(QWidget* parent) {
  auto* e = new DateField(parent);
  // Dates are typed and shown as day.month.year, with a calendar popup; the limits match the days
  // that the model's shownDate lets through.
  e->setCalendarPopup(true);
  e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
  e->setMinimumDate(QDate(100, 1, 1));
  e->setMaximumDate(QDate(9999, 12, 31));
  return e;
}

// A caption; its Alt shortcut, if any, moves to the field it names.
QLabel* label(const char* utf8, QWidget* parent, QWidget* field = nullptr) {
  auto* l = new QLabel(u(utf8), parent);
  // Without a field the caption has no buddy, so an & in it moves the focus nowhere.
  if (field) l->setBuddy(field);
  return l;
}

// A caption whose Alt shortcut is the first `letter` in it.
QString withMnemonic(const QString& caption, const QString& letter) {
  QString marked = caption;
  // For "Всех" with the letter "х" the result is "Все&х". A letter that the caption lacks fails
  // the assertion in debug builds and otherwise leaves the caption unmarked.
  const qsizetype at = marked.indexOf(letter);
  Q_ASSERT(at >= 0);
  if (at >= 0) marked.insert(at, QLatin1Char('&'));
  return marked;
}

// Tab enters a choice on its chosen item (the first while none is chosen);
// the arrows move between the items.
void tabStopOnChosen(QButtonGroup* g) {
  // Runs again on every toggle. The checked button gets Tab and click focus and the others get
  // click focus only; with none checked, the first button is the stop. An empty group changes
  // nothing.
  auto keep = [g] {
    const QList<QAbstractButton*> items = g->buttons();
    QAbstractButton* stop = items.isEmpty() ? nullptr : items.first();
    for (QAbstractButton* b : items) {
      if (b->isChecked()) {
        stop = b;
        break;
      }
    }
    for (QAbstractButton* b : items) b->setFocusPolicy(b == stop ? Qt::StrongFocus : Qt::ClickFocus);
  };
  // Fires for both the button that is unchecked and the one that is checked; each run gives the
  // same result.
  QObject::connect(g, &QButtonGroup::buttonToggled, g, keep);
  keep();
}

// A link that Tab reaches in one step with the link chosen, so that Enter
// follows it (a label alone stops twice: on itself, then on the link).
class LinkLabel : public QLabel {
 public:
  using QLabel::QLabel;

 protected:
  void focusInEvent(QFocusEvent* event) override {
    QLabel::focusInEvent(event);
    const Qt::FocusReason r = event->reason();
    // Only focus from Tab, Shift+Tab or a shortcut jumps on to the link, through QLabel's own
    // stepping into its keyboard-reachable links; a mouse click focuses the label alone.
    if (r == Qt::TabFocusReason || r == Qt::BacktabFocusReason || r == Qt::ShortcutFocusReason)
      QLabel::focusNextPrevChild(true);
  }
  // Once the link holds the focus, Tab leaves the label through QWidget's chain rather than
  // stepping further through QLabel's links.
  bool focusNextPrevChild(bool next) override { return QWidget::focusNextPrevChild(next); }
};

// A page of the dialog: its fields at their natural size, scrolled only
// when the screen is too small for the whole dialog.
class PageArea : public QScrollArea {
 public:
  explicit PageArea(QWidget* page) {
    // With a resizable widget the page fills the area, and bars appear only when the area is
    // smaller than the page.
    setWidget(page);
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    page->setAutoFillBackground(false);  // the tab's own background shows
  }
  // Returns the page's own hint plus any frame, so the dialog's sizeHint in fixSize is the natural
  // size of the pages rather than the scroll area's default.
  QSize sizeHint() const override {
    const int f = 2 * frameWidth();
    return widget()->sizeHint() + QSize(f, f);
  }
};

void setEditText(QLineEdit* e, const std::string& cp1251) {
  // The cursor is set to the start so that the beginning of a long text shows, not its end.
  e->setText(toQ(cp1251));
  e->setCursorPosition(0);
}

// Selects line index of a list, or none (-1) with the given text typed in.
void showComboLine(QComboBox* c, int index, const std::string& typed) {
  // An index outside the list, including -1, clears the selection; an editable box then shows the
  // typed text, such as a month name that matched no line.
  if (index >= 0 && index < c->count()) {
    c->setCurrentIndex(index);
  } else {
    c->setCurrentIndex(-1);
    if (c->isEditable()) c->setEditText(toQ(typed));
  }
}

void checkItem(QButtonGroup* g, int item) {
  // An exclusive group cannot show "none chosen" by itself.
  g->setExclusive(false);
  // An item of -1, or any id that the group lacks, unchecks every button.
  for (QAbstractButton* b : g->buttons()) b->setChecked(g->id(b) == item);
  g->setExclusive(true);
}

}  // namespace

std::string instructionsAddress(const Environment& env) {
  // Read from iniKelta, not from the firm's file; an empty result sends the link to the help
  // context instead.
  return env.iniKelta.readString("Main", "sInstrWww", "");
}

ConditionsWindow::ConditionsWindow(DialogServices services, QWidget* parent)
    : QDialog(parent), services_(std::move(services)) {
  setObjectName(QStringLiteral("ConditionsWindow"));
  // The model exists before build; load fills it before showModel. Activation waits for the first
  // showEvent.
  model_ = std::make_unique<ConditionsModel>(*services_.env, *services_.ui, services_.sources, services_.startDay);
  build();
  setWindowTitle(u("Перевод зарплаты на карточки"));
  model_->load();
  showModel();
  // Signals are connected last, so filling the widgets here sends nothing back to the model.
  showStates();
  skin::SetFormFont(this, *services_.env);  // loading step 29
  connectFields();
}

ConditionsWindow::~ConditionsWindow() = default;

void ConditionsWindow::build() {
  // The title bar has no help button; F1 reaches help through the shortcut made at the end of
  // build.
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  auto* root = new QVBoxLayout(this);
  PageControl = new QTabWidget(this);
  root->addWidget(PageControl);

  // ---- page "Условия подготовки" ----
  auto* page1 = new QWidget;
  auto* p1 = new QGridLayout(page1);
  // Each page sits in a PageArea so it can scroll on a small screen; the & makes Alt+У open this
  // tab.
  PageControl->addTab(new PageArea(page1), u("&Условия подготовки"));

  ConditionsModel::Sources src = services_.sources;
  // Static, so the empty sources exist for the whole run; a lookup for which the caller gave no
  // table is built on an empty source with the same fields.
  static MemoryLookupSource emptyShop(shopLookupFields()), emptySpis(spisLookupFields()),
      emptyKinds(kindLookupFields()), emptyBik(bikLookupFields());
  LookupSource& shopSrc = src.shop ? *src.shop : emptyShop;
  LookupSource& spisSrc = src.spis ? *src.spis : emptySpis;
  LookupSource& kindSrc = src.sprYder ? *src.sprYder : emptyKinds;
  LookupSource& bikSrc = src.bik ? *src.bik : emptyBik;

  // "Выбор лиц"
  RadioGroupFilSpis = new QGroupBox(u("&Выбор лиц"));
  {
    auto* g = new QGridLayout(RadioGroupFilSpis);
    filSpisButtons = new QButtonGroup(this);
    // Each letter must occur in its caption, as withMnemonic requires; the ids 0..3 added below
    // are the model's filSpis values.
    const char* const letters[4] = {"Т", "О", "л", "х"};
    for (int i = 0; i < 4; ++i) {
      auto* rb = new QRadioButton(withMnemonic(u(ConditionsModel::kFilSpisItems[i]), u(letters[i])), RadioGroupFilSpis);
      filSpisButtons->addButton(rb, i);
      g->addWidget(rb, i, 0);
    }
    DBLooComShop = new LookupCombo(shopSrc, 400, RadioGroupFilSpis);
    DBLookComboSpis = new LookupCombo(spisSrc, 400, RadioGroupFilSpis);
    // Wide enough for an ordinary surname with initials and personnel number;
    // a longer text shows whole in the box's tooltip.
    const int personWidth =
        DBLookComboSpis->fontMetrics().horizontalAdvance(u("Константинопольский И.И., таб. № 000000")) + 40;
    DBLooComShop->setMinimumWidth(personWidth);
    DBLookComboSpis->setMinimumWidth(personWidth);
    g->addWidget(DBLooComShop, 1, 1);
    g->addWidget(DBLookComboSpis, 2, 1);
    LabelSpisNote = new QLabel(toQ(services_.employeeNote), RadioGroupFilSpis);
    LabelSpisNote->setWordWrap(true);
    LabelSpisNote->setMaximumWidth(personWidth);
    LabelSpisNote->setStyleSheet(QStringLiteral("color: #a00000;"));
    // Once an employee is picked the note goes, and the group keeps its size.
    QSizePolicy notePolicy = LabelSpisNote->sizePolicy();
    notePolicy.setRetainSizeWhenHidden(!services_.employeeNote.empty());
    LabelSpisNote->setSizePolicy(notePolicy);
    // Starts hidden; showStates shows it only while the note has text and no employee record is
    // shown.
    LabelSpisNote->setVisible(false);
    g->addWidget(LabelSpisNote, 3, 1);
    g->setColumnStretch(1, 1);
  }
  // "Суммы"
  RadioGroupVidNY = new QGroupBox(u("&Суммы"));
  {
    auto* g = new QGridLayout(RadioGroupVidNY);
    vidNYButtons = new QButtonGroup(this);
    const char* const letters[3] = {"а", "к", "Н"};
    for (int i = 0; i < 3; ++i) {
      auto* rb = new QRadioButton(withMnemonic(u(ConditionsModel::kVidNYItems[i]), u(letters[i])), RadioGroupVidNY);
      vidNYButtons->addButton(rb, i);
      g->addWidget(rb, i, 0);
    }
    ComboBoxHalf = new QComboBox(RadioGroupVidNY);
    // Editable, so text can be typed; typeHalf takes it in and selects a line only on an exact
    // match.
    ComboBoxHalf->setEditable(true);
    ComboBoxHalf->addItems({u(ConditionsModel::kHalfItems[0]), u(ConditionsModel::kHalfItems[1])});
    RxDBLoComVidNY = new LookupCombo(kindSrc, 200, RadioGroupVidNY);
    BitBtnViewGroupYd = new QPushButton(QStringLiteral("..."), RadioGroupVidNY);
    // A fixed width keeps the button small in a column that stretches.
    BitBtnViewGroupYd->setFixedWidth(48);
    g->addWidget(ComboBoxHalf, 0, 1);
    g->addWidget(RxDBLoComVidNY, 1, 1);
    g->addWidget(BitBtnViewGroupYd, 2, 1, Qt::AlignLeft);
    g->setColumnStretch(1, 1);
  }
  // "Выбор карточного счета сотрудника"
  RadioGroupBik = new QGroupBox(u("Вы&бор карточного счета сотрудника"));
  RadioGroupBik->setToolTip(u("Выбора номера карточного счета сотрудника \nиз личной карточки по БИКу банка"));
  {
    auto* g = new QGridLayout(RadioGroupBik);
    bikButtons = new QButtonGroup(this);
    for (int i = 0; i < 2; ++i) {
      // The second item has no letter: the group's own shortcut reaches it.
      const QString item = u(ConditionsModel::kBikItems[i]);
      auto* rb = new QRadioButton(i == 0 ? withMnemonic(item, u("З")) : item, RadioGroupBik);
      bikButtons->addButton(rb, i);
      g->addWidget(rb, i, 0);
    }
    RxDBLookupComboBik = new LookupCombo(bikSrc, 500, RadioGroupBik);
    RxDBLookupComboBik->setToolTip(u("Для выбора номера карточки сотрудника по БИКу банка"));
    g->addWidget(RxDBLookupComboBik, 1, 1);
    g->setColumnStretch(1, 1);
  }
  // "Месяц"
  GroupBoxMes = new QGroupBox(u("&Месяц"));
  {
    auto* g = new QHBoxLayout(GroupBoxMes);
    ComboBoxMes = new QComboBox(GroupBoxMes);
    ComboBoxMes->setEditable(true);
    // All twelve months show without a scroll bar.
    ComboBoxMes->setMaxVisibleItems(12);
    for (int m = 1; m <= 12; ++m) ComboBoxMes->addItem(toQ(ConditionsModel::monthName(m)));
    g->addWidget(ComboBoxMes);
  }
  // "Реестр" and "Платежное поручение"
  auto numberDate = [&](const char* caption, QGroupBox*& box, QLineEdit*& num, QDateEdit*& date) {
    box = new QGroupBox(u(caption));
    auto* g = new QHBoxLayout(box);
    num = new QLineEdit(box);
    num->setMaximumWidth(80);
    date = makeDateEdit(box);
    // The number and date captions have no buddy; the group's own shortcut reaches the number
    // through eventFilter.
    g->addWidget(label("№", box));
    g->addWidget(num);
    g->addSpacing(8);
    g->addWidget(label("Дата", box));
    g->addWidget(date);
  };
  numberDate("&Реестр", GroupBoxReestr, EditNomReestr, DateEditSost);
  numberDate("Плате&жное поручение", GroupBoxPPor, EditNomPP, DateEditDatePP);
  // "Имя файла"
  GroupBoxFileName = new QGroupBox(u("&Имя файла"));
  {
    auto* g = new QHBoxLayout(GroupBoxFileName);
    EditFileBank = new QLineEdit(GroupBoxFileName);
    g->addWidget(EditFileBank);
  }
  // "Путь записи файла"
  GroupBoxPath = new QGroupBox(u("Путь записи &файла"));
  {
    auto* g = new QHBoxLayout(GroupBoxPath);
    DirectoryEditBank = new QLineEdit(GroupBoxPath);
    DirectoryEditBank->setMinimumWidth(220);
    DirectoryButton = new QToolButton(GroupBoxPath);
    DirectoryButton->setText(QStringLiteral("..."));
    // StrongFocus lets Tab as well as a click reach the button, which follows the path in the tab
    // order.
    DirectoryButton->setFocusPolicy(Qt::StrongFocus);
    g->addWidget(DirectoryEditBank, 1);
    g->addWidget(DirectoryButton);
  }

  auto* left = new QVBoxLayout;
  left->addWidget(RadioGroupFilSpis);
  left->addWidget(RadioGroupVidNY);
  left->addWidget(RadioGroupBik);
  left->addStretch(1);
  auto* right = new QVBoxLayout;
  right->addWidget(GroupBoxMes);
  right->addWidget(GroupBoxReestr);
  right->addWidget(GroupBoxPPor);
  right->addWidget(GroupBoxFileName);
  right->addWidget(GroupBoxPath);
  right->addStretch(1);
  p1->addLayout(left, 0, 0);
  p1->addLayout(right, 0, 1);

  // ---- page "Дополнительные реквизиты" ----
  auto* page2 = new QWidget;
  auto* p2 = new QGridLayout(page2);
  PageControl->addTab(new PageArea(page2), u("&Дополнительные реквизиты"));

  GroupBoxKodFirm = new QGroupBox(u("&Код организации (договор)"));
  {
    auto* g = new QHBoxLayout(GroupBoxKodFirm);
    EditKodFirm = new QLineEdit(GroupBoxKodFirm);
    g->addWidget(EditKodFirm);
  }
  GroupBoxSbB = new QGroupBox(u("&Реквизиты банка"));
  {
    auto* g = new QGridLayout(GroupBoxSbB);
    EditOtdBank = new QLineEdit(GroupBoxSbB);
    EditFilBank = new QLineEdit(GroupBoxSbB);
    EditNameFilBank = new QLineEdit(GroupBoxSbB);
    EditVidVkl = new QLineEdit(GroupBoxSbB);
    DateEditDog = makeDateEdit(GroupBoxSbB);
    EditNomShet = new QLineEdit(GroupBoxSbB);
    EditBIK = new QLineEdit(GroupBoxSbB);
    int r = 0;
    g->addWidget(label("Код банка\n(&отделения)", GroupBoxSbB, EditOtdBank), r, 0);
    g->addWidget(EditOtdBank, r++, 1);
    g->addWidget(label("Код &филиала", GroupBoxSbB, EditFilBank), r, 0);
    g->addWidget(EditFilBank, r++, 1);
    g->addWidget(label("&Наимен. фил-ла", GroupBoxSbB, EditNameFilBank), r, 0);
    g->addWidget(EditNameFilBank, r++, 1);
    g->addWidget(label("&Вида вклада", GroupBoxSbB, EditVidVkl), r, 0);
    g->addWidget(EditVidVkl, r++, 1);
    g->addWidget(label("Д&ата договора", GroupBoxSbB, DateEditDog), r, 0);
    g->addWidget(DateEditDog, r++, 1);
    g->addWidget(label("Номер &счета", GroupBoxSbB, EditNomShet), r, 0);
    g->addWidget(EditNomShet, r++, 1);
    g->addWidget(label("&БИК", GroupBoxSbB, EditBIK), r, 0);
    g->addWidget(EditBIK, r++, 1);
  }
  GroupBoxKodFil = new QGroupBox(u("Код фи&лиала банка"));
  {
    auto* g = new QHBoxLayout(GroupBoxKodFil);
    EditKodFil = new QLineEdit(GroupBoxKodFil);
    // Four characters at most, the same number that first4 keeps when confirm writes sFilBank from
    // this field.
    EditKodFil->setMaxLength(4);
    g->addWidget(EditKodFil);
  }
  GroupBoxInform = new QGroupBox(u("&Информирование"));
  {
    auto* g = new QGridLayout(GroupBoxInform);
    g->addWidget(label("по Указанию ЦБ \n№5286-У от 14.10.2019 ", GroupBoxInform), 0, 0, 1, 3);
    ComboBoxKodIspList = new QComboBox(GroupBoxInform);
    g->addWidget(label("Вид (код)\nсу&мм", GroupBoxInform, ComboBoxKodIspList), 1, 0);
    // Line i is ispList i, as showModel and the index handler in connectFields use it.
    for (const char* line : ConditionsModel::kIspListItems) ComboBoxKodIspList->addItem(u(line));
    // As wide as its longest line, so that the chosen line shows whole; the
    // open list is at least as wide again (fixSize).
    ComboBoxKodIspList->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // fixSize widens this further to the longest line once the window is laid out.
    ComboBoxKodIspList->view()->setMinimumWidth(400);  // loading step 25
    // Each line and the chosen one are also their tooltips.
    for (int i = 0; i < ComboBoxKodIspList->count(); ++i)
      ComboBoxKodIspList->setItemData(i, ComboBoxKodIspList->itemText(i), Qt::ToolTipRole);
    // The tooltip follows the chosen line on every index change, whether the user or showModel
    // made it.
    connect(ComboBoxKodIspList, &QComboBox::currentIndexChanged, ComboBoxKodIspList,
            [box = ComboBoxKodIspList] { box->setToolTip(box->currentText()); });
    g->addWidget(ComboBoxKodIspList, 1, 1, 1, 2);
    RxDBLookupComboIspList = new LookupCombo(kindSrc, 200, GroupBoxInform);
    // The buddy is the lookup's inner edit, so Alt+ж puts the cursor where typing goes.
    g->addWidget(label("Удер&жано\nпо исполн.\nлистам", GroupBoxInform, RxDBLookupComboIspList->edit()), 2, 0);
    SpeedButtonClearIspList = new QToolButton(GroupBoxInform);
    SpeedButtonClearIspList->setText(QStringLiteral("×"));
    SpeedButtonClearIspList->setToolTip(u("Очистить"));
    SpeedButtonClearIspList->setFocusPolicy(Qt::StrongFocus);
    g->addWidget(RxDBLookupComboIspList, 2, 1);
    g->addWidget(SpeedButtonClearIspList, 2, 2);
    g->setColumnStretch(1, 1);
  }
  // The href "#" is never opened itself; linkActivated runs instructionLinkClicked, which asks
  // first and then opens the address from the settings.
  LabelOpenInstrWww = new LinkLabel(u("<a href=\"#\" style=\"color:#0000ff; text-decoration:underline;\">"
                                      "Инструкция</a>"));
  LabelOpenInstrWww->setTextFormat(Qt::RichText);
  // Tab reaches the link and Enter follows it.
  LabelOpenInstrWww->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  LabelOpenInstrWww->setFocusPolicy(Qt::StrongFocus);
  LabelOpenInstrWww->setCursor(Qt::PointingHandCursor);
  LabelOpenInstrWww->setToolTip(u("Смотреть инструкцию в интернете"));

  auto* left2 = new QVBoxLayout;
  left2->addWidget(GroupBoxKodFirm);
  left2->addWidget(GroupBoxSbB);
  left2->addStretch(1);
  auto* right2 = new QVBoxLayout;
  right2->addWidget(GroupBoxKodFil);
  right2->addWidget(GroupBoxInform);
  right2->addStretch(1);
  right2->addWidget(LabelOpenInstrWww, 0, Qt::AlignRight);
  p2->addLayout(left2, 0, 0);
  p2->addLayout(right2, 0, 1);

  // ---- buttons ----
  auto* buttons = new QHBoxLayout;
  BitBtnOK = new QPushButton(QStringLiteral("&OK"), this);
  BitBtnHelp = new QPushButton(u("&Помощь"), this);
  BitBtnStop = new QPushButton(u("Пр&екратить"), this);
  // As the default button, OK is pressed by Enter in a line edit.
  BitBtnOK->setDefault(true);
  BitBtnOK->setMinimumWidth(96);
  BitBtnHelp->setMinimumWidth(96);
  BitBtnStop->setMinimumWidth(96);
  buttons->addStretch(1);
  buttons->addWidget(BitBtnOK);
  buttons->addWidget(BitBtnHelp);
  buttons->addWidget(BitBtnStop);
  root->addLayout(buttons);

  // Tab goes down the left column of a page, then down the right one, then
  // to the buttons; a choice is one stop, on its chosen item.
  for (QButtonGroup* g : {filSpisButtons, vidNYButtons, bikButtons}) tabStopOnChosen(g);
  // The order starts with the tab bar; every button of a choice is in the chain, but only the
  // chosen one takes Tab, as tabStopOnChosen arranges.
  QList<QWidget*> order{PageControl->tabBar()};
  for (QButtonGroup* g : {filSpisButtons, vidNYButtons}) {
    for (QAbstractButton* b : g->buttons()) order << b;
    if (g == filSpisButtons) order << DBLooComShop << DBLookComboSpis;
  }
  order << ComboBoxHalf << RxDBLoComVidNY << BitBtnViewGroupYd;
  for (QAbstractButton* b : bikButtons->buttons()) order << b;
  order << RxDBLookupComboBik << ComboBoxMes << EditNomReestr << DateEditSost << EditNomPP << DateEditDatePP
        << EditFileBank << DirectoryEditBank << DirectoryButton << EditKodFirm << EditOtdBank << EditFilBank
        << EditNameFilBank << EditVidVkl << DateEditDog << EditNomShet << EditBIK << EditKodFil << ComboBoxKodIspList
        << RxDBLookupComboIspList << SpeedButtonClearIspList << LabelOpenInstrWww << BitBtnOK << BitBtnHelp << BitBtnStop;
  // Chains each widget to the next in the list; Qt's focus chain passes over any that are hidden
  // or disabled.
  for (qsizetype i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);
  // A group's Alt shortcut enters it where Tab would (eventFilter).
  for (QGroupBox* box : findChildren<QGroupBox*>()) box->installEventFilter(this);
  // On a page scrolled for a small screen, the field that takes the focus
  // is scrolled into sight whole (not only its text cursor).
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    // The connection is to the application, so focus changes in other windows arrive here too and
    // are ignored.
    if (!now || now->window() != this) return;
    QScrollArea* area = nullptr;
    // Finds the nearest scroll area between the focused widget and the dialog, which is the
    // PageArea of the current page.
    for (QWidget* w = now->parentWidget(); w && w != this && !area; w = w->parentWidget())
      area = qobject_cast<QScrollArea*>(w);
    if (!area || !area->widget()->isAncestorOf(now)) return;
    QWidget* field = now;
    // Climbs to the widget that sits directly on the page or in a group box, so that focus in a
    // lookup's inner edit scrolls the whole lookup into sight.
    while (field->parentWidget() != area->widget() && !qobject_cast<QGroupBox*>(field->parentWidget()))
      field = field->parentWidget();
    const QRect r(field->mapTo(area->widget(), QPoint(0, 0)), field->size());
    // Margins of half the field plus 8 pixels around its centre bring all of it into view when it
    // fits.
    area->ensureVisible(r.center().x(), r.center().y(), r.width() / 2 + 8, r.height() / 2 + 8);
  });

  auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
  // As a window shortcut, F1 works from any field of the dialog.
  f1->setContext(Qt::WindowShortcut);
  connect(f1, &QShortcut::activated, this, [] { ApplicationHelpContext(kConditionsHelpContext); });
}

void ConditionsWindow::showModel() {
  // While syncing_ is set, the text, index and date handlers ignore what changes here, so showing
  // a field cannot feed back into the model mid-way.
  syncing_ = true;
  const ConditionFields& f = model_->fields();
  checkItem(filSpisButtons, f.filSpis);
  DBLooComShop->setDisplayText(toQ(f.shop.text), f.shop.recNo);
  DBLookComboSpis->setDisplayText(toQ(f.spis.text), f.spis.recNo);
  checkItem(vidNYButtons, f.vidNY);
  RxDBLoComVidNY->setDisplayText(toQ(f.vidNYKind.text), f.vidNYKind.recNo);
  showComboLine(ComboBoxHalf, f.half, f.halfText);
  showComboLine(ComboBoxMes, f.mes, f.mesText);
  setEditText(EditNomReestr, f.nomReestr);
  DateEditSost->setDate(toQDate(f.dateSost));
  setEditText(EditNomPP, f.nomPP);
  DateEditDatePP->setDate(toQDate(f.datePP));
  checkItem(bikButtons, f.filBik);
  RxDBLookupComboBik->setDisplayText(toQ(f.bik.text), f.bik.recNo);
  setEditText(EditFileBank, f.fileBank);
  setEditText(DirectoryEditBank, f.pathBank);
  setEditText(EditKodFirm, f.kodFirm);
  setEditText(EditOtdBank, f.otdBank);
  setEditText(EditFilBank, f.filBank);
  setEditText(EditNameFilBank, f.nameFil);
  setEditText(EditVidVkl, f.vidVkl);
  DateEditDog->setDate(toQDate(f.dateDog));
  setEditText(EditNomShet, f.nomShet);
  setEditText(EditBIK, f.bikDetails);
  setEditText(EditKodFil, f.kodFil);
  // An ispList of -1 shows no line.
  ComboBoxKodIspList->setCurrentIndex(f.ispList);
  RxDBLookupComboIspList->setDisplayText(toQ(f.ispVid.text), f.ispVid.recNo);
  syncing_ = false;
}

void ConditionsWindow::showStates() {
  const ConditionFields& f = model_->fields();
  // Each lookup's edit gets the skin's enabled or locked look, and the whole combo is enabled or
  // disabled to match.
  skin::applyEditState(DBLooComShop->edit(), f.shopEnabled);
  DBLooComShop->setEnabled(f.shopEnabled);
  skin::applyEditState(DBLookComboSpis->edit(), f.spisEnabled);
  DBLookComboSpis->setEnabled(f.spisEnabled);
  skin::applyEditState(RxDBLoComVidNY->edit(), f.vidNYKindEnabled);
  RxDBLoComVidNY->setEnabled(f.vidNYKindEnabled);
  skin::applyEditState(ComboBoxHalf, f.halfEnabled);
  skin::applyEditState(RxDBLookupComboBik->edit(), f.bikEnabled);
  RxDBLookupComboBik->setEnabled(f.bikEnabled);
  // Visible only while the note has text and no employee record is shown, so picking an employee
  // hides it.
  LabelSpisNote->setVisible(!services_.employeeNote.empty() && f.spis.recNo == 0);

  const Visibility& v = model_->visibility();
  GroupBoxReestr->setVisible(v.reestr);
  GroupBoxPPor->setVisible(v.pPor);
  GroupBoxKodFirm->setVisible(v.kodFirm);
  GroupBoxMes->setVisible(v.mes);
  ComboBoxHalf->setVisible(v.half);
  RadioGroupBik->setVisible(v.bik);
  RxDBLookupComboBik->setVisible(v.bikLookup);
  GroupBoxFileName->setVisible(v.fileName);
  GroupBoxSbB->setVisible(v.sbB);
  RadioGroupVidNY->setVisible(v.sums);
  RxDBLoComVidNY->setVisible(v.vidNYLookup);
  BitBtnViewGroupYd->setVisible(v.viewGroupYd);
  GroupBoxInform->setVisible(v.inform);
  GroupBoxKodFil->setVisible(v.kodFil);
  GroupBoxPath->setVisible(v.pathBank);
}

void ConditionsWindow::connectFields() {
  ConditionsModel& m = *model_;
  ConditionFields& f = m.fields();
  // idClicked comes only from user clicks, not from checkItem, so showModel never triggers a
  // choice; after each choice the locks are shown again.
  connect(filSpisButtons, &QButtonGroup::idClicked, this, [this](int id) {
    model_->chooseSelection(id);
    showStates();
  });
  connect(vidNYButtons, &QButtonGroup::idClicked, this, [this](int id) {
    model_->chooseSums(id);
    showStates();
  });
  connect(bikButtons, &QButtonGroup::idClicked, this, [this](int id) {
    model_->chooseAccountRule(id);
    showStates();
  });
  // Leaving a lookup locks it through the model's rule, and showStates disables the box at once.
  connect(DBLooComShop, &LookupCombo::exited, this, [this] {
    model_->leaveDepartment();
    showStates();
  });
  connect(DBLookComboSpis, &LookupCombo::exited, this, [this] {
    model_->leaveEmployee();
    showStates();
  });
  // Binds one lookup to its pick method and to the field it fills, through pointers to members, so
  // the five lookups share the same handling.
  auto onPick = [this](LookupCombo* box, void (ConditionsModel::*pick)(const LookupRow&), LookupValue ConditionFields::*value) {
    // A read that fails inside the lookup's list ends the dialog through endWithReadError.
    connect(&box->model(), &LookupModel::readFailed, this,
            [this, box] { endWithReadError(box->model().readError()); });
    connect(box, &LookupCombo::picked, this, [this, box, pick, value](const LookupRow& row) {
      // An exception from the pick, such as from moving the employee table, ends the dialog, and
      // the box keeps the text it had.
      try {
        (model_.get()->*pick)(row);  // the employee's pick moves the table
      } catch (const std::exception&) {
        endWithReadError(std::current_exception());
        return;
      }
      // The box shows the text the model built for the pick, and showStates then hides the
      // employee note once an employee has a record.
      box->setDisplayText(toQ((model_->fields().*value).text), (model_->fields().*value).recNo);
      showStates();
    });
  };
  onPick(DBLooComShop, &ConditionsModel::pickShop, &ConditionFields::shop);
  onPick(DBLookComboSpis, &ConditionsModel::pickSpis, &ConditionFields::spis);
  onPick(RxDBLoComVidNY, &ConditionsModel::pickVidNY, &ConditionFields::vidNYKind);
  onPick(RxDBLookupComboIspList, &ConditionsModel::pickIspVid, &ConditionFields::ispVid);
  onPick(RxDBLookupComboBik, &ConditionsModel::pickBik, &ConditionFields::bik);

  connect(ComboBoxHalf, &QComboBox::currentTextChanged, this, [this](const QString& t) {
    if (!syncing_) model_->typeHalf(fromQ(t));
  });
  connect(ComboBoxMes, &QComboBox::currentTextChanged, this, [this](const QString& t) {
    if (!syncing_) model_->typeMes(fromQ(t));
  });
  connect(ComboBoxKodIspList, &QComboBox::currentIndexChanged, this, [this](int i) {
    // -1 is stored when no line is chosen.
    if (!syncing_) model_->fields().ispList = i;
  });
  // Each handler writes through a pointer into the model's fields; restore assigns into the same
  // object, so the pointers stay valid for as long as the window exists.
  auto bindText = [this](QLineEdit* e, std::string* target) {
    connect(e, &QLineEdit::textChanged, this, [this, target](const QString& t) {
      if (!syncing_) *target = fromQ(t);
    });
  };
  bindText(EditNomReestr, &f.nomReestr);
  bindText(EditNomPP, &f.nomPP);
  bindText(EditFileBank, &f.fileBank);
  bindText(DirectoryEditBank, &f.pathBank);
  bindText(EditKodFirm, &f.kodFirm);
  bindText(EditOtdBank, &f.otdBank);
  bindText(EditFilBank, &f.filBank);
  bindText(EditNameFilBank, &f.nameFil);
  bindText(EditVidVkl, &f.vidVkl);
  bindText(EditNomShet, &f.nomShet);
  bindText(EditBIK, &f.bikDetails);
  bindText(EditKodFil, &f.kodFil);
  auto bindDate = [this](QDateEdit* e, int32_t* target) {
    connect(e, &QDateEdit::dateChanged, this, [this, target](const QDate& d) {
      // An invalid date leaves the stored day as it was.
      if (!syncing_ && d.isValid()) *target = fromQDate(d);
    });
  };
  bindDate(DateEditSost, &f.dateSost);
  bindDate(DateEditDatePP, &f.datePP);
  bindDate(DateEditDog, &f.dateDog);

  connect(BitBtnOK, &QPushButton::clicked, this, &ConditionsWindow::okClicked);
  connect(BitBtnHelp, &QPushButton::clicked, this, &ConditionsWindow::helpClicked);
  // Stop rejects the dialog, and confirm, the only writer, is never reached.
  connect(BitBtnStop, &QPushButton::clicked, this, &QDialog::reject);
  connect(BitBtnViewGroupYd, &QPushButton::clicked, this, &ConditionsWindow::kindsButtonClicked);
  connect(SpeedButtonClearIspList, &QToolButton::clicked, this, &ConditionsWindow::clearWritKindClicked);
  connect(DirectoryButton, &QToolButton::clicked, this, &ConditionsWindow::directoryButtonClicked);
  connect(LabelOpenInstrWww, &QLabel::linkActivated, this, [this] { instructionLinkClicked(); });
  (void)m;
}

void ConditionsWindow::prepare(const Layout& layout, const QString& title) {
  // Title, layout and size are set before the window shows; showEvent fixes the size again after
  // activation and restore.
  setWindowTitle(title);
  model_->applyLayout(layout);
  showStates();
  fixSize();
}

void ConditionsWindow::fixSize() {
  // The open income-kind list shows its longest line whole.
  QAbstractItemView* kinds = ComboBoxKodIspList->view();
  // At least 400 pixels, or the widest line plus the view's two frames and a scroll bar's width,
  // whichever is larger.
  kinds->setMinimumWidth(std::max(400, kinds->sizeHintForColumn(0) + 2 * kinds->frameWidth() +
                                           kinds->style()->pixelMetric(QStyle::PM_ScrollBarExtent)));
  // An earlier setFixedSize pinned the minimum and maximum; clearing them lets the new hint follow
  // groups that were just shown or hidden.
  setMinimumSize(0, 0);
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  // The layout is brought up to date first, so that sizeHint counts the latest visibility.
  layout()->activate();
  // No larger than the screen it opens on, frame included; the pages
  // scroll if their fields need more.
  QSize size = sizeHint();
  const QMargins frame = ui::frameOf(*this);
  const QSize room = ui::availableGeometryFor(*this).marginsRemoved(frame).size();
  // A page that scrolls one way gains the other way the room of its bar.
  const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  // With a 17-pixel bar, a hint of 900×700 in room of 800×1000 overflows in width, so its height
  // becomes 717; boundedTo then gives 800×717.
  if (size.width() > room.width()) size.rheight() += bar;
  if (size.height() > room.height()) size.rwidth() += bar;
  size = size.boundedTo(room);
  // A fixed size, so the user cannot resize the dialog.
  setFixedSize(size);
}

void ConditionsWindow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Only the first show activates; a dialog shown again keeps the fields the user set.
  if (activated_) return;
  activated_ = true;
  model_->activate();
  // Restore runs after activate, so the fields left at an earlier OK replace the month and
  // half-month line that activation read.
  if (restored_) model_->restore(*restored_);
  showModel();
  showStates();
  fixSize();
  PageControl->setCurrentIndex(0);
  // Centred, the frame's top left corner on the screen.
  const QMargins frame = ui::frameOf(*this);
  // placeWithin places a rectangle of the dialog's size within the screen's free area; subtracting
  // the frame's left and top margins moves the frame's corner, not the client area, to that point.
  move(ui::placeWithin(size(), ui::availableGeometryFor(*this), frame).topLeft() - QPoint(frame.left(), frame.top()));
  // With the focus on OK, Enter alone confirms.
  BitBtnOK->setFocus(Qt::OtherFocusReason);
}

bool ConditionsWindow::eventFilter(QObject* watched, QEvent* event) {
  // The first field of the group that Tab would stop on: the chosen item of
  // a choice, never a field that is locked or hidden. (The group box alone
  // would return to the field it last held, which may be locked by now.)
  if (event->type() == QEvent::Shortcut) {
    if (auto* box = qobject_cast<QGroupBox*>(watched)) {
      // Walks the focus chain from the dialog. Because tabStopOnChosen gives unchosen items click
      // focus only, the chosen item is the first that matches. A widget with a focus proxy is
      // passed over.
      for (QWidget* w = nextInFocusChain(); w != this; w = w->nextInFocusChain()) {
        if (box->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisible() &&
            !w->focusProxy()) {
          w->setFocus(Qt::ShortcutFocusReason);
          // Typing replaces the text, also when the field had the focus already.
          if (auto* edit = qobject_cast<QLineEdit*>(w); edit && !edit->isReadOnly()) edit->selectAll();
          break;
        }
      }
      // The shortcut is consumed even when no field qualifies, so the box itself never takes the
      // focus.
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void ConditionsWindow::okClicked() {
  try {
    // confirm has already shown the reason; focusRefused moves to the field that needs correcting.
    if (!model_->confirm()) {
      focusRefused();
      return;
    }
  } catch (const xbase::XbaseError&) {
    // A table read error closes the dialog, and ShowConditions rethrows it to its caller.
    endWithReadError(std::current_exception());
    return;
  } catch (const std::exception& e) {
    // The settings could not be written: say so and stay open.
    services_.ui->message(os::errorText(e), kMessageCaption);
    return;
  }
  // Accepted only after confirm has written every setting.
  accept();
}

void ConditionsWindow::focusRefused() {
  // Asked again rather than passed along, since confirm changed no field that refusal reads.
  const std::optional<Refusal> refused = model_->refusal();
  if (!refused) return;
  // confirm may have opened the employee lookup again, so the locks are shown anew.
  showStates();
  // Both the month and the employee lookup are on the first page.
  PageControl->setCurrentIndex(0);
  if (refused->field == Refusal::Field::Month) {
    ComboBoxMes->setFocus(Qt::OtherFocusReason);
    // Selected, so that typing replaces the text that named no month.
    if (ComboBoxMes->lineEdit()) ComboBoxMes->lineEdit()->selectAll();
  } else {
    DBLookComboSpis->edit()->setFocus(Qt::OtherFocusReason);
  }
}

void ConditionsWindow::endWithReadError(std::exception_ptr error) {
  // Only the first error is kept and acted on; any later one is dropped.
  if (readError_ || !error) return;
  readError_ = error;
  // Closed once the handler that met the error has returned (it may still
  // be opening a list).
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Open lists are closed before the dialog ends as rejected.
        for (LookupCombo* box : findChildren<LookupCombo*>()) box->hidePopup();
        done(QDialog::Rejected);
      },
      Qt::QueuedConnection);
}

void ConditionsWindow::helpClicked() {
  // The help files are looked up from the program directory.
  os::changeDirectory(os::resolvePath(services_.env->sDirExe));
  // The result of changeDirectory above is not checked; help is asked for either way.
  HelpByContext(kConditionsHelpContext);
}

void ConditionsWindow::instructionLinkClicked() {
  const int answer = skin::SkinMessageDlg(*services_.ui, text::w("Открыть инструкцию в интернете?"),
                                          ui::MsgType::Confirmation, ui::mbYes | ui::mbNo, 0,
                                          ui::Question::OpenInstructions);
  // Any answer other than Yes stops here.
  if (answer != ui::idYes) return;
  const std::string address = instructionsAddress(*services_.env);
  // Without a stored address, the link opens the dialog's help context instead.
  if (address.empty()) {
    ApplicationHelpContext(kConditionsHelpContext);
    return;
  }
  const QUrl url(toQ(address));
  // An openUrl service given by the caller is used in place of the desktop's own handler.
  if (services_.openUrl) {
    services_.openUrl(url);
  } else {
    QDesktopServices::openUrl(url);
  }
}

void ConditionsWindow::kindsButtonClicked() {
  // Without the service the button does nothing.
  if (!services_.viewGroupYd) return;
  try {
    services_.viewGroupYd(*model_);
  } catch (const xbase::XbaseError&) {
    // A read error ends the dialog and skips the refresh below.
    endWithReadError(std::current_exception());
    return;
  } catch (const std::exception& e) {
    // Other errors are shown, and the lookups are still reset and redrawn below.
    services_.ui->message(os::errorText(e), kMessageCaption);
  }
  // The lists are reset so they read the kinds table again, and the closed boxes then show the
  // texts the model now holds.
  RxDBLoComVidNY->model().reset();
  RxDBLookupComboIspList->model().reset();
  RxDBLoComVidNY->setDisplayText(toQ(model_->fields().vidNYKind.text), model_->fields().vidNYKind.recNo);
  RxDBLookupComboIspList->setDisplayText(toQ(model_->fields().ispVid.text), model_->fields().ispVid.recNo);
}

void ConditionsWindow::clearWritKindClicked() {
  model_->clearWritKind();
  // The model clears the value; the box is cleared here with the default record.
  RxDBLookupComboIspList->setDisplayText(QString());
}

void ConditionsWindow::directoryButtonClicked() {
  // Starts from the stored path, or from the program directory when that is empty, resolved
  // through resolvePath.
  const QString start = QString::fromStdString(
      os::resolvePath(model_->fields().pathBank.empty() ? services_.env->sDirExe : model_->fields().pathBank)
          .string());
  // A pickDirectory service, when given, takes the place of the system's folder dialog.
  const QString dir = services_.pickDirectory
                          ? services_.pickDirectory(this, start)
                          : QFileDialog::getExistingDirectory(this, u("Путь записи файла"), start);
  // Cancel gives an empty result and leaves the path unchanged.
  if (dir.isEmpty()) return;
  QString shown = dir;
  // A trailing slash is added, so C:/Out is shown and stored as C:/Out/.
  if (!shown.endsWith(QLatin1Char('/'))) shown += QLatin1Char('/');
  DirectoryEditBank->setText(shown);  // the field's own signal stores it
}

bool ShowConditions(DialogServices& services, bool showReestr, bool showPPor, bool showKodFirm, bool showMesBik,
                    bool showFileName, bool showSbB, bool showSums, bool showKodFil, const QString& title,
                    std::optional<ConditionFields>* kept) {
  // The flags are listed in the same order as Layout's fields.
  const Layout layout{showReestr, showPPor, showKodFirm, showMesBik, showFileName, showSbB, showSums, showKodFil};
  // The BIC table is opened before either path runs, and the guard's destructor closes it on every
  // exit, thrown exceptions included.
  if (services.openBik) services.openBik();
  struct CloseBik {
    std::function<void()>& close;
    ~CloseBik() {
      if (close) close();
    }
  } closeBik{services.closeBik};

  // isBatch selects the path that runs without a window.
  if (services.ui->isBatch()) {
    // No window: the dialog is confirmed as loaded.
    ConditionsModel model(*services.env, *services.ui, services.sources, services.startDay);
    // The same order as the window uses: load, layout, activate, then the kept fields.
    model.load();
    model.applyLayout(layout);
    model.activate();
    if (kept && *kept) model.restore(**kept);
    // Nobody can put the fields right: the run ends with the reason.
    if (const std::optional<Refusal> refused = model.refusal()) throw KeBankError(refused->message);
    // The refusal was checked just above, so confirm writes every setting and its result is not
    // needed.
    model.confirm();
    // kept receives the fields as confirmed, for the next call in the same run.
    if (kept) *kept = model.fields();
    return true;
  }
  // The active window becomes the parent.
  ConditionsWindow form(services, QApplication::activeWindow());
  form.prepare(layout, title);
  // The kept fields wait for showEvent, which restores them after activation.
  if (kept && *kept) form.restoreOnShow(**kept);
  const bool confirmed = form.exec() == QDialog::Accepted;
  // A read error is rethrown even though the dialog closed as rejected.
  if (form.readError()) std::rethrow_exception(form.readError());
  // kept changes only on a confirmed OK; after Stop it keeps its earlier fields.
  if (confirmed && kept) *kept = form.model().fields();
  return confirmed;
}

void installStandardHelp() {
  // Sets the standard help to open HelpWindow at the context number it is given.
  contextHelp().standardHelp = [](int context) { HelpWindow::open(context); };
}

}  // namespace kebank::dialog
