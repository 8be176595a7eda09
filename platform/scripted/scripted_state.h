// What the scripted user interface keeps: its windows, records and scripts,
// shared by the test-facing class and the platform functions. One mutex
// guards all of it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/scripted/scripted_ui.h"

namespace scripted::detail {

struct Control {
    int id = 0;
    plat::WindowHandle dialog = nullptr;
    std::string text;
    std::vector<std::string> textHistory;
    bool enabled = true;
    std::vector<bool> enableHistory;
    int low = 0, high = 100, position = 0;
    std::vector<int> progressHistory;
};

struct Dialog {
    int templateId = 0;
    plat::DialogProc proc = nullptr;
    std::intptr_t param = 0;
    bool ended = false;
    std::intptr_t result = 0;
    std::string caption;
    plat::IconHandle icon = nullptr;
    int repaints = 0;
    std::map<int, plat::WindowHandle> controls;
    std::optional<int> focus;  // a control id, or Ui::kNoControl for the dialog itself
};

struct ExpectedBox {
    std::string text;
    int answer;
    // Other texts the box may show instead.
    std::vector<std::string> others = {};
};

struct State {
    mutable std::mutex mutex;
    mutable std::condition_variable boxShown;
    // Never rewound, not even by reset(): a handle kept from an earlier test
    // can never name a window of a later one.
    std::uintptr_t nextHandle = 0x10000;

    std::map<plat::WindowHandle, Dialog> dialogs;
    std::map<plat::WindowHandle, Control> controls;
    std::vector<Ui::DialogInfo> created;
    std::map<int, std::function<void(plat::WindowHandle)>> modalScripts;
    std::deque<Ui::PostedMessage> queue;
    std::vector<Ui::PostedMessage> postedHistory;
    std::vector<int> missing;
    std::vector<Ui::Box> boxes;
    std::deque<ExpectedBox> expectedBoxes;
    std::function<void(const Ui::Box&)> boxHook;
    std::function<void(const Ui::FileDialog&)> fileDialogHook;
    int keptResponsive = 0;
    // "hold: REASON" and "release", in order.
    std::vector<std::string> sessionHolds;
    std::vector<Ui::FileDialog> fileDialogs;
    struct ExpectedFileDialog {
        std::optional<std::string> path;
        bool replaceConfirmed;  // the user answered the dialog's "replace?" with yes
        std::string type;       // the description of the type the user picks; "" keeps the one shown
    };
    std::deque<ExpectedFileDialog> expectedFileDialogs;
    std::vector<int> iconIds;
    bool classesRegistered = false;
    std::vector<Ui::MenuItem> menuItems;
    std::optional<std::string> clipboard;

    plat::WindowHandle newHandle() {
        auto handle = reinterpret_cast<plat::WindowHandle>(nextHandle);
        nextHandle += 0x10;
        return handle;
    }

    Dialog* dialog(plat::WindowHandle handle) {
        auto it = dialogs.find(handle);
        return it == dialogs.end() ? nullptr : &it->second;
    }

    Control* control(plat::WindowHandle handle) {
        auto it = controls.find(handle);
        return it == controls.end() ? nullptr : &it->second;
    }

    // A control the program addresses by dialog and id; records the miss.
    Control* itemOrMiss(plat::WindowHandle dialogHandle, int id) {
        if (Dialog* d = dialog(dialogHandle)) {
            auto it = d->controls.find(id);
            if (it != d->controls.end()) return control(it->second);
        }
        missing.push_back(id);
        return nullptr;
    }

    // A control the program addresses by its own handle; records the miss.
    Control* controlOrMiss(plat::WindowHandle handle) {
        Control* c = control(handle);
        if (!c) missing.push_back(Ui::kNoControl);
        return c;
    }
};

State& S();

using Hold = std::lock_guard<std::mutex>;

inline const char* Text(const char* s) { return s ? s : ""; }

// Creates dialog templateId with its controls and sends it kMsgInitDialog;
// null (and a test failure) for an unknown template.
plat::WindowHandle CreateDialog(int templateId, plat::WindowHandle owner, plat::DialogProc proc,
                                std::intptr_t param);

}  // namespace scripted::detail
