// vistrelon-cli: probe and record network cameras without a window.
#include <cstdio>
#include <string>

#include "cli/Commands.h"

// Dispatches on argv[1] and passes the remaining arguments as Args; the command's result becomes
// the exit status.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs(cli::UsageText(), stderr);
    return 2;
  }
  const std::string command = argv[1];
  // Args leaves out both the program name and the command word.
  cli::Args args(argv + 2, argv + argc);
  if (command == "probe") return cli::Probe(args);
  if (command == "views") return cli::Views(args);
  if (command == "add-view") return cli::AddView(args);
  if (command == "update-models") return cli::UpdateModels(args);
  if (command == "record") return cli::Record(args);
  // Asking for help prints the text to stdout with status 0, unlike the error paths.
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(cli::UsageText(), stdout);
    return 0;
  }
  std::fprintf(stderr, "vistrelon-cli: unknown command \"%s\"\n\n%s", command.c_str(),
               cli::UsageText());
  return 2;
}
