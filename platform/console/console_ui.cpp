#include "platform/console/console_ui.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>

#include "platform/console/console_format.h"
#include "platform/console/console_output.h"
#include "platform/kernel.h"
#include "platform/translation.h"
#include "resources/dialog_templates.h"
#include "resources/resource_ids.h"

namespace console {

namespace {

struct Dialog {
    int templateId = 0;
    plat::DialogProc proc = nullptr;
    bool ended = false;
    std::intptr_t result = 0;
    std::map<int, std::string> texts;  // controls with an id, by id
    std::map<int, std::string> lastShown;  // the last text that was not empty, by id
};

struct Posted {
    plat::WindowHandle dialog;
    std::uint32_t message;
    std::uintptr_t wParam;
    std::intptr_t lParam;
};

struct State {
    std::mutex mutex;
    std::condition_variable posted;
    std::uintptr_t nextHandle = 0x10000;
    std::map<plat::WindowHandle, Dialog> dialogs;
    std::map<plat::WindowHandle, std::pair<plat::WindowHandle, int>> controls;  // handle -> dialog, id
    std::map<int, std::function<void(plat::WindowHandle)>> modalScripts;
    std::deque<Posted> queue;
    Answers answers;
    Outcome outcome;
};

State& S() {
    static State state;
    return state;
}

using Hold = std::lock_guard<std::mutex>;

const char* Text(const char* s) { return s ? s : ""; }

plat::WindowHandle NewHandle() {
    auto handle = reinterpret_cast<plat::WindowHandle>(S().nextHandle);
    S().nextHandle += 0x10;
    return handle;
}

// The user's name for the file in place of the temporary one that stands
// for a stream: a path the user never gave is no use to them.
std::string AsGiven(std::string text) {
    std::string path, shown;
    {
        Hold hold(S().mutex);
        path = S().answers.filePath.value_or("");
        shown = S().answers.filePathShown;
    }
    if (path.empty() || shown.empty()) return text;
    for (std::size_t at = 0; (at = text.find(path, at)) != std::string::npos; at += shown.size())
        text.replace(at, path.size(), shown);
    return text;
}

// A box's title or text as the job gave it: in English, or in the owner's
// language (the job translates its own words; they are not ours to mark).
bool Says(const std::string& shown, const char* english) {
    return shown == english || shown == plat::Tr(english);
}

// A message box that tells of a failure: the error box, anything with the
// stop icon, the failed readback and the short data report. Titles come in
// the owner's language (the jobs mark them where they show them).
bool IsFailureBox(const std::string& text, const std::string& title, std::uint32_t flags) {
    return Says(title, "Error") || (flags & 0xF0) == plat::kBoxIconStop || Says(title, "Write Flash") ||
           Says(text, "WriteFail");
}

// An answer of yes, in English or in the owner's language.
bool IsYes(const std::string& reply) {
    if (reply == "y" || reply == "Y" || reply == "yes" || reply == "YES") return true;
    // TRANSLATORS: the short answer of yes that a question on the terminal takes, as in "[y/N]".
    const std::string y = plat::TrC("answer", "y");
    // TRANSLATORS: the long answer of yes that a question on the terminal takes.
    const std::string yes = plat::TrC("answer", "yes");
    auto same = [](const std::string& a, const std::string& b) {
        if (a.size() != b.size() || a.empty()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
                return false;
        return true;
    };
    return same(reply, y) || same(reply, yes);
}

int AskQuestion(const std::string& line, const Answers& answers) {
    if (answers.yes) {
        // TRANSLATORS: a question answered by the command line's option; OK and --yes stay as they are.
        Output().line(Format(plat::Tr("%s -> OK (--yes)"), line.c_str()));
        return plat::kAnswerOk;
    }
    if (!answers.interactive) {
        Output().errorLine(line);
        Output().errorLine(plat::Tr("Not confirmed: stdin is not a terminal; pass --yes to answer OK."));
        return plat::kAnswerCancel;
    }
    // TRANSLATORS: a question on the terminal; y is the answer of yes (translated with it), N the default no.
    std::string reply = Output().ask(Format(plat::Tr("%s [y/N] "), line.c_str()));
    return IsYes(reply) ? plat::kAnswerOk : plat::kAnswerCancel;
}

bool CopyOut(const std::string& value, char* buffer, std::uint32_t size) {
    if (!buffer || value.size() + 1 > size) return false;
    std::memcpy(buffer, value.c_str(), value.size() + 1);
    return true;
}

// The chosen file as a file dialog returns it, the path as given (the
// default extension is the dialog's, for names typed into it): the title
// is the name without its folder, and the extension offset points after
// the name's last dot, or at its end.
bool AnswerFileDialog(plat::FileDialogRequest* request, bool save) {
    std::optional<std::string> chosen;
    bool replace = false;
    std::string type;
    {
        Hold hold(S().mutex);
        chosen = S().answers.filePath;
        replace = S().answers.replace;
        type = S().answers.fileType;
    }
    if (!request || !chosen) return false;
    std::string path = *chosen;
    std::size_t slash = path.find_last_of("/\\");
    std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    if (!CopyOut(path, request->path, request->pathSize) ||
        (request->fileTitle && !CopyOut(path.substr(nameStart), request->fileTitle, request->fileTitleSize))) {
        fail(Format(plat::Tr("the path %s is too long."), path.c_str()));
        return false;
    }
    std::size_t dot = path.find_last_of('.');
    std::size_t extension = dot != std::string::npos && dot >= nameStart ? dot + 1 : path.size();
    request->extensionOffset = static_cast<std::uint16_t>(extension);
    request->replaceConfirmed = save && replace;
    if (!type.empty() && request->filter) {
        // The type's name as the dialog lists it: in English, or in the
        // owner's language where the list is translated.
        const std::string translated = plat::Tr(type.c_str());
        std::uint32_t index = 1, found = 0;
        for (const char* at = request->filter; *at && !found; ++index) {
            const std::string_view description(at);
            if (description.starts_with(type) || description.starts_with(translated)) found = index;
            at += std::strlen(at) + 1;
            at += std::strlen(at) + 1;
        }
        // The type asked for decides what the file holds: without it the
        // file would be saved in another form, as if it had been asked for.
        if (!found) {
            fail(Format(plat::Tr("the file dialog offers no type %s; nothing was chosen."), type.c_str()));
            return false;
        }
        request->filterIndex = found;
    }
    return true;
}

// What the program shows on its dialogs reaches the user as lines.
void Show(int templateId, int id, const std::string& given) {
    const std::string text = AsGiven(given);
    if (templateId == res::kSaveUserDataDialog && id == res::kTotalPointsText) Output().line(text);
    if (templateId != res::kMainDialog) return;
    if (id == res::kStatusText)
        Output().progress(text);
    else if ((id == res::kVersionText || id == res::kSectorText) && !text.empty())
        Output().line(text);
}

std::optional<Posted> TakePosted() {
    Hold hold(S().mutex);
    while (!S().queue.empty()) {
        Posted m = S().queue.front();
        S().queue.pop_front();
        auto it = S().dialogs.find(m.dialog);
        if (it != S().dialogs.end() && !it->second.ended) return m;
    }
    return std::nullopt;
}

plat::DialogProc ProcOf(plat::WindowHandle dialog) {
    Hold hold(S().mutex);
    auto it = S().dialogs.find(dialog);
    return it == S().dialogs.end() || it->second.ended ? nullptr : it->second.proc;
}

char appIconToken;

}  // namespace

void configure(const Answers& answers) {
    Hold hold(S().mutex);
    S().dialogs.clear();
    S().controls.clear();
    S().queue.clear();
    S().answers = answers;
    S().outcome = Outcome{};
}

Outcome outcome() {
    Hold hold(S().mutex);
    return S().outcome;
}

void onModalDialog(int templateId, std::function<void(plat::WindowHandle)> script) {
    Hold hold(S().mutex);
    S().modalScripts[templateId] = std::move(script);
}

plat::WindowHandle openDialog(int templateId, plat::DialogProc proc) {
    const res::DialogTemplate* tmpl = res::FindDialogTemplate(templateId);
    if (!tmpl) return nullptr;
    plat::WindowHandle handle;
    {
        Hold hold(S().mutex);
        handle = NewHandle();
        Dialog d;
        d.templateId = templateId;
        d.proc = proc;
        for (int i = 0; i < tmpl->controlCount; ++i) {
            const res::ControlTemplate& ct = tmpl->controls[i];
            if (ct.id == -1) continue;
            d.texts[ct.id] = Text(ct.text);
            S().controls[NewHandle()] = {handle, ct.id};
        }
        S().dialogs.emplace(handle, std::move(d));
    }
    if (proc) proc(handle, plat::kMsgInitDialog, 0, 0);
    return handle;
}

std::intptr_t send(plat::WindowHandle dialog, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
    plat::DialogProc proc = ProcOf(dialog);
    return proc ? proc(dialog, message, wParam, lParam) : 0;
}

bool ended(plat::WindowHandle dialog) {
    Hold hold(S().mutex);
    auto it = S().dialogs.find(dialog);
    return it == S().dialogs.end() || it->second.ended;
}

std::string text(plat::WindowHandle dialog, int id) {
    Hold hold(S().mutex);
    auto it = S().dialogs.find(dialog);
    if (it == S().dialogs.end()) return {};
    auto control = it->second.texts.find(id);
    return control == it->second.texts.end() ? std::string{} : control->second;
}

std::string lastShownText(plat::WindowHandle dialog, int id) {
    Hold hold(S().mutex);
    auto it = S().dialogs.find(dialog);
    if (it == S().dialogs.end()) return {};
    auto control = it->second.lastShown.find(id);
    return control == it->second.lastShown.end() ? std::string{} : control->second;
}

int pump() {
    int delivered = 0;
    while (std::optional<Posted> m = TakePosted()) {
        if (plat::DialogProc proc = ProcOf(m->dialog)) proc(m->dialog, m->message, m->wParam, m->lParam);
        ++delivered;
    }
    return delivered;
}

void pumpUntil(const std::function<bool()>& done) {
    for (;;) {
        pump();
        if (done()) return;
        std::unique_lock hold(S().mutex);
        // Some conditions (a thread's end) come without a message: look again now and then.
        S().posted.wait_for(hold, std::chrono::milliseconds(20), [] { return !S().queue.empty(); });
    }
}

void note(const std::string& line) { Output().line(line); }

void fail(const std::string& given) {
    const std::string text = AsGiven(given);
    // TRANSLATORS: the start of every failure the program reports on the terminal.
    Output().errorLine(Format(plat::Tr("Error: %s"), text.c_str()));
    Hold hold(S().mutex);
    ++S().outcome.errors;
    S().outcome.lastError = text;
}

void setQuiet(bool quiet) { Output().setQuiet(quiet); }

std::string lastLine() { return Output().lastLine(); }

}  // namespace console

namespace plat {

using namespace console;

IconHandle LoadAppIcon(InstanceHandle, int) { return reinterpret_cast<IconHandle>(&appIconToken); }
void RegisterControlClasses() {}

std::intptr_t RunModalDialog(InstanceHandle, int templateId, WindowHandle, DialogProc proc, std::intptr_t) {
    WindowHandle dialog = openDialog(templateId, proc);
    if (!dialog) return -1;
    std::function<void(WindowHandle)> script;
    {
        Hold hold(S().mutex);
        auto it = S().modalScripts.find(templateId);
        if (it != S().modalScripts.end()) script = it->second;
    }
    if (!ended(dialog)) {
        if (script)
            script(dialog);
        else
            pumpUntil([dialog] { return ended(dialog); });
    }
    Hold hold(S().mutex);
    Dialog& d = S().dialogs[dialog];
    if (!d.ended) {
        d.ended = true;
        d.result = -1;
    }
    return d.result;
}

void EndDialog(WindowHandle dialog, std::intptr_t result) {
    Hold hold(S().mutex);
    auto it = S().dialogs.find(dialog);
    if (it == S().dialogs.end()) return;
    it->second.ended = true;
    it->second.result = result;
}

WindowHandle GetDialogItem(WindowHandle dialog, int id) {
    Hold hold(S().mutex);
    for (const auto& [handle, owner] : S().controls)
        if (owner.first == dialog && owner.second == id) return handle;
    return nullptr;
}

void SetDialogItemText(WindowHandle dialog, int id, const char* text) {
    int templateId = 0;
    {
        Hold hold(S().mutex);
        auto it = S().dialogs.find(dialog);
        if (it == S().dialogs.end()) return;
        auto control = it->second.texts.find(id);
        if (control == it->second.texts.end()) return;
        control->second = Text(text);
        if (!control->second.empty()) it->second.lastShown[id] = control->second;
        templateId = it->second.templateId;
    }
    Show(templateId, id, Text(text));
}

void GetDialogItemText(WindowHandle dialog, int id, char* text, int size) {
    if (!text || size <= 0) return;
    std::string value = console::text(dialog, id);
    std::size_t n = std::min(value.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(text, value.data(), n);
    text[n] = '\0';
}

// Which buttons are enabled and where a bar stands shows in the lines already.
void EnableDialogItem(WindowHandle, int, bool) {}
// Nothing here is ever pressed or focused.
bool IsDialogItemEnabled(WindowHandle, int) { return false; }
void SetDialogFocus(WindowHandle, int) {}
void SetProgressRange(WindowHandle, int, int) {}
void SetProgressPosition(WindowHandle, int) {}
void SetWindowCaption(WindowHandle, const char*) {}
void SetWindowIcon(WindowHandle, IconHandle) {}
void RepaintWindow(WindowHandle) {}
void KeepWindowsResponsive() {}
// A terminal has no window menu, and its own way to copy what it shows.
void AddSystemMenuItem(WindowHandle, std::uintptr_t, const char*) {}
bool CopyToClipboard(WindowHandle, const char*) { return false; }
// A terminal has no session screen to name the download on.
void HoldSessionForDownload(WindowHandle, const char*) {}
void ReleaseSessionHold(WindowHandle) {}

int ShowMessageBox(WindowHandle, const char* text, const char* title, std::uint32_t flags) {
    std::string body = AsGiven(Text(text)), heading = Text(title);
    // "Error opening file." says what it is without a second "Error".
    // TRANSLATORS: a message box on the terminal: its title, then its text.
    std::string line = body.starts_with(heading) ? body : Format(plat::Tr("%s: %s"), heading.c_str(), body.c_str());
    if ((flags & 0x0F) == kBoxOkCancel) {
        Answers answers;
        {
            Hold hold(S().mutex);
            answers = S().answers;
        }
        int answer = AskQuestion(line, answers);
        if (answer != kAnswerOk) {
            Hold hold(S().mutex);
            ++S().outcome.declined;
        }
        return answer;
    }
    if (Says(heading, "IMPORTANT REMARK!")) {
        Hold hold(S().mutex);
        if (S().answers.withoutDeviceRemarks) return kAnswerOk;
    }
    if (IsFailureBox(body, heading, flags)) {
        Output().errorLine(line);
        Hold hold(S().mutex);
        ++S().outcome.errors;
        S().outcome.lastError = body;
    } else {
        Output().line(line);
    }
    return kAnswerOk;
}

bool ShowOpenFileDialog(FileDialogRequest* request) { return AnswerFileDialog(request, false); }
bool ShowSaveFileDialog(FileDialogRequest* request) { return AnswerFileDialog(request, true); }

void PostDialogMessage(WindowHandle dialog, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
    {
        Hold hold(S().mutex);
        S().queue.push_back({dialog, message, wParam, lParam});
    }
    S().posted.notify_all();
}

std::uint32_t WaitForThreadOnDialog(ThreadHandle thread, std::uint32_t timeoutMs) {
    // Other threads' dialog calls run on their own threads here: nothing to serve.
    return WaitForThread(thread, timeoutMs);
}

void NotifyDeviceChange() {
    constexpr std::uintptr_t kDevicesChanged = 0x0007;
    {
        Hold hold(S().mutex);
        for (const auto& [handle, d] : S().dialogs)
            if (!d.ended) S().queue.push_back({handle, kMsgDeviceChange, kDevicesChanged, 0});
    }
    S().posted.notify_all();
}

}  // namespace plat
