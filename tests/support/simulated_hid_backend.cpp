// The system's tests run against the simulated VUZUZOD.
#include "simulator/bus/sim_hid.h"
#include "tests/support/hid_test_main.h"

const plat::HidBackend& TestHidBackend() { return sim::kSimulatedHid; }
