// The user interface for headless tests: every call of platform/ui.h is
// recorded, and whatever a user would answer (dialog buttons, message boxes,
// file dialogs) comes from the test's script.
//
// There is no dialog thread here: a call from any thread is carried out on
// the calling thread under one mutex. Dialog procedures, modal scripts and
// hooks always run without that mutex held, so they may call back freely.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/types.h"
#include "platform/ui.h"

namespace scripted {

class Ui {
public:
    struct Box {
        std::string text, title;
        std::uint32_t flags;
        plat::WindowHandle owner;  // null: the box belongs to no window
    };

    struct FileDialog {
        bool save;
        std::vector<std::string> filter;  // description, pattern, description, pattern...
        std::string defaultExtension;     // "" when none was given
        plat::WindowHandle owner;
        std::string initialPath;
    };

    struct DialogInfo {
        plat::WindowHandle handle;
        int templateId;
        plat::WindowHandle owner;  // as RunModalDialog was given it; null for openDialog
    };

    struct MenuItem {
        plat::WindowHandle dialog;
        std::uintptr_t command;
        std::string text;
    };

    struct PostedMessage {
        plat::WindowHandle dialog;
        std::uint32_t message;
        std::uintptr_t wParam;
        std::intptr_t lParam;
    };

    // What missingControlCalls() records for a call on a handle that names no control.
    static constexpr int kNoControl = 0;

    static Ui& instance();

    // Forgets every dialog, record, expectation, script and hook.
    void reset();

    // --- Dialogs
    // Runs for every RunModalDialog of that template, after kMsgInitDialog, on
    // the thread that runs the dialog. The dialog must have ended when it returns.
    void onModalDialog(int templateId, std::function<void(plat::WindowHandle)> script);
    // Creates a dialog as RunModalDialog does, without a modal loop; returns it after init.
    plat::WindowHandle openDialog(int templateId, plat::DialogProc proc, std::intptr_t param = 0);
    std::vector<DialogInfo> dialogs() const;
    plat::WindowHandle mainDialog() const;  // the last dialog 101 created; null when none
    bool ended(plat::WindowHandle dialog) const;
    std::intptr_t result(plat::WindowHandle dialog) const;
    std::string caption(plat::WindowHandle dialog) const;
    plat::IconHandle icon(plat::WindowHandle dialog) const;
    int repaintCount(plat::WindowHandle dialog) const;
    // How often a busy thread let its windows repaint (KeepWindowsResponsive).
    int keptResponsiveCount() const;
    // HoldSessionForDownload and ReleaseSessionHold, in order: "hold: REASON", "release".
    std::vector<std::string> sessionHolds() const;

    // --- Driving a dialog, on the calling thread
    std::intptr_t send(plat::WindowHandle dialog, std::uint32_t message, std::uintptr_t wParam = 0,
                       std::intptr_t lParam = 0);
    std::intptr_t command(plat::WindowHandle dialog, int id);
    // Delivers every queued message in order, including those posted meanwhile;
    // drops those whose dialog has ended. Returns how many were delivered.
    int pumpPosted();
    // Pumps until done() holds or timeoutMs pass; returns done().
    bool pumpUntil(const std::function<bool()>& done, int timeoutMs);
    std::size_t postedCount() const;             // waiting to be delivered
    std::vector<PostedMessage> posted() const;  // every message ever posted

    // --- Controls (only those with an id in the template)
    void setText(plat::WindowHandle dialog, int id, const std::string& text);  // the user types
    std::string text(plat::WindowHandle dialog, int id) const;
    std::vector<std::string> textHistory(plat::WindowHandle dialog, int id) const;  // set by the program
    bool enabled(plat::WindowHandle dialog, int id) const;
    // Where the program put the keyboard focus: a control id, kNoControl for
    // the dialog itself, nullopt when it left the choice to the toolkit.
    std::optional<int> focus(plat::WindowHandle dialog) const;
    std::vector<bool> enableHistory(plat::WindowHandle dialog, int id) const;
    std::pair<int, int> progressRange(plat::WindowHandle dialog, int id) const;
    int progressPosition(plat::WindowHandle dialog, int id) const;
    std::vector<int> progressHistory(plat::WindowHandle dialog, int id) const;
    // Ids of control calls that found no control, in call order.
    std::vector<int> missingControlCalls() const;

    // --- Message boxes
    // Boxes must come in this order with exactly these texts.
    void expectBox(std::string text, int answer = plat::kAnswerOk);
    // A box that shows one of these texts (its words in one language or another).
    void expectBoxOf(std::vector<std::string> texts, int answer = plat::kAnswerOk);
    std::vector<Box> boxes() const;
    bool waitForBoxes(std::size_t count, int timeoutMs) const;
    std::vector<std::string> pendingExpectations() const;  // texts of boxes still expected
    // Runs while a box is open (before it is answered), on the showing thread.
    void onBox(std::function<void(const Box&)> hook);

    // --- File dialogs: nullopt means the user cancels
    void expectFileDialog(std::optional<std::string> path);
    // A save dialog's choice of a file that is there, with the user's yes to
    // its question whether to replace it. A file chosen with the plain
    // expectation and there is one that appeared after the dialog closed.
    void expectReplacingFileDialog(std::string path);
    // The user picks the type whose description begins with type, then the file.
    void expectFileDialogOfType(std::string path, std::string type);
    std::vector<FileDialog> fileDialogs() const;
    // Runs while a file dialog is open (before it is answered), on the showing
    // thread: a real one runs a message loop there, which the hook may stand
    // for with pumpPosted().
    void onFileDialog(std::function<void(const FileDialog&)> hook);
    std::size_t pendingFileDialogs() const;

    // --- The window's menu and the clipboard
    std::vector<MenuItem> systemMenuItems(plat::WindowHandle dialog) const;
    // Chooses the item of that text as the user would; false (and a test
    // failure) when the dialog has no such item.
    bool chooseSystemMenuItem(plat::WindowHandle dialog, const std::string& text);
    // What the program last put on the clipboard; nullopt when nothing.
    std::optional<std::string> clipboard() const;

    // --- Icons and control classes
    plat::IconHandle appIcon() const;  // what LoadAppIcon hands out
    std::vector<int> loadedIconIds() const;
    bool controlClassesRegistered() const;

private:
    Ui() = default;
};

}  // namespace scripted
