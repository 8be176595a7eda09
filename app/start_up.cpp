/*
 * Starts the program. It resets the shared state, opens the support log, binds the HID library's
 * entry points and creates the shutdown event and locks. It then runs the main dialog modally and
 * takes these down again once the dialog returns. A missing library or entry point shows an error
 * box and ends early, with the support log ended before each return.
 */
#include "app/start_up.h"

#include "app/main_dialog.h"
#include "core/app_state.h"
#include "core/show_error_box.h"
#include "core/support_log.h"
#include "platform/hid.h"
#include "platform/kernel.h"
#include "platform/translation.h"
#include "platform/ui.h"
#include "resources/resource_ids.h"

namespace vz {

bool BindHidEntries(plat::LibraryHandle hidLibrary) {
    HidEntries& hid = g_app.hidEntries;
    // All four are looked up before any is tested.
    hid.HidD_GetHidGuid = reinterpret_cast<plat::HidGetHidGuidFn>(plat::FindLibraryEntry(hidLibrary, "HidD_GetHidGuid"));
    hid.HidD_GetAttributes =
        reinterpret_cast<plat::HidGetAttributesFn>(plat::FindLibraryEntry(hidLibrary, "HidD_GetAttributes"));
    hid.HidD_SetFeature = reinterpret_cast<plat::HidSetFeatureFn>(plat::FindLibraryEntry(hidLibrary, "HidD_SetFeature"));
    hid.HidD_GetFeature = reinterpret_cast<plat::HidGetFeatureFn>(plat::FindLibraryEntry(hidLibrary, "HidD_GetFeature"));
    // Any single missing entry point fails the whole binding.
    return hid.HidD_GetHidGuid && hid.HidD_GetAttributes && hid.HidD_SetFeature && hid.HidD_GetFeature;
}

void CreateSharedObjects() {
    g_app.hShutdownEvent = plat::CreateEvent(true, false);
    // A lock is created only when none exists yet.
    if (!g_app.deviceLock) g_app.deviceLock = plat::CreateLock();
    if (!g_app.listenerTextLock) g_app.listenerTextLock = plat::CreateLock();
}

int WinMain(plat::InstanceHandle instance, const ProgramKind& program) {
    ResetAppState();
    g_app.programName = program.name;
    g_app.bSimulatedDevice = program.simulated;
    StartSupportLog(kMainCaption);
    g_app.hInstance = instance;
    g_app.hIcon = plat::LoadAppIcon(instance, res::kAppIcon);
    plat::RegisterControlClasses();

    plat::LibraryHandle hidLibrary = plat::LoadHidLibrary("HID.DLL");
    if (!hidLibrary) {
        ShowErrorBox(plat::Tr("Failed to load HID.DLL."));
        EndSupportLog();
        return 0;
    }
    if (!BindHidEntries(hidLibrary)) {
        ShowErrorBox(plat::Tr("Couldn't find one or more HID entry points."));
        // The library was loaded here, so it is freed here before the early return.
        plat::FreeHidLibrary(hidLibrary);
        EndSupportLog();
        return 0;
    }
    CreateSharedObjects();

    // Returns only when the dialog has ended.
    plat::RunModalDialog(instance, res::kMainDialog, nullptr, MainDialogProc, 0);

    // The dialog has closed the link and stopped every thread it started.
    plat::CloseEvent(g_app.hShutdownEvent);
    g_app.hShutdownEvent = nullptr;
    plat::FreeHidLibrary(hidLibrary);
    // The entry points belong to the freed library, so they are cleared with it.
    g_app.hidEntries = HidEntries{};
    EndSupportLog();
    return 0;
}

}  // namespace vz
