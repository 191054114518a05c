/*
 * Reports a fatal text through a replaceable handler, then ends the process without running exit
 * handlers.
 */
#include "services/FatalError.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace vistrelon {

namespace {
void WriteToStandardError(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
}

std::atomic<FatalErrorHandler> g_handler{&WriteToStandardError};
}  // namespace

void SetFatalErrorHandler(FatalErrorHandler handler) {
  g_handler = handler ? handler : &WriteToStandardError;
}

void FatalError(const std::string& text) {
  g_handler.load()(text);
  // _Exit flushes nothing itself, so buffered output would otherwise be lost.
  std::fflush(nullptr);
  std::_Exit(1);
}

}  // namespace vistrelon
