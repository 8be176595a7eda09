#include "cli/run.h"

#include <cstdio>
#include <string>

#include "app/main_dialog.h"
#include "cli/check_commands.h"
#include "cli/convert_command.h"
#include "cli/device_session.h"
#include "cli/exit_codes.h"
#include "cli/options.h"
#include "cli/simulated_device.h"
#include "platform/console/console_ui.h"
#include "platform/hid.h"
#ifdef VZ_CLI_HIDAPI
#include "platform/hidapi/hidapi_hid.h"
#endif

namespace cli {

int Run(int argc, char** argv) {
    Options options;
    std::string error;
    if (!ParseOptions(argc, argv, &options, &error)) {
        std::fprintf(stderr, "vuzuzod-cli: %s\nTry 'vuzuzod-cli --help'.\n", error.c_str());
        return kExitUsage;
    }
    if (options.help) {
        options.spec ? PrintCommandHelp(*options.spec) : PrintProgramHelp();
        return kExitDone;
    }
    if (options.version) {
        std::printf("vuzuzod-cli, %s\n", vz::kMainCaption);
        return kExitDone;
    }
    switch (options.spec->command) {
        case Command::CheckFirmware:
        case Command::CheckDatabase:
        case Command::CheckPoints: return RunCheckCommand(options);
        case Command::Convert: return RunConvert(options);
        default: break;
    }
    if (options.simulate) return RunSimulated(options);
#ifdef VZ_CLI_HIDAPI
    plat::UseHidBackend(vz_hidapi::kHidapiHid);
    return RunDeviceCommand(options);
#else
    console::note("No VUZUZOD found. (This build reaches only the simulated device: use --simulate STATE.)");
    return kExitNoDevice;
#endif
}

}  // namespace cli
