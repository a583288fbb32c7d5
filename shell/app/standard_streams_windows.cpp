#include "shell/app/standard_streams.h"

namespace vandrel {

// A Windows program starts with its standard handles in place or without them, and no display
// connection can take a handle's place.
bool OpenStandardStreams() {
    return true;
}

}  // namespace vandrel
