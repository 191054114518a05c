#include "services/MailSender.h"

#include <unistd.h>

#include <filesystem>
#include <stdexcept>

#include "services/AppSettings.h"
#include "services/DesktopProgram.h"
#include "services/ErrorLog.h"
#include "services/Utilities.h"
#include "services/VersionInfo.h"

namespace vistrelon {

TMailRecipient MakeMailRecipient(const std::string& name, const std::string& address) {
  return TMailRecipient{name, address};
}

std::string MapiErrorText(int code) {
  switch (code) {
    case 0:
      return "MAPISendMail successfully sent the message.";
    case 1:
      return "The user canceled the process; no message was sent.";
    case 2:
      return "One or more unspecified errors occurred; no message was sent.";
    case 3:
      return "There was no default logon, and the user failed to log on successfully when the "
             "logon dialog box was displayed. No message was sent.";
    case 5:
      return "There was insufficient memory to proceed. No message was sent.";
    case 9:
      return "There were too many file attachments; no message was sent.";
    case 10:
      return "There were too many recipients; no message was sent.";
    case 11:
      return "The specified attachment was not found; no message was sent.";
    case 12:
      return "The specified attachment could not be opened; no message was sent.";
    case 14:
      return "A recipient did not appear in the address list; no message was sent.";
    case 15:
      return "The type of a recipient was not MAPI_TO, MAPI_CC, or MAPI_BCC. No message was "
             "sent.";
    case 18:
      return "The text in the message was too large to send; the message was not sent.";
    case 21:
      return "A recipient matched more than one of the recipient descriptor structures and "
             "MAPI_DIALOG was not set. No message was sent.";
    default:
      return "MAPI: An unexpected error occurred while attempting to send mail.";
  }
}

namespace {

// The full path of a program on PATH; empty when there is none.
std::string FindOnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    const auto end = dirs.find(':', start);
    const std::string dir = dirs.substr(start, end == std::string::npos ? end : end - start);
    const std::string candidate = (dir.empty() ? "." : dir) + "/" + program;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return {};
}

// xdg-email's exit statuses in the terms of the result code table.
int ResultOfExitStatus(int status) {
  switch (status) {
    case 0:
      return kMailSuccess;
    case 2:
      return 11;  // a file on the command line does not exist
    case 5:
      return 12;  // no permission to read a file
    default:
      return 2;  // 3: there is no mail program to hand the mail to
  }
}

// An address goes on the command line as an argument of its own; one that could be taken
// for an option or that carries line breaks is not a mail address.
bool IsPlainAddress(const std::string& address) {
  if (address.empty() || address.front() == '-') return false;
  for (unsigned char c : address)
    if (c <= 32 || c == 127 || c == '<' || c == '>' || c == '"') return false;
  return address.find('@') != std::string::npos;
}

}  // namespace

bool MAPI_MapiSendMail(const std::string& subject, const std::string& body,
                       const std::vector<TMailRecipient>& recipients,
                       const std::vector<std::string>& attachments, bool /*interactive*/,
                       bool& cancelled, std::string& errorText) {
  cancelled = false;
  try {
    if (recipients.empty() || recipients.size() > 128)
      throw std::runtime_error("Invalid recipient count (0, or too many items).");
    // xdg-email writes each line feed as CR LF itself: CR LF pairs become plain line feeds, or
    // every line break would arrive doubled.
    std::string text;
    for (std::size_t i = 0; i < body.size(); ++i)
      if (!(body[i] == '\r' && i + 1 < body.size() && body[i + 1] == '\n')) text += body[i];
    std::vector<std::string> args = {"xdg-email", "--utf8", "--subject", subject, "--body", text};
    std::size_t fileCount = 0;
    for (const auto& file : attachments) {
      if (file.empty()) continue;
      if (++fileCount > 128) throw std::runtime_error("Invalid attachment count (too many items).");
      std::error_code ec;
      args.push_back("--attach");
      args.push_back(std::filesystem::absolute(file, ec).string());
    }
    for (const auto& r : recipients) {
      // The address list has no place for a display name: the address alone is handed over.
      if (!IsPlainAddress(r.address)) throw std::runtime_error(MapiErrorText(14));
      args.push_back(r.address);
    }
    const std::string program = FindOnPath("xdg-email");
    int result = kMailUserAbort;  // no hand-over program: as if the user cancelled
    if (!program.empty()) {
      args[0] = program;
      // No shell: every text is one argument, whatever it holds. A mail program still open
      // when the wait ends has the mail.
      DesktopProgramOutcome outcome;
      std::string error;
      if (!RunDesktopProgram(args, kDesktopProgramWaitMs, outcome, error))
        throw std::runtime_error(MapiErrorText(2) + " (" + error + ")");
      result = outcome.finished ? ResultOfExitStatus(outcome.exitStatus) : kMailSuccess;
    }
    cancelled = result == kMailUserAbort;
    if (result != kMailSuccess && result != kMailUserAbort)
      throw std::runtime_error(MapiErrorText(result));
    return true;
  } catch (const std::exception& e) {
    errorText = std::string("MAPI_MapiSendMail exception: ") + e.what();
    return false;
  }
}

std::string GetSupportMailbox() {
  return Trim(ReadSettingsFile(setting::kSupportMailTo));
}

bool EMailTechSupport(std::string& errorText) {
  try {
    std::string report;
    GetModuleVersionInfoStrings(LoadedModuleFileNames(), report);
    const std::string body = "<Your Comments Here...>\r\n\r\n" + report;
    std::error_code ec;
    const std::string log = GetErrorLogName();
    const std::string attachment = std::filesystem::is_regular_file(log, ec) ? log : "";
    bool cancelled = false;
    std::string inner;
    if (!MAPI_MapiSendMail("Vistrelon: Support Issue", body,
                           {MakeMailRecipient("Support", GetSupportMailbox())}, {attachment}, true,
                           cancelled, inner))
      throw std::runtime_error(inner);
    return true;
  } catch (const std::exception& e) {
    errorText = std::string("EMailTechSupport exception: ") + e.what();
    return false;
  }
}

}  // namespace vistrelon
