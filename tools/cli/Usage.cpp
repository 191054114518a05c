/*
 * Holds the help text for all commands. main prints it to stdout when help is asked for, and to
 * stderr when the command is missing or unknown. The record and views commands append it to their
 * usage errors.
 */
#include "cli/Commands.h"

namespace cli {

// Returns a string literal, so the pointer stays valid for the whole run. The record section
// repeats the options that Record parses, so an option added there needs a matching line here.
const char* UsageText() {
  return "usage: vistrelon-cli COMMAND ...\n"
         "\n"
         "  probe URL [--seconds N]\n"
         "      Connects to the camera at URL as the viewer does, prints one line per second\n"
         "      and a summary. Exit status 0 when at least one image decoded, 1 otherwise.\n"
         "\n"
         "  views [N]\n"
         "      Lists the camera views that camera viewer N (1 to 5, default 1) shows, with\n"
         "      their camera models.\n"
         "\n"
         "  add-view --description TEXT --host HOST [--port N] [--path PATH] [--extra QUERY]\n"
         "           [--user NAME] [--password-stdin] [--model NAME] [--enabled 0|1]\n"
         "           [--view1 0|1] [--stretch 0|1]\n"
         "      Adds a camera view. The password is the first line of standard input; it is\n"
         "      never taken from the command line. Without --model the view gets the\n"
         "      placeholder model \"< ? >\".\n"
         "\n"
         "  update-models [URL]\n"
         "      Refreshes the camera models from the camera model file at URL (default: the\n"
         "      setting CameraModelURL of section [Update]) and prints the result.\n"
         "\n"
         "  record URL --seconds N [--name TEXT] [--codec MP42|MJPG|none] [--fps F/S]\n"
         "         [--max-size MB] [--max-duration MIN] [--one-cycle] [--drive SPEC]\n"
         "      Records the camera at URL with the viewer's capture rules into\n"
         "      <capture root>/<weekday>/cap100-a.avi and -b.avi (capture root: ~/Vistrelon/\n"
         "      Capture/ for drive C, <mount point>/Vistrelon/Capture/ otherwise), naming the\n"
         "      stream TEXT (default: the camera's host). Prints each file it opens and\n"
         "      closes; Ctrl+C or SIGTERM completes the file and ends. Defaults: MP42,\n"
         "      8/1 frames a second, 100 MB, 30 min, rotation between -a and -b.\n"
         "\n"
         "URLs take the form http://[user[:password]@]host[:port]/path[?query].\n";
}

}  // namespace cli
