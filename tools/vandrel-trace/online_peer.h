#pragma once

namespace vandrel::trace {

// Whether the command line asks for an online peer: --host, --join or --online (main.cpp).
bool WantsOnline(int argc, char* argv[]);
// Plays standard input's script as one side of an online match; returns the exit status.
// One source with online play (online_peer.cpp), one without (online_peer_none.cpp).
int RunOnline(int argc, char* argv[]);

}  // namespace vandrel::trace
