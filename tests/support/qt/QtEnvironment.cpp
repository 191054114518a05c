// One QApplication for every test of a program with windows; compiled into each of them
// (test_framework and test_app).
#include "support/GuiTestSupport.h"

namespace {
[[maybe_unused]] auto* const g_qt =
    ::testing::AddGlobalTestEnvironment(new testsupport::QtEnvironment);
}  // namespace
