/*
 * Starts the kit's Xvfb server, logging into the test's artifacts unless the options already name
 * a log file.
 */
#include "harness/xvfb.hpp"

#include "harness/artifacts.hpp"

namespace e2e {

namespace {

XvfbOptions logged(XvfbOptions options)
{
    if (options.log_file.empty()) {
        options.log_file = artifact_path("xvfb.log");
    }
    return options;
}

} // namespace

Xvfb::Xvfb(const XvfbOptions& options) : XvfbServer(logged(options)) {}

} // namespace e2e
