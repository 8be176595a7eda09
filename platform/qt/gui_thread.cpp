#include "platform/qt/gui_thread.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/kernel.h"

namespace vzqt {

namespace {

const QEvent::Type kRunCallsEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
const QEvent::Type kDeliverEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// A call that a thread waits for points at its caller's function; a posted
// one owns its function and is freed once it has run.
struct PendingCall {
    const std::function<void()>* fn;
    bool done = false;
    std::function<void()> owned;
    bool posted = false;
};

// A thread that posts faster than the GUI thread can carry out waits for
// room, so the window never falls far behind what it was told.
constexpr int kMostPostedCalls = 64;
int postedCalls = 0;  // under callMutex

std::mutex callMutex;
std::condition_variable callDone;    // a queued call has run
std::condition_variable callQueued;  // a call waits in the queue
std::deque<PendingCall*> calls;

std::mutex postMutex;
std::deque<PostedMessage> posted;
std::vector<plat::WindowHandle> openDialogs;

// Above 0 while the GUI thread waits for a thread: posted messages stay queued.
int deliverySuspended = 0;

void RunQueuedCalls();
void DeliverPostedMessages();

// Lives on the GUI thread and wakes it for queued calls and posted messages.
class Dispatcher : public QObject {
protected:
    bool event(QEvent* e) override {
        if (e->type() == kRunCallsEvent) {
            RunQueuedCalls();
            return true;
        }
        if (e->type() == kDeliverEvent) {
            DeliverPostedMessages();
            return true;
        }
        return QObject::event(e);
    }
};

QObject* TheDispatcher() {
    static QObject* dispatcher = [] {
        auto* object = new Dispatcher;
        object->moveToThread(QCoreApplication::instance()->thread());
        return object;
    }();
    return dispatcher;
}

void Wake(QEvent::Type type) { QCoreApplication::postEvent(TheDispatcher(), new QEvent(type)); }

void RunQueuedCalls() {
    for (;;) {
        PendingCall* call;
        {
            std::lock_guard<std::mutex> hold(callMutex);
            if (calls.empty()) return;
            call = calls.front();
            calls.pop_front();
        }
        if (call->posted) {
            call->owned();
            delete call;
            std::lock_guard<std::mutex> hold(callMutex);
            --postedCalls;
        } else {
            (*call->fn)();
            std::lock_guard<std::mutex> hold(callMutex);
            call->done = true;
        }
        callDone.notify_all();
    }
}

// One message at a time: a procedure that opens a modal loop lets the
// messages behind it be delivered from there, in order.
void DeliverPostedMessages() {
    while (deliverySuspended == 0) {
        PostedMessage message{};
        {
            std::lock_guard<std::mutex> hold(postMutex);
            if (posted.empty()) return;
            message = posted.front();
            posted.pop_front();
        }
        DeliverPostedMessage(message);
    }
}

}  // namespace

bool OnGuiThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void CallOnGui(const std::function<void()>& fn) {
    // Without an application there is no GUI thread to hand the call to.
    if (OnGuiThread() || !QCoreApplication::instance()) {
        fn();
        return;
    }
    PendingCall call{&fn, false, {}, false};
    {
        std::lock_guard<std::mutex> hold(callMutex);
        calls.push_back(&call);
    }
    callQueued.notify_all();
    Wake(kRunCallsEvent);
    std::unique_lock<std::mutex> hold(callMutex);
    callDone.wait(hold, [&call] { return call.done; });
}

void PostToGui(std::function<void()> fn) {
    if (OnGuiThread() || !QCoreApplication::instance()) {
        fn();
        return;
    }
    auto* call = new PendingCall{nullptr, false, std::move(fn), true};
    {
        std::unique_lock<std::mutex> hold(callMutex);
        callDone.wait(hold, [] { return postedCalls < kMostPostedCalls; });
        ++postedCalls;
        calls.push_back(call);
    }
    callQueued.notify_all();
    Wake(kRunCallsEvent);
}

std::uint32_t WaitForThreadServingCalls(plat::ThreadHandle thread, std::uint32_t timeoutMs) {
    if (!OnGuiThread()) return plat::WaitForThread(thread, timeoutMs);
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    ++deliverySuspended;
    std::uint32_t outcome;
    for (;;) {
        RunQueuedCalls();
        outcome = plat::WaitForThread(thread, 0);
        if (outcome != plat::kWaitTimeout) break;
        if (timeoutMs != plat::kInfinite && Clock::now() >= deadline) break;
        // Woken at once by a new call; the thread's end is seen within 2 ms.
        std::unique_lock<std::mutex> hold(callMutex);
        callQueued.wait_for(hold, std::chrono::milliseconds(2), [] { return !calls.empty(); });
    }
    // What the thread posted last lands before the waiter goes on.
    if (outcome != plat::kWaitTimeout) RunQueuedCalls();
    if (--deliverySuspended == 0) {
        std::lock_guard<std::mutex> hold(postMutex);
        if (!posted.empty()) Wake(kDeliverEvent);
    }
    return outcome;
}

void ProcessPaintEvents() {
    if (!OnGuiThread()) return;
    // Often enough that the window manager and the user see it alive; the
    // polls come every millisecond.
    using Clock = std::chrono::steady_clock;
    static Clock::time_point last;
    const auto now = Clock::now();
    if (now - last < std::chrono::milliseconds(30)) return;
    last = now;
    // Our own posted messages wait for the job's end, as they would without
    // this; user input waits in the queue.
    ++deliverySuspended;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (--deliverySuspended == 0) {
        std::lock_guard<std::mutex> hold(postMutex);
        if (!posted.empty()) Wake(kDeliverEvent);
    }
}

void PostMessage(const PostedMessage& message) {
    if (!QCoreApplication::instance()) return;
    {
        std::lock_guard<std::mutex> hold(postMutex);
        posted.push_back(message);
    }
    Wake(kDeliverEvent);
}

void PostToOpenDialogs(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
    if (!QCoreApplication::instance()) return;
    {
        std::lock_guard<std::mutex> hold(postMutex);
        if (openDialogs.empty()) return;
        for (plat::WindowHandle dialog : openDialogs) posted.push_back({dialog, message, wParam, lParam});
    }
    Wake(kDeliverEvent);
}

void AddOpenDialog(plat::WindowHandle dialog) {
    std::lock_guard<std::mutex> hold(postMutex);
    openDialogs.push_back(dialog);
}

void RemoveOpenDialog(plat::WindowHandle dialog) {
    std::lock_guard<std::mutex> hold(postMutex);
    openDialogs.erase(std::remove(openDialogs.begin(), openDialogs.end(), dialog), openDialogs.end());
}

}  // namespace vzqt
