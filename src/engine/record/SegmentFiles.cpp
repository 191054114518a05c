/*
 * Lays out segment files under the recordings folder by view key, local date and local start time,
 * and reads back what a finished or broken segment holds. The name checks accept only the layout
 * that NewSegmentPath makes, and IsSegmentPath and ListSegmentFiles rely on them. FreeTimeName is
 * also used for thumbnails. ProbeSegment opens a file as Matroska through libavformat and walks
 * every packet of its first video stream.
 */
#include "engine/record/SegmentFiles.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "engine/base/FfmpegHandles.h"
#include "services/Utilities.h"
#include "services/WallClock.h"

namespace vistrelon {

namespace fs = std::filesystem;

namespace {

bool IsDigits(const std::string& text, std::size_t from, std::size_t count) {
  if (from + count > text.size()) return false;
  for (std::size_t i = from; i < from + count; ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  return true;
}

// "HH-MM-SS.mkv" or "HH-MM-SS-N.mkv".
bool IsSegmentName(const std::string& name) {
  if (name.size() < 12 || name.compare(name.size() - 4, 4, ".mkv") != 0) return false;
  if (!IsDigits(name, 0, 2) || name[2] != '-' || !IsDigits(name, 3, 2) || name[5] != '-' ||
      !IsDigits(name, 6, 2))
    return false;
  if (name.size() == 12) return true;
  // A suffix must be digits not starting with '0', matching the "-2", "-3" that FreeTimeName
  // makes: "12-00-00-2.mkv" passes, "12-00-00-02.mkv" does not.
  return name[8] == '-' && name.size() > 13 && IsDigits(name, 9, name.size() - 13) &&
         name[9] != '0';
}

// "YYYY-MM-DD".
bool IsDateName(const std::string& name) {
  return name.size() == 10 && IsDigits(name, 0, 4) && name[4] == '-' && IsDigits(name, 5, 2) &&
         name[7] == '-' && IsDigits(name, 8, 2);
}

}  // namespace

// As the database makes them; so a key can never name another folder.
bool IsViewKey(const std::string& key) {
  // The cast to unsigned char keeps std::isalnum defined for bytes above 127.
  if (key.empty() || key.size() > 64) return false;
  return std::all_of(key.begin(), key.end(), [](unsigned char c) { return std::isalnum(c); });
}

std::string FreeTimeName(const std::string& folder, std::int64_t startUtcMs,
                         const std::string& extension) {
  std::string created;
  // The folder and its parents are made first, so the lookups below test names in a folder that
  // exists.
  if (!DirectoryCreate(folder, created)) throw std::runtime_error(created);
  const std::string time = LocalTimeText(startUtcMs, "%H-%M-%S");
  // Tries the plain name and then "-2" through "-999". lstat looks at a link itself, and a name
  // counts as free only when lstat fails with ENOENT, so any other failure moves on to the next
  // suffix.
  for (int n = 1; n < 1000; ++n) {
    const std::string candidate =
        folder + time + (n == 1 ? std::string() : "-" + std::to_string(n)) + extension;
    struct stat st {};
    if (lstat(candidate.c_str(), &st) != 0 && errno == ENOENT) return candidate;
  }
  throw std::runtime_error("every name for " + time + " in " + folder + " is taken");
}

std::string RecordingsFolder(const std::string& root) {
  return SetTrailingBackslash(true, root) + "Recordings/";
}

bool NewSegmentPath(const std::string& root, const std::string& viewKey, std::int64_t startUtcMs,
                    std::string& path, std::string& errorText) {
  path.clear();
  errorText.clear();
  try {
    if (!IsViewKey(viewKey)) throw std::runtime_error("\"" + viewKey + "\" is no view key");
    path = FreeTimeName(
        RecordingsFolder(root) + viewKey + "/" + LocalTimeText(startUtcMs, "%Y-%m-%d") + "/",
        startUtcMs, ".mkv");
    return true;
  } catch (const std::exception& e) {
    errorText = std::string("SegmentPath exception: ") + e.what();
    return false;
  }
}

bool IsSegmentPath(const std::string& root, const std::string& path, std::string* viewKey) {
  const std::string folder = RecordingsFolder(root);
  if (path.size() <= folder.size() || path.compare(0, folder.size(), folder) != 0) return false;
  const std::string rest = path.substr(folder.size());
  const auto first = rest.find('/');
  if (first == std::string::npos) return false;
  const auto second = rest.find('/', first + 1);
  // Exactly two slashes after the folder (key, date, name) and no deeper level.
  if (second == std::string::npos || rest.find('/', second + 1) != std::string::npos) return false;
  const std::string key = rest.substr(0, first);
  if (!IsViewKey(key) || !IsDateName(rest.substr(first + 1, second - first - 1)) ||
      !IsSegmentName(rest.substr(second + 1)))
    return false;
  if (viewKey) *viewKey = key;
  return true;
}

std::vector<std::string> ListSegmentFiles(const std::string& root) {
  std::vector<std::string> files;
  const std::string folder = RecordingsFolder(root);
  std::error_code ec;
  // Three levels exactly; links are not followed out of the folder.
  for (fs::directory_iterator views(folder, ec), end; !ec && views != end; views.increment(ec)) {
    // is_directory follows links, so the separate link check keeps linked folders out.
    if (!views->is_directory(ec) || views->is_symlink(ec)) continue;
    for (fs::directory_iterator days(views->path(), ec); !ec && days != end; days.increment(ec)) {
      if (!days->is_directory(ec) || days->is_symlink(ec)) continue;
      for (fs::directory_iterator f(days->path(), ec); !ec && f != end; f.increment(ec)) {
        const std::string path = f->path().string();
        if (f->is_regular_file(ec) && !f->is_symlink(ec) && IsSegmentPath(root, path))
          files.push_back(path);
      }
      // Cleared so that a failed listing inside one folder ends only that folder and the outer
      // walk goes on.
      ec.clear();
    }
    ec.clear();
  }
  // Sorting orders each view's files by date and time text; a "-2" name sorts just before its
  // plain one, since '-' precedes '.'.
  std::sort(files.begin(), files.end());
  return files;
}

bool ProbeSegment(const std::string& path, SegmentInfo& info, bool& complete,
                  std::string& errorText) {
  info = SegmentInfo{};
  complete = false;
  errorText.clear();
  try {
    // The format is forced rather than guessed from the content.
    const AVInputFormat* matroska = av_find_input_format("matroska");
    AVFormatContext* raw = nullptr;
    const int opened = avformat_open_input(&raw, path.c_str(), matroska, nullptr);
    if (opened < 0) throw std::runtime_error(path + ": " + AvErrorText(opened));
    InputFormatPtr format(raw);
    int video = -1;
    for (unsigned i = 0; i < format->nb_streams; ++i)
      if (format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
        video = static_cast<int>(i);
        break;
      }
    if (video < 0) throw std::runtime_error(path + " holds no video");
    const AVDictionaryEntry* created = av_dict_get(format->metadata, "creation_time", nullptr, 0);
    // A missing creation time, or one that gives a negative result, makes the file no segment.
    const std::int64_t start = created ? ParseUtcIso(created->value) : -1;
    if (start < 0) throw std::runtime_error(path + " holds no start time");
    const AVStream* stream = format->streams[video];
    const AVCodecParameters* par = stream->codecpar;
    info.path = path;
    // Any other codec leaves the codec text empty.
    info.codec = par->codec_id == AV_CODEC_ID_H264    ? "H264"
                 : par->codec_id == AV_CODEC_ID_HEVC  ? "HEVC"
                 : par->codec_id == AV_CODEC_ID_MJPEG ? "MJPG"
                                                      : "";
    info.width = par->width;
    info.height = par->height;
    info.startUtcMs = start;
    info.endUtcMs = start;
    // The writer puts the duration into the file when it closes it.
    complete = format->duration != AV_NOPTS_VALUE && format->duration > 0;
    PacketPtr packet(av_packet_alloc());
    if (!packet) throw std::bad_alloc();
    std::int64_t last = 0;
    // Reading stops at the end or at the first packet that cannot be read. Each video packet
    // counts as a frame, and its pts (or else its dts) is rescaled to ms, keeping the largest.
    while (av_read_frame(format.get(), packet.get()) >= 0) {
      if (packet->stream_index == video) {
        ++info.frames;
        const std::int64_t pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        if (pts != AV_NOPTS_VALUE)
          last = std::max(last, av_rescale_q(pts, stream->time_base, AVRational{1, 1000}));
      }
      av_packet_unref(packet.get());
    }
    // last starts at 0, so a file without timed frames ends where it starts, and negative frame
    // times do not move the end back.
    info.endUtcMs = start + last;
    struct stat st {};
    // When stat fails, bytes keeps its value from the reset at the top.
    if (stat(path.c_str(), &st) == 0) info.bytes = st.st_size;
    return true;
  } catch (const std::exception& e) {
    errorText = std::string("SegmentProbe exception: ") + e.what();
    return false;
  }
}

}  // namespace vistrelon
