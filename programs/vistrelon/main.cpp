// Vistrelon: the window program. Starts the common services and the database (a failure there
// shows a message box and ends the process), then runs the main window until the operator
// confirms the exit question.
#include <QApplication>

#include <csignal>

#include "app/FirstRun.h"
#include "app/TformMain.h"
#include "app/ViewerStatsRun.h"
#include "data/engine/AdsDatabase.h"
#include "data/engine/DataLayer.h"
#include "framework/CommandImages.h"
#include "framework/DialogPresenter.h"
#include "framework/FormUtilities.h"
#include "services/CommonServices.h"

int main(int argc, char* argv[]) {
  // A capture that reaches a file-size limit must end with a capture error, not kill the
  // program: the failed write then reports "File too large".
  std::signal(SIGXFSZ, SIG_IGN);
  QApplication application(argc, argv);
  QApplication::setApplicationName("vistrelon");
  QApplication::setWindowIcon(vistrelon::ProgramIcon());
  QGuiApplication::setDesktopFileName("vistrelon");
  vistrelon::InstallFrameworkHooks();

  vistrelon::StartCommonServices();
  vistrelon::ADSInitialize();
  // A new user finds one demo camera (the bundled simulator) in camera viewer 1.
  bool demoAdded = false;
  std::string demoError;
  if (!vistrelon::AddDemoViewOnFirstRun(demoAdded, demoError))
    vistrelon::DisplayMsg(demoError, true);

  vistrelon::SetApplicationTitle(vistrelon::TformMain::AppTitleText);
  auto* mainWindow = new vistrelon::TformMain;  // freed when it closes
  mainWindow->show();
  // Asked for explicitly: without a window manager nothing else activates the window, and the
  // list loads on the first activation.
  mainWindow->raise();
  mainWindow->activateWindow();
  // VISTRELON_VIEWER_STATS=SECONDS: a measuring run of camera viewer 1 (benchmarks).
  vistrelon::StartViewerStatsRun(mainWindow);
  const int result = QApplication::exec();

  vistrelon::ADSFinalize();
  vistrelon::StopCommonServices();
  return result;
}
