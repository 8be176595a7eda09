// Holding the session and the machine while a download runs, on Linux:
// logind's sleep and shutdown inhibitor over the system bus, and the
// session manager's request to end the session answered by the dialogs.
#pragma once

namespace vzqt {

// Answers the session manager's request to end the session from then on.
// Called when a dialog opens; once is enough.
void WatchSessionEnd();

// How often the program has kept the session from ending.
int SessionEndsCancelled();

}  // namespace vzqt
