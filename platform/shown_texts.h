// What the user is shown, told to the system as it is shown: the dialog
// programs keep it in their support log. Every user interface backend tells
// the watcher of each control text it is given and of each message box,
// before the box opens and again with its answer, on the calling thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/types.h"

namespace plat {

struct ShownText {
    enum class Kind { ControlText, Box, BoxAnswer };
    Kind kind;
    WindowHandle dialog;      // ControlText: the control's dialog; Box, BoxAnswer: the owner
    int id;                   // ControlText: the control's id
    const char* title;        // Box, BoxAnswer: the box's title
    const char* text;         // ControlText, Box, BoxAnswer
    std::uint32_t boxFlags;   // Box, BoxAnswer
    int answer;               // BoxAnswer
};

using ShownTextWatcher = void (*)(const ShownText& shown);

namespace shown_texts_detail {
inline std::atomic<ShownTextWatcher> watcher{nullptr};
}

// Null watches nothing. The watcher may be called from any thread at once.
inline void WatchShownTexts(ShownTextWatcher watcher) { shown_texts_detail::watcher = watcher; }

// For the backends.
inline void TellShownControlText(WindowHandle dialog, int id, const char* text) {
    if (ShownTextWatcher watcher = shown_texts_detail::watcher)
        watcher({ShownText::Kind::ControlText, dialog, id, nullptr, text ? text : "", 0, 0});
}
inline void TellShownBox(WindowHandle owner, const char* text, const char* title, std::uint32_t flags) {
    if (ShownTextWatcher watcher = shown_texts_detail::watcher)
        watcher({ShownText::Kind::Box, owner, 0, title ? title : "", text ? text : "", flags, 0});
}
inline void TellBoxAnswer(WindowHandle owner, const char* text, const char* title, std::uint32_t flags,
                          int answer) {
    if (ShownTextWatcher watcher = shown_texts_detail::watcher)
        watcher({ShownText::Kind::BoxAnswer, owner, 0, title ? title : "", text ? text : "", flags, answer});
}

}  // namespace plat
