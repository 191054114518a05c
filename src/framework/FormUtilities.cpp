#include "framework/FormUtilities.h"

#include <QApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QThread>
#include <QUrl>
#include <QWidget>
#include <cstdio>

#include "framework/Tlform.h"
#include "services/BusyCursor.h"
#include "services/FatalError.h"
#include "services/Language.h"
#include "services/VersionInfo.h"

namespace vistrelon {

namespace {

QPointer<Tlform> g_mainForm;
QString g_applicationTitle;
HelpHandler g_helpHandler;
UrlOpener g_urlOpener;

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

void ShowFatalError(const std::string& text) {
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
  QGuiApplication::setApplicationDisplayName(title);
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

bool ShellOpen(const QString& fileOrUrl) {
  if (g_urlOpener) return g_urlOpener(fileOrUrl);
  const QUrl url = fileOrUrl.contains("://") ? QUrl(fileOrUrl) : QUrl::fromLocalFile(fileOrUrl);
  return QDesktopServices::openUrl(url);
}

void ActivateWindow(QWidget* window) {
  if (!window) return;
  if (window->isMinimized())
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
  else
    window->show();
  window->raise();
  window->activateWindow();
  window->setFocus();
}

QRect ScreenGeometry(const QWidget* widget) {
  QScreen* screen = widget ? widget->screen() : nullptr;
  if (!screen) screen = QGuiApplication::primaryScreen();
  return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
}

void CenterOnScreen(QWidget* window) {
  if (!window) return;
  const QRect screen = ScreenGeometry(window);
  const QRect frame = window->frameGeometry();
  window->move(screen.x() + screen.width() / 2 - frame.width() / 2,
               screen.y() + screen.height() / 2 - frame.height() / 2);
}

bool GetWorkArea(QRect& area) {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return false;
  area = screen->availableGeometry();
  return true;
}

QString DisplayText(const std::string& text) {
  QString shown = Q(text);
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
    if (i > 0 && (n - i) % 3 == 0) result += separator.isEmpty() ? QString(",") : separator;
    result += digits[i];
  }
  return value < 0 ? "-" + result : result;
}

void InstallFrameworkHooks() {
  SetBusyCursorHooks(&ShowWaitCursor, &RestoreWaitCursor);
  SetFatalErrorHandler(&ShowFatalError);
  const VersionStrings qt = {{"ProductVersion", qVersion()},
                             {"FileVersion", qVersion()},
                             {"ProductName", "Qt"},
                             {"FileDescription", "Qt application framework"},
                             {"CompanyName", "The Qt Company"},
                             {"LegalCopyright", "Copyright (C) The Qt Company Ltd."}};
  RegisterModuleVersionOf(reinterpret_cast<const void*>(&qVersion), qt);
  RegisterModuleVersionOf(reinterpret_cast<const void*>(&QGuiApplication::primaryScreen), qt);
  RegisterModuleVersionOf(reinterpret_cast<const void*>(&QApplication::beep), qt);
}

}  // namespace vistrelon
