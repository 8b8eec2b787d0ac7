#pragma once

#include "kit/xvfb.hpp"

namespace e2e {

// The kit's private server, its log kept among the running test's
// artifacts (xvfb.log) unless the options name another file.
class Xvfb : public XvfbServer {
  public:
    explicit Xvfb(const XvfbOptions& options = {});
};

} // namespace e2e
