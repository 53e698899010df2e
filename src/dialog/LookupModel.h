// A table model over a LookupSource that reads rows on demand, in the table's
// order, a chunk at a time (canFetchMore/fetchMore), and filters by a typed
// text as it reads. Opening a list over 100,000 employees reads one chunk.
// The rows held are one stretch of the table's order: the list may open on
// any record (openAt) and then grows at both ends as the user scrolls.
#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <exception>
#include <vector>

#include "dialog/LookupSource.h"

namespace kebank::dialog {

class LookupModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  static constexpr int kChunkRows = 200;    // rows added by one fetch
  static constexpr int kChunkScan = 20000;  // records looked at by one read

  explicit LookupModel(LookupSource& source, QObject* parent = nullptr);

  // Starts again from the first record, with this filter (case-insensitive,
  // anywhere in a list column). The text is the screen's (UTF-8 QString).
  void setFilterText(const QString& text);
  const QString& filterText() const { return filter_; }
  // Forgets the rows read (the table changed).
  void reset();
  // Without a filter: the rows around record recNo, which the table's order
  // finds by its index, with a chunk before it and a chunk after it. False
  // (and the list starts from the first record) when the table does not
  // show that record.
  bool openAt(uint32_t recNo);
  // Rows before the first one held (the list opened further down).
  bool canFetchBefore() const { return !atStart_; }
  // Adds up to a chunk of rows at the top; returns how many were added.
  int fetchBefore();

  const LookupRow& rowAt(int row) const { return rows_.at(static_cast<size_t>(row)); }
  // Row of a record already read, -1 when not read (yet).
  int rowOfRecNo(uint32_t recNo) const;
  bool atEnd() const { return atEnd_; }
  // The error of a read that failed (a damaged index, a file that cannot be
  // read). The model then reads no more and holds the rows it had; the
  // failure is reported once, by readFailed.
  std::exception_ptr readError() const { return readError_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;

 signals:
  void readFailed();

 private:
  // Runs a read of the source. Reads happen inside the views' event
  // handlers, where no exception may escape: a failure is kept, the list
  // stops at both ends and readFailed is emitted. False when it failed (or
  // an earlier read had).
  template <class Read>
  bool guarded(Read&& read);

  LookupSource& source_;
  std::vector<LookupRow> rows_;
  uint32_t lastRecNo_ = 0;   // the last record looked at going forward
  uint32_t firstRecNo_ = 0;  // the earliest record looked at going back
  bool atEnd_ = false;
  bool atStart_ = true;
  QString filter_;
  std::string filterUpper_;  // Windows-1251, upper case
  std::exception_ptr readError_;
};

}  // namespace kebank::dialog
