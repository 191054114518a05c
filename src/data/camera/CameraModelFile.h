// The camera model data file ("CameraModel.txt"): INI layout, one section per model, the
// section name being the model's name and the keys its URL templates.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "data/camera/CameraDb.h"

namespace vistrelon {

inline constexpr const char* kCameraModelFileName = "CameraModel.txt";

// Fills the record from a section and its "key=value" lines: a new CameraGUID, an empty
// ManufGUID, the section name as Model, every other column from the key of the same name (cut to
// the column's width; a missing key gives an empty value). False, with the record cleared, when
// the model name or URLPath is empty or Updated is not a valid stamp (refusal stays empty: such
// sections are skipped silently), or when a command template (GetPresetsURL, GotoPresetURL,
// PanURL, TiltURL, ZoomURL, MoveURL) is not a path and query on the camera, or Protocol is
// neither "http" nor "rtsp" (refusal says which and why). A missing or empty Protocol gives
// "http"; the one given is stored in lower case.
bool CameraModelFromSection(const std::string& sectionName, const std::vector<std::string>& values,
                            TCameraModelRec& model, std::string& refusal);
bool CameraModelFromSection(const std::string& sectionName, const std::vector<std::string>& values,
                            TCameraModelRec& model);

// Every usable model of a data file's text, in file order; refusals gets one text per model
// skipped for an unsafe template.
std::vector<TCameraModelRec> ReadCameraModelText(std::string_view text,
                                                 std::vector<std::string>* refusals = nullptr);

}  // namespace vistrelon
