// A measuring run of the camera viewer for benchmarks. With VISTRELON_VIEWER_STATS=SECONDS in
// the environment the program opens camera viewer 1 at start, lets it run, and after the
// given seconds prints what every tile showed and the CPU time of the process and of its window
// thread to standard output and ends without the exit question. The first two seconds
// (connecting) are not counted.
//
// Output, one line per tile and a summary:
//   tile cap100 shown 150 painted 150 received 151 decoded 151 stream main size 640x480
//   total tiles 16 seconds 10.00 shown 2400 painted 2400 received 2410 cpu_ms 4400
//         window_thread_cpu_ms 1500
#pragma once

namespace vistrelon {

class Tlform;

// Starts the run when the variable is set (a whole number of seconds, 3..3600); false otherwise.
bool StartViewerStatsRun(Tlform* mainWindow);

}  // namespace vistrelon
