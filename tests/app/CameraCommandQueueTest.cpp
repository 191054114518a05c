// Camera commands over the camera simulator, whose /state lists the commands it received in
// order: a tile's commands arrive in click order; a camera that does not answer holds up only
// its own queue; waiting commands of a closed queue are dropped.
#include <memory>

#include "app/CameraCommandQueue.h"
#include "app/ViewerTestSupport.h"

namespace vistrelon {
namespace {

// A command without a login.
vistrelon::CameraCommandRequest Request(const std::string& url) {
  return {url, "", ""};
}

class CameraCommandQueueTest : public testsupport::ViewerTest {};

TEST_F(CameraCommandQueueTest, ATilesCommandsReachItsCameraInClickOrder) {
  testsupport::Simulator sim;
  AddView("Gate", "127.0.0.1", sim.Port());
  auto* tile = OpenOneTile();
  ASSERT_NE(tile, nullptr);
  tile->ActivateTile();
  ASSERT_TRUE(tile->Selected());

  struct Command {
    int code;
    const char* text;
    long argument;
    const char* request;
  };
  const Command kinds[] = {
      {CC_ZOOM, "PTZ_ZOOM", 1, "/ptz?zoom=in"},
      {CC_MOVE, "3", 0, "/ptz?move=home"},
      {CC_PAN, "PTZ_PAN", 1, "/ptz?pan=right"},
      {CC_TILT, "PTZ_TILT", 0, "/ptz?tilt=down"},
      {CC_MOVE, "11", 0, "/ptz?move=downright"},
      {CC_PAN, "PTZ_PAN", 0, "/ptz?pan=left"},
      {CC_RAW, "ptz?tilt=up", 0, "/ptz?tilt=up"},
      {CC_ZOOM, "PTZ_ZOOM", 0, "/ptz?zoom=out"},
      {CC_MOVE, "8", 0, "/ptz?move=upleft"},
      {CC_TILT, "PTZ_TILT", 1, "/ptz?tilt=up"},
      {CC_RAW, "ptz?move=right", 0, "/ptz?move=right"},
  };
  // Zoom In, then Home, and so on: a burst of clicks, each given while the ones before are
  // still on their way, as many as a queue holds.
  std::vector<std::string> expected;
  for (std::size_t i = 0; i < CameraCommandQueue::kMaxWaiting; ++i) {
    const Command& c = kinds[(i * 7) % std::size(kinds)];
    tile->WMCameraCommand(c.code, c.text, c.argument);
    expected.push_back(c.request);
  }
  ASSERT_TRUE(WaitForCameraCommands(15000));
  EXPECT_EQ(SteeringCommands(sim), expected);
  EXPECT_TRUE(dialogs_.messages.empty());
}

TEST_F(CameraCommandQueueTest, ACameraThatDoesNotAnswerHoldsUpOnlyItsOwnQueue) {
  testsupport::Simulator sim;
  testsupport::SilentPeer silent;
  const std::string silentUrl =
      "http://127.0.0.1:" + std::to_string(silent.Port()) + "/ptz?zoom=in";
  auto stuck = std::make_unique<CameraCommandQueue>();
  CameraCommandQueue live;

  // The first request of the stuck queue never gets an answer; the one behind it waits.
  ASSERT_TRUE(stuck->SendInBackground(Request(silentUrl)));
  ASSERT_TRUE(stuck->SendInBackground(Request(sim.Url("/ptz?pan=left"))));
  const std::vector<std::string> clicks = {"/ptz?pan=right", "/ptz?tilt=up", "/ptz?move=home",
                                           "/ptz?zoom=out"};
  for (const auto& click : clicks) ASSERT_TRUE(live.SendInBackground(Request(sim.Url(click))));
  ASSERT_TRUE(WaitFor([&] { return SimulatorCommands(sim).size() == clicks.size(); }, 9000));
  EXPECT_EQ(SimulatorCommands(sim), clicks);
  EXPECT_FALSE(live.Busy());
  ASSERT_TRUE(stuck->Busy());
  EXPECT_EQ(stuck->Waiting(), 1u);

  // A full queue takes no more.
  while (stuck->Waiting() < CameraCommandQueue::kMaxWaiting)
    ASSERT_TRUE(stuck->SendInBackground(Request(sim.Url("/ptz?pan=left"))));
  EXPECT_FALSE(stuck->SendInBackground(Request(sim.Url("/ptz?pan=left"))));
  EXPECT_EQ(stuck->Waiting(), CameraCommandQueue::kMaxWaiting);

  // Closed (its tile went): the waiting requests are dropped, the silent one gives up by itself.
  stuck.reset();
  ASSERT_TRUE(WaitForCameraCommands(15000));
  EXPECT_EQ(SimulatorCommands(sim), clicks);
  EXPECT_TRUE(dialogs_.messages.empty());
}

}  // namespace
}  // namespace vistrelon
