// The base window for editing one database record at a time: an inspector fills the default
// page, the Edit commands, View > Refresh and the Navigate commands become three operations a
// descendant overrides, and every edit in a row marks the record modified.
#pragma once

#include "framework/CommandImages.h"
#include "framework/Tlform_CXToolbar.h"
#include "framework/Tlinspector.h"

namespace vistrelon {

// Edit kinds of OnEditAction.
inline constexpr int kEditInsert = 1;
inline constexpr int kEditModify = 2;
inline constexpr int kEditDelete = 3;
inline constexpr int kEditCopy = 4;
inline constexpr int kEditUndo = 5;
inline constexpr int kEditClear = 6;

// Move kinds of OnNavigate.
inline constexpr int kNavigateFirst = 1;
inline constexpr int kNavigatePrior = 2;
inline constexpr int kNavigateNext = 3;
inline constexpr int kNavigateLast = 4;

class Tlform_InspDB : public Tlform_CXToolbar {
  Q_OBJECT

 public:
  explicit Tlform_InspDB(QWidget* parent = nullptr);

  bool GetRecordModified() const { return recordModified_; }
  void SetRecordModified(bool modified) { recordModified_ = modified; }

  // Empties every row, switches editing on, puts the divider at the share of the inspector's
  // width (0 leaves it), focuses the row of that index (none when out of range) and clears the
  // modified flag. Failures are swallowed.
  void InitInspector(int focusRowIndex, int dividerPercent);
  // Focuses the row and opens its editor while editing is on.
  void FocusInspectorRow(Tlinspector::Row* row);

  // The standard handling, then the Edit, Refresh and Navigate commands of an enabled action.
  void shr_Action_On_Execute(QAction* sender) override;
  void ApplyLanguage() override;

  // Carry out an Edit command (kEditInsert .. kEditClear).
  virtual void OnEditAction(int /*kind*/) {}
  // Reload the current record.
  virtual void OnRefreshRecord() {}
  // Move to another record (kNavigateFirst .. kNavigateLast).
  virtual void OnNavigate(int /*kind*/) {}

  Tlinspector* theInspector = nullptr;
  QAction *actNavigate, *actNavigateFirst, *actNavigatePrior, *actNavigateNext, *actNavigateLast;
  QMenu* mnuNavigate = nullptr;

 protected:
  void FormShow() override;

 private:
  QAction* NewNavigateAction(const char* name, const char* design, Glyph glyph);
  void theInspectorEditChange();
  void theInspectorChangeNode();

  bool recordModified_ = false;
};

}  // namespace vistrelon
