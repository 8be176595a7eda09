// The user interface of a program run from a terminal or a script: the
// dialogs exist without windows (their controls built from the shared
// dialog descriptions), message boxes are written to stderr and answered
// from the command line or the terminal, file dialogs take the path given
// on the command line, and the status line becomes a progress line.
//
// There is no dialog thread: a call from any thread is carried out on the
// calling thread. Posted messages wait in a queue until pump() delivers
// them on the thread that calls it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/types.h"
#include "platform/ui.h"

namespace console {

struct Answers {
    // OK/Cancel questions are answered OK without asking.
    bool yes = false;
    // Without yes: whether questions may be asked on the terminal.
    bool interactive = false;
    // What every file dialog answers, as given (a save adds no extension);
    // nullopt: the user cancels.
    std::optional<std::string> filePath;
    // A save dialog's file that is there already may be replaced (--force).
    bool replace = false;
    // The type every file dialog picks: the first whose description begins
    // with it (--csv-style poi: "POI CSV"); empty keeps the one shown.
    std::string fileType;
    // What filePath is called in every line shown ("stdin", "stdout") when
    // it is a temporary file standing for a stream; empty: its own path.
    std::string filePathShown;
    // Remarks about the device (boxes titled "IMPORTANT REMARK!") are not
    // shown: for checks of a file, where no device is involved.
    bool withoutDeviceRemarks = false;
};

// What the user saw, counted since the last configure().
struct Outcome {
    int errors = 0;    // boxes that report a failure
    int declined = 0;  // OK/Cancel questions answered Cancel
    std::string lastError;  // the text of the last failure reported
};

// Forgets every dialog, queued message and count, and sets the answers.
void configure(const Answers& answers);
Outcome outcome();

// Runs for every RunModalDialog of that template, after kMsgInitDialog; the
// dialog must have ended when it returns. Dialogs without a script are run
// by pumping posted messages until they end.
void onModalDialog(int templateId, std::function<void(plat::WindowHandle)> script);

// Creates a dialog as RunModalDialog does, without a modal loop.
plat::WindowHandle openDialog(int templateId, plat::DialogProc proc);
std::intptr_t send(plat::WindowHandle dialog, std::uint32_t message, std::uintptr_t wParam = 0,
                   std::intptr_t lParam = 0);
bool ended(plat::WindowHandle dialog);
std::string text(plat::WindowHandle dialog, int id);
// The last text a control showed that was not empty: a job takes a file's
// version off the dialog when it sends nothing, yet the report names it.
std::string lastShownText(plat::WindowHandle dialog, int id);

// Delivers the queued messages of open dialogs, in order, including those
// posted meanwhile. Returns how many were delivered.
int pump();
// Pumps until done() holds, waiting for posted messages in between.
void pumpUntil(const std::function<bool()>& done);

// Writes a line of the program's own to stderr, ending a progress line first.
void note(const std::string& line);
// Writes "Error: " and the text, and counts it as a failure.
void fail(const std::string& text);
// Only failures reach stderr from now on; nothing else.
void setQuiet(bool quiet);
// The last line written to stderr, progress included.
std::string lastLine();

}  // namespace console
