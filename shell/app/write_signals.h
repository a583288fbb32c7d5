#pragma once

namespace vandrel {

// A write into a pipe whose reader is gone, or past the file size limit (ulimit -f), raises a
// signal that ends the process by default. The game's writes say so themselves (the recording
// warns once and goes on without recording), so these signals only ever cost a game: they are
// ignored, and the write fails with EPIPE or EFBIG instead.
void IgnoreWriteSignals();

}  // namespace vandrel
