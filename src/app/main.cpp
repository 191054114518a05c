// Vistrelon: the window program. Starts the common services and the database (a failure there
// shows a message box and ends the process), then runs the main window until the operator
// confirms the exit question.
#include <QApplication>

#include "app/TformMain.h"
#include "data/AdsDatabase.h"
#include "data/DataLayer.h"
#include "framework/CommandImages.h"
#include "framework/FormUtilities.h"
#include "services/CommonServices.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  QApplication::setApplicationName("vistrelon");
  QApplication::setWindowIcon(vistrelon::ProgramIcon());
  QGuiApplication::setDesktopFileName("vistrelon");
  vistrelon::InstallFrameworkHooks();

  vistrelon::StartCommonServices();
  vistrelon::ADSInitialize();

  vistrelon::SetApplicationTitle(vistrelon::TformMain::AppTitleText);
  auto* mainWindow = new vistrelon::TformMain;  // freed when it closes
  mainWindow->show();
  // Asked for explicitly: without a window manager nothing else activates the window, and the
  // list loads on the first activation.
  mainWindow->raise();
  mainWindow->activateWindow();
  const int result = QApplication::exec();

  vistrelon::ADSFinalize();
  vistrelon::StopCommonServices();
  return result;
}
