/*
 * Holds the scripted user interface's shared state and gives tests their view of it. CreateDialog
 * builds a dialog from its resource template, giving the dialog and each addressable control a
 * handle from one counter, then sends the init message; the platform functions change these
 * records, while the Ui methods read them, drive dialogs through send, command and pumpPosted, and
 * queue expected message boxes and file dialogs. Every access takes the one mutex of S(), and
 * dialog procedures, scripts and hooks are called with it released, so they may call back in.
 */
#include "platform/scripted/scripted_ui.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/scripted/scripted_state.h"
#include "resources/dialog_templates.h"
#include "resources/resource_ids.h"

namespace scripted {

namespace detail {

// A function-local static, so the state is built on first use from any thread and shared by the Ui
// methods and the platform functions.
State& S() {
    static State state;
    return state;
}

plat::WindowHandle CreateDialog(int templateId, plat::WindowHandle owner, plat::DialogProc proc,
                                std::intptr_t param) {
    const res::DialogTemplate* tmpl = res::FindDialogTemplate(templateId);
    if (!tmpl) {
        ADD_FAILURE() << "no dialog template " << templateId;
        return nullptr;
    }
    plat::WindowHandle handle;
    {
        Hold hold(S().mutex);
        // The dialog takes its handle before its controls, so a dialog's handle is below those of
        // its controls.
        handle = S().newHandle();
        Dialog d;
        d.templateId = templateId;
        d.proc = proc;
        d.param = param;
        d.caption = Text(tmpl->caption);
        for (int i = 0; i < tmpl->controlCount; ++i) {
            const res::ControlTemplate& ct = tmpl->controls[i];
            // Controls with id -1 get no handle or record and cannot be addressed.
            if (ct.id == -1) continue;
            plat::WindowHandle controlHandle = S().newHandle();
            Control c;
            c.id = ct.id;
            c.dialog = handle;
            c.text = Text(ct.text);
            S().controls.emplace(controlHandle, std::move(c));
            d.controls.emplace(ct.id, controlHandle);
        }
        S().dialogs.emplace(handle, std::move(d));
        S().created.push_back({handle, templateId, owner});
    }
    // The procedure runs after the lock is released, since its init handler may call platform
    // functions that lock the mutex.
    if (proc) proc(handle, plat::kMsgInitDialog, 0, param);
    return handle;
}

}  // namespace detail

using namespace detail;

namespace {

// Dialogs and controls as the test asks about them: a handle that is not a
// dialog is a mistake in the test, a control the template lacks reads as default.
const Dialog* QueryDialog(plat::WindowHandle handle) {
    const Dialog* d = S().dialog(handle);
    if (!d) ADD_FAILURE() << "no dialog with handle " << handle;
    return d;
}

const Control* QueryControl(plat::WindowHandle dialogHandle, int id) {
    const Dialog* d = QueryDialog(dialogHandle);
    if (!d) return nullptr;
    auto it = d->controls.find(id);
    return it == d->controls.end() ? nullptr : S().control(it->second);
}

// The procedure travels with the message so it can be called after TakePosted has released the
// lock.
struct Delivery {
    Ui::PostedMessage message;
    plat::DialogProc proc;
};

// The next queued message whose dialog is still open; drops the others.
std::optional<Delivery> TakePosted() {
    Hold hold(S().mutex);
    while (!S().queue.empty()) {
        Ui::PostedMessage m = S().queue.front();
        S().queue.pop_front();
        const Dialog* d = S().dialog(m.dialog);
        if (d && !d->ended) return Delivery{m, d->proc};
    }
    return std::nullopt;
}

// The one icon handle LoadAppIcon hands out.
char appIconToken;

}  // namespace

Ui& Ui::instance() {
    static Ui ui;
    return ui;
}

// Clears every record, script, hook and expectation under the lock; handles given out before
// become unknown, so later platform calls on them record misses or are ignored.
void Ui::reset() {
    Hold hold(S().mutex);
    State& s = S();
    s.dialogs.clear();
    s.controls.clear();
    s.created.clear();
    s.modalScripts.clear();
    s.queue.clear();
    s.postedHistory.clear();
    s.missing.clear();
    s.boxes.clear();
    s.expectedBoxes.clear();
    s.boxHook = nullptr;
    s.fileDialogHook = nullptr;
    s.keptResponsive = 0;
    s.sessionHolds.clear();
    s.fileDialogs.clear();
    s.expectedFileDialogs.clear();
    s.iconIds.clear();
    s.classesRegistered = false;
    s.menuItems.clear();
    s.clipboard.reset();
}

// Stores one script per template, replacing any earlier one; it runs on each modal run of that
// template until reset().
void Ui::onModalDialog(int templateId, std::function<void(plat::WindowHandle)> script) {
    Hold hold(S().mutex);
    S().modalScripts[templateId] = std::move(script);
}

// Opens a dialog with no owner and no script; it stays open until the program or a test command
// ends it.
plat::WindowHandle Ui::openDialog(int templateId, plat::DialogProc proc, std::intptr_t param) {
    return CreateDialog(templateId, nullptr, proc, param);
}

std::vector<Ui::DialogInfo> Ui::dialogs() const {
    Hold hold(S().mutex);
    return S().created;
}

// The newest main dialog in creation order, even one that has ended; null if none was created
// since reset().
plat::WindowHandle Ui::mainDialog() const {
    Hold hold(S().mutex);
    for (auto it = S().created.rbegin(); it != S().created.rend(); ++it)
        if (it->templateId == res::kMainDialog) return it->handle;
    return nullptr;
}

bool Ui::ended(plat::WindowHandle dialog) const {
    Hold hold(S().mutex);
    const Dialog* d = QueryDialog(dialog);
    return d && d->ended;
}

std::intptr_t Ui::result(plat::WindowHandle dialog) const {
    Hold hold(S().mutex);
    const Dialog* d = QueryDialog(dialog);
    return d ? d->result : 0;
}

std::string Ui::caption(plat::WindowHandle dialog) const {
    Hold hold(S().mutex);
    const Dialog* d = QueryDialog(dialog);
    return d ? d->caption : std::string{};
}

plat::IconHandle Ui::icon(plat::WindowHandle dialog) const {
    Hold hold(S().mutex);
    const Dialog* d = QueryDialog(dialog);
    return d ? d->icon : nullptr;
}

std::vector<std::string> Ui::sessionHolds() const {
    Hold hold(S().mutex);
    return S().sessionHolds;
}

int Ui::keptResponsiveCount() const {
    Hold hold(S().mutex);
    return S().keptResponsive;
}

int Ui::repaintCount(plat::WindowHandle dialog) const {
    Hold hold(S().mutex);
    const Dialog* d = QueryDialog(dialog);
    return d ? d->repaints : 0;
}

// The procedure is copied under the lock and called after releasing it; an unknown or ended dialog
// fails the test and gets 0.
std::intptr_t Ui::send(plat::WindowHandle dialog, std::uint32_t message, std::uintptr_t wParam,
                       std::intptr_t lParam) {
    plat::DialogProc proc = nullptr;
    {
        Hold hold(S().mutex);
        const Dialog* d = QueryDialog(dialog);
        if (!d) return 0;
        if (d->ended) {
            ADD_FAILURE() << "message " << message << " sent to dialog " << d->templateId << " after it ended";
            return 0;
        }
        proc = d->proc;
    }
    return proc ? proc(dialog, message, wParam, lParam) : 0;
}

std::intptr_t Ui::command(plat::WindowHandle dialog, int id) {
    return send(dialog, plat::kMsgCommand, static_cast<std::uintptr_t>(id), 0);
}

// Runs until TakePosted finds nothing, so messages posted by the handlers themselves are delivered
// in the same call; returns how many were delivered.
int Ui::pumpPosted() {
    int delivered = 0;
    while (std::optional<Delivery> next = TakePosted()) {
        const PostedMessage& m = next->message;
        if (next->proc) next->proc(m.dialog, m.message, m.wParam, m.lParam);
        ++delivered;
    }
    return delivered;
}

// After the deadline one more pump and check run, so a condition met by the last messages still
// counts; with timeoutMs 0 it pumps and checks twice.
bool Ui::pumpUntil(const std::function<bool()>& done, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        pumpPosted();
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) break;
        // Real time on purpose: the sleep hook of the system's own sleeps must not shorten it.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    pumpPosted();
    return done();
}

// Only the messages not yet delivered; posted() gives all of them.
std::size_t Ui::postedCount() const {
    Hold hold(S().mutex);
    return S().queue.size();
}

std::vector<Ui::PostedMessage> Ui::posted() const {
    Hold hold(S().mutex);
    return S().postedHistory;
}

void Ui::setText(plat::WindowHandle dialog, int id, const std::string& text) {
    Hold hold(S().mutex);
    // Not a miss of the program's: a mistake in the test.
    auto* c = const_cast<Control*>(QueryControl(dialog, id));
    // Typing adds no textHistory entry, which records only what the program wrote; a missing
    // control fails here only when the dialog exists, since QueryDialog already failed otherwise.
    if (c)
        c->text = text;
    else if (S().dialog(dialog))
        ADD_FAILURE() << "dialog has no control " << id << " to type into";
}

std::string Ui::text(plat::WindowHandle dialog, int id) const {
    Hold hold(S().mutex);
    const Control* c = QueryControl(dialog, id);
    return c ? c->text : std::string{};
}

std::vector<std::string> Ui::textHistory(plat::WindowHandle dialog, int id) const {
    Hold hold(S().mutex);
    const Control* c = QueryControl(dialog, id);
    return c ? c->textHistory : std::vector<std::string>{};
}

bool Ui::enabled(plat::WindowHandle dialog, int id) const {
    Hold hold(S().mutex);
    const Control* c = QueryControl(dialog, id);
    return c && c->enabled;
}

// Unlike the other queries, an unknown dialog gives nullopt without a failure, as does a dialog
// whose focus was never set.
std::optional<int> Ui::focus(plat::WindowHandle dialog) const {
    Hold hold(S().mutex);
    const Dialog* d = S().dialog(dialog);
    return d ? d->focus : std::nullopt;
}

std::vector<bool> Ui::enableHistory(plat::WindowHandle dialog, int id) const {
    Hold hold(S().mutex);
    const Control* c = QueryControl(dialog, id);
    return c ? c->enableHistory : std::vector<bool>{};
}

std::pair<int, int> Ui::progressRange(plat::WindowHandle dialog, int id) const {
    Hold hold(S().mutex);
    const Control* c = QueryControl(dialog, id);
    // A missing control gives 0 to 0, not the 0 to 100 a new control starts with.
    return c ? std::pair{c->low, c->high} : std::pair{0, 0};
}

int Ui::progressPosition(plat::WindowHandle dialog, int id) const {
    Hold hold(S().mutex);
    const Control* c = QueryControl(dialog, id);
    return c ? c->position : 0;
}

std::vector<int> Ui::progressHistory(plat::WindowHandle dialog, int id) const {
    Hold hold(S().mutex);
    const Control* c = QueryControl(dialog, id);
    return c ? c->progressHistory : std::vector<int>{};
}

std::vector<int> Ui::missingControlCalls() const {
    Hold hold(S().mutex);
    return S().missing;
}

void Ui::expectBox(std::string text, int answer) {
    Hold hold(S().mutex);
    S().expectedBoxes.push_back({std::move(text), answer});
}

// The first text is the one pendingExpectations reports, the rest are alternatives; an empty list
// queues nothing.
void Ui::expectBoxOf(std::vector<std::string> texts, int answer) {
    if (texts.empty()) return;
    Hold hold(S().mutex);
    std::string first = texts.front();
    texts.erase(texts.begin());
    S().expectedBoxes.push_back({std::move(first), answer, std::move(texts)});
}

std::vector<Ui::Box> Ui::boxes() const {
    Hold hold(S().mutex);
    return S().boxes;
}

// Counts every box since reset(), not only new ones; the predicate is checked under the lock each
// time ShowMessageBox notifies.
bool Ui::waitForBoxes(std::size_t count, int timeoutMs) const {
    std::unique_lock<std::mutex> hold(S().mutex);
    return S().boxShown.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                                 [count] { return S().boxes.size() >= count; });
}

std::vector<std::string> Ui::pendingExpectations() const {
    Hold hold(S().mutex);
    std::vector<std::string> texts;
    for (const ExpectedBox& e : S().expectedBoxes) texts.push_back(e.text);
    return texts;
}

void Ui::onFileDialog(std::function<void(const FileDialog&)> hook) {
    Hold hold(S().mutex);
    S().fileDialogHook = std::move(hook);
}

void Ui::onBox(std::function<void(const Box&)> hook) {
    Hold hold(S().mutex);
    S().boxHook = std::move(hook);
}

// An empty path makes the dialog a cancel, so ShowFileDialog returns false.
void Ui::expectFileDialog(std::optional<std::string> path) {
    Hold hold(S().mutex);
    S().expectedFileDialogs.push_back({std::move(path), false, {}});
}

// type is matched as a prefix of a filter description.
void Ui::expectFileDialogOfType(std::string path, std::string type) {
    Hold hold(S().mutex);
    S().expectedFileDialogs.push_back({std::move(path), false, std::move(type)});
}

// Only a save dialog reports this confirmation back.
void Ui::expectReplacingFileDialog(std::string path) {
    Hold hold(S().mutex);
    S().expectedFileDialogs.push_back({std::move(path), true, {}});
}

std::vector<Ui::FileDialog> Ui::fileDialogs() const {
    Hold hold(S().mutex);
    return S().fileDialogs;
}

std::size_t Ui::pendingFileDialogs() const {
    Hold hold(S().mutex);
    return S().expectedFileDialogs.size();
}

std::vector<Ui::MenuItem> Ui::systemMenuItems(plat::WindowHandle dialog) const {
    Hold hold(S().mutex);
    std::vector<MenuItem> items;
    for (const MenuItem& item : S().menuItems)
        if (item.dialog == dialog) items.push_back(item);
    return items;
}

// systemMenuItems releases the lock before send takes it again; the first item with the text wins,
// and its command goes as the system-command wParam.
bool Ui::chooseSystemMenuItem(plat::WindowHandle dialog, const std::string& text) {
    for (const MenuItem& item : systemMenuItems(dialog))
        if (item.text == text) {
            send(dialog, plat::kMsgSysCommand, item.command, 0);
            return true;
        }
    ADD_FAILURE() << "the window's menu has no item \"" << text << "\"";
    return false;
}

std::optional<std::string> Ui::clipboard() const {
    Hold hold(S().mutex);
    return S().clipboard;
}

// The address of a static char: non-null and the same on every call, with no lock needed.
plat::IconHandle Ui::appIcon() const { return reinterpret_cast<plat::IconHandle>(&appIconToken); }

std::vector<int> Ui::loadedIconIds() const {
    Hold hold(S().mutex);
    return S().iconIds;
}

bool Ui::controlClassesRegistered() const {
    Hold hold(S().mutex);
    return S().classesRegistered;
}

}  // namespace scripted
