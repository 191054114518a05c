/*
 * Turns the toolbar window into a one-record editor: the inspector fills the default page, a
 * Navigate menu goes in before Tools, and the tool bar gets the edit and move commands. Commands
 * reach the three virtual hooks through shr_Action_On_Execute. Inspector signals mark the record
 * modified and resync command states, and InitInspector resets the rows and the flag before a
 * record is shown.
 */
#include "framework/Tlform_InspDB.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "framework/CommandImages.h"
#include "framework/FormUtilities.h"

namespace vistrelon {

Tlform_InspDB::Tlform_InspDB(QWidget* parent) : Tlform_CXToolbar(parent) {
  theInspector = new Tlinspector(tsDefault);
  theInspector->setObjectName("theInspector");
  // This starting divider is in pixels; InitInspector can later replace it with a share of the
  // viewport width.
  theInspector->SetDividerPos(311);
  auto* page = new QVBoxLayout(tsDefault);
  page->setContentsMargins(0, 0, 0, 0);
  page->addWidget(theInspector);
  // A typed change and a finished edit both count as a modification, so either one sets the flag
  // and resyncs the commands.
  connect(theInspector, &Tlinspector::EditChange, this, [this] { theInspectorEditChange(); });
  connect(theInspector, &Tlinspector::Edited, this, [this] { theInspectorEditChange(); });
  connect(theInspector, &Tlinspector::ChangeNode, this, [this] { theInspectorChangeNode(); });

  // The Navigate menu sits between Print and Tools.
  mnuNavigate = new QMenu("@Navigate", this);
  mnuNavigate->setObjectName("mnuNavigate");
  actNavigate = mnuNavigate->menuAction();
  actNavigate->setObjectName("actNavigate");
  // The Tools menu's own action is the anchor, and insertMenu puts the new menu in front of it.
  menuBar()->insertMenu(mnuTools->menuAction(), mnuNavigate);
  actNavigateFirst = NewNavigateAction("actNavigateFirst", "@First", Glyph::First);
  actNavigatePrior = NewNavigateAction("actNavigatePrior", "@Prior", Glyph::Prior);
  actNavigateNext = NewNavigateAction("actNavigateNext", "@Next", Glyph::Next);
  actNavigateLast = NewNavigateAction("actNavigateLast", "@Last", Glyph::Last);

  for (auto* a : {actPrintPrintListing, actPrintPrintContents, actPrintPrinterSetup}) HideAction(a);

  // Insert, then Modify, Delete, Undo, Clear and Refresh each a group, with captions; then the
  // four moves with their pictures only.
  bool first = true;
  for (auto* a :
       {actEditInsert, actEditModify, actEditDelete, actEditUndo, actEditClear, actViewRefresh}) {
    // A separator goes before every entry except the first, so the six commands get five
    // separators between them.
    if (!first) tlbMainToolbar->addSeparator();
    tlbMainToolbar->addAction(a);
    first = false;
  }
  tlbMainToolbar->addSeparator();
  for (auto* a : {actNavigateFirst, actNavigatePrior, actNavigateNext, actNavigateLast}) {
    tlbMainToolbar->addAction(a);
    // widgetForAction finds the button only after addAction; if the widget is not a QToolButton,
    // its style is left unchanged.
    if (auto* button = qobject_cast<QToolButton*>(tlbMainToolbar->widgetForAction(a)))
      button->setToolButtonStyle(Qt::ToolButtonIconOnly);
  }
}

QAction* Tlform_InspDB::NewNavigateAction(const char* name, const char* design, Glyph glyph) {
  auto* action = new QAction(QString::fromLatin1(design), this);
  action->setObjectName(QString::fromLatin1(name));
  action->setIcon(CommandIcon(glyph));
  mnuNavigate->addAction(action);
  WireAction(action);
  return action;
}

void Tlform_InspDB::InitInspector(int focusRowIndex, int dividerPercent) {
  try {
    for (int i = 0; i < theInspector->RowCount(); ++i) theInspector->RowAt(i)->SetText(QString());
    if (theInspector->RowCount() > 0) theInspector->SetEditing(true);
    // Example: a 600-pixel viewport at 40 percent puts the divider at 240. Integer division
    // truncates, and 0 or less leaves the divider where it is.
    if (dividerPercent > 0)
      theInspector->SetDividerPos(theInspector->viewport()->width() * dividerPercent / 100);
    if (focusRowIndex >= 0 && focusRowIndex < theInspector->RowCount())
      FocusInspectorRow(theInspector->RowAt(focusRowIndex));
  } catch (...) {
    // Only the look of the empty inspector is at stake; the editor reports its own failures.
  }
  // The flag is cleared after the try block, so it holds even when a step throws. It also comes
  // after the rows are emptied, so any EditChange that clearing emits cannot leave the record
  // marked modified.
  recordModified_ = false;
}

void Tlform_InspDB::FocusInspectorRow(Tlinspector::Row* row) {
  if (!row || theInspector->IndexOf(row) < 0) return;
  theInspector->SetFocusedRow(row);
}

void Tlform_InspDB::shr_Action_On_Execute(QAction* sender) {
  // A disabled command does nothing, whatever the standard handling changes.
  if (!sender || !sender->isEnabled()) return;
  // The base handling runs first, then at most one hook. An action that matches no branch gets
  // only the base handling.
  Tlform_CXToolbar::shr_Action_On_Execute(sender);
  if (sender == actEditInsert)
    OnEditAction(kEditInsert);
  else if (sender == actEditModify)
    OnEditAction(kEditModify);
  else if (sender == actEditDelete)
    OnEditAction(kEditDelete);
  else if (sender == actEditCopy)
    OnEditAction(kEditCopy);
  else if (sender == actEditUndo)
    OnEditAction(kEditUndo);
  else if (sender == actEditClear)
    OnEditAction(kEditClear);
  else if (sender == actViewRefresh)
    OnRefreshRecord();
  else if (sender == actNavigateFirst)
    OnNavigate(kNavigateFirst);
  else if (sender == actNavigatePrior)
    OnNavigate(kNavigatePrior);
  else if (sender == actNavigateNext)
    OnNavigate(kNavigateNext);
  else if (sender == actNavigateLast)
    OnNavigate(kNavigateLast);
}

void Tlform_InspDB::theInspectorEditChange() {
  recordModified_ = true;
  SyncActionStates();
}

// Runs when the focused node changes: the inspector's editor is posted first, and then the command
// states are resynced.
void Tlform_InspDB::theInspectorChangeNode() {
  theInspector->PostEditor();
  SyncActionStates();
}

void Tlform_InspDB::FormShow() {
  Tlform_CXToolbar::FormShow();
  // Focus goes to the inspector only when it is visible, enabled and able to take focus.
  if (theInspector->isVisible() && theInspector->isEnabled() &&
      theInspector->focusPolicy() != Qt::NoFocus) {
    theInspector->raise();
    theInspector->setFocus();
  }
}

void Tlform_InspDB::ApplyLanguage() {
  Tlform_CXToolbar::ApplyLanguage();
  SetCaptions(TranslateQ("EDIT_URL"), QString());
  actNavigate->setText(TranslateQ("~NAVIGATE"));
  actNavigateFirst->setText(TranslateQ("~FIRST"));
  actNavigatePrior->setText(TranslateQ("~PRIOR"));
  actNavigateNext->setText(TranslateQ("~NEXT"));
  actNavigateLast->setText(TranslateQ("~LAST"));
  pgDefault->setTabText(pgDefault->indexOf(tsDefault), TranslateQ("~EDIT_RECORD"));
  update();
}

}  // namespace vistrelon
