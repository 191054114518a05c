/*
 * Table model over a snapshot of query results held as strings. Every row keeps all of its fields,
 * hidden ones included, in field order. columns_ maps each shown column to a field index and to
 * its caption and alignment. Attach and SetRows rebuild the whole model inside a reset. Sorting
 * keeps a copy of the arrival order, which ClearSort restores. The current row is shown as a
 * marker in the vertical header.
 */
#include "framework/ResultSetModel.h"

#include <algorithm>

#include "data/engine/AdsQuery.h"

namespace vistrelon {

ResultSetModel::ResultSetModel(QObject* parent) : QAbstractTableModel(parent) {}

// A null or inactive query leaves the model empty. The reset makes views drop every old index.
void ResultSetModel::Attach(AdsQuery* query) {
  beginResetModel();
  fieldNames_.clear();
  fieldVisible_.clear();
  columns_.clear();
  rows_.clear();
  arrivalOrder_.clear();
  currentRow_ = -1;
  if (query && query->Active()) {
    const auto& names = query->FieldNames();
    for (std::size_t f = 0; f < names.size(); ++f) {
      fieldNames_.push_back(QString::fromStdString(names[f]));
      const bool visible = query->FieldVisible(static_cast<int>(f));
      fieldVisible_.push_back(visible);
      if (visible)
        columns_.push_back(
            {static_cast<int>(f), fieldNames_.back(), Qt::AlignLeft | Qt::AlignVCenter});
    }
    rows_.reserve(static_cast<std::size_t>(query->RecordCount()));
    // The query is rewound before it is read, and again after, so its cursor is left on the first
    // record.
    query->First();
    while (!query->Eof()) {
      std::vector<QString> row;
      row.reserve(names.size());
      for (const auto& name : names)
        row.push_back(QString::fromStdString(query->FieldByName(name)));
      rows_.push_back(std::move(row));
      query->Next();
    }
    query->First();
  }
  endResetModel();
}

int ResultSetModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ResultSetModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

// Cells are looked up by their column's field, since rows hold hidden fields too. Tooltips show
// the same text as the cell.
QVariant ResultSetModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
  const auto& column = columns_[static_cast<std::size_t>(index.column())];
  if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
    return rows_[static_cast<std::size_t>(index.row())][static_cast<std::size_t>(column.field)];
  if (role == Qt::TextAlignmentRole) return QVariant::fromValue(column.alignment);
  return {};
}

QVariant ResultSetModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal) {
    if (section < 0 || section >= columnCount()) return {};
    const auto& column = columns_[static_cast<std::size_t>(section)];
    if (role == Qt::DisplayRole) return column.caption;
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(column.alignment);
    return {};
  }
  // The row indicator: a marker at the current row.
  if (role == Qt::DisplayRole) return section == currentRow_ ? QString(QChar(0x25B6)) : QString();
  if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::AlignCenter);
  return {};
}

// Returns -1 for a column out of range; FieldName then returns an empty string.
int ResultSetModel::FieldOfColumn(int column) const {
  return column >= 0 && column < columnCount() ? columns_[static_cast<std::size_t>(column)].field
                                               : -1;
}

QString ResultSetModel::FieldName(int column) const {
  const int field = FieldOfColumn(column);
  return field < 0 ? QString() : fieldNames_[static_cast<std::size_t>(field)];
}

// A linear search; a hidden field has no column and gives -1.
int ResultSetModel::ColumnOfField(int field) const {
  for (std::size_t c = 0; c < columns_.size(); ++c)
    if (columns_[c].field == field) return static_cast<int>(c);
  return -1;
}

// Vertical centring is always added. The whole column is announced as changed because data()
// reports the alignment for each cell.
void ResultSetModel::SetColumnCaption(int column, const QString& caption, Qt::Alignment alignment) {
  if (column < 0 || column >= columnCount()) return;
  auto& c = columns_[static_cast<std::size_t>(column)];
  c.caption = caption;
  c.alignment = alignment | Qt::AlignVCenter;
  emit headerDataChanged(Qt::Horizontal, column, column);
  if (rowCount() > 0) emit dataChanged(index(0, column), index(rowCount() - 1, column));
}

// Indexed by field, not by column. at() throws std::out_of_range on a bad index.
const QString& ResultSetModel::Cell(int row, int field) const {
  return rows_.at(static_cast<std::size_t>(row)).at(static_cast<std::size_t>(field));
}

bool ResultSetModel::FieldVisible(int field) const {
  return field >= 0 && field < FieldCount() && fieldVisible_[static_cast<std::size_t>(field)];
}

// Only the old and the new marker rows are refreshed. A value out of range is stored, but no
// signal is emitted for it.
void ResultSetModel::SetCurrentRow(int row) {
  if (row == currentRow_) return;
  const int old = currentRow_;
  currentRow_ = row;
  if (old >= 0 && old < rowCount()) emit headerDataChanged(Qt::Vertical, old, old);
  if (row >= 0 && row < rowCount()) emit headerDataChanged(Qt::Vertical, row, row);
}

// Every field is shown. Rows are padded or cut to the number of fields, so a row of 2 values under
// 3 names gets an empty third cell.
void ResultSetModel::SetRows(const QStringList& fieldNames,
                             std::vector<std::vector<QString>> rows) {
  beginResetModel();
  fieldNames_.assign(fieldNames.begin(), fieldNames.end());
  fieldVisible_.assign(fieldNames_.size(), true);
  columns_.clear();
  for (std::size_t f = 0; f < fieldNames_.size(); ++f)
    columns_.push_back({static_cast<int>(f), fieldNames_[f], Qt::AlignLeft | Qt::AlignVCenter});
  for (auto& row : rows) row.resize(fieldNames_.size());
  rows_ = std::move(rows);
  arrivalOrder_.clear();
  currentRow_ = -1;
  endResetModel();
}

// Every sort starts again from the arrival order. Ties therefore keep the arrival order, not the
// previous sort. The comparison is case-insensitive text, so "10" comes before "9".
void ResultSetModel::SortByColumn(int column, Qt::SortOrder order) {
  const int field = FieldOfColumn(column);
  if (field < 0) return;
  if (arrivalOrder_.empty()) arrivalOrder_ = rows_;
  beginResetModel();
  rows_ = arrivalOrder_;
  const auto f = static_cast<std::size_t>(field);
  std::stable_sort(rows_.begin(), rows_.end(), [f, order](const auto& a, const auto& b) {
    const int c = QString::compare(a[f], b[f], Qt::CaseInsensitive);
    return order == Qt::AscendingOrder ? c < 0 : c > 0;
  });
  // Row positions have changed, so the marker is cleared.
  currentRow_ = -1;
  endResetModel();
}

// Does nothing if the rows were never sorted. Clearing the saved order makes the next sort copy
// the current rows again.
void ResultSetModel::ClearSort() {
  if (arrivalOrder_.empty()) return;
  beginResetModel();
  rows_ = std::move(arrivalOrder_);
  arrivalOrder_.clear();
  currentRow_ = -1;
  endResetModel();
}

}  // namespace vistrelon
