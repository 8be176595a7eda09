// What both programs do before and after the system's own entry.
#pragma once

class QApplication;

namespace vz {
struct ProgramKind;
}

namespace vzqt {

// Names the application, chooses the owner's language and keeps the
// application alive until the main dialog ends.
void PrepareApplication(QApplication& app);
// Runs the system on the calling (GUI) thread as that program; its exit code.
int RunSystem(const vz::ProgramKind& program);

}  // namespace vzqt
