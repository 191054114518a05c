/*
 * Implements the read-only list frame. A ResultSetModel sits between the table view and either a
 * database result set from ExecuteQuery or rows given to SetRows. Each load frees the previous set
 * first and sends FN_GRIDDATACHANGE to the owner before and after. The grid's current row is
 * mirrored into the model and, for a query, into the result set's current record. Column widths
 * are kept as natural widths that ApplyAutoWidth scales to the viewport on each resize, and
 * adjusting_ stops widths set by code from being recorded as user resizes. The find box searches
 * the model's visible fields and remembers texts that were found.
 */
#include "framework/Tlframe_CXGrid.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPointer>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>
#include <stdexcept>

#include "data/engine/AdsDatabase.h"
#include "framework/DialogPresenter.h"
#include "framework/FormUtilities.h"
#include "framework/ReportProducers.h"
#include "framework/ResultSetModel.h"
#include "framework/TCustomReport.h"
#include "framework/Tlform.h"
#include "framework/Tlform_VPE.h"
#include "services/BusyCursor.h"

namespace vistrelon {

Tlframe_CXGrid::Tlframe_CXGrid(QWidget* parent) : Tlframe_MoveResize(parent) {
  // The title bar keeps only the find panel; the inherited title and its buttons are hidden.
  pnlTitleBar->setFixedHeight(25);
  pnlTitleBarButtons->hide();
  lblTitle->hide();

  pnlFind = new QFrame(pnlTitleBar);
  pnlFind->setObjectName("pnlFind");
  auto* find = new QHBoxLayout(pnlFind);
  find->setContentsMargins(0, 1, 0, 1);
  find->setSpacing(6);
  lblFind = new QLabel("@Find:", pnlFind);
  lblFind->setObjectName("lblFind");
  lblFind->setMinimumWidth(271);
  lblFind->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  lstFind = new QComboBox(pnlFind);
  lstFind->setObjectName("lstFind");
  lstFind->setEditable(true);
  // NoInsert stops the box adding typed text by itself; lstFindKeyPress adds a text only once it
  // has been found.
  lstFind->setInsertPolicy(QComboBox::NoInsert);
  lstFind->setMinimumWidth(90);
  lstFind->setMaximumWidth(320);
  find->addWidget(lblFind);
  find->addWidget(lstFind, 1);
  TitleBarLayout()->insertWidget(0, pnlFind, 1);
  // Both the box and its line edit are filtered, because an editable box's keys and focus go to
  // the line edit.
  lstFind->installEventFilter(this);
  lstFind->lineEdit()->installEventFilter(this);

  // Parented to the frame, so Qt frees the model with the frame.
  model_ = new ResultSetModel(this);
  cxGrid = new QTableView(ClientArea());
  cxGrid->setObjectName("cxGrid");
  cxGrid->setModel(model_);
  cxGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  cxGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  cxGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  // The view does not sort; header clicks go to the owner, and SortRows orders the model directly.
  cxGrid->setSortingEnabled(false);
  cxGrid->setAlternatingRowColors(true);
  cxGrid->setWordWrap(false);
  cxGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  cxGrid->setStyleSheet("QTableView { gridline-color: silver; }");
  cxGrid->horizontalHeader()->setHighlightSections(false);
  cxGrid->horizontalHeader()->setSectionsClickable(true);
  cxGrid->horizontalHeader()->setSortIndicatorShown(false);
  cxGrid->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // Rows of one fixed height keep a long list fast to scroll and to fit.
  auto* rows = cxGrid->verticalHeader();
  rows->setSectionResizeMode(QHeaderView::Fixed);
  rows->setDefaultSectionSize(cxGrid->fontMetrics().height() + 8);
  rows->setFixedWidth(16);
  rows->setSectionsClickable(false);
  // Resizes of the viewport reach eventFilter, which reapplies the shared widths.
  cxGrid->viewport()->installEventFilter(this);
  auto* client = new QVBoxLayout(ClientArea());
  client->setContentsMargins(0, 0, 0, 0);
  client->addWidget(cxGrid);

  connect(cxGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) { CurrentRowChanged(current.row()); });
  connect(cxGrid, &QTableView::doubleClicked, this,
          [this] { NotifyOwner(FN_GRIDDBLCLICK, 0, false); });
  connect(cxGrid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
    // Posted to the owner, which sorts by re-querying; the grid itself does not reorder.
    QPointer<Tlform> owner(OwnerForm());
    if (!owner) return;
    QMetaObject::invokeMethod(
        owner,
        [owner, column] {
          // A negative section index is passed on as column 0.
          if (owner) owner->WMGridColumnHeaderClick(column < 0 ? 0 : column);
        },
        Qt::QueuedConnection);
  });
  // Widths set by FitColumns or ApplyAutoWidth are made with adjusting_ set and are not recorded,
  // so only the user's drags change the natural widths.
  connect(cxGrid->horizontalHeader(), &QHeaderView::sectionResized, this,
          [this](int column, int, int width) {
            // A column the user resized keeps its new share of the width.
            if (!adjusting_ && column < static_cast<int>(naturalWidths_.size()))
              naturalWidths_[static_cast<std::size_t>(column)] = width;
          });
}

Tlframe_CXGrid::~Tlframe_CXGrid() {
  FreeResultSet();
}

void Tlframe_CXGrid::FreeResultSet() {
  // The model lets go first, so it never reads a result set that is being freed.
  model_->Attach(nullptr);
  naturalWidths_.clear();
  ADS_FreeQuery(query_);
}

bool Tlframe_CXGrid::ExecuteQuery(const std::string& connectionName, const std::string& sql,
                                  std::string& errorText, std::int64_t& recordCount,
                                  const std::vector<std::string>& tablePasswords,
                                  const std::vector<std::string>& hiddenFields) {
  try {
    // Freeing and notifying before the statement runs lets the owner drop whatever it read from
    // the old set.
    FreeResultSet();
    NotifyOwner(FN_GRIDDATACHANGE, 0, false);
    std::string inner;
    if (!ADS_SelectQuery(connectionName, sql, hiddenFields, tablePasswords, query_, recordCount,
                         inner))
      throw std::runtime_error(inner);
    // Auto width stays off until the caller asks again through FitColumns, since the old natural
    // widths were cleared.
    autoWidth_ = false;
    model_->Attach(query_.get());
    // Selecting row 0 fires currentRowChanged, which also puts the result set on its first record.
    if (model_->rowCount() > 0) SetCurrentRow(0);
    if (recordCount > 0 && cxGrid->isVisible() && cxGrid->isEnabled()) cxGrid->setFocus();
    // The second notification tells the owner the new rows are showing.
    NotifyOwner(FN_GRIDDATACHANGE, 0, false);
    return true;
  } catch (const std::exception& e) {
    errorText = std::string("ExecuteQuery exception: ") + e.what();
    return false;
  }
}

bool Tlframe_CXGrid::SetDBGridCaptions(const QStringList& captions, std::string& errorText) {
  try {
    cxGrid->setUpdatesEnabled(false);
    // The model's columns are the visible fields in field order, so the captions go to the
    // columns in order; hidden fields take none.
    const int columns = model_->columnCount();
    // Extra captions are ignored, and columns beyond the last caption are left as they are.
    for (int c = 0; c < columns && c < captions.size(); ++c) {
      QString caption = captions[c];
      Qt::Alignment alignment = Qt::AlignLeft;
      // Example: "r;Amount" right-aligns the column and captions it "Amount"; "x;Name" keeps it
      // left-aligned but still drops "x;"; a one-character caption is used as it stands.
      if (caption.size() >= 2 && caption[1] == ';') {
        const QChar kind = caption[0].toUpper();
        alignment = kind == 'C' ? Qt::AlignHCenter : kind == 'R' ? Qt::AlignRight : Qt::AlignLeft;
        caption = caption.mid(2);
      }
      model_->SetColumnCaption(c, caption, alignment);
    }
    cxGrid->setUpdatesEnabled(true);
    return true;
  } catch (const std::exception& e) {
    cxGrid->setUpdatesEnabled(true);
    errorText = std::string("SetDBGridCaptions exception: ") + e.what();
    return false;
  }
}

void Tlframe_CXGrid::ShowItemCount(const QString& prefix, bool showCount) {
  countPrefix_ = prefix;
  showCount_ = showCount;
  try {
    // Without a result set, as after SetRows, the count reads as zero.
    const qint64 n = query_ ? query_->RecordCount() : 0;
    QString count;
    if (n == 0)
      count = TranslateQ("~NO_ITEM");
    else if (n == 1)
      count = QString("1 ") + TranslateQ("~ITEM");
    else
      count = FormatCount(n) + " " + TranslateQ("~ITEMS");
    count = "(" + count + ")";
    // If "~ITEMS" and "~FIND" translate as "Items" and "Find", the prefix "Customers" with
    // showCount set and 3 rows gives " Customers  (3 Items)  -  Find: "; an empty prefix shows the
    // count even when showCount is false.
    QString label;
    if (!prefix.isEmpty())
      label = showCount ? prefix + "  " + count : prefix;
    else
      label = count;
    lblFind->setText(" " + label + "  -  " + TranslateQ("~FIND") + ": ");
  } catch (...) {
    // Without a count the label still says what the box is for.
    lblFind->setText(TranslateQ("~FIND") + ": ");
  }
}

void Tlframe_CXGrid::RefreshItemCount() {
  // Reuses the prefix and flag stored by the last ShowItemCount, so a language change updates the
  // label without the caller repeating them.
  ShowItemCount(countPrefix_, showCount_);
}

void Tlframe_CXGrid::FitColumns(bool bestFit, bool autoWidth) {
  if (bestFit) {
    // adjusting_ keeps sectionResized from recording these content widths; the natural widths are
    // read back from the view below.
    adjusting_ = true;
    // Measured over a sample of the rows, so that a long list fits at once.
    cxGrid->horizontalHeader()->setResizeContentsPrecision(500);
    cxGrid->resizeColumnsToContents();
    adjusting_ = false;
  }
  naturalWidths_.clear();
  for (int c = 0; c < model_->columnCount(); ++c)
    naturalWidths_.push_back(cxGrid->columnWidth(c) + 12);
  // A false autoWidth leaves an earlier setting on instead of turning it off.
  if (autoWidth) autoWidth_ = true;
  ApplyAutoWidth();
}

void Tlframe_CXGrid::ApplyAutoWidth() {
  if (!autoWidth_ || naturalWidths_.empty()) return;
  const int available = cxGrid->viewport()->width();
  long total = 0;
  for (int w : naturalWidths_) total += w;
  if (available <= 0 || total <= 0) return;
  adjusting_ = true;
  int used = 0;
  const int last = static_cast<int>(naturalWidths_.size()) - 1;
  for (int c = 0; c <= last; ++c) {
    // Example: natural widths 100, 200 and 100 (total 400) in a 600-pixel viewport give 150 and
    // 300, and the last column takes the remaining 150, so any rounding loss falls to the last
    // column.
    const int width = c == last ? available - used
                                : static_cast<int>(naturalWidths_[static_cast<std::size_t>(c)] *
                                                   static_cast<long>(available) / total);
    // Columns are set no narrower than 20 pixels, while used sums the computed widths.
    cxGrid->setColumnWidth(c, std::max(width, 20));
    used += width;
  }
  adjusting_ = false;
}

int Tlframe_CXGrid::CurrentRow() const {
  const QModelIndex current = cxGrid->currentIndex();
  // -1 when the view has no current index, as with no rows.
  return current.isValid() ? current.row() : -1;
}

void Tlframe_CXGrid::SetCurrentRow(int row, int column) {
  // A row outside the model is ignored; the column is clamped to the model's columns, and becomes
  // 0 when there are none.
  if (row < 0 || row >= model_->rowCount()) return;
  const QModelIndex index =
      model_->index(row, std::max(0, std::min(column, model_->columnCount() - 1)));
  cxGrid->setCurrentIndex(index);
  cxGrid->scrollTo(index);
}

void Tlframe_CXGrid::CurrentRowChanged(int row) {
  model_->SetCurrentRow(row);
  if (!query_) return;
  // The result set's current record follows the grid, so its owner reads the row shown.
  query_->First();
  // Reaching row n takes n Next calls from the first record, stopping early at the end of the set.
  for (int i = 0; i < row && !query_->Eof(); ++i) query_->Next();
}

void Tlframe_CXGrid::SetRows(const QStringList& fieldNames,
                             std::vector<std::vector<QString>> rows) {
  // With the result set freed, GetDataSet returns none and moving the current row moves no record.
  FreeResultSet();
  NotifyOwner(FN_GRIDDATACHANGE, 0, false);
  autoWidth_ = false;
  model_->SetRows(fieldNames, std::move(rows));
  if (model_->rowCount() > 0) SetCurrentRow(0);
  NotifyOwner(FN_GRIDDATACHANGE, 0, false);
}

void Tlframe_CXGrid::SortRows(int column, Qt::SortOrder order) {
  model_->SortByColumn(column, order);
  // The indicator shows the order the model now has; ShowSortIndicator does the same for an order
  // the owner got by re-querying.
  cxGrid->horizontalHeader()->setSortIndicator(column, order);
  cxGrid->horizontalHeader()->setSortIndicatorShown(true);
  ApplyAutoWidth();
}

void Tlframe_CXGrid::ClearSortRows() {
  model_->ClearSort();
  cxGrid->horizontalHeader()->setSortIndicatorShown(false);
  ApplyAutoWidth();
}

int Tlframe_CXGrid::RowCount() const {
  return model_->rowCount();
}

QString Tlframe_CXGrid::CellText(int row, int column) const {
  // For a position outside the model the index is invalid and its data converts to an empty
  // string.
  return model_->index(row, column).data().toString();
}

void Tlframe_CXGrid::VPE_Print(const QString& title, bool landscape, const std::string& reportId) {
  BusyCursor busy;
  try {
    std::unique_ptr<TCustomReport> report;
    {
      // The grid is not repainted while it is walked.
      cxGrid->setUpdatesEnabled(false);
      // The guard turns updates back on however the block is left, including when building the
      // report throws.
      struct Resume {
        QWidget* w;
        ~Resume() { w->setUpdatesEnabled(true); }
      } resume{cxGrid};
      // The row is remembered before the report walks the view and set back afterwards, with the
      // column the view then has.
      const int remembered = CurrentRow();
      report = ReportFromTableView(*cxGrid, title, ScreenGeometry(this).width());
      if (remembered >= 0) SetCurrentRow(remembered, cxGrid->currentIndex().column());
    }
    // The report is handed over to the preview, which frees it; an open preview for the same
    // identifier is brought forward instead.
    ShowForm_CustomReport(std::move(report), title, reportId, landscape);
  } catch (const std::exception& e) {
    DisplayMsg(std::string("VPE_Print exception: ") + e.what(), true);
  }
}

bool Tlframe_CXGrid::FindNext() {
  BusyCursor busy;
  try {
    const QString text = lstFind->currentText();
    const int count = model_->rowCount();
    const int remembered = CurrentRow();
    // Example: with 10 rows and row 3 current the search covers rows 4 to 9; with row 9 current it
    // starts at row 0; with no current row it starts at row 0.
    int start = remembered + 1;
    if (start >= count) start = 0;
    for (int row = start; row < count; ++row) {
      // Fields are walked instead of columns, so hidden fields are skipped and a match is turned
      // into its column with ColumnOfField.
      for (int field = 0; field < model_->FieldCount(); ++field) {
        if (!model_->FieldVisible(field)) continue;
        // A substring match ignoring case; an empty text would match any cell, but lstFindKeyPress
        // does not search for one.
        if (model_->Cell(row, field).contains(text, Qt::CaseInsensitive)) {
          SetCurrentRow(row, model_->ColumnOfField(field));
          return true;
        }
      }
    }
    // With no match the remembered row and column are set again, so the view returns to where the
    // search began.
    if (remembered >= 0) SetCurrentRow(remembered, cxGrid->currentIndex().column());
    return false;
  } catch (...) {
    // A search that fails finds nothing; the grid stays where it was.
    return false;
  }
}

bool Tlframe_CXGrid::LocateRow(const QString& fieldName, const QString& value) {
  int field = -1;
  // Field names come from the result set, so for rows given by SetRows no field is found and the
  // result is false.
  for (int f = 0; f < model_->FieldCount() && field < 0; ++f)
    if (query_ && QString::fromStdString(query_->FieldNames()[static_cast<std::size_t>(f)])
                          .compare(fieldName, Qt::CaseInsensitive) == 0)
      field = f;
  if (field < 0) return false;
  for (int row = 0; row < model_->rowCount(); ++row) {
    // The whole value must match, ignoring case, not just a part of it.
    if (model_->Cell(row, field).compare(value, Qt::CaseInsensitive) == 0) {
      SetCurrentRow(row);
      return true;
    }
  }
  return false;
}

QString Tlframe_CXGrid::ColumnFieldName(int column) const {
  return model_->FieldName(column);
}

void Tlframe_CXGrid::ShowSortIndicator(const QString& fieldName, bool descending) {
  auto* header = cxGrid->horizontalHeader();
  for (int c = 0; c < model_->columnCount(); ++c) {
    // Matching ignores case; a field shown in no column hides the indicator.
    if (model_->FieldName(c).compare(fieldName, Qt::CaseInsensitive) == 0) {
      header->setSortIndicator(c, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
      header->setSortIndicatorShown(true);
      return;
    }
  }
  header->setSortIndicatorShown(false);
}

void Tlframe_CXGrid::ApplyLanguage() {
  RefreshItemCount();
  update();
}

void Tlframe_CXGrid::lstFindKeyPress(QKeyEvent* key, bool& consumed) {
  consumed = false;
  if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
    consumed = true;
    lstFind->hidePopup();
    const QString text = lstFind->currentText();
    // An empty box searches nothing, though the key is still consumed.
    if (text.isEmpty()) return;
    lstFind->lineEdit()->selectAll();
    if (FindNext()) {
      // Only a found text is added, and only when the list does not already hold it with the same
      // case.
      if (lstFind->findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive) < 0) {
        int at = lstFind->count();
        // A sorted list inserts before the first item not less than the text, ignoring case;
        // otherwise the text goes at the end.
        if (findListSorted_)
          for (at = 0; at < lstFind->count() &&
                       QString::compare(lstFind->itemText(at), text, Qt::CaseInsensitive) < 0;
               ++at) {
          }
        lstFind->insertItem(at, text);
        // Clearing the current index and restoring the text keeps the typed text shown and
        // selected instead of the inserted item.
        lstFind->setCurrentIndex(-1);
        lstFind->setEditText(text);
        lstFind->lineEdit()->selectAll();
      }
    } else {
      QApplication::beep();
    }
  } else if (key->key() == Qt::Key_Escape) {
    consumed = true;
    lstFind->hidePopup();
  }
}

bool Tlframe_CXGrid::eventFilter(QObject* watched, QEvent* event) {
  if (cxGrid && watched == cxGrid->viewport() && event->type() == QEvent::Resize) {
    // Returning false lets the viewport handle the resize as well.
    ApplyAutoWidth();
    return false;
  }
  if (lstFind && (watched == lstFind || watched == lstFind->lineEdit())) {
    if (event->type() == QEvent::FocusIn && watched == lstFind->lineEdit()) {
      // Entering the find box selects its text.
      QMetaObject::invokeMethod(lstFind->lineEdit(), &QLineEdit::selectAll, Qt::QueuedConnection);
      return false;
    }
    if (event->type() == QEvent::KeyPress) {
      bool consumed = false;
      lstFindKeyPress(static_cast<QKeyEvent*>(event), consumed);
      return consumed;
    }
    return false;
  }
  // Any other event goes on to the base class's filter.
  return Tlframe_MoveResize::eventFilter(watched, event);
}

}  // namespace vistrelon
