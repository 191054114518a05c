// Camera views and models of a test's own in the open database.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "data/AdsDatabase.h"
#include "data/CameraDb.h"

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

// The key of the camera model of that name ("" when there is none).
inline std::string ModelKey(const std::string& model) {
  std::string key, error;
  EXPECT_TRUE(vistrelon::FindCameraModelKey(model, key, error)) << error;
  return key;
}

}  // namespace testsupport
