// Application-wide pieces of the window layer: the main form, the application title, the help
// handler, the shell's "open", window placement helpers and the hooks the plain C++ layers call
// (busy cursor, fatal-error box, Qt's line in the module report).
#pragma once

#include <QRect>
#include <QString>
#include <functional>
#include <string>

class QWidget;

namespace vistrelon {

class Tlform;

// The application's main form (the first window; the dialogs are owned by it). None before it
// exists; a destroyed main form unregisters itself.
Tlform* MainForm();
void SetMainForm(Tlform* form);

// The application title (the main window's caption). It is kept here only: handed to the
// toolkit as the application's display name, the window system would append it to the title of
// every window.
QString ApplicationTitle();
void SetApplicationTitle(const QString& title);

// The application-wide help handler that F1 on any form invokes (the main window installs it).
using HelpHandler = std::function<bool()>;
void SetApplicationHelpHandler(HelpHandler handler);
// Runs the handler when one is installed; false otherwise.
bool InvokeApplicationHelp();

// The shell's "open" verb for a file or a web address: hands it to the desktop (xdg-open) and
// waits briefly for the verdict, keeping the windows painted. False with the reason when the
// desktop could not open it. Tests may install a recorder instead.
using UrlOpener = std::function<bool(const QString& url)>;
void SetUrlOpener(UrlOpener opener);
bool ShellOpen(const QString& fileOrUrl, std::string& errorText);

// Restores a minimized window or shows it, raises it and gives it the focus.
void ActivateWindow(QWidget* window);
// The window the user works in, which owns the dialogs shown now: the one last activated,
// shown or brought forward that is still on screen; a dialog of the toolkit's own when one is
// in front; the main form when there is nothing else.
QWidget* DialogOwner();
// Puts the window in the middle of its screen (halves truncated toward zero).
void CenterOnScreen(QWidget* window);
// The desktop area not covered by panels and task bars.
bool GetWorkArea(QRect& area);
// Places the window over the work area with its frame inside it, so that its title bar is on
// screen. The frame is known only once the window system has framed the shown window: until
// then the window's client area covers the work area, and it is fitted again then.
void PlaceOnWorkArea(QWidget* window);
// The size of the screen the widget is on (the primary screen when it has none yet).
QRect ScreenGeometry(const QWidget* widget);

// Text conversions between the plain layers (UTF-8) and Qt.
inline QString Q(const std::string& text) {
  return QString::fromStdString(text);
}
inline std::string S(const QString& text) {
  return text.toStdString();
}
// A text of the program for display: CR LF line breaks become plain line breaks.
QString DisplayText(const std::string& text);
// Translate() of the key as a QString.
QString TranslateQ(const std::string& key);

// The number with the thousands separator of the user's locale ("1,234" in English).
QString FormatCount(qint64 value);

// Installs what the plain layers call back into: the hourglass for BusyCursor, a message box for
// fatal start-up errors, and Qt's version strings for the module report. Needs the
// QApplication; safe to call more than once.
void InstallFrameworkHooks();

}  // namespace vistrelon
