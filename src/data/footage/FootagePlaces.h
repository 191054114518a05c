// Where this station finds the files of each recorder: the index names a file by its recorder and
// a path relative to that recorder's root. The root is the one the recorder published, unless
// this station's "Recorder"/"Roots" names another place for it (a network share mounted
// elsewhere). Rows of earlier releases hold whole paths, which are taken as they are.
#pragma once

#include <map>
#include <string>

namespace vistrelon {

// Reads "NAME=FOLDER;NAME=FOLDER": names as recorders have them, folders whole paths. Entries
// that are not so are left out and named in errorText (false); the others are kept.
bool ParseRecorderRoots(const std::string& text, std::map<std::string, std::string>& roots,
                        std::string& errorText);

class FootagePlaces {
 public:
  FootagePlaces() = default;
  // published: each recorder's root as it published it; here: this station's own places, which
  // win. Names compare without case.
  FootagePlaces(const std::map<std::string, std::string>& published,
                const std::map<std::string, std::string>& here);

  // The published roots and the station's setting. A failure (the table cannot be read, an entry
  // of the setting is wrong) keeps what could be read; "FootagePlaces exception: " + message.
  static bool Load(FootagePlaces& places, std::string& errorText);

  // The root of the recorder at this station; empty when it is not known.
  std::string RootOf(const std::string& recorder) const;
  // The file here of a path the index holds for that recorder; empty when the recorder's root is
  // not known here or the path would leave it.
  std::string FileOf(const std::string& recorder, const std::string& indexedPath) const;
  // The same, only when the file can be read here.
  std::string ReadableFileOf(const std::string& recorder, const std::string& indexedPath) const;

 private:
  std::map<std::string, std::string> roots_;  // by RecorderNameKey
};

}  // namespace vistrelon
