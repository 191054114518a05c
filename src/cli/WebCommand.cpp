// vistrelon-cli web info: where the recorder's page is reached and how a phone checks that the
// certificate it is shown is the recorder's.
#include <cstdio>
#include <filesystem>

#include "cli/Commands.h"
#include "cli/DataSession.h"
#include "services/ProgramFiles.h"
#include "web/ServerCertificate.h"
#include "web/WebService.h"
#include "web/WebSettings.h"

namespace cli {

// Returns 2 with the usage unless the only argument is "info". Otherwise it prints the addresses,
// the certificate's fingerprint, pin and names, and its path, or fails with a message.
int Web(const Args& args) {
  if (args.size() != 1 || args[0] != "info") {
    std::fprintf(stderr, "%s", CommandUsage("web").c_str());
    return 2;
  }
  DataSession session;
  vistrelon::web::WebSettings settings;
  std::string reason;
  if (!vistrelon::web::ReadWebSettings(settings, reason)) return Fail(reason);
  if (!settings.enabled) return Fail("the web page is off (Web/Listen=off in the settings)");
  std::string certificate = settings.certificate;
  // An empty certificate setting means the recorder's own file under the data folder's "web"
  // folder. It is only read here; when it does not exist yet the command fails rather than making
  // one.
  if (certificate.empty()) {
    certificate =
        vistrelon::web::ServerCertificate::MadeFiles(vistrelon::DataFolder() + "web").certificate;
    std::error_code ec;
    // The error_code form keeps a file-system error from throwing; such an error counts as no
    // file.
    if (!std::filesystem::exists(certificate, ec))
      return Fail(
          "there is no certificate yet: vistrelon-recorder makes one when it first "
          "serves the page (it needs a user: vistrelon-cli user add)");
  }
  vistrelon::web::CertificateFacts facts;
  std::string error;
  if (!vistrelon::web::ServerCertificate::ReadFacts(certificate, facts, error)) return Fail(error);
  // Prints one "open:" line for each address AddressesFor gives for the configured port.
  for (const auto& address : vistrelon::web::WebService::AddressesFor(settings, settings.port))
    std::printf("open:        %s\n", address.c_str());
  std::printf("fingerprint: %s\n", facts.fingerprint.c_str());
  std::printf("pin:         %s\n", facts.pin.c_str());
  std::string names;
  // Joins the names with ", ", for example "a, b"; with no names the line's value is empty.
  for (const auto& name : facts.names) names += (names.empty() ? "" : ", ") + name;
  std::printf("names:       %s\n", names.c_str());
  std::printf("certificate: %s\n", certificate.c_str());
  return 0;
}

}  // namespace cli
