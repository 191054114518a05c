// Camera views and models of a test's own in the open database.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "data/camera/CameraDb.h"
#include "data/engine/AdsDatabase.h"

namespace testsupport {

// Stores a view as `fill` sets it (every field it leaves alone is empty), with a new key when it
// sets none; the test fails when it cannot be stored. The view's key.
inline std::string SeedView(const std::function<void(vistrelon::TCameraViewRec&)>& fill) {
  vistrelon::TCameraViewRec view;
  fill(view);
  if (view.ViewGUID.empty()) view.ViewGUID = vistrelon::ADS_NewGUID();
  std::string error;
  EXPECT_TRUE(vistrelon::Exec_CA_VIEW_Ins_URL(view, error)) << error;
  return view.ViewGUID;
}

// The fields every view of the tests has: a description, a host, a port and a path, enabled.
// Each test's helper then sets what its views have besides.
inline vistrelon::TCameraViewRec DefaultView(const std::string& description,
                                             const std::string& host, const std::string& port,
                                             const std::string& path = "/video.mjpg") {
  vistrelon::TCameraViewRec view;
  view.Description = description;
  view.Enabled = "1";
  view.HostName = host;
  view.Port = port;
  view.URLPath = path;
  return view;
}

// The key of the camera model of that name ("" when there is none).
inline std::string ModelKey(const std::string& model) {
  std::string key, error;
  EXPECT_TRUE(vistrelon::FindCameraModelKey(model, key, error)) << error;
  return key;
}

}  // namespace testsupport
