// The one thread that owns every window: calls that other threads make on
// the dialogs are queued and carried out there, and messages posted to a
// dialog wait in a queue of our own until its event loop delivers them.
#pragma once

#include <cstdint>
#include <functional>
#include <type_traits>

#include "platform/types.h"

namespace vzqt {

// True on the thread that owns the application object.
bool OnGuiThread();

// Carries out fn on the GUI thread and returns when it has run: at once on
// the GUI thread itself, else through the call queue.
void CallOnGui(const std::function<void()>& fn);

// Queues fn for the GUI thread and returns without waiting for it (at once
// on the GUI thread itself). A thread's posted and waited-for calls are
// carried out in the order it made them.
void PostToGui(std::function<void()> fn);

template <class F>
auto OnGui(F&& f) -> decltype(f()) {
    using Result = decltype(f());
    if constexpr (std::is_void_v<Result>) {
        CallOnGui(std::function<void()>(std::forward<F>(f)));
    } else {
        Result result{};
        CallOnGui([&] { result = f(); });
        return result;
    }
}

// Waits for thread on the GUI thread, carrying out queued calls meanwhile
// but delivering no posted dialog message. Elsewhere a plain wait.
std::uint32_t WaitForThreadServingCalls(plat::ThreadHandle thread, std::uint32_t timeoutMs);

struct PostedMessage {
    plat::WindowHandle dialog;
    std::uint32_t message;
    std::uintptr_t wParam;
    std::intptr_t lParam;
};

// Queues a message for a dialog, from any thread.
void PostMessage(const PostedMessage& message);

// On the GUI thread, at most every 30 ms: paints and lets the window system
// see the thread alive, with user input and posted messages held back.
void ProcessPaintEvents();
// Queues the message for every dialog open at this moment, from any thread.
void PostToOpenDialogs(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);
// The dialogs that PostToOpenDialogs reaches; kept by the dialog host.
void AddOpenDialog(plat::WindowHandle dialog);
void RemoveOpenDialog(plat::WindowHandle dialog);

// Hands one posted message to its dialog's procedure; dialogs that have
// closed drop theirs. Provided by the dialog host.
void DeliverPostedMessage(const PostedMessage& message);

}  // namespace vzqt
