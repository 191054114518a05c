/*
 * Gives a window the standard command set: a menu bar with System, Edit, View, Print, Tools,
 * Window and Help, a toolbar, a banner hidden at first, a tab page and a status bar, all built by
 * the constructor. Every menu command is wired to shr_Action_On_Execute, which handles the common
 * commands by comparing the sender with the action members and ends each accepted command with
 * SyncActionStates. Each action keeps a translation key in a property, and ApplyLanguage, run from
 * FormShow on every show, replaces the "@" placeholder texts. Descendants can trim the menus with
 * KeepOnly or HideAction once they are built.
 */
#include "framework/Tlform_CXToolbar.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>

#include "framework/CommandImages.h"
#include "framework/FormUtilities.h"
#include "framework/MenuMnemonics.h"
#include "services/BusyCursor.h"
#include "services/Language.h"

namespace vistrelon {

namespace {
// The translation key of a command, kept on the action.
constexpr const char* kKeyProperty = "languageKey";

// Stored as a dynamic property so ApplyLanguage can find each translated action by walking the
// window's QAction children; an action without it, such as a Go To or language entry, keeps its
// text.
void SetKey(QAction* action, const char* key) {
  action->setProperty(kKeyProperty, QString::fromLatin1(key));
}
}  // namespace

Tlform_CXToolbar::Tlform_CXToolbar(QWidget* parent) : Tlform(parent) {
  setWindowTitle("lform");
  // Menus before body: the View handlers touch the toolbar, banner and status bar only when a menu
  // opens or a command runs, by which time BuildBody has created them.
  BuildMenus();
  BuildBody();
}

QMenu* Tlform_CXToolbar::NewMenu(QMenu* parentMenu, const char* name, const char* design,
                                 bool newGroup) {
  // The menu belongs to the window, not to the parent menu.
  auto* menu = new QMenu(QString::fromLatin1(design), this);
  menu->setObjectName(QString::fromLatin1(name));
  // The heading action's name replaces the first three characters of the menu name with "act":
  // "mnuSystem" gives "actSystem", so names need a three-character prefix.
  menu->menuAction()->setObjectName(QString("act") + QString::fromLatin1(name).mid(3));
  if (parentMenu) {
    if (newGroup) parentMenu->addSeparator();
    parentMenu->addMenu(menu);
  } else {
    menuBar()->addMenu(menu);
  }
  return menu;
}

QAction* Tlform_CXToolbar::NewAction(QMenu* menu, const char* name, const char* design,
                                     bool newGroup) {
  // The window is the parent, so the action lives as long as the window and is reached by
  // ApplyLanguage's findChildren walk; newGroup puts a separator above it.
  auto* action = new QAction(QString::fromLatin1(design), this);
  action->setObjectName(QString::fromLatin1(name));
  if (newGroup) menu->addSeparator();
  menu->addAction(action);
  WireAction(action);
  return action;
}

void Tlform_CXToolbar::WireAction(QAction* action) {
  // A command triggered while another window is active is dropped. The View and Window aboutToShow
  // handlers call shr_Action_On_Execute directly and skip this check.
  connect(action, &QAction::triggered, this, [this, action] {
    // Commands run only while their window is the one in front.
    if (QApplication::activeWindow() != this) return;
    shr_Action_On_Execute(action);
  });
}

void Tlform_CXToolbar::HideAction(QAction* action) {
  // Disabled as well as hidden, so the isEnabled test in shr_Action_On_Execute turns it away;
  // hiding a heading action hides its whole menu.
  action->setVisible(false);
  action->setEnabled(false);
}

std::vector<QAction*> Tlform_CXToolbar::StandardActions() const {
  // Includes the heading actions of menus and submenus, so KeepOnly can hide a whole menu; the
  // members are null until BuildMenus has run.
  return {actSystem,
          actSystemLogin,
          actSystemLogout,
          actSystemPreferences,
          actSystemLanguage,
          actSystemExit,
          actEdit,
          actEditInsert,
          actEditModify,
          actEditDelete,
          actEditCopy,
          actEditUndo,
          actEditClear,
          actView,
          actViewShowToolBar,
          actViewShowBanner,
          actViewShowStatusBar,
          actViewRefresh,
          actPrint,
          actPrintPrintListing,
          actPrintPrintDetail,
          actPrintPrintContents,
          actPrintPrinterSetup,
          actTools,
          actToolsOptions,
          actWindow,
          actWindowGoTo,
          actWindowTile,
          actWindowCascade,
          actWindowClose,
          actHelp,
          actHelpHelpContents,
          actHelpEMailTechSupport,
          actHelpAbout};
}

void Tlform_CXToolbar::KeepOnly(std::initializer_list<QAction*> kept) {
  // Hiding is never undone here: an action hidden by an earlier call stays hidden even if a later
  // call lists it. A listed heading keeps its menu while unlisted entries inside still go; actions
  // outside StandardActions are untouched.
  for (QAction* action : StandardActions())
    if (std::find(kept.begin(), kept.end(), action) == kept.end()) HideAction(action);
}

void Tlform_CXToolbar::BuildMenus() {
  menuBar()->setObjectName("tlbMainMenu");

  mnuSystem = NewMenu(nullptr, "mnuSystem", "@System", false);
  // The heading is the menu's own action, so its key applies to the menu-bar entry.
  actSystem = mnuSystem->menuAction();
  SetKey(actSystem, "~SYSTEM");
  actSystemLogin = NewAction(mnuSystem, "actSystemLogin", "@Login", false);
  SetKey(actSystemLogin, "~LOGIN");
  actSystemLogin->setIcon(CommandImage(1));
  actSystemLogout = NewAction(mnuSystem, "actSystemLogout", "@Logout", true);
  SetKey(actSystemLogout, "~LOGOUT");
  actSystemLogout->setIcon(CommandImage(1));
  mnuSystemPreferences = NewMenu(mnuSystem, "mnuSystemPreferences", "@Preferences", true);
  actSystemPreferences = mnuSystemPreferences->menuAction();
  SetKey(actSystemPreferences, "~PREFERENCES");
  actSystemPreferences->setIcon(CommandImage(2));
  mnuSystemLanguage = NewMenu(mnuSystemPreferences, "mnuSystemLanguage", "@Language", false);
  actSystemLanguage = mnuSystemLanguage->menuAction();
  SetKey(actSystemLanguage, "~LANGUAGE");
  actSystemExit = NewAction(mnuSystem, "actSystemExit", "@Exit", true);
  SetKey(actSystemExit, "~EXIT");
  actSystemExit->setIcon(CommandImage(3));

  mnuEdit = NewMenu(nullptr, "mnuEdit", "@Edit", false);
  actEdit = mnuEdit->menuAction();
  SetKey(actEdit, "~EDIT");
  struct EditEntry {
    QAction** action;
    const char* name;
    const char* design;
    const char* key;
    QKeySequence shortcut;
    int image;
  };
  // Undo and Clear get an empty key sequence, which leaves them without a shortcut.
  const EditEntry edits[] = {
      {&actEditInsert, "actEditInsert", "@Insert", "~INSERT", QKeySequence(Qt::ALT | Qt::Key_I), 6},
      {&actEditModify, "actEditModify", "@Modify", "~MODIFY", QKeySequence(Qt::ALT | Qt::Key_M), 7},
      {&actEditDelete, "actEditDelete", "@Delete", "~DELETE", QKeySequence(Qt::ALT | Qt::Key_D), 8},
      {&actEditCopy, "actEditCopy", "@Copy", "~COPY", QKeySequence(Qt::ALT | Qt::Key_C), 9},
      {&actEditUndo, "actEditUndo", "@Undo", "~UNDO_EDIT", QKeySequence(), 10},
      {&actEditClear, "actEditClear", "@Clear", "~CLEAR", QKeySequence(), 11},
  };
  // Every entry after the first starts a new group, so a separator stands between each two Edit
  // commands.
  bool first = true;
  for (const auto& e : edits) {
    *e.action = NewAction(mnuEdit, e.name, e.design, !first);
    SetKey(*e.action, e.key);
    (*e.action)->setShortcut(e.shortcut);
    (*e.action)->setIcon(CommandImage(e.image));
    first = false;
  }

  mnuView = NewMenu(nullptr, "mnuView", "@View", false);
  actView = mnuView->menuAction();
  SetKey(actView, "~VIEW");
  actViewShowToolBar = NewAction(mnuView, "actViewShowToolBar", "@Show Tool Bar", false);
  SetKey(actViewShowToolBar, "~SHOW_TOOLBAR");
  actViewShowBanner = NewAction(mnuView, "actViewShowBanner", "@Show Banner", false);
  SetKey(actViewShowBanner, "~SHOW_BANNER");
  actViewShowStatusBar = NewAction(mnuView, "actViewShowStatusBar", "@Show Status Bar", false);
  SetKey(actViewShowStatusBar, "~SHOW_STATUSBAR");
  // A click's own check mark is overwritten each time View opens, when shr_Action_On_Execute reads
  // the real visibility of toolbar, banner and status bar.
  for (auto* a : {actViewShowToolBar, actViewShowBanner, actViewShowStatusBar})
    a->setCheckable(true);
  actViewRefresh = NewAction(mnuView, "actViewRefresh", "@Refresh", true);
  SetKey(actViewRefresh, "~REFRESH");
  actViewRefresh->setShortcut(QKeySequence(Qt::Key_F5));
  actViewRefresh->setIcon(CommandImage(4));
  // Opening View shows check marks that match what is visible now.
  connect(mnuView, &QMenu::aboutToShow, this, [this] { shr_Action_On_Execute(actView); });

  mnuPrint = NewMenu(nullptr, "mnuPrint", "@Print", false);
  actPrint = mnuPrint->menuAction();
  SetKey(actPrint, "~PRINT");
  actPrintPrintListing = NewAction(mnuPrint, "actPrintPrintListing", "@PrintListing", false);
  SetKey(actPrintPrintListing, "~PRINT_LISTING");
  actPrintPrintListing->setIcon(CommandIcon(Glyph::Printer));
  actPrintPrintDetail = NewAction(mnuPrint, "actPrintPrintDetail", "@Print Detail", false);
  SetKey(actPrintPrintDetail, "~PRINT_DETAIL");
  actPrintPrintContents = NewAction(mnuPrint, "actPrintPrintContents", "@Print Contents", true);
  SetKey(actPrintPrintContents, "~PRINT_CONTENTS");
  actPrintPrinterSetup = NewAction(mnuPrint, "actPrintPrinterSetup", "@Printer Setup", true);
  SetKey(actPrintPrinterSetup, "~PRINTER_SETUP");

  mnuTools = NewMenu(nullptr, "mnuTools", "@Tools", false);
  actTools = mnuTools->menuAction();
  SetKey(actTools, "~TOOLS");
  actToolsOptions = NewAction(mnuTools, "actToolsOptions", "@Options", false);
  SetKey(actToolsOptions, "~OPTIONS");
  actToolsOptions->setIcon(CommandImage(12));

  mnuWindow = NewMenu(nullptr, "mnuWindow", "@Window", false);
  actWindow = mnuWindow->menuAction();
  SetKey(actWindow, "~WINDOW");
  mnuWindowGoto = NewMenu(mnuWindow, "mnuWindowGoto", "@Go To...", false);
  actWindowGoTo = mnuWindowGoto->menuAction();
  SetKey(actWindowGoTo, "~GOTO_WINDOW");
  actWindowTile = NewAction(mnuWindow, "actWindowTile", "@Tile", true);
  SetKey(actWindowTile, "~TILE");
  actWindowCascade = NewAction(mnuWindow, "actWindowCascade", "@Cascade", true);
  SetKey(actWindowCascade, "~CASCADE");
  actWindowClose = NewAction(mnuWindow, "actWindowClose", "@Close", true);
  SetKey(actWindowClose, "~CLOSE_WINDOW");
  // Alt+F4 runs through WireAction like a click and ends in close(), so FormCloseQuery can still
  // keep the window open.
  actWindowClose->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
  // Opening Window rebuilds the list of the other windows.
  connect(mnuWindow, &QMenu::aboutToShow, this, [this] { shr_Action_On_Execute(actWindow); });

  mnuHelp = NewMenu(nullptr, "mnuHelp", "@Help", false);
  actHelp = mnuHelp->menuAction();
  SetKey(actHelp, "~HELP");
  actHelpHelpContents = NewAction(mnuHelp, "actHelpHelpContents", "@Help Contents", false);
  SetKey(actHelpHelpContents, "~HELP_CONTENTS");
  actHelpEMailTechSupport =
      NewAction(mnuHelp, "actHelpEMailTechSupport", "@Technical Support", true);
  SetKey(actHelpEMailTechSupport, "~EMAIL_TECH_SUPPORT");
  actHelpAbout = NewAction(mnuHelp, "actHelpAbout", "@About", true);
  SetKey(actHelpAbout, "~ABOUT");

  // Each heading of the bar opens with Alt and a letter of its own, in every language and
  // whatever headings a window adds or hides.
  KeepMenuMnemonics(menuBar());
}

void Tlform_CXToolbar::BuildBody() {
  tlbMainToolbar = new QToolBar("@Toolbar", this);
  tlbMainToolbar->setObjectName("tlbMainToolbar");
  tlbMainToolbar->setIconSize(QSize(24, 24));
  tlbMainToolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  addToolBar(Qt::TopToolBarArea, tlbMainToolbar);
  // An undocked bar shows a blank title.
  connect(tlbMainToolbar, &QToolBar::topLevelChanged, this,
          [this] { tlbMainToolbar->setWindowTitle(QString(20, ' ')); });

  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  pnlBanner = new QFrame(central);
  pnlBanner->setObjectName("pnlBanner");
  pnlBanner->setFrameStyle(QFrame::Panel | QFrame::Raised);
  pnlBanner->setFixedHeight(45);
  // A QFrame paints its palette's Window colour only with autoFillBackground set; without it the
  // white would not show.
  pnlBanner->setAutoFillBackground(true);
  QPalette white = pnlBanner->palette();
  white.setColor(QPalette::Window, Qt::white);
  pnlBanner->setPalette(white);
  auto* banner = new QHBoxLayout(pnlBanner);
  banner->setContentsMargins(2, 2, 8, 2);
  imgBanner = new QLabel(pnlBanner);
  imgBanner->setObjectName("imgBanner");
  imgBanner->setFixedWidth(60);
  imgBanner->setAlignment(Qt::AlignCenter);
  imgBanner->setPixmap(ProgramPixmap(36));
  lblBanner = new QLabel(pnlBanner);
  lblBanner->setObjectName("lblBanner");
  lblBanner->setWordWrap(true);
  lblBanner->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  QFont bannerFont = lblBanner->font();
  bannerFont.setPointSize(10);
  bannerFont.setBold(true);
  lblBanner->setFont(bannerFont);
  QPalette grey = lblBanner->palette();
  grey.setColor(QPalette::WindowText, QColor(96, 96, 96));
  lblBanner->setPalette(grey);
  banner->addWidget(imgBanner);
  banner->addWidget(lblBanner, 1);
  pnlBanner->hide();

  pgDefault = new QTabWidget(central);
  pgDefault->setObjectName("pgDefault");
  pgDefault->setFocusPolicy(Qt::NoFocus);
  pgDefault->setDocumentMode(true);
  tsDefault = new QWidget(pgDefault);
  tsDefault->setObjectName("tsDefault");
  // "@Default" is a placeholder; ApplyLanguage finds this tab by indexOf, so pages inserted before
  // it do not misplace the caption.
  pgDefault->addTab(tsDefault, CommandImage(0), "@Default");
  connect(pgDefault, &QTabWidget::currentChanged, this, [this] { SyncActionStates(); });

  layout->addWidget(pnlBanner);
  layout->addWidget(pgDefault, 1);
  setCentralWidget(central);

  stbDefault = statusBar();
  stbDefault->setObjectName("stbDefault");
  stbDefault->setSizeGripEnabled(true);
  // This first panel, index 0, is the one tmDateTimeTimer writes the time into.
  AddStatusPanel(160, Qt::AlignLeft | Qt::AlignVCenter);
}

QLabel* Tlform_CXToolbar::AddStatusPanel(int width, Qt::Alignment alignment) {
  auto* panel = new QLabel(stbDefault);
  panel->setAlignment(alignment);
  panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  // A positive width fixes the panel with no stretch; zero or less lets it stretch (factor 1) over
  // the space fixed panels leave. Panels are indexed in the order added.
  if (width > 0) panel->setFixedWidth(width);
  stbDefault->addWidget(panel, width > 0 ? 0 : 1);
  statusPanels_.push_back(panel);
  return panel;
}

QLabel* Tlform_CXToolbar::StatusPanel(int index) const {
  return index >= 0 && index < static_cast<int>(statusPanels_.size())
             ? statusPanels_[static_cast<std::size_t>(index)]
             : nullptr;
}

void Tlform_CXToolbar::shr_Action_On_Execute(QAction* sender) {
  // Hidden standard commands are disabled too, so they stop here, before SyncActionStates.
  if (!sender || !sender->isEnabled()) return;
  // Both close only this window, through closeEvent and FormCloseQuery.
  if (sender == actSystemExit || sender == actWindowClose) {
    close();
  } else if (sender == actView) {
    actViewShowToolBar->setChecked(tlbMainToolbar->isVisible());
    actViewShowBanner->setChecked(pnlBanner->isVisible());
    actViewShowStatusBar->setChecked(stbDefault->isVisible());
  } else if (sender == actViewShowBanner) {
    pnlBanner->setVisible(!pnlBanner->isVisible());
  } else if (sender == actViewShowToolBar) {
    tlbMainToolbar->setVisible(!tlbMainToolbar->isVisible());
  } else if (sender == actViewShowStatusBar) {
    stbDefault->setVisible(!stbDefault->isVisible());
  } else if (sender == actHelpHelpContents) {
    // A window of its own has no help file; the main window opens the manual.
  } else if (sender == actWindow) {
    FillWindowMenu(mnuWindowGoto);
  } else if (sender == actHelpAbout) {
    // The window system's plain About box naming the application.
    const QString title = ApplicationTitle().isEmpty() ? windowTitle() : ApplicationTitle();
    QMessageBox::about(this, TranslateQ("~ABOUT") + " " + title,
                       title + "\n\n" + TranslateQ("~LEGAL_COPYRIGHT_NOTICE"));
  }
  // Runs for every enabled sender, also commands this method does not handle itself.
  SyncActionStates();
}

void Tlform_CXToolbar::GoToWindowClick(QAction* sender) {
  if (!sender) return;
  // The data holds the form's address as an integer, set by FillWindowMenu; the pointer is only
  // compared until it is found among the open forms.
  auto* target = reinterpret_cast<Tlform*>(sender->data().value<quintptr>());
  // The entry may outlive its window: only a window that is still open is activated.
  const auto forms = Tlform::OpenForms();
  if (std::find(forms.begin(), forms.end(), target) != forms.end()) ActivateWindow(target);
}

void Tlform_CXToolbar::SetBannerText(const QString& text) {
  lblBanner->setText(text);
}

void Tlform_CXToolbar::FillLanguageMenu(QMenu* submenu) {
  if (!submenu) return;
  BusyCursor busy;
  const std::string current = GetCurrentLanguage();
  submenu->clear();
  // Earlier entries belong to the old group, so deleting it frees them; clear() has already taken
  // them off the menu. The exclusive group keeps at most one entry checked.
  delete languageGroup_;
  languageGroup_ = new QActionGroup(this);
  languageGroup_->setExclusive(true);
  std::vector<std::string> languages;
  ListLanguages(languages);
  for (const auto& language : languages) {
    auto* entry = new QAction(Q(language), languageGroup_);
    entry->setCheckable(true);
    entry->setChecked(NormalizeLanguageCode(language) == current);
    submenu->addSeparator();
    submenu->addAction(entry);
    connect(entry, &QAction::triggered, this, [this, entry] { LanguageMenuClick(entry); });
  }
  submenu->setEnabled(!languages.empty());
  // A single language leaves its one entry, the last action added, disabled; none disables the
  // whole submenu.
  if (languages.size() == 1) submenu->actions().last()->setEnabled(false);
}

void Tlform_CXToolbar::LanguageMenuClick(QAction* sender) {
  if (!sender) return;
  try {
    // The entry's text is the name ListLanguages gave; every open form is then retranslated, not
    // only this one.
    SetCurrentLanguage(S(sender->text()), true);
    ApplyLanguageToAllForms();
  } catch (...) {
    // The windows keep the language they show; the user can pick it again.
  }
}

void Tlform_CXToolbar::FillWindowMenu(QMenu* submenu) {
  if (!submenu) return;
  try {
    std::vector<std::pair<QString, Tlform*>> windows;
    // Leaves out this window and any hidden or untitled form. stable_sort keeps equal captions in
    // OpenForms order, most recently activated first: two "Orders" windows list the one used last
    // on top. Captions compare by character code, so case matters.
    for (auto* form : Tlform::OpenForms())
      if (form != this && !form->windowTitle().isEmpty() && form->isVisible())
        windows.emplace_back(form->windowTitle(), form);
    std::stable_sort(windows.begin(), windows.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // The old entries belong to the menu, so clear() removes and deletes them with their
    // connections.
    submenu->clear();
    for (const auto& [caption, form] : windows) {
      submenu->addSeparator();
      auto* entry = submenu->addAction(caption);
      entry->setData(QVariant::fromValue(reinterpret_cast<quintptr>(form)));
      connect(entry, &QAction::triggered, this, [this, entry] { GoToWindowClick(entry); });
    }
    submenu->setEnabled(!windows.empty());
  } catch (...) {
    // The menu shows what it could list; the windows themselves are untouched.
  }
}

void Tlform_CXToolbar::tmDateTimeTimer() {
  // Writes to panel 0, the one BuildBody adds; "hh" is 24-hour as the format has no AP part.
  if (auto* panel = StatusPanel(0))
    panel->setText(" " + QDateTime::currentDateTime().toString("yyyy.MM.dd hh:mm:ss"));
}

void Tlform_CXToolbar::FormShow() {
  // The base runs first (size limits, centring, ApplyLanguage); each show then returns to the
  // first page and refreshes the command states.
  Tlform::FormShow();
  pgDefault->setCurrentIndex(0);
  SyncActionStates();
}

void Tlform_CXToolbar::ApplyLanguage() {
  Tlform::ApplyLanguage();
  tlbMainToolbar->setWindowTitle(TranslateQ("abc"));
  menuBar()->setWindowTitle(TranslateQ("abc"));
  // findChildren is recursive, so it reaches NewAction's actions and the heading actions owned by
  // the menus. Each & in a translation is doubled so it shows as a literal ampersand instead of
  // marking a mnemonic.
  for (auto* action : findChildren<QAction*>()) {
    const QString key = action->property(kKeyProperty).toString();
    if (!key.isEmpty()) action->setText(TranslateQ(S(key)).replace("&", "&&"));
  }
  const int index = pgDefault->indexOf(tsDefault);
  if (index >= 0) pgDefault->setTabText(index, TranslateQ("~DEFAULT"));
  update();
}

}  // namespace vistrelon
