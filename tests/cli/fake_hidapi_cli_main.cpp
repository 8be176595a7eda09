// vuzuzod-cli on the stand-in hidapi library of tests/hidapi, for the
// command line's tests of what a real kernel showed: the devices it lists
// come from the environment, so that the processes of list and --all see
// the same ones.
//
// VZ_FAKE_HIDAPI: devices separated by ';', each PATH,VID,PID,ERROR (ids in
// hex, ERROR the open error in decimal, 0 when it opens); PATH "-" is one
// listed with a null path.
// VZ_FAKE_HIDAPI_HOLD_MS: the first report written is held that long, as
// the kernel holds one that the device does not take, then fails.
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>

#include "cli/run.h"
#include "platform/hid_backend_support.h"
#include "tests/hidapi/fake_hidapi.h"

int main(int argc, char** argv) {
    vz_hidapi::FakeHidapi fake;
    if (const char* devices = std::getenv("VZ_FAKE_HIDAPI")) {
        std::istringstream list(devices);
        for (std::string entry; std::getline(list, entry, ';');) {
            std::istringstream fields(entry);
            std::string path, vendor, product, error;
            std::getline(fields, path, ',');
            std::getline(fields, vendor, ',');
            std::getline(fields, product, ',');
            std::getline(fields, error, ',');
            vz_hidapi::FakeHidDevice device;
            if (path != "-") device.path = path;
            device.vendorId = static_cast<std::uint16_t>(std::stoul(vendor, nullptr, 16));
            device.productId = static_cast<std::uint16_t>(std::stoul(product, nullptr, 16));
            device.openError = static_cast<std::uint32_t>(std::stoul(error));
            fake.add(device);
        }
    }
    if (const char* hold = std::getenv("VZ_FAKE_HIDAPI_HOLD_MS"))
        fake.device().delayNextWrite(std::chrono::milliseconds(std::atoi(hold)),
                                     static_cast<int>(plat::kErrorGeneralFailure));
    return cli::Run(argc, argv);
}
