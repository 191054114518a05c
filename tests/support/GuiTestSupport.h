// Helpers for the window tests: one QApplication for the test program (offscreen unless a
// platform is chosen), a fresh application home with an open database for each test, and a
// dialog recorder that answers for the user.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "data/engine/AdsDatabase.h"
#include "data/engine/DataLayer.h"
#include "framework/DialogPresenter.h"
#include "framework/FormUtilities.h"
#include "framework/Tlform.h"
#include "services/ErrorLog.h"
#include "services/Language.h"
#include "services/SettingsStore.h"
#include "support/TestSupport.h"

namespace testsupport {

// Register once per test program: static auto* env =
// ::testing::AddGlobalTestEnvironment(new testsupport::QtEnvironment);
class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "vistrelon-test";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QApplication>(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    vistrelon::InstallFrameworkHooks();
  }
  void TearDown() override { app_.reset(); }

 private:
  std::unique_ptr<QApplication> app_;
};

// Answers the dialogs instead of the user and keeps what they showed.
class DialogRecorder : public vistrelon::DialogPresenter {
 public:
  std::vector<std::string> messages;
  std::vector<std::string> prompts;
  std::deque<int> answers;  // for prompts, in order; Cancel when none is left
  std::function<void(const std::string&)> onMessage;

  void ShowMessage(const std::string& text) override {
    messages.push_back(text);
    if (onMessage) onMessage(text);
  }
  int ShowPrompt(const std::string& question) override {
    prompts.push_back(question);
    if (answers.empty()) return vistrelon::mrCancel;
    const int answer = answers.front();
    answers.pop_front();
    return answer;
  }
};

// A fresh application home (settings, language profile, error log folder, database) per test.
class GuiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("VISTRELON_HOME", home_.Path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home_.Path() + "config").c_str(), 1);
    vistrelon::TPSysToolsFinalize();
    vistrelon::TPSysToolsInitialize();
    vistrelon::LanguageFinalize();
    vistrelon::LanguageInitialize();
    vistrelon::SetCurrentLanguage("EN", false);
    ClearErrorLog();
    vistrelon::SetDialogPresenter(&dialogs_);
  }
  void TearDown() override {
    // Forms owned by another form go with it; the guarded pointers skip them.
    std::vector<QPointer<vistrelon::Tlform>> forms;
    for (auto* form : vistrelon::Tlform::OpenForms()) forms.emplace_back(form);
    for (auto& form : forms) delete form.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    vistrelon::SetDialogPresenter(nullptr);
    vistrelon::ADSFinalize();
    vistrelon::TPSysToolsFinalize();
  }
  void OpenDatabase() {
    std::string error;
    ASSERT_TRUE(vistrelon::ADSInitializeWithTables(home_.Path() + "Data/", error)) << error;
  }
  // Shows the window and waits until it is the active one.
  static bool ShowActive(QWidget* window) {
    window->show();
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
  }
  // Lets queued calls (posted notifications) run.
  static void Settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }
  // Entries of today's error log (empty when there is none).
  static std::string ErrorLogText() {
    std::ifstream in(vistrelon::GetErrorLogName());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  TempDir home_;
  DialogRecorder dialogs_;
};

}  // namespace testsupport
