// The base of every main-style window: the standard commands with their menus, an empty tool
// bar, a hidden banner, a status bar, a page control with its default page, the Language menu
// and the Window › Go To list of the other open windows. Descendants add their own commands and
// pass what they do not handle to shr_Action_On_Execute of this class.
#pragma once

#include <QString>
#include <initializer_list>
#include <vector>

#include "framework/Tlform.h"

class QAction;
class QActionGroup;
class QFrame;
class QLabel;
class QMenu;
class QStatusBar;
class QTabWidget;
class QToolBar;

namespace vistrelon {

class Tlform_CXToolbar : public Tlform {
  Q_OBJECT

 public:
  explicit Tlform_CXToolbar(QWidget* parent = nullptr);

  // The shared command handler: runs the standard behaviour of the sender, then
  // SyncActionStates. Does nothing for a missing or disabled action.
  virtual void shr_Action_On_Execute(QAction* sender);
  // Enables, disables or checks the window's commands (empty here).
  virtual void SyncActionStates() {}
  // Activates the window that the Go To entry names.
  virtual void GoToWindowClick(QAction* sender);

  void SetBannerText(const QString& text);
  // Fills the submenu with one radio entry per language ("EN  English"), the current one
  // pressed; a single language is shown disabled.
  void FillLanguageMenu(QMenu* submenu);
  // Switches to the language of the entry, stores the choice and re-translates every window.
  void LanguageMenuClick(QAction* sender);
  // Fills the submenu with the other visible windows that have a caption, sorted by caption.
  void FillWindowMenu(QMenu* submenu);
  // Writes " yyyy.mm.dd hh:mm:ss" into status panel 0 (for a descendant's clock).
  void tmDateTimeTimer();

  void ApplyLanguage() override;

  // Every standard command above, menu headings included, in menu order.
  std::vector<QAction*> StandardActions() const;

  // A text panel of the status bar (panel 0 exists from the start).
  QLabel* StatusPanel(int index) const;
  QLabel* AddStatusPanel(int width, Qt::Alignment alignment);

  // The standard commands. Top-level and submenu headings are the menus' own actions.
  QAction *actSystem, *actSystemLogin, *actSystemLogout, *actSystemPreferences, *actSystemLanguage,
      *actSystemExit;
  QAction *actEdit, *actEditInsert, *actEditModify, *actEditDelete, *actEditCopy, *actEditUndo,
      *actEditClear;
  QAction *actView, *actViewShowToolBar, *actViewShowBanner, *actViewShowStatusBar, *actViewRefresh;
  QAction *actPrint, *actPrintPrintListing, *actPrintPrintDetail, *actPrintPrintContents,
      *actPrintPrinterSetup;
  QAction *actTools, *actToolsOptions;
  QAction *actWindow, *actWindowGoTo, *actWindowTile, *actWindowCascade, *actWindowClose;
  QAction *actHelp, *actHelpHelpContents, *actHelpEMailTechSupport, *actHelpAbout;

  QMenu *mnuSystem, *mnuSystemPreferences, *mnuSystemLanguage;
  QMenu *mnuEdit, *mnuView, *mnuPrint, *mnuTools, *mnuWindow, *mnuWindowGoto, *mnuHelp;

  QToolBar* tlbMainToolbar = nullptr;
  QFrame* pnlBanner = nullptr;
  QLabel* imgBanner = nullptr;
  QLabel* lblBanner = nullptr;
  QTabWidget* pgDefault = nullptr;
  QWidget* tsDefault = nullptr;
  QStatusBar* stbDefault = nullptr;

 protected:
  // Wires a command to shr_Action_On_Execute; it runs only while this window is the active one.
  void WireAction(QAction* action);
  // Hides and disables commands this window does not offer.
  static void HideAction(QAction* action);
  // Keeps the named standard commands (menu headings are commands too) and hides and disables
  // every other one, so that a standard command added later stays out of a window that does
  // not ask for it.
  void KeepOnly(std::initializer_list<QAction*> kept);
  void FormShow() override;
  // The tool bar's own pop-up (hiding bars) is not offered: the View menu does that.
  QMenu* createPopupMenu() override { return nullptr; }

 private:
  QAction* NewAction(QMenu* menu, const char* name, const char* design, bool newGroup);
  QMenu* NewMenu(QMenu* parentMenu, const char* name, const char* design, bool newGroup);
  void BuildMenus();
  void BuildBody();

  QActionGroup* languageGroup_ = nullptr;
  std::vector<QLabel*> statusPanels_;
};

}  // namespace vistrelon
