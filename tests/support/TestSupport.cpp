/*
 * Finds the test run's folders through environment variables, failing with an exception when one
 * is missing, and gives tests scratch folders that last as long as their TempDir object.
 */
#include "tests/support/TestSupport.h"

#include <cstdlib>
#include <random>
#include <stdexcept>

namespace testsupport {

namespace {
std::filesystem::path FromEnv(const char* name)
{
    const char* v = std::getenv(name);
    if (!v || !*v)
        throw std::runtime_error(std::string(name) + " is not set; run the tests through ctest");
    return v;
}
}  // namespace

std::filesystem::path SourceDir() { return FromEnv("QUON_SOURCE_DIR"); }
std::filesystem::path BinDir() { return FromEnv("QUON_BIN_DIR"); }

TempDir::TempDir()
{
    std::random_device rd;
    auto base = std::filesystem::temp_directory_path();
    // Only a name already in use leads to another attempt; other errors throw from
    // create_directory.
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = base / ("quon-test-" + std::to_string(rd()));
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir()
{
    // Taking an error code keeps remove_all from throwing filesystem errors out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

}  // namespace testsupport
