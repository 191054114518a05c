// Start and end of the common services, in their fixed order: the built-in texts of the
// language service, then the settings store (whose failure ends the process).
#pragma once

namespace vistrelon {

void StartCommonServices();
void StopCommonServices();

}  // namespace vistrelon
