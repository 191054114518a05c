#include "cli/Commands.h"

namespace cli {

const char* UsageText() {
  return "usage: vistrelon-cli COMMAND ...\n"
         "\n"
         "  probe URL [--seconds N]\n"
         "      Connects to the camera at URL as the viewer does, prints one line per second\n"
         "      and a summary. Exit status 0 when at least one image decoded, 1 otherwise.\n"
         "\n"
         "URLs take the form http://[user[:password]@]host[:port]/path[?query].\n";
}

}  // namespace cli
