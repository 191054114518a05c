/*
 * Turns a camera-model text in INI form into model records: each section name is a model and each
 * key=value line is a column. ReadCameraModelText parses the text and hands each section, as
 * "key=value" lines, to CameraModelFromSection. It keeps only the sections that function accepts.
 */
#include "data/CameraModelFile.h"

#include "data/AdsDatabase.h"
#include "services/IniFile.h"
#include "services/Utilities.h"

namespace vistrelon {

namespace {
// Returns the value of the first line whose key matches without case, or empty when none does. A
// missing key and an empty value therefore look the same.
std::string ValueOf(const std::vector<std::string>& values, const std::string& key) {
  for (const auto& line : values) {
    const auto eq = line.find('=');
    if (eq != std::string::npos && SameText(line.substr(0, eq), key)) return line.substr(eq + 1);
  }
  return {};
}
}  // namespace

bool CameraModelFromSection(const std::string& sectionName, const std::vector<std::string>& values,
                            TCameraModelRec& model) {
  ClearCameraModelRec(model);
  const std::string name = sectionName;
  const std::string path = ValueOf(values, "URLPath");
  const std::string stamp = ValueOf(values, "Updated");
  // A section needs a name, a URLPath and a valid Updated stamp. A section lacking any of them is
  // skipped rather than failed.
  if (name.empty() || path.empty() || !IsValidStampText(stamp)) return false;
  for (const auto& column : kCameraModelColumns)
    model.*column.field = CutToWidth(ValueOf(values, column.name), column.width);
  // The section's own CameraGUID and ManufGUID are replaced: the model gets a fresh key, no
  // manufacturer, and the section name cut to 50 as its Model.
  model.CameraGUID = ADS_NewGUID();
  model.ManufGUID.clear();
  model.Model = CutToWidth(name, 50);
  return true;
}

std::vector<TCameraModelRec> ReadCameraModelText(std::string_view text) {
  IniFile ini;
  ini.Parse(text);
  std::vector<TCameraModelRec> models;
  for (const auto& section : ini.SectionNames()) {
    std::vector<std::string> values;
    for (const auto& [key, value] : ini.SectionValues(section)) values.push_back(key + "=" + value);
    TCameraModelRec model;
    if (CameraModelFromSection(section, values, model)) models.push_back(std::move(model));
  }
  return models;
}

}  // namespace vistrelon
