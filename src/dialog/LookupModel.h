// A table model over a LookupSource that reads rows on demand, in the table's
// order, a chunk at a time (canFetchMore/fetchMore), and filters by a typed
// text as it reads. Opening a list over 100,000 employees reads one chunk.
#pragma once

#include <QAbstractTableModel>
#include <QStringList>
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

  const LookupRow& rowAt(int row) const { return rows_.at(static_cast<size_t>(row)); }
  // Row of a record already read, -1 when not read (yet).
  int rowOfRecNo(uint32_t recNo) const;
  bool atEnd() const { return atEnd_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;

 private:
  LookupSource& source_;
  std::vector<LookupRow> rows_;
  uint32_t lastRecNo_ = 0;
  bool atEnd_ = false;
  QString filter_;
  std::string filterUpper_;  // Windows-1251, upper case
};

}  // namespace kebank::dialog
