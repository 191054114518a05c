/*
 * Holds the table of every vistrelon-cli command: its name, its usage text, whether it takes a
 * camera URL, and the function that runs it. The help texts are derived from this table. UsageText
 * joins every usage in table order into one text. FindCommand turns a typed name into its table
 * entry, and CommandUsage builds one command's help from that entry. The URL form text closes the
 * full usage, and is appended to a single command's usage only when its entry is marked as taking
 * a URL, which here are probe and record.
 */
#include <string>

#include "cli/Commands.h"

namespace cli {

namespace {

// Every command once: its name, its usage (indented by two blanks, as in the usage of all
// commands, which lists them in this order) and what runs it.
const Command kCommands[] = {
    {"probe",
     "  probe URL [--seconds N] [--user NAME] [--password-stdin] [--no-reconnect]\n"
     "      Connects to the camera at URL as the viewer does, prints one line per second,\n"
     "      every drop and reconnection, why it ended and a summary. Exit status 0 when\n"
     "      at least one image decoded, 1 otherwise.\n",
     true, Probe},
    {"views",
     "  views [N | --all]\n"
     "      Lists the camera views that camera viewer N (1 to 5, default 1) shows, or\n"
     "      with --all every view, also those in no viewer or not enabled: the URL the\n"
     "      viewer connects to (its password masked), the protocol (http or rtsp), the\n"
     "      second stream where the view has one, the camera model, how the recorder\n"
     "      records it and the view's key.\n",
     false, Views},
    {"add-view",
     "  add-view --description TEXT --host HOST [--protocol http|rtsp] [--port N]\n"
     "           [--path PATH] [--extra QUERY] [--user NAME] [--password-stdin]\n"
     "           [--model NAME] [--enabled 0|1] [--view1 0|1] [--stretch 0|1]\n"
     "           [--record continuous|motion|off] [--keep-days N] [--second-stream URL]\n"
     "           [--sensitivity 1-10] [--min-area PERCENT] [--zones CELLS]\n"
     "           [--pre-record SECONDS] [--post-record SECONDS]\n"
     "      Adds a camera view. The protocol is http unless --protocol or a host\n"
     "      written as rtsp://HOST says rtsp; the port defaults to 80 for http and 554\n"
     "      for rtsp. A host written as a URL (rtsp://user@host:port/path?query) is\n"
     "      taken apart into those fields; what is no host name or address is refused.\n"
     "      The password is the first line of standard input; it is never\n"
     "      taken from the command line. Without --model the view gets the placeholder\n"
     "      model \"< ? >\". --record continuous has vistrelon-recorder record the\n"
     "      view all the time (default off); --keep-days N deletes its recordings\n"
     "      older than N days (0, the default: kept until the disk budget needs room).\n"
     "      --second-stream URL gives the view the camera's smaller stream (rtsp or http,\n"
     "      without user name and password: the view's login is used), shown in small\n"
     "      tiles. --record motion records only around motion: --pre-record seconds\n"
     "      before it (0 to 60, default 5) and --post-record seconds after it ended (0\n"
     "      to 3600, default 10). Motion detection: --sensitivity 1 (large, strong\n"
     "      changes only) to 10 (default 5), --min-area the least changed part of the\n"
     "      picture in per cent (0 to 100, default 1), --zones the cells to ignore of a\n"
     "      16 x 9 grid over the picture, 144 characters 0 or 1 row by row from the top\n"
     "      left (1: ignored; default none).\n",
     false, AddView},
    {"discover",
     "  discover [--seconds N] [--address IP[:PORT]]...\n"
     "      Asks the network for ONVIF cameras (WS-Discovery, multicast on every\n"
     "      interface that can, and unicast to each --address, port 3702 unless given)\n"
     "      for N seconds (1 to 60, default 3) and prints one line per camera, columns\n"
     "      separated by a tab: its device service address, name, maker and model (\"-\"\n"
     "      for what it does not say). Exit status 1 when none answered.\n",
     false, Discover},
    {"add-onvif",
     "  add-onvif --address URL --description TEXT [--user NAME] [--password-stdin]\n"
     "      Adds a view of the ONVIF camera whose device service address is URL (as\n"
     "      discover prints it): reads its clock, its profiles and their stream\n"
     "      addresses with the login, and takes the largest profile as the main stream\n"
     "      and the largest strictly smaller one at another address as the second\n"
     "      stream. Prints both addresses (password masked). The password is the first\n"
     "      line of standard input.\n",
     false, AddOnvif},
    {"rediscover",
     "  rediscover [VIEW] [--seconds N] [--address IP[:PORT]]...\n"
     "      Finds the camera of an ONVIF view (VIEW: its key or a description that\n"
     "      names one view; without VIEW every ONVIF view) by its endpoint reference\n"
     "      after its address changed, as discover asks (N seconds at most, default\n"
     "      3), reads its streams at the new address with the view's login and stores\n"
     "      the view's new addresses, keeping the rest of the view. Prints per view\n"
     "      \"moved to\" its new device service address with its main and second\n"
     "      stream (password masked), \"not moved\" or \"not found\". Exit status 1\n"
     "      when a view's camera was not found or could not be read.\n",
     false, Rediscover},
    {"update-models",
     "  update-models [URL]\n"
     "      Refreshes the camera models from the camera model file at URL (default: the\n"
     "      setting CameraModelURL of section [Update]) and prints the result.\n",
     false, UpdateModels},
    {"record",
     "  record URL --seconds N [--name TEXT] [--codec MP42|MJPG|copy|none] [--fps F/S]\n"
     "         [--max-size MB] [--max-duration MIN] [--one-cycle] [--drive SPEC]\n"
     "         [--user NAME] [--password-stdin] [--no-reconnect]\n"
     "      Records the camera at URL with the viewer's capture rules into\n"
     "      <capture root>/<weekday>/cap100-a.avi and -b.avi (capture root: ~/Vistrelon/\n"
     "      Capture/ for drive C, <mount point>/Vistrelon/Capture/ otherwise), naming the\n"
     "      stream TEXT (default: the camera's host). Prints each file it opens and\n"
     "      closes; Ctrl+C or SIGTERM completes the file and ends. --fps, --max-size and\n"
     "      --max-duration take the values the viewer's capture menu offers; without\n"
     "      them (and without --codec) the viewer's stored choices apply (first run:\n"
     "      MP42, 8/1 frames a second, 100 MB, 30 min, rotation between -a and -b).\n"
     "      --codec copy keeps the camera's own frames (H.264, H.265 or JPEG) as it sent\n"
     "      them, with no re-encoding, at the camera's frame rate (--fps does not\n"
     "      apply); every file starts at a key frame. The date/time stamp cannot be\n"
     "      drawn into copied frames. Exit status 0 when frames were recorded, 1 when\n"
     "      none were.\n",
     true, Record},
    {"recordings",
     "  recordings [VIEW] [--from TIME] [--to TIME]\n"
     "      Lists the segments vistrelon-recorder has written, of one view or of all,\n"
     "      that overlap the times given; one line per segment, columns separated by\n"
     "      a tab: the view's description, start and end, frames, bytes and the\n"
     "      file. VIEW is a view's key or a description that names one view. TIME\n"
     "      is YYYY-MM-DD HH:MM:SS, or HH:MM:SS for today, in local time, as the\n"
     "      times are printed.\n"
     "  recordings --rescan [--name NAME]\n"
     "      Brings the index into line with the segment files of the recorder NAME\n"
     "      (default: this host's name) under its root: files it does not know are\n"
     "      added, rows left open by a crash completed, rows of deleted files removed.\n",
     false, Recordings},
    {"events",
     "  events [VIEW] [--from TIME] [--to TIME]\n"
     "      Lists the motion events of one view or of all that overlap the times\n"
     "      given; one line per event, columns separated by a tab: the view's\n"
     "      description, start and end (YYYY-MM-DD HH:MM:SS.s in local time; the end\n"
     "      is empty while the event goes on), the largest changed area in per cent\n"
     "      and the path of the event's picture. VIEW and TIME as for recordings.\n",
     false, Events},
    {"export",
     "  export VIEW --from TIME --to TIME -o FILE.mp4 [--h264]\n"
     "      Writes what the recorder recorded of VIEW between the two times into one\n"
     "      MP4 file, across segments: the camera's H.264 or H.265 frames as they are,\n"
     "      from the key frame at or before --from, so the clip may begin a little\n"
     "      earlier; --h264 encodes H.265 to H.264 for players without H.265. The\n"
     "      file's creation time is the wall-clock time of its first frame. An\n"
     "      existing FILE is never replaced. Progress goes to standard error; the\n"
     "      line printed names the file, its first and last frame's times and the\n"
     "      frames. TIME as for recordings.\n",
     false, Export},
    {"recorder",
     "  recorder status\n"
     "      One line per view marked for recording, columns separated by a tab: the\n"
     "      view's description, the recorder recording it, its state (recording,\n"
     "      reconnecting, refused, disk full, not recorded) with the reason and\n"
     "      since when, the segment being written, and today's hours and bytes.\n"
     "      A recorder that has not reported for 30 s counts as not recording.\n",
     false, Recorder},
    {"db",
     "  db copy --to URL | --from URL\n"
     "      Copies this station's camera list (camera views, camera models, the\n"
     "      recordings index, the motion events and the web server's users and\n"
     "      sessions) from the data folder's own file into the PostgreSQL database at\n"
     "      URL (postgresql://[user@]host[:port]/NAME), or with --from from that\n"
     "      database into the data folder's file; the destination's tables are made or\n"
     "      brought up to date as a start of the program would. The destination may\n"
     "      hold views already: nothing there is overwritten, a row whose key is there\n"
     "      (a camera model: also its name; a user: the name in any case) is left as\n"
     "      it is, so a copy run again copies nothing. A web session is copied only\n"
     "      with its user. The recorders' status is not copied. Prints per table the\n"
     "      rows copied and those already there.\n"
     "      A copy that fails changes nothing. The password comes from libpq's\n"
     "      password file (PGPASSFILE or ~/.pgpass, readable by its owner only); a URL\n"
     "      with a password is refused. The setting URL of section [Database] is left\n"
     "      as it is: set it to work on the copy.\n",
     false, Db},
    {"user",
     "  user add NAME [--role admin|viewer] --password-stdin\n"
     "  user list\n"
     "  user password NAME --password-stdin\n"
     "  user delete NAME\n"
     "  user token NAME [--revoke]\n"
     "      The users of vistrelon-recorder's web server. add makes a user (role viewer\n"
     "      unless --role admin) whose password is the first line of standard input,\n"
     "      at least 8 characters; it is never taken from the command line. A name is\n"
     "      1 to 64 characters without control characters or blanks at either end, and\n"
     "      one user in any case (\"Ann\" and \"ann\" are the same). list prints one\n"
     "      line per user, columns separated by a tab: the name, the role and the last\n"
     "      login (YYYY-MM-DD HH:MM:SS in local time, or \"never\"). password sets a\n"
     "      new password from standard input and ends the user's web sessions; delete\n"
     "      removes the user and the user's sessions. token prints a new API token for\n"
     "      the user, once: only its hash is stored, and it replaces the token before;\n"
     "      --revoke removes the user's token. Passwords are stored as argon2id hashes.\n",
     false, User},
    {"web",
     "  web info\n"
     "      Where vistrelon-recorder's web page is opened (https://HOST:PORT/ for this\n"
     "      host's name and each of its addresses, or the one address of Web/Listen),\n"
     "      the SHA-256 fingerprint of its certificate (colon hex) and its public-key\n"
     "      pin (SHA-256 of the key, base64), to compare with what a phone's browser\n"
     "      shows before trusting it. Exit status 1 while there is no certificate yet\n"
     "      (the recorder makes one when it first serves the page) or the page is off.\n",
     false, Web},
};

// Shared by both help texts. It explains URL logins and reconnection, which matter only to the
// commands that take a camera URL.
constexpr const char* kUrlForm =
    "URLs take the form http://[user[:password]@]host[:port]/path[?query] (rtsp:// for\n"
    "RTSP cameras, port 554 by default). A password\n"
    "in the URL is visible to other users of the machine (ps, /proc): give the user\n"
    "with --user and the password as the first line of standard input with\n"
    "--password-stdin instead. A camera that drops (network, reboot) is connected\n"
    "again after 1, 2, 4, 8, 16, then every 30 s, and a recording goes on into the\n"
    "same file; a refused login (401, 403) is not tried again. --no-reconnect, or\n"
    "AutoReconnect=0 in section [Stream] of the settings, ends at the first drop.\n";

}  // namespace

const char* UsageText() {
  // Built once, on the first call, by a lambda run at once to initialize a function-local static.
  // C++ runs that initialization a single time, even with threads. The returned pointer stays
  // valid until the program ends, because the string lives that long.
  static const std::string text = [] {
    std::string all = "usage: vistrelon-cli COMMAND ...\n";
    // Each usage already starts indented by two blanks and ends with a newline. With one newline
    // before each, the text reads: header, empty line, command, empty line, command, and so on.
    for (const auto& command : kCommands) all += std::string("\n") + command.usage;
    // One more empty line sets off the URL form, which ends the text.
    return all + "\n" + kUrlForm;
  }();
  // The add-view Usage helper prints this whole text after each argument error, so one bad option
  // shows every command's usage.
  return text.c_str();
}

const Command* FindCommand(const std::string& name) {
  // A linear search with exact, case-sensitive comparison. Since each name appears once in the
  // table, the first match is the only one. The pointer returned points into the static table and
  // stays valid for the whole run.
  for (const auto& c : kCommands)
    if (name == c.name) return &c;
  // Unknown names, the empty string included, give null, so callers must check before using the
  // entry.
  return nullptr;
}

std::string CommandUsage(const std::string& command) {
  // Goes through FindCommand, so the same exact-match rule applies. The header below therefore
  // repeats the name exactly as the table holds it.
  const Command* c = FindCommand(command);
  // An empty string rather than a message for an unknown command, so callers can use it as the
  // test.
  if (!c) return {};
  // For example, "views" gives "usage: vistrelon-cli views ...", an empty line and the views
  // usage, with nothing after it, since views takes no URL.
  std::string text = "usage: vistrelon-cli " + command + " ...\n\n" + c->usage;
  // Only the entries marked true, probe and record, get the URL form, after an empty line.
  if (c->takesUrl) text += std::string("\n") + kUrlForm;
  return text;
}

}  // namespace cli
