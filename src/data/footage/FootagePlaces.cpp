/*
 * Maps recorders to the root folders their indexed footage paths are relative to. Load merges the
 * roots published in the database (SelectRecorderRoots) with the local "Recorder"/"Roots" setting,
 * and a local root wins over a published one. Both sources and every lookup go through
 * RecorderNameKey, so they meet on the same key. FileOf and ReadableFileOf resolve a stored path
 * against its recorder's root through PathUnderRoot.
 */
#include "data/footage/FootagePlaces.h"

#include <unistd.h>

#include <algorithm>

#include "data/camera/CameraDb.h"
#include "data/footage/RecorderRoots.h"
#include "data/registry/ViewShare.h"
#include "services/AppSettings.h"
#include "services/RootPaths.h"
#include "services/SettingsTable.h"
#include "services/Utilities.h"

namespace vistrelon {

bool ParseRecorderRoots(const std::string& text, std::map<std::string, std::string>& roots,
                        std::string& errorText) {
  roots.clear();
  errorText.clear();
  std::string wrong;
  std::size_t from = 0;
  // The test from <= size still reads the entry after the last ';'. A trailing ';' yields an empty
  // entry that is skipped, so "A=/m/a; B=/m/b;" gives two roots.
  while (from <= text.size()) {
    const auto end = std::min(text.find(';', from), text.size());
    const std::string entry = Trim(text.substr(from, end - from));
    from = end + 1;
    if (entry.empty()) continue;
    const auto equals = entry.find('=');
    std::string name;
    const std::string folder = equals == std::string::npos ? "" : Trim(entry.substr(equals + 1));
    // An entry without '=', with a name ParseRecorderName rejects or an empty name, or with a
    // folder not starting with '/' is listed in quotes; the good entries are still kept. A
    // repeated name keeps its last folder.
    if (equals == std::string::npos || !ParseRecorderName(entry.substr(0, equals), name) ||
        name.empty() || folder.empty() || folder[0] != '/') {
      wrong += (wrong.empty() ? "\"" : ", \"") + entry + "\"";
      continue;
    }
    roots[name] = folder;
  }
  if (wrong.empty()) return true;
  errorText = "not NAME=/FOLDER: " + wrong;
  return false;
}

FootagePlaces::FootagePlaces(const std::map<std::string, std::string>& published,
                             const std::map<std::string, std::string>& here) {
  // Local roots are written second, so they replace published ones with the same key.
  for (const auto& [name, root] : published) roots_[RecorderNameKey(name)] = root;
  for (const auto& [name, root] : here) roots_[RecorderNameKey(name)] = root;
}

bool FootagePlaces::Load(FootagePlaces& places, std::string& errorText) {
  errorText.clear();
  std::map<std::string, std::string> published, here;
  std::string failure, problem;
  // A database failure is only collected; loading goes on with whatever roots were filled in.
  SelectRecorderRoots(published, failure);
  if (!ParseRecorderRoots(ReadSettingsFile(setting::kRecorderRoots), here, problem))
    problem = "\"Recorder\"/\"Roots\": " + problem;
  // places is replaced even when errors are reported, so a false result still comes with the roots
  // that could be read.
  places = FootagePlaces(published, here);
  for (const std::string* part : {&failure, &problem})
    if (!part->empty())
      errorText += (errorText.empty() ? "FootagePlaces exception: " : "; ") + *part;
  return errorText.empty();
}

std::string FootagePlaces::RootOf(const std::string& recorder) const {
  // An unknown recorder has the empty root.
  const auto root = roots_.find(RecorderNameKey(recorder));
  return root == roots_.end() ? std::string() : root->second;
}

std::string FootagePlaces::FileOf(const std::string& recorder,
                                  const std::string& indexedPath) const {
  // A whole path stands as it is; a relative one needs the recorder's root.
  return PathUnderRoot(RootOf(recorder), indexedPath);
}

std::string FootagePlaces::ReadableFileOf(const std::string& recorder,
                                          const std::string& indexedPath) const {
  const std::string file = FileOf(recorder, indexedPath);
  // Empty when no path results or the process cannot read the file.
  return !file.empty() && ::access(file.c_str(), R_OK) == 0 ? file : std::string();
}

}  // namespace vistrelon
