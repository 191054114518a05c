// How the recorder and its parts speak: what it says goes to its standard output (the journal,
// under systemd); what it logs goes to the error log as well.
#pragma once

#include <string>

namespace recorder {

void Say(const std::string& text);
// Said, and written to the error log after "Recorder: ".
void Log(const std::string& text);

}  // namespace recorder
