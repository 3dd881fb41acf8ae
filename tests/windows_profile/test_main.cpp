// The test program, or one of its second processes (see child_process.h).
#include <gtest/gtest.h>

#include "tests/windows_profile/child_process.h"

int main(int argc, char** argv) {
    int exitCode = 0;
    if (windows_profile_test::RunChildRole(argc, argv, exitCode)) return exitCode;
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
