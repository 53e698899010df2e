// Lazy lookup model.
#include "dialog/LookupModel.h"

#include "platform/text/CodePage.h"

namespace kebank::dialog {

namespace {
// Row text is held in Windows-1251 and converted to UTF-8 only for display.
QString toQ(const std::string& s) { return QString::fromStdString(text::cp1251ToUtf8(s)); }
}  // namespace

LookupModel::LookupModel(LookupSource& source, QObject* parent) : QAbstractTableModel(parent), source_(source) {}

template <class Read>
bool LookupModel::guarded(Read&& read) {
  // After the first failure no read is tried again, so readFailed is emitted once.
  if (readError_) return false;
  try {
    read();
    return true;
  } catch (const std::exception&) {
    readError_ = std::current_exception();
  }
  // Both ends are closed, so canFetchMore and canFetchBefore turn false and the views stop asking
  // for rows.
  atEnd_ = true;
  atStart_ = true;
  emit readFailed();
  return false;
}

void LookupModel::setFilterText(const QString& text) {
  filter_ = text;
  // The filter is trimmed, converted and upper-cased once here, so every scan compares the same
  // bytes. reset drops the rows read under the old filter.
  filterUpper_ = text::upper1251(text::utf8ToCp1251(text.trimmed().toStdString()));
  reset();
}

void LookupModel::reset() {
  beginResetModel();
  rows_.clear();
  lastRecNo_ = 0;
  firstRecNo_ = 0;
  // A stored error or an unavailable source starts the model at its end, so fetchMore reads
  // nothing.
  atEnd_ = readError_ || !source_.available();
  atStart_ = true;
  endResetModel();
}

bool LookupModel::openAt(uint32_t recNo) {
  // Only an unfiltered list opens mid-table. Record 0 means no record is shown.
  if (!filterUpper_.empty() || recNo == 0 || readError_) return false;
  std::optional<LookupRow> shown;
  LookupSource::Chunk before;
  if (!guarded([&] {
        shown = source_.rowAt(recNo);
        // The filter is empty here, since openAt runs only without one.
        if (shown) before = source_.scanBack(recNo, {}, kChunkRows, kChunkScan);
      }))
    return false;
  if (!shown) return false;
  beginResetModel();
  rows_ = std::move(before.rows);
  rows_.push_back(std::move(*shown));
  // firstRecNo_ is where the backward scan stopped, and lastRecNo_ is the shown record, so forward
  // reads continue from it.
  firstRecNo_ = before.lastRecNo;
  atStart_ = before.atEnd;
  lastRecNo_ = recNo;
  atEnd_ = false;
  endResetModel();
  // Adds the chunk after the shown record.
  fetchMore({});
  return true;
}

int LookupModel::fetchBefore() {
  if (atStart_) return 0;
  LookupSource::Chunk c;
  if (!guarded([&] { c = source_.scanBack(firstRecNo_, filterUpper_, kChunkRows, kChunkScan); })) return 0;
  // A scan that neither moved nor found rows counts as the start, so scrolling to the top cannot
  // repeat the same read forever.
  if (c.lastRecNo == firstRecNo_ && c.rows.empty()) c.atEnd = true;  // no progress
  firstRecNo_ = c.lastRecNo;
  atStart_ = c.atEnd;
  const int n = static_cast<int>(c.rows.size());
  if (n == 0) return 0;
  // Rows go in at the top, shifting every held row down by n. The popup moves its scroll bar by
  // the returned count.
  beginInsertRows({}, 0, n - 1);
  rows_.insert(rows_.begin(), std::make_move_iterator(c.rows.begin()), std::make_move_iterator(c.rows.end()));
  endInsertRows();
  return n;
}

int LookupModel::rowOfRecNo(uint32_t recNo) const {
  // Linear search over the rows held only; a record not read yet gives -1.
  for (size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].recNo == recNo) return static_cast<int>(i);
  return -1;
}

int LookupModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int LookupModel::columnCount(const QModelIndex& parent) const {
  // Columns come from the source's listFields, not from the rows. data returns nothing for a row
  // with fewer columns.
  return parent.isValid() ? 0 : static_cast<int>(source_.fields().listFields.size());
}

QVariant LookupModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  // The tooltip repeats the cell text, so a clipped value can be read whole.
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
  const LookupRow& r = rows_[static_cast<size_t>(index.row())];
  if (index.column() >= static_cast<int>(r.columns.size())) return {};
  return toQ(r.columns[static_cast<size_t>(index.column())]);
}

QVariant LookupModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  const auto& names = source_.fields().listFields;
  return section >= 0 && section < static_cast<int>(names.size()) ? QString::fromStdString(names[section])
                                                                   : QVariant();
}

bool LookupModel::canFetchMore(const QModelIndex& parent) const { return !parent.isValid() && !atEnd_; }

void LookupModel::fetchMore(const QModelIndex& parent) {
  if (parent.isValid() || atEnd_) return;
  std::vector<LookupRow> found;
  // Keep reading until a chunk's worth of rows matched or the table ended,
  // so that a rare filter text still fills the list.
  while (!atEnd_ && static_cast<int>(found.size()) < kChunkRows) {
    LookupSource::Chunk c;
    if (!guarded([&] {
          c = source_.scan(lastRecNo_, filterUpper_, kChunkRows - static_cast<int>(found.size()), kChunkScan);
        }))
      break;  // the rows found before the failure are still shown
    // No progress without reaching the end is treated as the end, which stops the loop.
    if (c.lastRecNo == lastRecNo_ && c.rows.empty() && !c.atEnd) c.atEnd = true;  // no progress
    lastRecNo_ = c.lastRecNo;
    atEnd_ = c.atEnd;
    for (auto& r : c.rows) found.push_back(std::move(r));
  }
  // beginInsertRows needs last >= first, so nothing is signalled when no row matched.
  if (found.empty()) return;
  const int first = static_cast<int>(rows_.size());
  beginInsertRows({}, first, first + static_cast<int>(found.size()) - 1);
  for (auto& r : found) rows_.push_back(std::move(r));
  endInsertRows();
}

}  // namespace kebank::dialog
