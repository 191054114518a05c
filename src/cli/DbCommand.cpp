// vistrelon-cli db copy --to URL | --from URL: this station's camera list moved between the data
// folder's own file and a PostgreSQL database, either way.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/DataSession.h"
#include "data/engine/AdsConnection.h"
#include "data/engine/AdsDatabase.h"
#include "services/ProgramFiles.h"
#include "services/Utilities.h"
#include "shared/CameraListCopy.h"

namespace cli {

namespace {

const char* TableWords(const std::string& table) {
  if (table == "CA_CAMERA") return "camera models";
  if (table == "CA_VIEW") return "camera views";
  if (table == "CA_RECORDING") return "recordings";
  if (table == "CA_RECORDER_ROOT") return "recorder roots";
  if (table == "CA_USER") return "web users";
  if (table == "CA_WEB_SESSION") return "web sessions";
  return "motion events";
}

int BadArguments(const std::string& why) {
  std::fprintf(stderr, "vistrelon-cli db: %s\n\n%s", why.c_str(), CommandUsage("db").c_str());
  return 2;
}

}  // namespace

int Db(const Args& args) {
  if (args.empty() || args[0] != "copy") return BadArguments("the only sub-command is copy");
  if (args.size() != 3 || (args[1] != "--to" && args[1] != "--from"))
    return BadArguments("copy takes --to URL or --from URL");
  const bool toServer = args[1] == "--to";
  const std::string url = vistrelon::Trim(args[2]);
  if (url.empty()) return BadArguments("the URL is empty");

  DataSession session;
  std::string error;
  const std::string folder = vistrelon::DataFolder();
  // The source only ever read; it is opened and checked before the destination is made, so
  // that a source that cannot be read changes nothing.
  std::unique_ptr<vistrelon::AdsConnection> source;
  try {
    if (toServer) {
      const std::string file = folder + vistrelon::kDatabaseFileName;
      if (!std::filesystem::exists(file))
        return Fail("CopyCameraList exception: there is no camera list to copy: " + file +
                    " does not exist");
      source = std::make_unique<vistrelon::AdsConnection>(
          vistrelon::AdsConnection::NextPrivateName(), folder, true, false);
    } else if (!vistrelon::ADS_ConnectUrl(url, source, error, true)) {
      return Fail(error);
    }
  } catch (const std::exception& e) {
    return Fail(std::string("CopyCameraList exception: ") + e.what());
  }
  if (!vistrelon::CheckCopySource(source->Name(), error)) return Fail(error);
  // The destination's tables made or brought up to date as a start of the program would.
  if (!session.OpenAt(toServer ? url : "", error)) return Fail(error);
  std::vector<vistrelon::CopiedTable> counts;
  if (!vistrelon::CopyCameraList(source->Name(), vistrelon::kSharedConnectionName, counts, error))
    return Fail(error);
  vistrelon::ADS_Disconnect(source);
  for (const auto& c : counts) {
    std::printf("%s: %lld copied, %lld already there", TableWords(c.table),
                static_cast<long long>(c.copied), static_cast<long long>(c.alreadyThere));
    if (c.leftOut > 0)
      std::printf(", %lld left out: their user was there already",
                  static_cast<long long>(c.leftOut));
    std::printf("\n");
  }
  return 0;
}

}  // namespace cli
