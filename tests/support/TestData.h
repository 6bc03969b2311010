#pragma once
// Fixture files under tests/data, found through LAUNCHER_TEST_DATA (set by ctest for every suite).
#include <filesystem>
#include <string>

namespace testsupport {

std::filesystem::path TestDataPath(const std::string& relative);
// The fixture's bytes; fails the calling test when the file is missing or empty.
std::string ReadTestData(const std::string& relative);

} // namespace testsupport
