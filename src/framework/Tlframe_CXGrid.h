// The read-only list: runs one SELECT, shows its rows in a table, captions and aligns the
// columns, shows the number of rows beside a find box, finds text in the rows, and reports
// double clicks and column-header clicks to its owner form (which sorts).
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/Tlframe_MoveResize.h"

class QComboBox;
class QLabel;
class QTableView;

namespace vistrelon {

class AdsQuery;
class ResultSetModel;

class Tlframe_CXGrid : public Tlframe_MoveResize {
  Q_OBJECT

 public:
  explicit Tlframe_CXGrid(QWidget* parent = nullptr);
  ~Tlframe_CXGrid() override;

  // Replaces the result set by the rows of the statement; hidden fields are not shown.
  // "ExecuteQuery exception: " + message; after a failure the frame has no result set.
  bool ExecuteQuery(const std::string& connectionName, const std::string& sql,
                    std::string& errorText, std::int64_t& recordCount,
                    const std::vector<std::string>& tablePasswords,
                    const std::vector<std::string>& hiddenFields);
  // Captions of the visible columns in order; "c;" centres a column, "r;" right-aligns it.
  // "SetDBGridCaptions exception: " + message.
  bool SetDBGridCaptions(const QStringList& captions, std::string& errorText);
  // The find label: " " + prefix and/or "(1,234 Items)" + "  -  Find: ".
  void ShowItemCount(const QString& prefix, bool showCount);
  void RefreshItemCount();
  // bestFit: every column as wide as its content; autoWidth: the columns share the width.
  void FitColumns(bool bestFit, bool autoWidth);
  // The result set (its current record follows the grid's current row), or none.
  AdsQuery* GetDataSet() const { return query_.get(); }
  // Finds the find box's text from the row after the current one to the end (from the first
  // row when the current row is the last); false keeps the current row.
  bool FindNext();
  // Moves to the first row whose field equals the value (without case); false when none.
  bool LocateRow(const QString& fieldName, const QString& value);

  // The field shown in a column of the view (empty for none).
  QString ColumnFieldName(int column) const;
  // Shows the owner's order on the header of the field's column.
  void ShowSortIndicator(const QString& fieldName, bool descending);
  // Keeps the texts found in the find box sorted.
  void SetFindListSorted(bool sorted) { findListSorted_ = sorted; }

  int CurrentRow() const;
  void SetCurrentRow(int row, int column = 0);

  // Shows rows the owner fills itself (a list without a database); the frame then holds no
  // result set. Every field is a column, captioned with its name until SetDBGridCaptions.
  void SetRows(const QStringList& fieldNames, std::vector<std::vector<QString>> rows);
  // Orders the shown rows by a column's texts, or back into the order they came in.
  void SortRows(int column, Qt::SortOrder order);
  void ClearSortRows();
  int RowCount() const;
  // The text of a shown row in a column of the view.
  QString CellText(int row, int column) const;

  // Prints the rows as they are shown, in the visible columns, as a listing report with the
  // title, landscape or portrait, under the report identifier. A failure is shown and logged
  // as "VPE_Print exception: " + message.
  void VPE_Print(const QString& title, bool landscape, const std::string& reportId);

  void ApplyLanguage() override;

  QFrame* pnlFind = nullptr;
  QLabel* lblFind = nullptr;
  QComboBox* lstFind = nullptr;
  QTableView* cxGrid = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FreeResultSet();
  void CurrentRowChanged(int row);
  void ApplyAutoWidth();
  void lstFindKeyPress(QKeyEvent* key, bool& consumed);

  std::unique_ptr<AdsQuery> query_;
  ResultSetModel* model_ = nullptr;
  QString countPrefix_;
  bool showCount_ = false;
  bool autoWidth_ = false;
  bool findListSorted_ = false;
  bool adjusting_ = false;
  std::vector<int> naturalWidths_;
};

}  // namespace vistrelon
