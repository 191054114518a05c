// The connection light's colour for every status, and the tile's stretch and date/time stamp
// switches, on a real tile.
#include <QWidget>

#include "app/ConnectionLight.h"
#include "app/TformViewChild.h"
#include "app/Tlframe_IPCamViewer.h"
#include "support/GuiTestSupport.h"

namespace vistrelon {
namespace {

TEST(ConnectionLightTest, TheColourFollowsTheStatusAndTheFramesState) {
  struct Case {
    int status;
    bool connected, capturing;
    QColor colour;
  };
  // Each case maps status, connected and capturing to a colour; statuses 4 and -1 come out yellow
  // for both flag combinations shown.
  const Case cases[] = {
      // A capture armed while its camera is away keeps the light red.
      {CS_DISCONNECTED, true, true, kLightRed},
      {CS_DISCONNECTED, false, false, kLightYellow},
      {CS_CONNECTED, true, false, kLightLime},
      {CS_CONNECTED, false, true, kLightRed},
      {CS_CONNECTED, true, true, kLightRed},
      {CS_CAPTURESTARTED, true, false, kLightRed},
      {CS_CAPTURESTARTED, false, true, kLightYellow},
      {CS_CAPTURESTOPPED, true, true, kLightLime},
      {CS_CAPTURESTOPPED, false, false, kLightYellow},
      {4, true, false, kLightYellow},
      {-1, true, true, kLightYellow},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ConnectionLightColor(c.status, c.connected, c.capturing), c.colour)
        << c.status << " " << c.connected << " " << c.capturing;
  // The table compares against the named constants, so these lines fix what those constants are in
  // RGB.
  EXPECT_EQ(kLightYellow, QColor(255, 255, 0));
  EXPECT_EQ(kLightLime, QColor(0, 255, 0));
  EXPECT_EQ(kLightRed, QColor(255, 0, 0));
}

class TileSettingsTest : public testsupport::GuiTest {};

TEST_F(TileSettingsTest, StretchAndStampSwitches) {
  QWidget holder;
  // With arguments 1 and 4, the tile's number is 104, which shows in both its object name and its
  // title.
  auto* tile = TformViewChild::CreateViewChild(1, 4, &holder, nullptr);
  EXPECT_EQ(tile->objectName(), "cap104");
  EXPECT_EQ(tile->GetTitle(), " [104]");
  EXPECT_EQ(tile->ConnectionLightColor(), kLightGrey) << "no camera: no camera state";
  Tlframe_IPCamViewer* frame = tile->frameIPCamViewer;
  // Seven is cast to SettingChange to see what a change outside the named values does: after it,
  // stretch stays true while the stamp goes off.
  const auto outside = static_cast<SettingChange>(7);

  struct Step {
    SettingChange change;
    bool stretch, stamp;  // afterwards
  };
  // Each step acts on both switches, starting from the previous step's state; for example, the
  // first Toggle turns On's true, true into false, false.
  const Step steps[] = {
      {SettingChange::On, true, true},     {SettingChange::Toggle, false, false},
      {SettingChange::Toggle, true, true}, {outside, true, false},
      {SettingChange::Off, false, false},  {SettingChange::Toggle, true, true},
  };
  for (const Step& s : steps) {
    tile->SetStretch(s.change);
    tile->SetEmbed(s.change);
    EXPECT_EQ(frame->GetStretch(), s.stretch) << static_cast<int>(s.change);
    EXPECT_EQ(frame->GetEmbedDateTime(), s.stamp) << static_cast<int>(s.change);
  }

  // The record's flag: "1" stretches, anything else does not.
  for (const char* flag : {"1", "0", "", "x"}) {
    TCameraViewRec record;
    record.ViewGUID = "00112233445566778899AABBCCDDEEFF";
    record.Description = "Gate";
    record.HostName = "10.0.0.7";
    record.StretchImage = flag;
    // Each record replaces the last one; a record with a host gives a camera state, so the light
    // turns from grey to yellow.
    tile->SetViewRecord(record);
    EXPECT_EQ(frame->GetStretch(), std::string(flag) == "1") << flag;
    EXPECT_EQ(tile->ConnectionLightColor(), kLightYellow) << "a camera, not connected";
  }
  // The title is the tile number followed by the record's description and, in brackets, its host
  // name.
  EXPECT_EQ(tile->GetTitle(), " [104]  Gate  (10.0.0.7)");
  // Moved to another place, the title and name follow.
  tile->SetTileIndex(12);
  // From 4 giving 104 and 12 giving 112, the number shown is the index plus 100, in both the name
  // and the title.
  EXPECT_EQ(tile->objectName(), "cap112");
  EXPECT_EQ(tile->GetTitle(), " [112]  Gate  (10.0.0.7)");
  delete tile;
}

}  // namespace
}  // namespace vistrelon
