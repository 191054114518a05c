// The users of the recorder's web server (CA_USER in the camera database): a name unique without
// case, the argon2id hash of the password, a role, the hash of an API token and login times.
// Each operation runs on the connection named (the web server's own, or the shared one), binds
// every value and follows the error convention: false with "<Operation> exception: <message>".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "data/engine/TableShape.h"

namespace vistrelon {

inline constexpr const char* kRoleAdmin = "admin";
inline constexpr const char* kRoleViewer = "viewer";
// The most characters of a user name.
inline constexpr std::size_t kMaxUserNameCharacters = 64;

struct WebUserRow {
  std::string UserName;      // as it was added; found again in any case
  std::string PasswordHash;  // HashPassword's string
  std::string Role;          // kRoleAdmin or kRoleViewer
  std::string TokenHash;     // SecretTokenHash of the API token; empty when there is none
  std::int64_t CreatedMs = 0;
  std::int64_t LastLoginMs = 0;  // ms since 1970; 0: never
};

// The table, made by the schema's steps.
const TableShape& WebUserTable();

// Whether a name may be a user's: 1 to kMaxUserNameCharacters characters of UTF-8, no control
// character, no blank at either end. False with the reason in plain words.
bool ValidUserName(const std::string& name, std::string& why);
// Whether the text is one of the roles.
bool ValidRole(const std::string& role);

// Adds the user (name, password hash, role, CreatedMs; the token and last login start empty).
// A name that is there in any case is refused: false with nameTaken set. A name or role that is
// not valid, or a password hash that is no argon2id string, is refused too.
// "AddWebUser exception: " + message.
bool AddWebUser(const std::string& connection, const WebUserRow& user, bool& nameTaken,
                std::string& errorText);
// Every user by name (without case), with role, CreatedMs and LastLoginMs; the hashes are not
// read and stay empty. "SelectWebUsers exception: " + message.
bool SelectWebUsers(const std::string& connection, std::vector<WebUserRow>& users,
                    std::string& errorText);
// The user of that name in any case, whole. "FindWebUser exception: " + message.
bool FindWebUser(const std::string& connection, const std::string& name, bool& found,
                 WebUserRow& user, std::string& errorText);
// Stores a new password hash and ends the user's web sessions, in one transaction.
// "SetWebUserPassword exception: " + message.
bool SetWebUserPassword(const std::string& connection, const std::string& name,
                        const std::string& passwordHash, bool& found, std::string& errorText);
// Deletes the user and the user's web sessions, in one transaction.
// "DeleteWebUser exception: " + message.
bool DeleteWebUser(const std::string& connection, const std::string& name, bool& found,
                   std::string& errorText);
// Stores the hash of the user's new API token (replacing the one before), or with an empty one
// revokes it. "SetWebUserToken exception: " + message.
bool SetWebUserToken(const std::string& connection, const std::string& name,
                     const std::string& tokenHash, bool& found, std::string& errorText);
// The user whose API token has that hash (SecretTokenHash of the token presented); an empty hash
// finds no one. "FindWebUserByToken exception: " + message.
bool FindWebUserByToken(const std::string& connection, const std::string& tokenHash, bool& found,
                        WebUserRow& user, std::string& errorText);
// Stores the time of the user's last login. "RecordWebUserLogin exception: " + message.
bool RecordWebUserLogin(const std::string& connection, const std::string& name,
                        std::int64_t loginMs, bool& found, std::string& errorText);

}  // namespace vistrelon
