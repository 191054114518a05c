/*
 * Window helpers for the Qt desktop program. The main form, the title, and the help and
 * URL-opening hooks are kept in file-level globals, and windows are activated, centred or fitted
 * to the work area. InstallFrameworkHooks connects the service layer to Qt for the busy cursor,
 * the wait on desktop programs and fatal errors, and registers Qt's version strings. Fitting to
 * the work area may finish later, in a one-shot event filter that waits until the window's frame
 * is reported.
 */
#include "framework/FormUtilities.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QThread>
#include <QWidget>
#include <cstdio>

#include "framework/Tlform.h"
#include "services/BusyCursor.h"
#include "services/DesktopProgram.h"
#include "services/FatalError.h"
#include "services/Language.h"
#include "services/VersionInfo.h"

namespace vistrelon {

namespace {

// A QPointer becomes null when its form is destroyed, so MainForm never hands out a dangling
// pointer.
QPointer<Tlform> g_mainForm;
QString g_applicationTitle;
HelpHandler g_helpHandler;
UrlOpener g_urlOpener;

// Without an application object, or off its thread, the GUI hooks below do nothing.
bool OnGuiThread() {
  return qApp && QThread::currentThread() == qApp->thread();
}

// The busy cursor is a GUI-thread thing; a BusyCursor on a worker shows nothing.
void ShowWaitCursor() {
  if (OnGuiThread()) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}
void RestoreWaitCursor() {
  if (OnGuiThread()) QGuiApplication::restoreOverrideCursor();
}

// While a desktop program's verdict is awaited the windows repaint and the cameras go on; the
// user's clicks and keys wait.
void KeepWindowsPainted() {
  if (OnGuiThread()) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void ShowFatalError(const std::string& text) {
  // The message box needs a widget application on the GUI thread. The text goes to standard error
  // in every case.
  if (OnGuiThread() && qobject_cast<QApplication*>(QCoreApplication::instance())) {
    QMessageBox box(QMessageBox::Critical,
                    ApplicationTitle().isEmpty() ? "Vistrelon" : ApplicationTitle(), Q(text),
                    QMessageBox::Ok);
    box.exec();
  }
  std::fprintf(stderr, "%s\n", text.c_str());
}

}  // namespace

Tlform* MainForm() {
  return g_mainForm.data();
}

void SetMainForm(Tlform* form) {
  g_mainForm = form;
}

QString ApplicationTitle() {
  return g_applicationTitle;
}

void SetApplicationTitle(const QString& title) {
  g_applicationTitle = title;
}

void SetApplicationHelpHandler(HelpHandler handler) {
  g_helpHandler = std::move(handler);
}

bool InvokeApplicationHelp() {
  return g_helpHandler ? g_helpHandler() : false;
}

void SetUrlOpener(UrlOpener opener) {
  g_urlOpener = std::move(opener);
}

bool ShellOpen(const QString& fileOrUrl, std::string& errorText) {
  const std::string target = S(fileOrUrl);
  // An installed opener replaces xdg-open completely, and a false answer from it becomes the
  // not-found text.
  if (g_urlOpener) {
    if (g_urlOpener(fileOrUrl)) return true;
    errorText = "No program to open " + target + " was found.";
    return false;
  }
  BusyCursor busy;
  DesktopProgramOutcome outcome;
  if (!RunDesktopProgram({"xdg-open", target}, kDesktopProgramWaitMs, outcome, errorText))
    return false;
  // Still running: it has started the user's program, which keeps it waiting.
  if (!outcome.finished || outcome.exitStatus == 0) return true;
  // Joins the exit status text with the last error line, or with the command when there was none,
  // as in "<status text> (xdg-open report.pdf)".
  errorText = DesktopExitStatusText(outcome.exitStatus) + " (" +
              (outcome.lastErrorLine.empty() ? "xdg-open " + target : outcome.lastErrorLine) + ")";
  return false;
}

void ActivateWindow(QWidget* window) {
  if (!window) return;
  if (auto* form = qobject_cast<Tlform*>(window)) Tlform::PutFirst(form);
  // Clears only the minimized bit, so a window that was maximized comes back maximized.
  if (window->isMinimized())
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
  else
    window->show();
  window->raise();
  window->activateWindow();
  window->setFocus();
}

QWidget* DialogOwner() {
  QWidget* active = QApplication::activeWindow();
  // An active window that is not a Tlform, such as another dialog, is chosen first. Failing that,
  // the first visible, unminimized form in OpenForms order is chosen; failing that, the main form,
  // which may be null.
  if (active && active->isVisible() && !qobject_cast<Tlform*>(active)) return active;
  for (Tlform* form : Tlform::OpenForms()) {
    QWidget* window = form->window();
    if (window->isVisible() && !window->isMinimized()) return window;
  }
  return MainForm();
}

QRect ScreenGeometry(const QWidget* widget) {
  QScreen* screen = widget ? widget->screen() : nullptr;
  if (!screen) screen = QGuiApplication::primaryScreen();
  // With no screen at all, a 1024 by 768 area is assumed.
  return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
}

void CenterOnScreen(QWidget* window) {
  if (!window) return;
  const QRect screen = ScreenGeometry(window);
  const QRect frame = window->frameGeometry();
  // On a 1920 by 1080 screen at the origin, a 400 by 300 frame moves to (760, 390).
  window->move(screen.x() + screen.width() / 2 - frame.width() / 2,
               screen.y() + screen.height() / 2 - frame.height() / 2);
}

bool GetWorkArea(QRect& area) {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return false;
  area = screen->availableGeometry();
  return true;
}

namespace {

// The window with its frame, not only its client area, over the area.
void FitFrameInto(QWidget* window, const QRect& area) {
  // The area is shrunk by the border widths so that the frame, not the client area, ends up equal
  // to it. With 8-pixel borders and a 30-pixel title bar, the client gets left+8, top+30, right-8
  // and bottom-8.
  const QRect frame = window->frameGeometry();
  const QRect client = window->geometry();
  window->setGeometry(area.adjusted(client.left() - frame.left(), client.top() - frame.top(),
                                    client.right() - frame.right(),
                                    client.bottom() - frame.bottom()));
}

bool FrameKnown(const QWidget* window) {
  // Before the window system reports a frame, frameGeometry equals geometry.
  return window->frameGeometry() != window->geometry();
}

// Fits a window into the work area once the window system has told its frame, then goes.
class WorkAreaFitter : public QObject {
 public:
  // As the window's child it is destroyed with the window, and its name lets PlaceOnWorkArea find
  // and replace it.
  WorkAreaFitter(QWidget* window, const QRect& area) : QObject(window), area_(area) {
    setObjectName(kName);
    window->installEventFilter(this);
  }
  static constexpr const char* kName = "workAreaFitter";

  bool eventFilter(QObject* watched, QEvent* event) override {
    const auto type = event->type();
    if (!done_ && watched == parent() &&
        (type == QEvent::Show || type == QEvent::Move || type == QEvent::Resize ||
         type == QEvent::WindowActivate)) {
      auto* window = static_cast<QWidget*>(watched);
      if (window->isVisible() && FrameKnown(window)) {
        // Set at once, so that events already queued cannot schedule a second fit.
        done_ = true;
        // Not inside the window system's own move or resize.
        QMetaObject::invokeMethod(
            this,
            [this, window] {
              FitFrameInto(window, area_);
              // Deleting the object also removes it as the window's event filter.
              deleteLater();
            },
            Qt::QueuedConnection);
      }
    }
    // The event is never consumed, so the window handles it as usual.
    return QObject::eventFilter(watched, event);
  }

 private:
  QRect area_;
  bool done_ = false;
};

}  // namespace

void PlaceOnWorkArea(QWidget* window) {
  QRect area;
  if (!window || !GetWorkArea(area)) return;
  // Drops any fitter left by an earlier call, so only the newest area is applied; deleting a null
  // pointer does nothing.
  delete window->findChild<QObject*>(WorkAreaFitter::kName, Qt::FindDirectChildrenOnly);
  if (window->isVisible() && FrameKnown(window)) {
    FitFrameInto(window, area);
    return;
  }
  // Until the frame is known, the client area covers the work area and the frame overhangs it. The
  // fitter corrects this once the window is shown.
  window->setGeometry(area);
  new WorkAreaFitter(window, area);
}

QString DisplayText(const std::string& text) {
  QString shown = Q(text);
  // CRLF is replaced first, because replacing a lone CR first would turn each CRLF into two line
  // breaks.
  shown.replace("\r\n", "\n");
  shown.replace('\r', '\n');
  return shown;
}

QString TranslateQ(const std::string& key) {
  return Q(Translate(key));
}

QString FormatCount(qint64 value) {
  const QString separator = QLocale::system().groupSeparator();
  QString digits = QString::number(value < 0 ? -value : value);
  QString result;
  const int n = static_cast<int>(digits.size());
  for (int i = 0; i < n; ++i) {
    // A separator goes before each digit that has a multiple of three digits after it, so 1234567
    // gives 1,234,567. An empty locale separator falls back to a comma.
    if (i > 0 && (n - i) % 3 == 0) result += separator.isEmpty() ? QString(",") : separator;
    result += digits[i];
  }
  // The sign is taken off before grouping and put back in front afterwards.
  return value < 0 ? "-" + result : result;
}

void InstallFrameworkHooks() {
  SetBusyCursorHooks(&ShowWaitCursor, &RestoreWaitCursor);
  SetDesktopWaitHook(&KeepWindowsPainted);
  SetFatalErrorHandler(&ShowFatalError);
  const VersionStrings qt = {{"ProductVersion", qVersion()},
                             {"FileVersion", qVersion()},
                             {"ProductName", "Qt"},
                             {"FileDescription", "Qt application framework"},
                             {"CompanyName", "The Qt Company"},
                             {"LegalCopyright", "Copyright (C) The Qt Company Ltd."}};
  // These three addresses are one function each from Qt Core, Qt Gui and Qt Widgets, and all three
  // get the same Qt strings.
  RegisterModuleVersionOf(reinterpret_cast<const void*>(&qVersion), qt);
  RegisterModuleVersionOf(reinterpret_cast<const void*>(&QGuiApplication::primaryScreen), qt);
  RegisterModuleVersionOf(reinterpret_cast<const void*>(&QApplication::beep), qt);
}

}  // namespace vistrelon
