// What both programs do before and after the system's own entry.
#pragma once

class QApplication;

namespace vzqt {

// Names the application and keeps it alive until the main dialog ends.
void PrepareApplication(QApplication& app);
// Runs the system on the calling (GUI) thread; its exit code.
int RunSystem();

}  // namespace vzqt
