#pragma once

namespace vandrel {

// Makes sure descriptors 0, 1 and 2 are open, putting /dev/null where one is closed. Called
// first in main, before SDL opens anything: a closed descriptor 2 would otherwise be taken by the
// display connection, and every library's error line would go into it. False when a closed one
// cannot be opened at all.
bool OpenStandardStreams();

}  // namespace vandrel
