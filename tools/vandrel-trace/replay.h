#pragma once

#include <iosfwd>

namespace vandrel::trace {

// Runs a replay script from input, printing state lines to output and the first error to
// errors. Returns the exit status: 0 at the end of input, 2 after an error.
int Replay(std::istream& input, std::ostream& output, std::ostream& errors);

}  // namespace vandrel::trace
