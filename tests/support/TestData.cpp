/*
 * Finds fixture files below a root taken from the environment, or below tests/data relative to the
 * working folder.
 */
#include "support/TestData.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace testsupport {

std::filesystem::path TestDataPath(const std::string& relative) {
    const char* root = std::getenv("LAUNCHER_TEST_DATA");
    return std::filesystem::path(root != nullptr ? root : "tests/data") / relative;
}

std::string ReadTestData(const std::string& relative) {
    const std::filesystem::path path = TestDataPath(relative);
    std::string bytes = ReadFile(path);
    // Records a failure without stopping the test, so the caller still receives the empty string.
    EXPECT_FALSE(bytes.empty()) << "missing fixture " << path;
    return bytes;
}

} // namespace testsupport
