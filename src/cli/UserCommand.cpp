// vistrelon-cli user: the web server's users, on the shared database. Passwords come only from
// standard input and are stored as argon2id hashes; an API token is printed once and only its
// hash is kept.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/DataSession.h"
#include "data/engine/AdsDatabase.h"
#include "data/users/PasswordHash.h"
#include "data/users/SecretToken.h"
#include "data/users/WebUsers.h"
#include "services/WallClock.h"

namespace cli {

namespace {

// Built once, on first use, from the shared connection name, and returned by reference to every
// database call below.
const std::string& Shared() {
  static const std::string name = vistrelon::kSharedConnectionName;
  return name;
}

int Usage(const std::string& message) {
  std::fprintf(stderr, "vistrelon-cli user: %s\n\n%s", message.c_str(),
               CommandUsage("user").c_str());
  return 2;
}

// Catches both the bare flag and the --password=VALUE form, so a password never gets through as an
// accepted option.
bool PasswordOnCommandLine(const std::string& a) {
  return a == "--password" || a.rfind("--password=", 0) == 0;
}

// An argument shaped as an option ("--revoke"), which a usage message may repeat; anything else
// may be a password typed where it does not belong.
bool OptionShaped(const std::string& a) {
  // Only a dash followed by lowercase letters or dashes counts, so "--role" qualifies, while "-x1"
  // or "--Secret" does not and gets the message that does not repeat it.
  if (a.size() < 2 || a[0] != '-') return false;
  for (const char c : a)
    if (c != '-' && (c < 'a' || c > 'z')) return false;
  return true;
}

// Defaults for options not given: no password on standard input, no revoke, and the viewer role.
struct Options {
  bool passwordStdin = false;
  bool revoke = false;
  std::string role = vistrelon::kRoleViewer;
};

// The arguments after the sub-command and the name: the options given, or a usage message for
// the first one not among those allowed.
bool TakeOptions(const Args& args, std::size_t from, const std::vector<std::string>& allowed,
                 Options& options, std::string& message) {
  // An option is recognised only when the sub-command's list holds it; a known option that this
  // sub-command does not allow falls through to the unexpected-argument branches.
  const auto allows = [&](const char* flag) {
    for (const auto& a : allowed)
      if (a == flag) return true;
    return false;
  };
  for (std::size_t i = from; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Tested first for every argument, so a command-line password gets this message under any
    // sub-command, whether or not its list allows options.
    if (PasswordOnCommandLine(a)) {
      message =
          "the password is read from standard input (--password-stdin), never taken from the "
          "command line";
      return false;
    }
    if (a == "--password-stdin" && allows("--password-stdin")) {
      options.passwordStdin = true;
    } else if (a == "--revoke" && allows("--revoke")) {
      options.revoke = true;
    } else if (a == "--role" && allows("--role")) {
      // A --role given as the last argument has no value to take.
      if (i + 1 >= args.size()) {
        message = "--role needs a value: admin or viewer";
        return false;
      }
      options.role = args[++i];
      if (!vistrelon::ValidRole(options.role)) {
        message = "--role is admin or viewer, not \"" + options.role + "\"";
        return false;
      }
    } else if (OptionShaped(a)) {
      message = "unexpected argument \"" + a + "\"";
      return false;
    } else {
      // The argument is not echoed, since it may be a password.
      message =
          "unexpected argument after the name (a password is read only from standard "
          "input, with --password-stdin)";
      return false;
    }
  }
  return true;
}

// The first line of standard input, hashed; 1 with the reason said when it cannot be.
int ReadPasswordHash(std::string& hash) {
  std::string password;
  // Standard input that is empty or already closed fails here; only the first line is read.
  if (!std::getline(std::cin, password))
    return Fail("vistrelon-cli user: no password on standard input");
  // Drops a trailing carriage return so that a password piped from a CRLF file hashes the same as
  // one that is typed.
  if (!password.empty() && password.back() == '\r') password.pop_back();
  std::string why;
  if (!vistrelon::AcceptablePassword(password, why)) return Fail("vistrelon-cli user: " + why);
  std::string error;
  if (!vistrelon::HashPassword(password, hash, error)) return Fail(error);
  return 0;
}

// Used both when a lookup finds no row and when an update or delete touches none.
int NoSuchUser(const std::string& name) {
  return Fail("vistrelon-cli user: there is no user named \"" + name + "\"");
}

int Add(const std::string& name, const Options& options) {
  if (!options.passwordStdin) return Usage("add needs --password-stdin: the password's line");
  DataSession session;
  std::string error;
  if (!session.Open(error)) return Fail(error);
  vistrelon::WebUserRow user;
  bool found = false;
  // Refused before the password is read and hashed.
  if (!vistrelon::FindWebUser(Shared(), name, found, user, error)) return Fail(error);
  if (found)
    return Fail("vistrelon-cli user: a user named \"" + user.UserName + "\" exists already");
  user.UserName = name;
  user.Role = options.role;
  user.CreatedMs = vistrelon::WallClockMs();
  // A nonzero status from reading or hashing the password is passed straight back as the exit
  // code.
  if (const int status = ReadPasswordHash(user.PasswordHash)) return status;
  bool taken = false;
  if (!vistrelon::AddWebUser(Shared(), user, taken, error)) return Fail(error);
  std::printf("user %s added (%s)\n", name.c_str(), user.Role.c_str());
  return 0;
}

int List() {
  DataSession session;
  std::string error;
  if (!session.Open(error)) return Fail(error);
  std::vector<vistrelon::WebUserRow> users;
  if (!vistrelon::SelectWebUsers(Shared(), users, error)) return Fail(error);
  for (const auto& u : users)
    std::printf("%s\t%s\t%s\n", u.UserName.c_str(), u.Role.c_str(),
                u.LastLoginMs == 0 ? "never" : vistrelon::LocalTimeText(u.LastLoginMs).c_str());
  return 0;
}

int Password(const std::string& name, const Options& options) {
  if (!options.passwordStdin)
    return Usage("password needs --password-stdin: the new password's line");
  DataSession session;
  std::string error;
  if (!session.Open(error)) return Fail(error);
  vistrelon::WebUserRow user;
  bool found = false;
  // Looked up first so that an unknown name fails before the password is read from standard input.
  if (!vistrelon::FindWebUser(Shared(), name, found, user, error)) return Fail(error);
  if (!found) return NoSuchUser(name);
  std::string hash;
  if (const int status = ReadPasswordHash(hash)) return status;
  // found is tested again, because the user may be gone between the lookup and the update.
  if (!vistrelon::SetWebUserPassword(Shared(), name, hash, found, error)) return Fail(error);
  if (!found) return NoSuchUser(name);
  std::printf("password of %s changed; its web sessions are ended\n", user.UserName.c_str());
  return 0;
}

int Delete(const std::string& name) {
  DataSession session;
  std::string error;
  if (!session.Open(error)) return Fail(error);
  bool found = false;
  if (!vistrelon::DeleteWebUser(Shared(), name, found, error)) return Fail(error);
  if (!found) return NoSuchUser(name);
  std::printf("user %s deleted\n", name.c_str());
  return 0;
}

int Token(const std::string& name, const Options& options) {
  DataSession session;
  std::string error;
  if (!session.Open(error)) return Fail(error);
  bool found = false;
  if (options.revoke) {
    if (!vistrelon::SetWebUserToken(Shared(), name, "", found, error)) return Fail(error);
    if (!found) return NoSuchUser(name);
    std::printf("the API token of %s is revoked\n", name.c_str());
    return 0;
  }
  std::string token;
  // The token is made before the user is known to exist; for an unknown name it is dropped without
  // being printed.
  if (!vistrelon::NewSecretToken(token, error)) return Fail(error);
  if (!vistrelon::SetWebUserToken(Shared(), name, vistrelon::SecretTokenHash(token), found, error))
    return Fail(error);
  if (!found) return NoSuchUser(name);
  // The one time it is shown: only its hash is kept.
  std::printf("%s\n", token.c_str());
  return 0;
}

}  // namespace

int User(const Args& args) {
  if (args.empty()) return Usage("say what: add, list, password, delete or token");
  const std::string& what = args[0];
  if (what == "list") {
    if (args.size() > 1) return Usage("list takes no argument");
    // list is handled on its own because it takes no user name.
    return List();
  }
  // Each sub-command that takes a name, with the only options it accepts; delete accepts none.
  struct Sub {
    const char* name;
    std::vector<std::string> options;
  } const subs[] = {{"add", {"--role", "--password-stdin"}},
                    {"password", {"--password-stdin"}},
                    {"delete", {}},
                    {"token", {"--revoke"}}};
  const Sub* sub = nullptr;
  for (const auto& s : subs)
    if (what == s.name) sub = &s;
  if (!sub) return Usage("unknown user command \"" + what + "\"");
  // A second argument that starts with -- is treated as a misplaced option, not as a name.
  if (args.size() < 2 || args[1].rfind("--", 0) == 0) return Usage(what + " needs a user name");
  const std::string& name = args[1];
  Options options;
  std::string message;
  // Options are parsed before the name is validated, so a command-line password is refused even
  // when the name is bad.
  if (!TakeOptions(args, 2, sub->options, options, message)) return Usage(message);
  std::string why;
  if (!vistrelon::ValidUserName(name, why)) return Usage(why);
  if (what == "add") return Add(name, options);
  if (what == "password") return Password(name, options);
  if (what == "delete") return Delete(name);
  // Only token remains here, since sub matched one of the four names.
  return Token(name, options);
}

}  // namespace cli
