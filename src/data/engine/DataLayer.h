// Start and end of the database layer.
#pragma once

#include <string>

namespace vistrelon {

// Creates the shared connection "ADSConnection0" on the data folder of the application home and
// the camera tables when they are missing. Runs once at process start; a failure shows
// "ADSInitialize exception: " + message and ends the process.
void ADSInitialize();

// The same on any data folder, reporting instead of ending the process. With a database URL
// the tables live in that PostgreSQL database; without one, in the folder's file.
bool ADSInitializeWithTables(const std::string& dataFolder, std::string& errorText,
                             const std::string& databaseUrl = "");
// The database the settings name ("Database"/"URL"), trimmed; empty for the folder's file.
std::string DatabaseUrlSetting();

}  // namespace vistrelon
