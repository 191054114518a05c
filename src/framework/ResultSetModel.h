// A read-only table model over a result set of the data layer: one column per visible field,
// captions and alignment per column, and a row marker for the current row. The rows are read
// once when the result set is attached, so the view never walks the result set while painting.
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>
#include <vector>

namespace vistrelon {

class AdsQuery;

class ResultSetModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit ResultSetModel(QObject* parent = nullptr);

  // Reads every row of the result set (none: empty). The result set stays the caller's.
  void Attach(AdsQuery* query);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  // Index of the result set's field shown in the column, or -1.
  int FieldOfColumn(int column) const;
  QString FieldName(int column) const;
  // The column showing the field, or -1.
  int ColumnOfField(int field) const;
  void SetColumnCaption(int column, const QString& caption, Qt::Alignment alignment);
  // Text of a row's field (by field index, hidden fields included).
  const QString& Cell(int row, int field) const;
  int FieldCount() const { return static_cast<int>(fieldNames_.size()); }
  bool FieldVisible(int field) const;

  // The row marked in the row header.
  void SetCurrentRow(int row);

  // Rows that come from no result set (a list the owner fills itself): every field visible,
  // captioned with its name.
  void SetRows(const QStringList& fieldNames, std::vector<std::vector<QString>> rows);
  // Orders the rows by the texts of a column (without regard to case; equal texts keep their
  // order), or puts them back in the order they came in.
  void SortByColumn(int column, Qt::SortOrder order);
  void ClearSort();

 private:
  struct Column {
    int field;
    QString caption;
    Qt::Alignment alignment;
  };
  std::vector<QString> fieldNames_;
  std::vector<bool> fieldVisible_;
  std::vector<Column> columns_;
  std::vector<std::vector<QString>> rows_;
  std::vector<std::vector<QString>> arrivalOrder_;  // the rows before any sorting
  int currentRow_ = -1;
};

}  // namespace vistrelon
