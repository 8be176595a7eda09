// The stop signals of the run, taken on a thread of their own and turned
// into stop requests (cli/stop_requests.h). POSIX: SIGTERM, SIGHUP and
// SIGINT; SIGPIPE is ignored, for a closed stdout or stderr is no reason to
// leave a device half written. Windows: the console's Ctrl-C, Ctrl-Break
// and close events, and the stop a parent of --all passes on.
#pragma once

namespace cli {

// Before any other thread of the program starts: every thread started after
// leaves the signals to the one that takes them. A signal that the program
// was started with ignored (a shell's background job, nohup) stays ignored.
void StartStopSignals();
// Stops taking them; called once the run's last word is out.
void EndStopSignals();

}  // namespace cli
