#pragma once

#include <filesystem>
#include <string_view>

namespace e2e {

// A folder under the build tree for the running test's diagnostics
// (screenshots, logs), created on first use: artifacts/<Suite.Test>/, the
// artifacts folder being ZB_E2E_ARTIFACTS from the environment if set, else
// the build tree's.
std::filesystem::path artifact_dir();
std::filesystem::path artifact_path(std::string_view file_name);

} // namespace e2e
