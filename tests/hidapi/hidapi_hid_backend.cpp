// These tests run the real hidapi backend.
#include "platform/hidapi/hidapi_hid.h"
#include "tests/support/hid_test_main.h"

const plat::HidBackend& TestHidBackend() { return vz_hidapi::kHidapiHid; }
