// The refresh of the camera model table from the camera model data file on the maker's site.
#pragma once

#include <cstdint>
#include <string>

namespace vistrelon {

// A larger model file is refused: 16 MiB, the limit of every data file the program reads
// (18,000 models take under 1 MB).
inline constexpr std::int64_t kMaxCameraModelFileBytes = 16 * 1024 * 1024;
// The longest the whole download may take, in seconds: setting "DownloadTimeLimit" of section
// "Update" (at least 1).
inline constexpr int kDefaultModelDownloadSeconds = 60;
int GetModelDownloadSeconds();

// Downloads the model file (from `url`, or from the "CameraModelURL" setting when empty) into
// the data folder, reads its sections through SettingsIni bound to it, inserts new models and
// rewrites those with a newer stamp, all in one transaction, deletes the copy and binds
// SettingsIni back to the settings file, also after a failure. Returns true with the success
// text, or false with "DoUpdateCameraModels exception: " + the failure's own text; the caller
// shows either (and logs the failure). Sections without a model name or URLPath, or with an
// invalid stamp, are skipped silently; a model whose command template is not a path on the
// camera is skipped with a line of its own after the success text (and in the error log).
// A failure while writing keeps the models written before it.
bool RunCameraModelUpdate(const std::string& url, std::string& messageText);

}  // namespace vistrelon
