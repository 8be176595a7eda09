// These tests run the real Win32 backend.
#include "platform/win32/win32_hid.h"
#include "tests/support/hid_test_main.h"

const plat::HidBackend& TestHidBackend() { return vz_win32::kWin32Hid; }
