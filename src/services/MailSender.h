// Hands a composed mail to the user's mail program (xdg-email), and the support mail.
#pragma once

#include <string>
#include <vector>

#include "services/SettingsTable.h"

namespace vistrelon {

struct TMailRecipient {
  std::string name;
  std::string address;  // without any prefix
};
TMailRecipient MakeMailRecipient(const std::string& name, const std::string& address);

// Result codes of a send, as the text table knows them.
inline constexpr int kMailSuccess = 0;
inline constexpr int kMailUserAbort = 1;

std::string MapiErrorText(int code);

// True when the mail was handed over or the user cancelled (cancelled set); otherwise false with
// "MAPI_MapiSendMail exception: " + message. 1..128 recipients, at most 128 non-empty
// attachments. The mail program always shows the mail for editing; with no mail hand-over
// program installed the call counts as cancelled.
bool MAPI_MapiSendMail(const std::string& subject, const std::string& body,
                       const std::vector<TMailRecipient>& recipients,
                       const std::vector<std::string>& attachments, bool interactive,
                       bool& cancelled, std::string& errorText);

// The support mailbox: setting "MailTo" of section "Support", or the built-in address.
inline constexpr const char* kDefaultSupportMailbox = setting::kSupportMailTo.defaultValue;
std::string GetSupportMailbox();

// The support mail: subject, a body with the module version report, the support mailbox, and
// the error log attached when it exists. "EMailTechSupport exception: " + the inner text.
bool EMailTechSupport(std::string& errorText);

}  // namespace vistrelon
