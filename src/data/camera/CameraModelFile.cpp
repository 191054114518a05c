/*
 * Turns the INI text of a camera model data file into camera model records. ReadCameraModelText
 * parses the sections, flattens each one into key=value lines and passes them to
 * CameraModelFromSection, which fills the record, checks it, and either keeps it or clears it.
 * Rejected sections are dropped, and only those with a refusal text are reported back.
 */
#include "data/camera/CameraModelFile.h"

#include "data/engine/AdsDatabase.h"
#include "net/CameraCommands.h"
#include "services/IniFile.h"
#include "services/Utilities.h"

namespace vistrelon {

namespace {
// Returns the text after the first '=' of the first line whose key matches without regard to case,
// so "URLPath=/a=b" gives "/a=b". Lines without '=' are skipped, and a missing key gives the empty
// string.
std::string ValueOf(const std::vector<std::string>& values, const std::string& key) {
  for (const auto& line : values) {
    const auto eq = line.find('=');
    if (eq != std::string::npos && SameText(line.substr(0, eq), key)) return line.substr(eq + 1);
  }
  return {};
}
}  // namespace

bool CameraModelFromSection(const std::string& sectionName, const std::vector<std::string>& values,
                            TCameraModelRec& model, std::string& refusal) {
  ClearCameraModelRec(model);
  refusal.clear();
  const std::string name = sectionName;
  const std::string path = ValueOf(values, "URLPath");
  const std::string stamp = ValueOf(values, "Updated");
  // These early returns leave refusal empty, so ReadCameraModelText drops the section without
  // reporting it.
  if (name.empty() || path.empty() || !IsValidStampText(stamp)) return false;
  for (const auto& column : kCameraModelColumns)
    model.*column.field = CutToWidth(ValueOf(values, column.name), column.width);
  // Files of the first release have no Protocol: their models are http ones. A protocol this
  // program cannot speak would give views that never connect.
  const std::string protocol = ValueOf(values, "Protocol");
  if (!ParseProtocol(protocol, model.Protocol)) {
    refusal = "The camera model \"" + name + "\" was skipped: its Protocol \"" + protocol +
              "\" is neither http nor rtsp.";
    // Each refusal clears the record again, so a caller never sees a half-filled record.
    ClearCameraModelRec(model);
    return false;
  }
  // A NUL would cut the value short where it is stored: such a model is refused, not kept cut.
  for (const auto& column : kCameraModelColumns)
    if ((model.*column.field).find('\0') != std::string::npos ||
        name.find('\0') != std::string::npos) {
      refusal = "The camera model \"" + name.substr(0, name.find('\0')) + "\" was skipped: its " +
                column.name + " holds a NUL character.";
      ClearCameraModelRec(model);
      return false;
    }
  // A template is put behind the camera's own address; one that could name another place
  // would take the camera's login there.
  for (auto field :
       {&TCameraModelRec::GetPresetsURL, &TCameraModelRec::GotoPresetURL, &TCameraModelRec::PanURL,
        &TCameraModelRec::TiltURL, &TCameraModelRec::ZoomURL, &TCameraModelRec::MoveURL}) {
    const std::string& value = model.*field;
    std::string reason;
    if (value.empty() || IsCommandPathTemplate(value, reason)) continue;
    std::string column;
    // The column is found by its member pointer, so the refusal names the key as the file spells
    // it.
    for (const auto& c : kCameraModelColumns)
      if (c.field == field) column = c.name;
    refusal = "The camera model \"" + name + "\" was skipped: its " + column + " \"" + value +
              "\" is not a path on the camera (" + reason + ").";
    ClearCameraModelRec(model);
    return false;
  }
  // The identity columns are set last and override whatever the file's keys put there: a fresh
  // GUID, no maker link, and the section name cut to 50 as Model.
  model.CameraGUID = ADS_NewGUID();
  model.ManufGUID.clear();
  model.Model = CutToWidth(name, 50);
  return true;
}

bool CameraModelFromSection(const std::string& sectionName, const std::vector<std::string>& values,
                            TCameraModelRec& model) {
  std::string refusal;
  return CameraModelFromSection(sectionName, values, model, refusal);
}

std::vector<TCameraModelRec> ReadCameraModelText(std::string_view text,
                                                 std::vector<std::string>* refusals) {
  IniFile ini;
  ini.Parse(text);
  std::vector<TCameraModelRec> models;
  for (const auto& section : ini.SectionNames()) {
    std::vector<std::string> values;
    // The values are rebuilt as key=value lines, and a value that itself contains '=' survives
    // because ValueOf splits at the first one.
    for (const auto& [key, value] : ini.SectionValues(section)) values.push_back(key + "=" + value);
    TCameraModelRec model;
    std::string refusal;
    if (CameraModelFromSection(section, values, model, refusal))
      models.push_back(std::move(model));
    else if (refusals && !refusal.empty())
      refusals->push_back(refusal);
  }
  return models;
}

}  // namespace vistrelon
