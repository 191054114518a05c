// A tile of a view with a second stream, against two RTSP test cameras (a large main stream and
// a small second one): the small tile plays the second stream, the maximised tile the main one
// and back, without a black gap, and a snapshot is of the main stream.
#include <QImage>
#include <QToolButton>
#include <filesystem>

#include "ViewerTestSupport.h"
#include "app/Tlframe_IPCamViewer.h"
#include "support/RtspCamera.h"

namespace vistrelon {
namespace {

class SecondStreamTest : public testsupport::ViewerTest {};

bool Shows(TformViewChild* tile, const testsupport::RtspCamera& camera, int width) {
  const auto& f = *tile->frameIPCamViewer;
  return f.URL().find(":" + std::to_string(camera.Port()) + "/") != std::string::npos &&
         f.HasPicture() && !f.HoldsLastPicture() && f.Stats().sourceWidth == width;
}

TEST_F(SecondStreamTest, SmallTilePlaysTheSecondStreamAndTheMaximisedTileTheMainOne) {
  SKIP_WITHOUT_PEER(testsupport::HaveRtspCamera(), "no RTSP test camera in this build");
  testsupport::RtspCamera main({"--size", "640x480", "--rate", "10"});
  testsupport::RtspCamera second({"--size", "320x240", "--rate", "10"});
  testsupport::SeedView([&](TCameraViewRec& v) {
    v.Description = "Hall";
    v.Enabled = v.DisplayInView1 = "1";
    v.Protocol = "rtsp";
    v.HostName = "127.0.0.1";
    v.Port = std::to_string(main.Port());
    v.URLPath = "/cam";
    v.StretchImage = "1";
    v.KeepAspect = "0";
    v.SecondStream = "rtsp://127.0.0.1:" + std::to_string(second.Port()) + "/cam";
  });
  auto* viewer = OpenViewer(16);
  ASSERT_NE(viewer, nullptr);
  viewer->resize(800, 600);
  TformViewChild* tile = viewer->Tiles().at(0);
  ASSERT_TRUE(WaitFor([&] { return Shows(tile, second, 320); }, 30000))
      << tile->frameIPCamViewer->URL() << " tiles " << viewer->Tiles().size() << " record "
      << tile->HasViewRecord() << " w " << tile->frameIPCamViewer->Stats().sourceWidth << " pic "
      << tile->frameIPCamViewer->HasPicture() << " second " << tile->ShowsSecondStream();
  EXPECT_TRUE(tile->ShowsSecondStream());
  ASSERT_LE(tile->frameIPCamViewer->width(), 320) << "a small tile";

  tile->btnFormMaximize->click();
  EXPECT_FALSE(tile->ShowsSecondStream());
  // No black gap: the second stream's last picture is drawn until the main one's first.
  EXPECT_TRUE(tile->frameIPCamViewer->HoldsLastPicture());
  ASSERT_TRUE(WaitFor([&] { return Shows(tile, main, 640); }, 30000));

  tile->btnFormMaximize->click();
  EXPECT_TRUE(tile->ShowsSecondStream());
  ASSERT_TRUE(WaitFor([&] { return Shows(tile, second, 320); }, 30000));

  // A snapshot wants the full picture: the main stream's, then back to the second.
  dialogs_.messages.clear();
  tile->mnuSaveSnapshot->trigger();
  ASSERT_TRUE(WaitFor([&] { return !dialogs_.messages.empty(); }, 30000));
  const std::string& message = dialogs_.messages.back();
  const std::string file = message.substr(message.find_last_of('\n') + 1);
  ASSERT_TRUE(std::filesystem::exists(file)) << message;
  EXPECT_EQ(QImage(QString::fromStdString(file)).size(), QSize(640, 480)) << file;
  ASSERT_TRUE(WaitFor([&] { return Shows(tile, second, 320); }, 30000));
}

}  // namespace
}  // namespace vistrelon
