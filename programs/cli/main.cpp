// vistrelon-cli: probe and record network cameras without a window.
#include <algorithm>
#include <cstdio>
#include <string>

#include "cli/Commands.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs(cli::UsageText(), stderr);
    return 2;
  }
  const std::string command = argv[1];
  cli::Args args(argv + 2, argv + argc);
  if (command == "--help" || command == "-h" || command == "help") {
    // "help COMMAND" is that command's usage.
    const std::string usage = args.empty() ? cli::UsageText() : cli::CommandUsage(args[0]);
    if (!usage.empty()) {
      std::fputs(usage.c_str(), stdout);
      return 0;
    }
    std::fprintf(stderr, "vistrelon-cli: unknown command \"%s\"\n\n%s", args[0].c_str(),
                 cli::UsageText());
    return 2;
  }
  // COMMAND --help (or -h) anywhere among its arguments: that command's usage, nothing done.
  const std::string usage = cli::CommandUsage(command);
  if (!usage.empty() && std::any_of(args.begin(), args.end(), [](const std::string& a) {
        return a == "--help" || a == "-h";
      })) {
    std::fputs(usage.c_str(), stdout);
    return 0;
  }
  if (const cli::Command* c = cli::FindCommand(command)) return c->run(args);
  std::fprintf(stderr, "vistrelon-cli: unknown command \"%s\"\n\n%s", command.c_str(),
               cli::UsageText());
  return 2;
}
