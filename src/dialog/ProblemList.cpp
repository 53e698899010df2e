// The problem window over a check report.
#include "dialog/ProblemList.h"

#include <QApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QMessageBox>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <filesystem>
#include <set>

#include "check/BankCodes.h"
#include "platform/os/Errors.h"
#include "platform/os/AtomicFile.h"
#include "platform/text/CodePage.h"
#include "platform/ui/ScreenFit.h"
#include "platform/ui/Ui.h"

namespace kebank::dialog {

namespace {

using check::Finding;
using check::FindingCode;

// Shows a check report in a modal dialog. A list of finding codes with their counts filters a
// sortable table of findings, a label shows the chosen finding in full, and buttons save the
// report as text, print the rows shown, or end the dialog with a choice. ProblemTableModel keeps
// rows_ as indices into the report's findings, so filtering and sorting only reorder indices and
// never change the report. Printing lays the model's current rows out through layOut on each call,
// so the page starts that printPages returns are the same ones that print paints. Texts arrive in
// Windows-1251 and are converted to QString wherever they are shown.
QString toQ(std::string_view cp1251) { return QString::fromStdString(text::cp1251ToUtf8(cp1251)); }
QString u(const char* utf8) { return QString::fromUtf8(utf8); }
// Formats with Russian digit grouping, so 12345 is shown with a group separator between 12 and
// 345.
QString number(int64_t n) { return QLocale(QLocale::Russian).toString(static_cast<qlonglong>(n)); }

// Sort weight of a Windows-1251 byte: letter case ignored, Ё right after Е
// (in the code page it stands before А).
const std::array<unsigned, 256>& sortWeights() {
  // Built once, on first use. Each byte weighs twice its upper-case code, which leaves an odd
  // weight free between neighbouring letters; both bytes of Ё take the odd weight just above Е.
  static const std::array<unsigned, 256> weights = [] {
    std::array<unsigned, 256> w{};
    for (unsigned c = 0; c < 256; ++c) w[c] = 2u * text::upper1251(static_cast<unsigned char>(c));
    const unsigned yo = 2u * text::upper1251(static_cast<unsigned char>(0xC5)) + 1;  // after Е
    w[0xA8] = w[0xB8] = yo;
    return w;
  }();
  return weights;
}

int compareText(std::string_view a, std::string_view b) {
  const auto& w = sortWeights();
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const unsigned x = w[static_cast<unsigned char>(a[i])], y = w[static_cast<unsigned char>(b[i])];
    if (x != y) return x < y ? -1 : 1;
  }
  // When one text is a prefix of the other, the shorter one sorts first: "АБ" comes before "АБВ".
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Personnel numbers are mostly digits: "9" before "10"; anything else as text.
int comparePersonnelNumbers(std::string_view a, std::string_view b) {
  // Leading zeros are cut, so "007" equals "7". An all-zero number becomes empty, which makes "0"
  // and "00" equal. Empty numbers fall through to the text comparison.
  if (!a.empty() && !b.empty() && check::AllDigits(a) && check::AllDigits(b)) {
    a.remove_prefix(std::min(a.find_first_not_of('0'), a.size()));
    b.remove_prefix(std::min(b.find_first_not_of('0'), b.size()));
    // After the zeros are cut, a shorter digit string is the smaller number: "9" against "10"
    // compares lengths 1 and 2 and gives -1.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    // Digit strings of equal length compare in the same order as their numbers.
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
  }
  return compareText(a, b);
}

int compareBy(int column, const Finding& a, const Finding& b) {
  switch (column) {
    case ProblemTableModel::ColRecNo: return a.recNo == b.recNo ? 0 : (a.recNo < b.recNo ? -1 : 1);
    case ProblemTableModel::ColTabN: return comparePersonnelNumbers(a.tabN, b.tabN);
    case ProblemTableModel::ColName: return compareText(a.fullName, b.fullName);
    case ProblemTableModel::ColProblem:
      // Findings are grouped by code first, then by their text within a code.
      if (a.code != b.code) return a.code < b.code ? -1 : 1;
      return compareText(a.text, b.text);
    case ProblemTableModel::ColValue: return compareText(a.value, b.value);
    // An unknown column makes every pair equal, so the stable sort keeps the rows as they were.
    default: return 0;
  }
}

// The codes' titles, joined for a tooltip.
QString titlesOf(const std::vector<FindingCode>& codes) {
  QStringList titles;
  // Titles are lower-cased so that they read as part of the surrounding sentence.
  for (FindingCode c : codes) titles << toQ(check::CodeTitle(c)).toLower();
  return titles.join(u(", "));
}

}  // namespace

// ---- ProblemTableModel ----

ProblemTableModel::ProblemTableModel(const check::CheckReport& report, QObject* parent)
    : QAbstractTableModel(parent), report_(report) {
  // The model starts with every finding, in the report's order.
  rebuildRows();
}

int ProblemTableModel::rowCount(const QModelIndex& parent) const {
  // The table is flat: an item under any valid parent has no children.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ProblemTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

// row is a position in the filtered and sorted rows_, not an index into the findings; at() throws
// on a row beyond them.
const Finding& ProblemTableModel::findingAt(int row) const { return report_.findings[rows_.at(row)]; }

QVariant ProblemTableModel::data(const QModelIndex& index, int role) const {
  // Rows beyond the current filter's count give no data.
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const Finding& f = findingAt(index.row());
  if (role == Qt::DisplayRole) {
    switch (index.column()) {
      // A finding with no record number (0 or less) leaves its record cell empty.
      case ColRecNo: return f.recNo > 0 ? QVariant(f.recNo) : QVariant();
      case ColTabN: return toQ(f.tabN);
      case ColName: return toQ(f.fullName);
      case ColProblem: return toQ(f.text);
      case ColValue: return toQ(f.value);
      default: return {};
    }
  }
  if (role == Qt::ToolTipRole) {
    switch (index.column()) {
      case ColProblem:
        // The problem tooltip shows the code's name and title, then the finding's text on a new
        // line.
        return QString::fromLatin1(check::CodeName(f.code)) + u(" — ") + toQ(check::CodeTitle(f.code)) +
               u("\n") + toQ(f.text);
      case ColName: return toQ(f.fullName);
      // An empty value gives no tooltip.
      case ColValue: return f.value.empty() ? QVariant() : QVariant(toQ(f.value));
      default: return {};
    }
  }
  if (role == Qt::TextAlignmentRole && index.column() == ColRecNo)
    return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
  return {};
}

QVariant ProblemTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Only horizontal display texts are given; the vertical header is hidden.
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case ColRecNo: return u("№ записи");
    case ColTabN: return u("Таб. №");
    case ColName: return u("Фамилия, имя, отчество");
    case ColProblem: return u("Замечание");
    case ColValue: return u("Значение");
    default: return {};
  }
}

void ProblemTableModel::sort(int column, Qt::SortOrder order) {
  // An out-of-range column, such as -1, changes neither the rows nor the remembered sort, so the
  // report's order stays.
  if (column < 0 || column >= ColumnCount) return;
  sortColumn_ = column;
  sortOrder_ = order;
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  // The finding behind each persistent index is noted before rows_ is rebuilt, because row numbers
  // change meaning afterwards.
  const QModelIndexList before = persistentIndexList();
  std::vector<int> oldRows;
  for (const QModelIndex& i : before) oldRows.push_back(rows_[i.row()]);
  const auto& all = report_.findings;
  // Equal rows keep the report's order in both directions, whatever the
  // order before.
  rebuildRows();
  std::stable_sort(rows_.begin(), rows_.end(), [&](int a, int b) {
    const int c = compareBy(column, all[a], all[b]);
    // Descending order compares c > 0 instead of reversing the sorted list, so ties keep the
    // report's order in this direction too.
    return order == Qt::AscendingOrder ? c < 0 : c > 0;
  });
  if (!before.isEmpty()) {
    // position maps a finding's index to its new row. The filter is unchanged, so every finding
    // noted before is still present.
    std::vector<int> position(all.size());
    for (size_t r = 0; r < rows_.size(); ++r) position[rows_[r]] = static_cast<int>(r);
    QModelIndexList after;
    // Each persistent index moves to the row where its finding now stands, in the same column. For
    // example, an index on row 0 that held finding 5 moves to row 3 when finding 5 now sorts third
    // from the top.
    for (size_t k = 0; k < oldRows.size(); ++k) after << index(position[oldRows[k]], before[k].column());
    changePersistentIndexList(before, after);
  }
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void ProblemTableModel::setCodeFilter(std::optional<FindingCode> code) {
  // The set of rows changes, so the model is reset instead of emitting a layout change.
  beginResetModel();
  filter_ = code;
  rebuildRows();
  endResetModel();
  // sortColumn_ is 0 or more only after a heading has been clicked; the last sort is then applied
  // again to the new rows.
  if (sortColumn_ >= 0) sort(sortColumn_, sortOrder_);
}

void ProblemTableModel::rebuildRows() {
  rows_.clear();
  const auto& all = report_.findings;
  rows_.reserve(all.size());
  for (size_t i = 0; i < all.size(); ++i)
    if (!filter_ || all[i].code == *filter_) rows_.push_back(static_cast<int>(i));
}

// ---- ProblemListDialog ----

ProblemListDialog::ProblemListDialog(const check::CheckReport& report, std::string_view heading, QWidget* parent)
    : QDialog(parent), report_(report), heading_(heading) {
  setObjectName(QStringLiteral("ProblemList"));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setWindowFlag(Qt::WindowMaximizeButtonHint, true);
  setWindowTitle(u("Проверка перед отправкой в банк"));
  // Choosing the file and reporting an error go through members that save() calls, not through the
  // dialogs directly.
  chooseFile_ = [](QWidget* owner, const QString& suggested) {
    return QFileDialog::getSaveFileName(owner, u("Сохранить список замечаний"), suggested,
                                        u("Текстовые файлы (*.txt)"));
  };
  reportError_ = [this](const QString& text) {
    QMessageBox box(QMessageBox::Critical, toQ(ui::captionOf(ui::MsgType::Error)), text, QMessageBox::Ok, this);
    box.exec();
  };
  // build creates the widgets that fitColumns measures, and fitToScreen adds up the widths that
  // fitColumns sets, so this order is needed.
  build(heading);
  fitColumns();
  fitToScreen();
}

void ProblemListDialog::build(std::string_view heading) {
  auto* root = new QVBoxLayout(this);

  auto* title = new QLabel(toQ(heading), this);
  QFont titleFont = title->font();
  titleFont.setBold(true);
  titleFont.setPointSizeF(titleFont.pointSizeF() * 1.15);
  title->setFont(titleFont);
  title->setWordWrap(true);
  root->addWidget(title);

  // Employees with findings are counted as distinct record numbers above 0; findings without a
  // record are left out of that count.
  std::set<int32_t> people;
  for (const Finding& f : report_.findings)
    if (f.recNo > 0) people.insert(f.recNo);
  auto* summary = new QLabel(
      u("Проверено сотрудников: %1. Замечаний: %2, у сотрудников: %3. Просмотрите их до отправки файла в банк.")
          .arg(number(report_.employees), number(static_cast<int64_t>(report_.findings.size())),
               number(static_cast<int64_t>(people.size()))),
      this);
  summary->setWordWrap(true);
  root->addWidget(summary);

  auto* split = new QSplitter(Qt::Horizontal, this);
  codes_ = new QListWidget(split);
  codes_->setToolTip(u("Выберите строку, чтобы показать только эти замечания"));
  auto* all = new QListWidgetItem(u("Все замечания: %1").arg(number(static_cast<int64_t>(report_.findings.size()))),
                                  codes_);
  // -1 marks the "all" item; the other items carry their code.
  all->setData(Qt::UserRole, -1);
  const auto counts = report_.counts();
  for (const auto& [code, n] : counts) {
    auto* item = new QListWidgetItem(toQ(check::CodeTitle(code)) + u(": ") + number(n), codes_);
    item->setData(Qt::UserRole, static_cast<int>(code));
    item->setToolTip(QString::fromLatin1(check::CodeName(code)) +
                     (check::IsExcludable(code) ? u(" — сотрудников с этим замечанием можно исключить") : QString()));
    if (check::IsExcludable(code)) {
      // Bold: the payments that would go to no account or to a wrong one.
      QFont bold = item->font();
      bold.setBold(true);
      item->setFont(bold);
    }
  }
  // Row 0 is chosen before the handler is connected, so setCodeFilter is not called while model_
  // does not yet exist.
  codes_->setCurrentRow(0);
  connect(codes_, &QListWidget::currentRowChanged, this, [this](int row) {
    const QListWidgetItem* item = row >= 0 ? codes_->item(row) : nullptr;
    // No current row and the "all" item both give -1, which clears the filter.
    const int code = item ? item->data(Qt::UserRole).toInt() : -1;
    model_->setCodeFilter(code < 0 ? std::nullopt : std::optional(static_cast<FindingCode>(code)));
  });

  model_ = new ProblemTableModel(report_, this);
  // The view gets its parent when it is added to the right-hand layout below.
  table_ = new QTableView;
  table_->setModel(model_);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setAlternatingRowColors(true);
  table_->setWordWrap(false);
  table_->setTextElideMode(Qt::ElideRight);
  table_->verticalHeader()->hide();
  // Fixed row heights keep a long list fast: no row is measured.
  table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // Every row is the font's height plus 8 pixels.
  table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 8);
  table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  // The problem column takes whatever width the other columns leave.
  table_->horizontalHeader()->setSectionResizeMode(ProblemTableModel::ColProblem, QHeaderView::Stretch);
  table_->horizontalHeader()->setStretchLastSection(false);
  table_->horizontalHeader()->setSortIndicatorShown(true);
  // The report's own order stands until a heading is clicked.
  table_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
  table_->setSortingEnabled(true);
  // The whole text of the chosen finding, which a narrow column cuts.
  auto* right = new QWidget(split);
  auto* rightLay = new QVBoxLayout(right);
  rightLay->setContentsMargins(0, 0, 0, 0);
  rightLay->addWidget(table_, 1);
  detail_ = new QLabel(right);
  detail_->setWordWrap(true);
  detail_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // Leaves room for two lines, so the label does not jump when a short text is replaced by a long
  // one.
  detail_->setMinimumHeight(2 * detail_->fontMetrics().lineSpacing() + 4);
  detail_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  rightLay->addWidget(detail_);
  connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) { showDetail(current.row()); });
  // A filter change resets the model, so old row numbers no longer point to the same findings and
  // the detail returns to its hint.
  connect(model_, &QAbstractItemModel::modelReset, this, [this] { showDetail(-1); });
  split->addWidget(codes_);
  split->addWidget(right);
  split->setStretchFactor(0, 0);
  split->setStretchFactor(1, 1);
  split->setChildrenCollapsible(false);
  root->addWidget(split, 1);

  auto* buttons = new QHBoxLayout;
  save_ = new QPushButton(u("Сохранить"), this);
  save_->setToolTip(u("Сохранить список замечаний в текстовый файл (Ctrl+S)"));
  save_->setShortcut(QKeySequence::Save);
  print_ = new QPushButton(u("Печать"), this);
  print_->setToolTip(u("Напечатать показанные замечания (Ctrl+P)"));
  print_->setShortcut(QKeySequence::Print);
  continue_ = new QPushButton(u("Продолжить"), this);
  continue_->setToolTip(u("Подготовить реестр (список) и файл по условиям, со всеми выбранными сотрудниками"));
  exclude_ = new QPushButton(u("Исключить сотрудников с ошибками"), this);
  back_ = new QPushButton(u("Вернуться к условиям"), this);
  back_->setToolTip(u("Ничего не записывать и вернуться к условиям подготовки"));

  std::vector<FindingCode> excludable, present;
  // present keeps the excludable codes that the report contains, in the order AllFindingCodes
  // gives.
  for (FindingCode c : check::AllFindingCodes())
    if (check::IsExcludable(c)) excludable.push_back(c);
  for (FindingCode c : excludable)
    if (counts.count(c)) present.push_back(c);
  const size_t excluded = report_.excludableRecords().size();
  // The button works only when some records can be excluded. Its tooltip names the codes that were
  // found, or all excludable codes when none were.
  exclude_->setEnabled(excluded > 0);
  exclude_->setToolTip(excluded > 0
                           ? u("Не включать в реестр (список) и файл сотрудников (%1) с замечаниями: %2")
                                 .arg(number(static_cast<int64_t>(excluded)), titlesOf(present))
                           : u("Исключаются только сотрудники с замечаниями: %1. Таких замечаний нет")
                                 .arg(titlesOf(excludable)));

  // Enter never starts the run by chance: the safe choice is the default.
  for (QPushButton* b : {save_, print_, continue_, exclude_, back_}) b->setAutoDefault(false);
  back_->setDefault(true);

  buttons->addWidget(save_);
  buttons->addWidget(print_);
  buttons->addStretch(1);
  buttons->addWidget(continue_);
  buttons->addWidget(exclude_);
  buttons->addWidget(back_);
  root->addLayout(buttons);

  connect(save_, &QPushButton::clicked, this, [this] { save(); });
  connect(print_, &QPushButton::clicked, this, [this] { printWithDialog(); });
  connect(continue_, &QPushButton::clicked, this, [this] { choose(check::ProblemChoice::Continue); });
  connect(exclude_, &QPushButton::clicked, this, [this] { choose(check::ProblemChoice::ExcludeProblems); });
  connect(back_, &QPushButton::clicked, this, [this] { choose(check::ProblemChoice::BackToConditions); });
  table_->setFocus();
  showDetail(-1);
}

void ProblemListDialog::showDetail(int row) {
  // A row of -1 or past the model's rows shows the hint instead of a finding.
  if (row < 0 || row >= model_->rowCount()) {
    detail_->setText(u("Выберите строку, чтобы увидеть замечание целиком."));
    return;
  }
  const Finding& f = model_->findingAt(row);
  // Texts are HTML-escaped, so a name or value containing < or & is shown as written and not read
  // as markup.
  QString text = u("<b>") + toQ(check::CodeTitle(f.code)).toHtmlEscaped() + u("</b> (") +
                 QString::fromLatin1(check::CodeName(f.code)) + u(")");
  if (!f.fullName.empty()) text += u(", ") + toQ(f.fullName).toHtmlEscaped();
  if (!f.tabN.empty()) text += u(", таб. № ") + toQ(f.tabN).toHtmlEscaped();
  text += u(": ") + toQ(f.text).toHtmlEscaped();
  if (!f.value.empty()) text += u("<br>Значение: ") + toQ(f.value).toHtmlEscaped();
  detail_->setText(text);
}

void ProblemListDialog::choose(check::ProblemChoice choice) {
  // ShowProblemList reads choice_ after exec returns; Back ends the dialog with reject, the other
  // choices with accept.
  choice_ = choice;
  if (choice == check::ProblemChoice::BackToConditions)
    reject();
  else
    accept();
}

// Each column as wide as its longest value (by characters; texts are
// single-byte), within a limit, so that the problem column gets the rest.
void ProblemListDialog::fitColumns() {
  const QFontMetrics fm = table_->fontMetrics();
  const int pad = 24;
  std::array<std::string_view, ProblemTableModel::ColumnCount> longest{};
  int32_t maxRec = 0;
  for (const Finding& f : report_.findings) {
    maxRec = std::max(maxRec, f.recNo);
    // The longest texts are chosen by size in bytes, which counts characters because the texts are
    // single-byte.
    if (f.tabN.size() > longest[ProblemTableModel::ColTabN].size()) longest[ProblemTableModel::ColTabN] = f.tabN;
    if (f.fullName.size() > longest[ProblemTableModel::ColName].size())
      longest[ProblemTableModel::ColName] = f.fullName;
    if (f.value.size() > longest[ProblemTableModel::ColValue].size()) longest[ProblemTableModel::ColValue] = f.value;
  }
  // A heading needs its text's width plus pad and another 16 pixels.
  auto header = [&](int col) { return fm.horizontalAdvance(model_->headerData(col, Qt::Horizontal, Qt::DisplayRole).toString()) + pad + 16; };
  auto fit = [&](int col, const QString& sample, int cap) {
    // width = min(cap, max(heading, sample + pad)). For example, a heading of 80, a sample of 200
    // and a cap of 160 give 160.
    table_->setColumnWidth(col, std::min(cap, std::max(header(col), fm.horizontalAdvance(sample) + pad)));
  };
  // The widest record number is taken as the one with the most digits, which is the largest one.
  fit(ProblemTableModel::ColRecNo, QString::number(maxRec), 140);
  fit(ProblemTableModel::ColTabN, toQ(longest[ProblemTableModel::ColTabN]), 160);
  fit(ProblemTableModel::ColName, toQ(longest[ProblemTableModel::ColName]), 360);
  fit(ProblemTableModel::ColValue, toQ(longest[ProblemTableModel::ColValue]), 320);
  // No column can be dragged narrower than four digits.
  table_->horizontalHeader()->setMinimumSectionSize(fm.horizontalAdvance(QStringLiteral("0000")));

  // The code list is as wide as its widest item plus its frame.
  codes_->setMinimumWidth(codes_->sizeHintForColumn(0) + 2 * codes_->frameWidth() + 8);
}

// Wide enough for the columns and a readable problem text, never larger
// than most of the screen, centred on it.
void ProblemListDialog::fitToScreen() {
  const QRect avail = ui::availableGeometryFor(*this);
  // The problem column as wide as its longest text, up to about 100 characters.
  size_t longestText = 0;
  for (const Finding& f : report_.findings) longestText = std::max(longestText, f.text.size());
  // The text length is clamped to 40 through 100 characters: 250 gives 100, and 10 gives 40.
  const int textChars = static_cast<int>(std::clamp<size_t>(longestText, 40, 100));
  int wanted = codes_->minimumWidth() +
               table_->fontMetrics().horizontalAdvance(QString(textChars, QChar(0x043E))) + 60;
  for (int c = 0; c < ProblemTableModel::ColumnCount; ++c)
    if (c != ProblemTableModel::ColProblem) wanted += table_->columnWidth(c);
  const int most = avail.width() * 9 / 10;
  // For a 1920-pixel screen the limit is 1728: a wanted 1200 stays 1200 and a wanted 600 becomes
  // 760. On an 800-pixel screen both bounds are 720.
  const int width = std::clamp(wanted, std::min(760, most), most);
  // The height is three quarters of the screen, but at least 480 pixels or the whole screen when
  // it is lower than that.
  const int height = std::max(std::min(480, avail.height()), avail.height() * 3 / 4);
  ui::fitToScreen(*this, QSize(width, height));
  // The code list gets its minimum width and the table takes the rest of the dialog's final width.
  if (auto* split = qobject_cast<QSplitter*>(codes_->parentWidget()))
    split->setSizes({codes_->minimumWidth(), this->width() - codes_->minimumWidth()});
}

bool ProblemListDialog::save() {
  QString name = chooseFile_(this, u("Замечания проверки.txt"));
  // A cancelled file dialog returns an empty name: nothing is written and the result is false.
  if (name.isEmpty()) return false;
  // ".txt" is appended unless the name already ends with it in any letter case.
  if (!name.endsWith(QStringLiteral(".txt"), Qt::CaseInsensitive)) name += QStringLiteral(".txt");
  try {
    os::replaceFileAtomically(std::filesystem::path(name.toStdU16String()),
                              check::ReportText(report_, heading_));
    return true;
  } catch (const KeBankError& e) {
    // The program's own errors carry a full message, shown as it is.
    reportError_(toQ(e.what()));
  } catch (const std::exception& e) {
    // A path the file system cannot take (an encoding error, say).
    reportError_(u("Не удалось записать файл ") + name + u(": ") + toQ(os::errorText(e)));
  }
  return false;
}

namespace {

// The rows of the model laid out on a printer's pages, each row as tall as
// its longest wrapped cell. Painting and counting pages use the same layout.
struct PrintLayout {
  // The body font, its bold copy for the column headings, and the title font.
  QFont font, bold, title;
  double pad = 0, lineH = 0, width = 0, height = 0;
  // Left edge and width of each column, in printer pixels.
  std::array<double, ProblemTableModel::ColumnCount> x{}, w{};
  double headingH = 0;  // the title and summary on the first page
  double columnsH = 0;  // the column headings on every page
  double footH = 0;     // "Лист n из m"
  // The height of each model row, after padding.
  std::vector<double> rowH;
  // For example, {0, 37, 81, 100} means three pages holding 100 rows; with no rows it is {0, 0},
  // which is one page of headings only.
  std::vector<int> pageStarts;  // the first row of each page, then the row count
};

// Shares of the page width: record, personnel number, name, problem, value.
constexpr std::array<double, ProblemTableModel::ColumnCount> kPrintShares{0.07, 0.08, 0.22, 0.45, 0.18};

QString cellText(const ProblemTableModel& m, int row, int col) {
  return m.data(m.index(row, col), Qt::DisplayRole).toString();
}

double wrappedHeight(const QFontMetricsF& fm, double width, const QString& text) {
  // An empty cell still takes one line.
  if (text.isEmpty()) return fm.height();
  // The rectangle is nearly unbounded in height, so only word wrapping decides the height.
  return fm.boundingRect(QRectF(0, 0, width, 1e9), Qt::TextWordWrap, text).height();
}

PrintLayout layOut(const ProblemTableModel& m, QPrinter& printer, const QFont& base, const QString& title,
                   const QString& summary) {
  PrintLayout l;
  // All sizes are in printer pixels at the printer's resolution; the fonts are bound to the
  // printer so that their metrics match the device.
  const QRectF area = printer.pageLayout().paintRectPixels(printer.resolution());
  l.width = area.width();
  l.height = area.height();
  l.font = QFont(base, &printer);
  // The body prints at 8 pt and the title at 11 pt bold, whatever the screen font's size.
  l.font.setPointSizeF(8);
  l.bold = l.font;
  l.bold.setBold(true);
  l.title = l.bold;
  l.title.setPointSizeF(11);
  const QFontMetricsF fm(l.font, &printer), fb(l.bold, &printer), ft(l.title, &printer);
  l.lineH = fm.height();
  l.pad = l.lineH * 0.25;
  double at = 0;
  for (int c = 0; c < ProblemTableModel::ColumnCount; ++c) {
    l.x[c] = at;
    // The shares add up to 1.00, so the columns fill the page width exactly.
    l.w[c] = l.width * kPrintShares[c];
    at += l.w[c];
  }
  // The first page's heading is the wrapped title, the wrapped summary and one blank line.
  l.headingH = wrappedHeight(ft, l.width, title) + wrappedHeight(fm, l.width, summary) + l.lineH;
  for (int c = 0; c < ProblemTableModel::ColumnCount; ++c)
    l.columnsH = std::max(l.columnsH, wrappedHeight(fb, l.w[c] - 2 * l.pad,
                                                    m.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString()) +
                                          2 * l.pad);
  l.footH = l.lineH * 2;

  const int rows = m.rowCount();
  l.rowH.resize(static_cast<size_t>(rows));
  // A taller row is cut to this height, so every row fits on a page even below the first page's
  // heading.
  const double maxRow = l.height - l.headingH - l.columnsH - l.footH;  // a row never taller than a page
  for (int r = 0; r < rows; ++r) {
    double h = l.lineH;
    for (int c = 0; c < ProblemTableModel::ColumnCount; ++c)
      h = std::max(h, wrappedHeight(fm, l.w[c] - 2 * l.pad, cellText(m, r, c)));
    l.rowH[static_cast<size_t>(r)] = std::min(h + 2 * l.pad, maxRow);
  }
  double y = l.headingH + l.columnsH;
  l.pageStarts.push_back(0);
  for (int r = 0; r < rows; ++r) {
    const double h = l.rowH[static_cast<size_t>(r)];
    // A row that would reach the footer starts a new page, but only when the current page already
    // holds a row, so every page gets at least one row. On the first page, that test also counts
    // the heading.
    if (y + h > l.height - l.footH && y > l.columnsH + (l.pageStarts.size() == 1 ? l.headingH : 0)) {
      l.pageStarts.push_back(r);
      y = l.columnsH;
    }
    y += h;
  }
  // The row count closes the list, so page p holds rows pageStarts[p] up to pageStarts[p + 1].
  l.pageStarts.push_back(rows);
  return l;
}

}  // namespace

QString ProblemListDialog::printSummary() const {
  QString text = u("Проверено сотрудников: %1. Замечаний: %2.")
                     .arg(number(report_.employees), number(static_cast<int64_t>(report_.findings.size())));
  // When a code filter is set, the summary says which code is shown and how many rows.
  if (const auto code = model_->codeFilter())
    text += u(" Показаны только: ") + toQ(check::CodeTitle(*code)) + u(" (") + number(model_->rowCount()) + u(").");
  return text;
}

std::vector<int> ProblemListDialog::printPages(QPrinter& printer) const {
  // The layout is the same one that print uses, so page counts agree with what gets printed.
  return layOut(*model_, printer, table_->font(), toQ(heading_), printSummary()).pageStarts;
}

void ProblemListDialog::print(QPrinter& printer) {
  const QString title = toQ(heading_), summary = printSummary();
  const PrintLayout l = layOut(*model_, printer, table_->font(), title, summary);
  QPainter p(&printer);
  QPen grid(Qt::black);
  // Grid lines are resolution / 200 pixels wide but at least 1: 6 pixels at 1200 dpi.
  grid.setWidthF(std::max(1.0, printer.resolution() / 200.0));
  const int pages = static_cast<int>(l.pageStarts.size()) - 1;
  const int align = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
  auto cell = [&](double y, double h, int c, const QString& text, const QFont& font, bool heading) {
    p.setFont(font);
    p.setPen(grid);
    p.drawRect(QRectF(l.x[c], y, l.w[c], h));
    p.setPen(Qt::black);
    // Body cells of the record column are right-aligned; headings are always left-aligned.
    const int how = !heading && c == ProblemTableModel::ColRecNo ? (align & ~Qt::AlignLeft) | Qt::AlignRight : align;
    p.drawText(QRectF(l.x[c] + l.pad, y + l.pad, l.w[c] - 2 * l.pad, h - 2 * l.pad), how, text);
  };
  // A long list takes a while to spool: it shows its progress and can be stopped.
  QProgressDialog progress(u("Печать списка замечаний"), u("Прервать"), 0, pages, this);
  progress.setWindowModality(Qt::WindowModal);
  for (int page = 0; page < pages; ++page) {
    // Progress is updated once per page; cancelling aborts the print job and stops painting.
    progress.setValue(page);
    if (progress.wasCanceled()) {
      printer.abort();
      return;
    }
    // The painter starts on the first page, so a new page is needed only before each later page.
    if (page > 0) printer.newPage();
    double y = 0;
    if (page == 0) {
      p.setFont(l.title);
      QRectF used;
      // used returns the area the wrapped title took, and the summary starts right below it.
      p.drawText(QRectF(0, 0, l.width, l.height), align, title, &used);
      p.setFont(l.font);
      p.drawText(QRectF(0, used.bottom(), l.width, l.height), align, summary);
      y = l.headingH;
    }
    for (int c = 0; c < ProblemTableModel::ColumnCount; ++c)
      cell(y, l.columnsH, c, model_->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(), l.bold, true);
    y += l.columnsH;
    // Only the rows that layOut assigned to this page are painted here.
    for (int r = l.pageStarts[page]; r < l.pageStarts[page + 1]; ++r) {
      const double h = l.rowH[static_cast<size_t>(r)];
      for (int c = 0; c < ProblemTableModel::ColumnCount; ++c) cell(y, h, c, cellText(*model_, r, c), l.font, false);
      y += h;
    }
    p.setFont(l.font);
    // The page footer is drawn in the bottom-right corner, inside the paint area.
    p.drawText(QRectF(0, l.height - l.lineH, l.width, l.lineH), Qt::AlignRight | Qt::AlignBottom,
               u("Лист %1 из %2").arg(page + 1).arg(pages));
  }
}

void ProblemListDialog::printWithDialog() {
  QPrinter printer(QPrinter::HighResolution);
  // The page starts in landscape; the print dialog can still change it before layOut measures the
  // page.
  printer.setPageOrientation(QPageLayout::Landscape);
  printer.setDocName(windowTitle());
  QPrintDialog dialog(&printer, this);
  if (dialog.exec() == QDialog::Accepted) print(printer);
}

check::ProblemChoice ShowProblemList(const check::CheckReport& report, std::string_view heading, QWidget* parent) {
  // Without a parent, the dialog is centred on the active window.
  ProblemListDialog dialog(report, heading, parent ? parent : QApplication::activeWindow());
  dialog.setWindowModality(Qt::ApplicationModal);
  // exec blocks until a button or the window's close ends the dialog; the choice is read
  // afterwards.
  dialog.exec();
  return dialog.choice();
}

}  // namespace kebank::dialog
