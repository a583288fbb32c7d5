/*
 * Passes the events of the confirmed match on to the demo recorder and writes a state line after
 * each tick; a null pointer leaves that output out.
 */
#include "online/confirmed_stream.h"

namespace vandrel::online {

void ConfirmedStream::Drawn(float r) {
    if (demo_ != nullptr) {
        demo_->Drawn(r);
    }
}

void ConfirmedStream::Loaded(float width, float height) {
    if (demo_ != nullptr) {
        demo_->Loaded(width, height);
    }
}

void ConfirmedStream::KeyTaken(KeyCode code) {
    if (demo_ != nullptr) {
        demo_->KeyTaken(code);
    }
}

void ConfirmedStream::Ticked(long long tick, const replay::Snapshot& after) {
    if (demo_ != nullptr) {
        demo_->Ticked(after);
    }
    if (states_ != nullptr) {
        line_ = replay::FormatState(tick, after);
        line_ += '\n';
        states_->Write(line_);
    }
}

// State lines need nothing here: each went to the output in its own tick.
void ConfirmedStream::Finish() {
    if (demo_ != nullptr) {
        demo_->Finish();
    }
}

}  // namespace vandrel::online
