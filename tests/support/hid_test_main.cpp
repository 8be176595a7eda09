/*
 * Installs this test program's HID backend before gtest runs, so the tests run on it.
 */
#include "tests/support/hid_test_main.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    plat::UseHidBackend(TestHidBackend());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
