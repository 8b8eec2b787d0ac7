/*
 * Gives the running test its own folder for diagnostics and builds file paths inside it. Both
 * functions create the folder as a side effect, so a returned path can be written to at once.
 */
#include "harness/artifacts.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#ifndef ZB_E2E_ARTIFACTS
#error "ZB_E2E_ARTIFACTS must name the folder for test diagnostics"
#endif

namespace e2e {

std::filesystem::path artifact_dir()
{
    std::string name = "no-test";
    if (const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info()) {
        name = std::string(info->test_suite_name()) + "." + info->name();
    }
    // Parameterised names contain '/'.
    for (char& c : name) {
        // A '/' left in the name would split it into nested folders: "All/Suite.Test/0" becomes
        // "All_Suite.Test_0".
        if (c == '/' || c == ' ') {
            c = '_';
        }
    }
    // Runs against another build of the program (ZB_E2E_PROGRAM) can keep
    // theirs apart.
    const char* base = std::getenv("ZB_E2E_ARTIFACTS");
    // An empty environment value counts as unset and falls back to the compiled-in folder.
    const std::filesystem::path dir =
        std::filesystem::path(base != nullptr && *base != '\0' ? base : ZB_E2E_ARTIFACTS) / name;
    std::filesystem::create_directories(dir);
    return dir;
}

std::filesystem::path artifact_path(std::string_view file_name)
{
    return artifact_dir() / std::string(file_name);
}

} // namespace e2e
