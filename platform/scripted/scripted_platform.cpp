// The calls of platform/ui.h, carried out on the calling thread against the
// records of the scripted user interface.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "platform/kernel.h"
#include "platform/scripted/scripted_state.h"
#include "platform/scripted/scripted_ui.h"
#include "platform/shown_texts.h"
#include "platform/ui.h"

using namespace scripted::detail;
using scripted::Ui;

namespace {

// Reads a filter as consecutive NUL-terminated strings, a description then its pattern, until an
// empty description; for example "Text\0*.txt\0\0" gives {"Text", "*.txt"}, so even entries are
// descriptions and odd ones patterns. A null filter gives no entries.
std::vector<std::string> SplitFilter(const char* filter) {
    std::vector<std::string> parts;
    if (!filter) return parts;
    // Pairs until an empty description.
    while (*filter) {
        parts.emplace_back(filter);
        // The +1 steps past each string's terminator to the start of the next one.
        filter += parts.back().size() + 1;
        parts.emplace_back(filter);
        filter += parts.back().size() + 1;
    }
    return parts;
}

// Copies value with its terminator only if all of it fits; a null buffer or a size below length
// plus one fails the test and leaves the buffer untouched.
bool CopyOut(const std::string& value, char* buffer, std::uint32_t size, const char* what) {
    if (!buffer || value.size() + 1 > size) {
        ADD_FAILURE() << "file dialog: " << what << " \"" << value << "\" does not fit a buffer of " << size;
        return false;
    }
    std::memcpy(buffer, value.c_str(), value.size() + 1);
    return true;
}

// Records the request, lets the test's hook see it, then answers from the front queued
// expectation: an empty answer is a cancel, while a path is written back with its title, extension
// offset and filter index.
bool ShowFileDialog(plat::FileDialogRequest* request, bool save) {
    if (!request) {
        ADD_FAILURE() << "file dialog without a request";
        return false;
    }
    Ui::FileDialog record{save, SplitFilter(request->filter), Text(request->defaultExtension), request->owner, {}};
    if (request->path)
        record.initialPath.assign(request->path, std::find(request->path, request->path + request->pathSize, '\0'));

    // The hook is copied under the lock and called after it is released, so it may call back into
    // functions that take the mutex.
    std::function<void(const Ui::FileDialog&)> hook;
    {
        Hold hold(S().mutex);
        hook = S().fileDialogHook;
    }
    if (hook) hook(record);

    // Outer empty means no expectation was queued; inner empty means the test's user cancels.
    std::optional<std::optional<std::string>> answer;
    bool replaceConfirmed = false;
    std::string type;
    {
        Hold hold(S().mutex);
        S().fileDialogs.push_back(record);
        if (!S().expectedFileDialogs.empty()) {
            answer = S().expectedFileDialogs.front().path;
            replaceConfirmed = S().expectedFileDialogs.front().replaceConfirmed;
            type = S().expectedFileDialogs.front().type;
            S().expectedFileDialogs.pop_front();
        }
    }
    if (!answer) {
        ADD_FAILURE() << "unexpected " << (save ? "save" : "open") << " file dialog";
        return false;
    }
    if (!*answer) return false;
    if (!type.empty()) {
        std::uint32_t index = 0;
        for (std::size_t i = 0; i < record.filter.size(); i += 2)
            if (record.filter[i].rfind(type, 0) == 0) index = static_cast<std::uint32_t>(i / 2 + 1);
        if (index == 0) {
            ADD_FAILURE() << "file dialog: no type \"" << type << "\" to pick";
            return false;
        }
        request->filterIndex = index;
    }

    std::string path = **answer;
    std::size_t slash = path.find_last_of("/\\");
    std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    // Like the real dialog: a typed name without extension gets the default one.
    if (save && !record.defaultExtension.empty() && path.find('.', nameStart) == std::string::npos)
        path += "." + record.defaultExtension;

    if (!CopyOut(path, request->path, request->pathSize, "path")) return false;
    if (request->fileTitle && !CopyOut(path.substr(nameStart), request->fileTitle, request->fileTitleSize, "title"))
        return false;
    std::size_t dot = path.find_last_of('.');
    // For "/tmp/a.bin" nameStart is 5 and the dot at 6 gives 7; for "/x.d/f" the dot at 3 lies
    // before nameStart 5, so the offset is the path's length, meaning no extension.
    std::size_t extension = dot != std::string::npos && dot >= nameStart ? dot + 1 : path.size();
    request->extensionOffset = static_cast<std::uint16_t>(extension);
    // An open dialog never reports a confirmed replace, whatever the expectation says.
    request->replaceConfirmed = save && replaceConfirmed;
    return true;
}
}  // namespace

namespace plat {

// Records which icon id was asked for and returns the same token handle for every id.
IconHandle LoadAppIcon(InstanceHandle, int iconId) {
    Hold hold(S().mutex);
    S().iconIds.push_back(iconId);
    return Ui::instance().appIcon();
}

void RegisterControlClasses() {
    Hold hold(S().mutex);
    S().classesRegistered = true;
}

std::intptr_t RunModalDialog(InstanceHandle, int templateId, WindowHandle owner, DialogProc proc,
                             std::intptr_t param) {
    // CreateDialog has already delivered the init message when it returns, so the init handler may
    // end the dialog before the script runs.
    WindowHandle dialog = CreateDialog(templateId, owner, proc, param);
    if (!dialog) return -1;
    std::function<void(WindowHandle)> script;
    {
        Hold hold(S().mutex);
        const Dialog* d = S().dialog(dialog);
        if (!d) return -1;  // reset() while it initialised
        if (d->ended) return d->result;  // ended while it initialised: never shown
        auto it = S().modalScripts.find(templateId);
        // The script is copied under the lock and run without it, since it drives the dialog
        // through calls that take the mutex again.
        if (it != S().modalScripts.end()) script = it->second;
    }
    if (script) script(dialog);
    Hold hold(S().mutex);
    Dialog* d = S().dialog(dialog);
    if (!d) return -1;  // reset() by the script
    // A script that returns without ending the dialog fails the test and leaves the result -1, so
    // the modal call still returns.
    if (!d->ended) {
        ADD_FAILURE() << "dialog " << templateId << " left open" << (script ? "" : " (no script for it)");
        d->ended = true;
        d->result = -1;
    }
    return d->result;
}

// An unknown or reset handle is ignored without recording a miss.
void EndDialog(WindowHandle dialog, std::intptr_t result) {
    Hold hold(S().mutex);
    if (Dialog* d = S().dialog(dialog)) {
        d->ended = true;
        d->result = result;
    }
}

// Returns null for an unknown dialog or id and records no miss.
WindowHandle GetDialogItem(WindowHandle dialog, int id) {
    Hold hold(S().mutex);
    const Dialog* d = S().dialog(dialog);
    if (!d) return nullptr;
    auto it = d->controls.find(id);
    return it == d->controls.end() ? nullptr : it->second;
}

void SetDialogItemText(WindowHandle dialog, int id, const char* text) {
    // Each call appends to textHistory, even when the text is unchanged, so a test sees every
    // write in order.
    TellShownControlText(dialog, id, text);
    Hold hold(S().mutex);
    if (Control* c = S().itemOrMiss(dialog, id)) {
        c->text = Text(text);
        c->textHistory.push_back(c->text);
    }
}

void GetDialogItemText(WindowHandle dialog, int id, char* text, int size) {
    if (!text || size <= 0) return;
    Hold hold(S().mutex);
    const Control* c = S().itemOrMiss(dialog, id);
    // A missing control reads as empty, so the caller never sees stale bytes.
    std::size_t n = c ? std::min(c->text.size(), static_cast<std::size_t>(size - 1)) : 0;
    if (n) std::memcpy(text, c->text.data(), n);
    // With size 4 and a control text of "Hello", n is 3 and the buffer holds "Hel" plus its
    // terminator.
    text[n] = '\0';
}

void EnableDialogItem(WindowHandle dialog, int id, bool enable) {
    Hold hold(S().mutex);
    if (Control* c = S().itemOrMiss(dialog, id)) {
        c->enabled = enable;
        c->enableHistory.push_back(enable);
    }
}

bool IsDialogItemEnabled(WindowHandle dialog, int id) {
    Hold hold(S().mutex);
    const Control* c = S().itemOrMiss(dialog, id);
    return c && c->enabled;
}

// Focus goes to the control only if the dialog has it and it is enabled; otherwise the dialog
// itself gets the focus as kNoControl, with no miss recorded.
void SetDialogFocus(WindowHandle dialog, int id) {
    Hold hold(S().mutex);
    Dialog* d = S().dialog(dialog);
    if (!d) {
        S().missing.push_back(Ui::kNoControl);
        return;
    }
    auto it = d->controls.find(id);
    const Control* c = it == d->controls.end() ? nullptr : S().control(it->second);
    d->focus = c && c->enabled ? id : Ui::kNoControl;
}

void SetProgressRange(WindowHandle bar, int low, int high) {
    Hold hold(S().mutex);
    if (Control* c = S().controlOrMiss(bar)) {
        c->low = low;
        c->high = high;
    }
}

void SetProgressPosition(WindowHandle bar, int position) {
    Hold hold(S().mutex);
    // Kept as given, not clamped to the range, so that a test sees a wrong value.
    if (Control* c = S().controlOrMiss(bar)) {
        c->position = position;
        c->progressHistory.push_back(position);
    }
}

// A dialog handle sets the caption without history; a control handle sets its text as
// SetDialogItemText does; anything else is recorded as a miss by controlOrMiss.
void SetWindowCaption(WindowHandle window, const char* caption) {
    Hold hold(S().mutex);
    if (Dialog* d = S().dialog(window))
        d->caption = Text(caption);
    else if (Control* c = S().controlOrMiss(window)) {
        c->text = Text(caption);
        c->textHistory.push_back(c->text);
    }
}

void SetWindowIcon(WindowHandle window, IconHandle icon) {
    Hold hold(S().mutex);
    if (Dialog* d = S().dialog(window))
        d->icon = icon;
    else
        S().missing.push_back(Ui::kNoControl);
}

void KeepWindowsResponsive() {
    Hold hold(S().mutex);
    ++S().keptResponsive;
}

void HoldSessionForDownload(WindowHandle, const char* reason) {
    Hold hold(S().mutex);
    S().sessionHolds.push_back(std::string("hold: ") + reason);
}

void ReleaseSessionHold(WindowHandle) {
    Hold hold(S().mutex);
    S().sessionHolds.push_back("release");
}

void RepaintWindow(WindowHandle window) {
    Hold hold(S().mutex);
    // A control's repaint is counted on its dialog, so repaintCount is per dialog.
    if (Control* c = S().control(window)) window = c->dialog;
    if (Dialog* d = S().dialog(window))
        ++d->repaints;
    else
        S().missing.push_back(Ui::kNoControl);
}

// Only the front expectation is compared, against its text and its alternatives; an unmatched box
// fails the test and is answered kAnswerCancel.
int ShowMessageBox(WindowHandle owner, const char* text, const char* title, std::uint32_t flags) {
    TellShownBox(owner, text, title, flags);
    Ui::Box box{Text(text), Text(title), flags, owner};
    int answer = kAnswerCancel;
    bool expected = false;
    std::optional<std::string> wanted;
    std::function<void(const Ui::Box&)> hook;
    {
        Hold hold(S().mutex);
        S().boxes.push_back(box);
        auto& queue = S().expectedBoxes;
        if (!queue.empty()) {
            wanted = queue.front().text;
            const std::vector<std::string>& others = queue.front().others;
            // A box that does not match leaves the expectation for a later box.
            if (*wanted == box.text || std::find(others.begin(), others.end(), box.text) != others.end()) {
                answer = queue.front().answer;
                expected = true;
                queue.pop_front();
            }
        }
        hook = S().boxHook;
    }
    // Notified after the box is recorded, so a thread in waitForBoxes sees the new count when it
    // wakes.
    S().boxShown.notify_all();
    if (!expected) {
        ADD_FAILURE() << "unexpected message box \"" << box.text << "\" titled \"" << box.title << "\""
                      << (wanted ? ", expected \"" + *wanted + "\"" : std::string(" (none expected)"));
    }
    // The hook runs without the lock and after the answer is fixed, so it cannot change what this
    // box returns.
    if (hook) hook(box);
    TellBoxAnswer(owner, text, title, flags, answer);
    return answer;
}

void AddSystemMenuItem(WindowHandle dialog, std::uintptr_t command, const char* text) {
    Hold hold(S().mutex);
    S().menuItems.push_back({dialog, command, Text(text)});
}

bool CopyToClipboard(WindowHandle, const char* text) {
    Hold hold(S().mutex);
    S().clipboard = Text(text);
    return true;
}

bool ShowOpenFileDialog(FileDialogRequest* request) { return ShowFileDialog(request, false); }

bool ShowSaveFileDialog(FileDialogRequest* request) { return ShowFileDialog(request, true); }

void PostDialogMessage(WindowHandle dialog, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
    Hold hold(S().mutex);
    Ui::PostedMessage m{dialog, message, wParam, lParam};
    S().queue.push_back(m);
    S().postedHistory.push_back(m);
}

std::uint32_t WaitForThreadOnDialog(ThreadHandle thread, std::uint32_t timeoutMs) {
    // Other threads' dialog calls run on their own threads here: nothing to pump.
    return WaitForThread(thread, timeoutMs);
}

void NotifyDeviceChange() {
    constexpr std::uintptr_t kDevicesChanged = 0x0007;
    Hold hold(S().mutex);
    for (const Ui::DialogInfo& info : S().created) {
        if (S().dialog(info.handle)->ended) continue;
        Ui::PostedMessage m{info.handle, kMsgDeviceChange, kDevicesChanged, 0};
        S().queue.push_back(m);
        S().postedHistory.push_back(m);
    }
}

}  // namespace plat

