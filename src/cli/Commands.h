// The subcommands of vistrelon-cli. Each returns the process exit status.
#pragma once

#include <string>
#include <vector>

namespace cli {

using Args = std::vector<std::string>;

int Probe(const Args& args);
int Views(const Args& args);
int AddView(const Args& args);
int Discover(const Args& args);
int AddOnvif(const Args& args);
int Rediscover(const Args& args);
int UpdateModels(const Args& args);
int Record(const Args& args);
int Recordings(const Args& args);
int Events(const Args& args);
int Recorder(const Args& args);
int Export(const Args& args);
int Db(const Args& args);
int User(const Args& args);
int Web(const Args& args);

// A command: its name, its usage and what runs it; the table in CommandTable.cpp holds each
// command once.
struct Command {
  const char* name;
  const char* usage;
  bool takesUrl;  // its usage ends with the form of URLs
  int (*run)(const Args& args);
};

// The command of that name, or nullptr.
const Command* FindCommand(const std::string& name);
// Text for the usage message of all commands.
const char* UsageText();
// The usage of one command; empty for a command that does not exist.
std::string CommandUsage(const std::string& command);

}  // namespace cli
