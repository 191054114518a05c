// Shared pieces of the camera viewer tests: a fresh application home and user home with an open
// database, camera views on simulators, waiting with the event loop running, and what a
// simulator was told.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/TformViewChild.h"
#include "app/TformViewParent.h"
#include "app/Tlframe_IPCamViewer.h"
#include "data/camera/CameraDb.h"
#include "data/engine/AdsDatabase.h"
#include "data/engine/AdsQuery.h"
#include "net/CameraCommands.h"
#include "services/AppSettings.h"
#include "services/RegIni.h"
#include "services/SettingsStore.h"
#include "support/CameraViews.h"
#include "support/GuiTestSupport.h"

namespace testsupport {

class ViewerTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    // Captures go below the user's home: a home of the test's own.
    const char* home = std::getenv("HOME");
    savedHome_ = home ? home : "";
    userHome_ = home_.Path() + "user/";
    std::filesystem::create_directories(userHome_);
    ::setenv("HOME", userHome_.c_str(), 1);
    OpenDatabase();
  }
  void TearDown() override {
    GuiTest::TearDown();
    vistrelon::WaitForCameraCommands(15000);
    ::setenv("HOME", savedHome_.c_str(), 1);
  }

  // The key of a camera model, by name.
  static std::string ModelGUID(const std::string& model) { return ModelKey(model); }

  // A view of viewer 1 on the simulator's model; stretched or drawn 1:1, as the stretch flag
  // says (its shape not kept).
  std::string AddView(const std::string& description, const std::string& host, int port,
                      const std::string& path = "/video.mjpg", const std::string& stretch = "0") {
    return SeedView([&](vistrelon::TCameraViewRec& v) {
      v = DefaultView(description, host, std::to_string(port), path);
      v.CameraGUID = ModelKey("Vistrelon Camera Simulator");
      v.StretchImage = stretch;
      v.KeepAspect = "0";
      v.DisplayInView1 = "1";
      v.DisplayInView2 = "0";
      v.DisplayInView3 = "0";
      v.DisplayInView4 = "0";
      v.DisplayInView5 = "0";
    });
  }

  static void WriteSetting(const std::string& section, const std::string& key,
                           const std::string& value) {
    vistrelon::WriteSetting(section, key, value);
  }
  static std::string ReadSetting(const std::string& section, const std::string& key) {
    return vistrelon::ReadSetting(section, key, "<none>");
  }

  // Runs the event loop until the condition holds or the time is up.
  static bool WaitFor(const std::function<bool()>& condition, int milliseconds = 10000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
      if (timer.elapsed() > milliseconds) return false;
      QTest::qWait(10);
    }
    return true;
  }

  // What the simulator was told: its position lines and one "command=..." line per request.
  static std::string SimulatorState(const Simulator& sim) {
    std::string response, error;
    vistrelon::SendHTTPCommandURL(sim.Url("/state"), response, error);
    return response;
  }
  static std::vector<std::string> SimulatorCommands(const Simulator& sim) {
    std::vector<std::string> commands;
    const std::string state = SimulatorState(sim);
    std::size_t pos = 0;
    while ((pos = state.find("command=", pos)) != std::string::npos) {
      const auto end = state.find_first_of("\r\n", pos);
      commands.push_back(state.substr(pos + 8, end - pos - 8));
      pos = end;
    }
    return commands;
  }

  // The camera's commands without the preset list, which a tile reads by itself when its
  // camera first answers: what the user's clicks sent.
  static std::vector<std::string> SteeringCommands(const Simulator& sim) {
    auto commands = SimulatorCommands(sim);
    std::erase(commands, std::string("/preset?list"));
    return commands;
  }

  // Viewer 1, shown and active, with the given layout (0: as stored).
  vistrelon::TformViewParent* OpenViewer(int count) {
    auto* viewer = vistrelon::ShowForm_ViewParent(nullptr, 1);
    EXPECT_NE(viewer, nullptr);
    if (!viewer) return nullptr;
    EXPECT_TRUE(ShowActive(viewer));
    if (count != 0) viewer->ShowViews(count);
    return viewer;
  }

  // Viewer 1 with one tile, shown and active: that tile, or nullptr (a failure) without one.
  vistrelon::TformViewChild* OpenOneTile() {
    auto* viewer = OpenViewer(1);
    if (!viewer || viewer->Tiles().empty()) {
      ADD_FAILURE() << "viewer 1 shows no tile";
      return nullptr;
    }
    return viewer->Tiles().at(0);
  }

  // Waits until the tile is connected (its light lime) and shows a picture.
  static bool WaitForPicture(vistrelon::TformViewChild* tile, int milliseconds = 10000) {
    return WaitFor(
        [&] {
          return tile->ConnectionLightColor() == QColor(0, 255, 0) &&
                 tile->frameIPCamViewer->HasPicture();
        },
        milliseconds);
  }

  static bool AllConnected(vistrelon::TformViewParent* viewer, int tiles) {
    int connected = 0;
    for (auto* tile : viewer->Tiles())
      if (tile->ConnectionLightColor() == QColor(0, 255, 0)) ++connected;
    return connected == tiles;
  }

  std::string userHome_;
  std::string savedHome_;
};

}  // namespace testsupport
