/*
 * Passes each call from the match on to the demo recorder and writes one numbered state line per
 * tick; a receiver that is null is skipped.
 */
#include "online/confirmed_stream.h"

namespace vandrel::online {

void ConfirmedStream::Drawn(float r) {
    if (demo_ != nullptr) {
        demo_->Drawn(r);
    }
}

void ConfirmedStream::Loaded(float width, float height) {
    // The count restarts at a load, so the first tick after it is numbered 1.
    ticks_ = 0;
    if (demo_ != nullptr) {
        demo_->Loaded(width, height);
    }
}

void ConfirmedStream::KeyTaken(KeyCode code) {
    if (demo_ != nullptr) {
        demo_->KeyTaken(code);
    }
}

void ConfirmedStream::Ticked(const replay::Snapshot& after) {
    ++ticks_;
    if (demo_ != nullptr) {
        demo_->Ticked(after);
    }
    if (states_ != nullptr) {
        line_ = replay::FormatState(ticks_, after);
        line_ += '\n';
        states_->Write(line_);
    }
}

void ConfirmedStream::Finish() {
    if (demo_ != nullptr) {
        demo_->Finish();
    }
}

}  // namespace vandrel::online
