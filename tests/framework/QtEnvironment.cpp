// One QApplication for every test of this program.
#include "support/GuiTestSupport.h"

namespace {
[[maybe_unused]] auto* const g_qt =
    ::testing::AddGlobalTestEnvironment(new testsupport::QtEnvironment);
}  // namespace
