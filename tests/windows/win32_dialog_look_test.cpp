#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <string>

#include "platform/ui.h"
#include "platform/win32/dialog_builder.h"
#include "resources/dialog_templates.h"
#include "resources/resource_ids.h"

namespace {

INT_PTR CALLBACK QuietProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

TEST(Win32Look, Diag) {
    plat::RegisterControlClasses();
    win32ui::DialogTemplateImage image(*res::FindDialogTemplate(res::kMainDialog));
    HWND dialog = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), image.get(), nullptr, QuietProc, 0);
    ASSERT_NE(dialog, nullptr);
    HMODULE cc = GetModuleHandleA("comctl32.dll");
    char path[MAX_PATH] = {};
    if (cc) GetModuleFileNameA(cc, path, MAX_PATH);
    std::printf("comctl32 %p %s\n", (void*)cc, path);
    HWND exitButton = GetDlgItem(dialog, res::kExitButton);
    SIZE ideal{};
    std::printf("ideal %d\n", (int)SendMessageW(exitButton, BCM_GETIDEALSIZE, 0, (LPARAM)&ideal));
    char cls[64]; GetClassNameA(exitButton, cls, 64); std::printf("class %s\n", cls);
    WNDCLASSEXW wc{}; wc.cbSize = sizeof wc;
    std::printf("v6 button class %d\n", GetClassInfoExW(nullptr, L"6.0.2600.2982!Button", &wc));
    DestroyWindow(dialog);
}

}  // namespace
