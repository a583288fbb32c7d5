// Windows raises no signal for a write into a pipe without a reader: the write fails, and the
// game's writes say so themselves.
#include "shell/app/write_signals.h"

namespace vandrel {

void IgnoreWriteSignals() {}

}  // namespace vandrel
