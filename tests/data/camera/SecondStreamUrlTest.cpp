// The second stream's address with the view's login, as the tile and the recorder connect to it.
#include "data/camera/SecondStreamUrl.h"

#include <gtest/gtest.h>

namespace vistrelon {
namespace {

TEST(SecondStreamUrl, TheStoredAddressGetsTheViewsLogin) {
  struct Case {
    const char* stored;
    const char* user;
    const char* password;
    const char* url;
  };
  const Case cases[] = {
      {"", "admin", "pw", ""},
      {"   ", "admin", "pw", ""},
      {"not a url", "admin", "pw", ""},
      {"rtsp://cam.local/sub", "", "", "rtsp://cam.local/sub"},
      {"rtsp://cam.local:8554/sub?ch=2", "admin", "pw", "rtsp://admin:pw@cam.local:8554/sub?ch=2"},
      {" http://10.0.0.5/small.mjpg ", " admin ", "pw", "http://admin:pw@10.0.0.5/small.mjpg"},
      // Reserved characters of a password travel percent-encoded.
      {"rtsp://[fe80::1]/sub", "a@b", "p:w/@?#", "rtsp://a%40b:p%3Aw%2F%40%3F%23@[fe80::1]/sub"},
      // The port a scheme leaves out is left out.
      {"rtsp://cam:554/sub", "u", "", "rtsp://u@cam/sub"},
  };
  for (const Case& c : cases) {
    TCameraViewRec view;
    view.SecondStream = c.stored;
    view.UserName = c.user;
    view.Password = c.password;
    EXPECT_EQ(SecondStreamURL(view), c.url) << '"' << c.stored << '"';
  }
}

}  // namespace
}  // namespace vistrelon
