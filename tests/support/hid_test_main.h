// The test programs' entry: it chooses the HID backend that the program's
// tests run on, as a program's own entry does, then runs the tests.
#pragma once

#include "platform/hid.h"

// Defined once in each test program.
const plat::HidBackend& TestHidBackend();
