/*
 * Implements the inspector tree. Each Row points at its QTreeWidgetItem, and the item stores the
 * row's position in rows_ under Qt::UserRole so RowOfItem can map back. InspectorDelegate paints
 * rows from the Row data and opens a line edit or combo box for editable text and pick rows.
 * Editors write back through setModelData, which sets the row's text and emits Edited. Check rows
 * have no editor and are toggled by a click or Space. Keyboard and cursor overrides step over
 * category rows, and viewportEvent lets the mouse drag the column divider.
 */
#include "framework/Tlinspector.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

namespace vistrelon {

namespace {
const QColor kSilver(192, 192, 192);
const QColor kCategory(228, 232, 238);
const QColor kLine(214, 214, 214);
// Pixels on either side of the divider within which a press grabs it; with the divider at 200, x
// from 197 to 203 counts.
constexpr int kDividerGrip = 3;
}  // namespace

// Paints the rows and opens the editor that matches a row's kind.
class InspectorDelegate : public QStyledItemDelegate {
 public:
  explicit InspectorDelegate(Tlinspector* inspector)
      : QStyledItemDelegate(inspector), inspector_(inspector) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    // Column 1 of the item holds no text; the value is drawn from the Row itself.
    const auto* row = inspector_->RowOfItem(inspector_->itemFromIndex(index));
    if (!row) return;
    painter->save();
    const QRect r = option.rect;
    // A category spans both columns (setFirstColumnSpanned), so it is painted once across the full
    // width with a bold caption.
    if (row->Kind() == Tlinspector::RowKind::Category) {
      painter->fillRect(r, kCategory);
      QFont bold = option.font;
      bold.setBold(true);
      painter->setFont(bold);
      painter->setPen(option.palette.color(QPalette::WindowText));
      painter->drawText(r.adjusted(4, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter, row->Caption());
      painter->restore();
      return;
    }
    // Rows that cannot be edited at the moment get the silver fill, matching RowEditable apart
    // from the category case handled above.
    const bool silver = row->ReadOnly() || !inspector_->Editing();
    const bool focused = inspector_->FocusedRow() == row;
    painter->fillRect(r, silver ? kSilver : option.palette.color(QPalette::Base));
    painter->setPen(kLine);
    painter->drawLine(r.bottomLeft(), r.bottomRight());
    if (index.column() == 0) {
      // The right edge of the caption cell forms the visible divider line.
      painter->drawLine(r.topRight(), r.bottomRight());
      QFont font = option.font;
      font.setBold(focused);
      painter->setFont(font);
      painter->setPen(option.palette.color(QPalette::Text));
      painter->drawText(r.adjusted(6, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter, row->Caption());
    } else if (row->Kind() == Tlinspector::RowKind::Check) {
      QStyleOptionButton box;
      // A 16x16 box centred vertically; in a 21-pixel row it sits 2 pixels below the top.
      box.rect = QRect(r.x() + 4, r.y() + (r.height() - 16) / 2, 16, 16);
      box.state = QStyle::State_Enabled | (row->Checked() ? QStyle::State_On : QStyle::State_Off);
      QApplication::style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter);
    } else {
      const QString shown = row->DisplayText();
      painter->setPen(option.palette.color(QPalette::Text));
      painter->drawText(r.adjusted(4, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter, shown);
    }
    painter->restore();
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Rows are at least 8 pixels taller than the font; a 13-pixel font gives 21.
    size.setHeight(std::max(size.height(), option.fontMetrics.height() + 8));
    return size;
  }

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                        const QModelIndex& index) const override {
    auto* row = inspector_->RowOfItem(inspector_->itemFromIndex(index));
    // Check rows fall through to nullptr as well, and nothing opens while editing is off or on the
    // caption column.
    if (!row || index.column() != 1 || !inspector_->RowEditable(row)) return nullptr;
    if (row->Kind() == Tlinspector::RowKind::Text) {
      auto* edit = new QLineEdit(parent);
      edit->setFrame(false);
      if (row->maxLength > 0) edit->setMaxLength(row->maxLength);
      if (row->masked) edit->setEchoMode(QLineEdit::Password);
      if (!row->inputMask.isEmpty()) edit->setInputMask(row->inputMask);
      // textEdited fires for typing only, not for the setText in setEditorData, so EditChange
      // reports changes the user makes.
      connect(edit, &QLineEdit::textEdited, inspector_,
              [this, row] { emit inspector_->EditChange(row); });
      return edit;
    }
    if (row->Kind() == Tlinspector::RowKind::Pick) {
      auto* combo = new QComboBox(parent);
      combo->setEditable(!row->chooseOnly);
      combo->addItems(row->pickItems);
      // activated fires only on a user choice, so filling the combo in setEditorData does not
      // commit anything.
      connect(combo, &QComboBox::activated, inspector_, [this, row, combo] {
        emit inspector_->EditChange(row);
        // A pick is accepted at once, as the user expects from a list.
        inspector_->commitData(combo);
      });
      return combo;
    }
    return nullptr;
  }

  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    const auto* row = inspector_->RowOfItem(inspector_->itemFromIndex(index));
    if (!row) return;
    if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
      edit->setText(row->Text());
    } else if (auto* combo = qobject_cast<QComboBox*>(editor)) {
      // A choose-only combo whose value is outside its list shows no selection rather than the
      // first entry.
      const int at = combo->findText(row->Text());
      if (at >= 0)
        combo->setCurrentIndex(at);
      else if (combo->isEditable())
        combo->setEditText(row->Text());
      else
        combo->setCurrentIndex(-1);
    }
  }

  void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override {
    auto* row = inspector_->RowOfItem(inspector_->itemFromIndex(index));
    if (!row) return;
    QString text;
    if (auto* edit = qobject_cast<QLineEdit*>(editor))
      text = edit->text();
    else if (auto* combo = qobject_cast<QComboBox*>(editor))
      text = combo->currentText();
    else
      return;
    // An unchanged value is not written back, so Edited fires only for real changes; opening and
    // closing an editor emits nothing.
    if (text == row->Text()) return;
    row->SetText(text);
    emit inspector_->Edited(row);
  }

  void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                            const QModelIndex&) const override {
    // Shrinking the bottom by one pixel leaves the row's grid line visible under the editor.
    editor->setGeometry(option.rect.adjusted(1, 0, 0, -1));
  }

 protected:
  // Enter in a row's editor accepts the value and moves on to the next row, as Tab does
  // (an open pick list keeps Enter for choosing its entry).
  bool eventFilter(QObject* object, QEvent* event) override {
    auto* editor = qobject_cast<QWidget*>(object);
    if (editor && event->type() == QEvent::KeyPress) {
      const auto* key = static_cast<QKeyEvent*>(event);
      const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
      const auto* combo = qobject_cast<QComboBox*>(editor);
      // While the list is open, Enter goes to the combo to choose the highlighted entry.
      if (enter && key->modifiers() == Qt::NoModifier && !(combo && combo->view()->isVisible())) {
        emit commitData(editor);
        // EditNextItem makes the view step to the next cell through moveCursor, which skips
        // categories.
        emit closeEditor(editor, QAbstractItemDelegate::EditNextItem);
        return true;
      }
    }
    return QStyledItemDelegate::eventFilter(object, event);
  }

 private:
  Tlinspector* inspector_;
};

Tlinspector::Row::Row(Tlinspector* owner, QString name, RowKind kind)
    : owner_(owner), name_(std::move(name)), kind_(kind) {}

QString Tlinspector::Row::Caption() const {
  return item_->text(0);
}

void Tlinspector::Row::SetCaption(const QString& caption) {
  item_->setText(0, caption);
}

void Tlinspector::Row::SetText(const QString& text) {
  text_ = text;
  // Keeps an editor already open on this row in step with a value set from code.
  owner_->SyncOpenEditor(this);
  // Repaints because the value is drawn by the delegate, not stored in the item.
  owner_->viewport()->update();
}

void Tlinspector::Row::SetReadOnly(bool readOnly) {
  readOnly_ = readOnly;
  owner_->viewport()->update();
}

bool Tlinspector::Row::Visible() const {
  return !item_->isHidden();
}

void Tlinspector::Row::SetVisible(bool visible) {
  item_->setHidden(!visible);
}

QString Tlinspector::Row::DisplayText() const {
  if (kind_ == RowKind::Category) return QString();
  // Masked text shows one '*' per character, so "abc" appears as "***".
  return masked ? QString(text_.size(), '*') : text_;
}

bool Tlinspector::Row::IsChild() const {
  return item_->parent() != nullptr;
}

Tlinspector::Tlinspector(QWidget* parent) : QTreeWidget(parent) {
  setColumnCount(2);
  header()->hide();
  header()->setStretchLastSection(true);
  header()->setSectionResizeMode(0, QHeaderView::Interactive);
  setRootIsDecorated(true);
  setIndentation(12);
  setUniformRowHeights(true);
  setAllColumnsShowFocus(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  // CurrentChanged opens the value editor as soon as a row becomes current; AnyKeyPressed lets
  // typing start an edit.
  setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::SelectedClicked |
                  QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
  setItemDelegate(new InspectorDelegate(this));
  // Needed so plain mouse moves reach viewportEvent and the cursor can change near the divider.
  viewport()->setMouseTracking(true);
  setColumnWidth(0, 200);
  // Tab and Enter move through the rows.
  setTabKeyNavigation(true);

  connect(this, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* now, QTreeWidgetItem* old) {
            Row* newRow = RowOfItem(now);
            // The value cell takes the focus, so typing goes to the value.
            if (now && currentColumn() != 1 && newRow && newRow->Kind() != RowKind::Category)
              setCurrentItem(now, 1);
            // Repaints so the bold caption moves to the newly focused row.
            viewport()->update();
            emit ChangeNode(RowOfItem(old), newRow);
          });
  connect(this, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int column) {
    Row* row = RowOfItem(item);
    // Only column 1 toggles, and only while editing is on and the row is not read-only.
    if (row && column == 1 && row->Kind() == RowKind::Check && RowEditable(row)) ToggleCheck(row);
  });
}

Tlinspector::~Tlinspector() = default;

Tlinspector::Row* Tlinspector::AddCategory(const QString& name, const QString& caption) {
  // The row's position in rows_ is the key stored in its item below.
  rows_.push_back(std::unique_ptr<Row>(new Row(this, name, RowKind::Category)));
  Row* row = rows_.back().get();
  row->item_ = new QTreeWidgetItem(this);
  row->item_->setFirstColumnSpanned(true);
  // Only enabled: a category can be neither selected nor edited.
  row->item_->setFlags(Qt::ItemIsEnabled);
  // The index of the row just appended, which RowOfItem reads back through RowAt.
  row->item_->setData(0, Qt::UserRole, static_cast<int>(rows_.size()) - 1);
  row->SetCaption(caption);
  row->item_->setExpanded(true);
  return row;
}

Tlinspector::Row* Tlinspector::AddRow(Row* category, const QString& name, RowKind kind,
                                      const QString& caption) {
  rows_.push_back(std::unique_ptr<Row>(new Row(this, name, kind)));
  Row* row = rows_.back().get();
  // With no category the row becomes a top-level item.
  row->item_ = category ? new QTreeWidgetItem(category->item_) : new QTreeWidgetItem(this);
  row->item_->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
  row->item_->setData(0, Qt::UserRole, static_cast<int>(rows_.size()) - 1);
  row->SetCaption(caption);
  // Expanding the category keeps its new row visible.
  if (category) category->item_->setExpanded(true);
  return row;
}

Tlinspector::Row* Tlinspector::RowAt(int index) const {
  // Out-of-range indexes, including -1, give nullptr.
  return index >= 0 && index < RowCount() ? rows_[static_cast<std::size_t>(index)].get() : nullptr;
}

int Tlinspector::IndexOf(const Row* row) const {
  for (std::size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].get() == row) return static_cast<int>(i);
  return -1;
}

Tlinspector::Row* Tlinspector::FindRow(const QString& name) const {
  for (const auto& row : rows_)
    if (row->Name().compare(name, Qt::CaseInsensitive) == 0) return row.get();
  return nullptr;
}

Tlinspector::Row* Tlinspector::RowOfItem(const QTreeWidgetItem* item) const {
  if (!item) return nullptr;
  return RowAt(item->data(0, Qt::UserRole).toInt());
}

Tlinspector::Row* Tlinspector::FocusedRow() const {
  return RowOfItem(currentItem());
}

bool Tlinspector::RowEditable(const Row* row) const {
  // Editing must be on; categories are never editable.
  return editing_ && row && !row->ReadOnly() && row->Kind() != RowKind::Category;
}

void Tlinspector::SetFocusedRow(Row* row) {
  // Rejects rows that belong to another inspector.
  if (!row || row->owner_ != this) return;
  // Value rows are focused on column 1, where the editor lives; categories on column 0.
  setCurrentItem(row->item_, row->Kind() == RowKind::Category ? 0 : 1);
  OpenEditorOf(row);
}

void Tlinspector::OpenEditorOf(Row* row) {
  // Check rows have no editor; they toggle instead.
  if (!RowEditable(row) || row->Kind() == RowKind::Check) return;
  const QModelIndex index = indexFromItem(row->item_, 1);
  if (state() != QAbstractItemView::EditingState || currentIndex() != index) edit(index);
}

void Tlinspector::SetEditing(bool editing) {
  editing_ = editing;
  viewport()->update();
}

int Tlinspector::DividerPos() const {
  return columnWidth(0);
}

void Tlinspector::SetDividerPos(int x) {
  // The divider cannot go left of 20 pixels; x = 5 gives 20.
  setColumnWidth(0, std::max(20, x));
}

void Tlinspector::SyncOpenEditor(Row* row) {
  // Only an editor open on this row's value cell is refreshed; other rows' editors are left alone.
  if (state() != QAbstractItemView::EditingState) return;
  const QModelIndex index = indexFromItem(row->item_, 1);
  if (currentIndex() != index) return;
  if (QWidget* editor = indexWidget(index)) itemDelegate()->setEditorData(editor, index);
}

void Tlinspector::PostEditor() {
  if (state() != QAbstractItemView::EditingState) return;
  // commitData goes through the delegate's setModelData, which updates the row and emits Edited if
  // the text changed.
  if (QWidget* editor = indexWidget(currentIndex())) commitData(editor);
}

void Tlinspector::ToggleCheck(Row* row) {
  // EditChange comes before the new value and Edited after it, as for typed edits.
  emit EditChange(row);
  // A value equal to neither option counts as unchecked, so it becomes checkedValue; with the
  // defaults, "" becomes "1".
  row->SetText(row->Checked() ? row->uncheckedValue : row->checkedValue);
  emit Edited(row);
}

void Tlinspector::keyPressEvent(QKeyEvent* event) {
  Row* row = FocusedRow();
  // Space on an editable check row toggles it instead of reaching the tree.
  if (row && row->Kind() == RowKind::Check && event->key() == Qt::Key_Space && RowEditable(row)) {
    ToggleCheck(row);
    return;
  }
  // Enter on a row without an open editor moves on to the next row as well.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      event->modifiers() == Qt::NoModifier) {
    // Uses the same category-skipping step as Tab; after the last row the result is invalid and
    // the key falls through to the tree.
    const QModelIndex next = moveCursor(MoveNext, Qt::NoModifier);
    if (next.isValid()) {
      setCurrentIndex(next);
      event->accept();
      return;
    }
  }
  QTreeWidget::keyPressEvent(event);
}

QModelIndex Tlinspector::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) {
  // Tab, Back Tab and Enter step over category rows: they hold no value, and text typed on one
  // would be lost.
  if (cursorAction != MoveNext && cursorAction != MovePrevious)
    return QTreeWidget::moveCursor(cursorAction, modifiers);
  const bool forward = cursorAction == MoveNext;
  QTreeWidgetItem* item = currentItem();
  // With no current item there is nothing to step from.
  if (!item) return {};
  // Items without a row, and category rows, are passed over in either direction.
  do {
    item = forward ? itemBelow(item) : itemAbove(item);
  } while (item && (!RowOfItem(item) || RowOfItem(item)->Kind() == RowKind::Category));
  // Landing on column 1 puts the focus on the value cell, which opens its editor.
  return item ? indexFromItem(item, 1) : QModelIndex();
}

bool Tlinspector::viewportEvent(QEvent* event) {
  // The divider follows the mouse when it is dragged.
  switch (event->type()) {
    case QEvent::MouseMove: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      const int x = mouse->position().toPoint().x();
      // While dragging, every move resizes column 0 and is consumed.
      if (draggingDivider_) {
        SetDividerPos(x);
        return true;
      }
      const bool near = std::abs(x - DividerPos()) <= kDividerGrip;
      // Hovering within the grip shows the split cursor.
      viewport()->setCursor(near ? Qt::SplitHCursor : Qt::ArrowCursor);
      break;
    }
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() == Qt::LeftButton &&
          std::abs(mouse->position().toPoint().x() - DividerPos()) <= kDividerGrip) {
        // The press is consumed so it neither selects a row nor opens an editor.
        draggingDivider_ = true;
        return true;
      }
      break;
    }
    case QEvent::MouseButtonRelease:
      if (draggingDivider_) {
        draggingDivider_ = false;
        // The release that ends a drag is consumed as well.
        return true;
      }
      break;
    default:
      break;
  }
  return QTreeWidget::viewportEvent(event);
}

}  // namespace vistrelon
