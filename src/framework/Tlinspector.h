// The inspector: a vertical list of rows grouped under category rows, each row a caption on the
// left and an editable value on the right (text, masked text, check box or pick list), with a
// divider between the two that the mouse moves. Read-only rows, and every row while editing is
// off, are drawn on silver; the focused row's caption is bold.
#pragma once

#include <QStringList>
#include <QTreeWidget>
#include <memory>
#include <vector>

namespace vistrelon {

class InspectorDelegate;

class Tlinspector : public QTreeWidget {
  Q_OBJECT

 public:
  enum class RowKind { Category, Text, Check, Pick };

  class Row {
   public:
    const QString& Name() const { return name_; }
    RowKind Kind() const { return kind_; }
    QString Caption() const;
    void SetCaption(const QString& caption);
    // The value: the text, the picked entry, or CheckedValue/UncheckedValue of a check row.
    QString Text() const { return text_; }
    void SetText(const QString& text);
    bool Checked() const { return text_ == checkedValue; }
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly);
    bool Visible() const;
    void SetVisible(bool visible);
    // The value as the inspector shows it: masked text as '*', nothing for a category.
    QString DisplayText() const;
    // The row belongs to a category (or another row).
    bool IsChild() const;

    int maxLength = 0;           // text rows: 0 = no limit
    bool masked = false;         // text rows: the value is shown and typed as '*'
    QString inputMask;           // text rows: Qt input mask, empty for free text
    QStringList pickItems;       // pick rows
    bool chooseOnly = true;      // pick rows: only the listed entries
    QString checkedValue = "1";  // check rows
    QString uncheckedValue = "0";

   private:
    friend class Tlinspector;
    Row(Tlinspector* owner, QString name, RowKind kind);
    Tlinspector* owner_;
    QString name_;
    RowKind kind_;
    QString text_;
    bool readOnly_ = false;
    QTreeWidgetItem* item_ = nullptr;
  };

  explicit Tlinspector(QWidget* parent = nullptr);
  ~Tlinspector() override;

  Row* AddCategory(const QString& name, const QString& caption);
  // A row under the category, or at the top level without one.
  Row* AddRow(Row* category, const QString& name, RowKind kind, const QString& caption);

  // The rows in the order they were added, categories included.
  int RowCount() const { return static_cast<int>(rows_.size()); }
  Row* RowAt(int index) const;
  int IndexOf(const Row* row) const;
  Row* FindRow(const QString& name) const;

  Row* FocusedRow() const;
  // Focuses the row and, while editing is on, opens its editor.
  void SetFocusedRow(Row* row);

  bool Editing() const { return editing_; }
  void SetEditing(bool editing);

  // The x position of the divider between captions and values.
  int DividerPos() const;
  void SetDividerPos(int x);

  // Writes the open editor's text into its row.
  void PostEditor();

 signals:
  // The text in a row's editor changed (before it is accepted).
  void EditChange(Row* row);
  // A row's value was accepted.
  void Edited(Row* row);
  // The focused row changed.
  void ChangeNode(Row* oldRow, Row* newRow);

 protected:
  bool viewportEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;

 private:
  friend class InspectorDelegate;
  Row* RowOfItem(const QTreeWidgetItem* item) const;
  bool RowEditable(const Row* row) const;
  void ToggleCheck(Row* row);
  void OpenEditorOf(Row* row);
  // An open editor of the row shows the row's new value.
  void SyncOpenEditor(Row* row);

  std::vector<std::unique_ptr<Row>> rows_;
  bool editing_ = false;
  bool draggingDivider_ = false;
};

}  // namespace vistrelon
