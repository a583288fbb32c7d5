#pragma once

#include <string>

namespace vandrel {

// A demo to record or to play back (docs/demo-format.md); command line only.
struct DemoOptions {
    std::string record;  // the file to record into; empty for none
    bool force = false;  // record over a file that exists
    std::string play;    // the file to play back; empty for none
};

}  // namespace vandrel
