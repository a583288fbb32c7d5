#pragma once

#include <memory>
#include <string>

#include "online/webrtc/go/vandrel_webrtc.h"
#include "online/webrtc/system.h"

namespace vandrel::online {

// The WebRTC library's functions, found at run time, so that nothing of it (a Go runtime, its
// threads and their wake-ups) is in the process until the game goes online.
class WebrtcLibrary {
  public:
    // Loads the library from `path`, or by its file name through the system's search when
    // empty; throws TransportError with one line saying what is missing.
    static std::shared_ptr<const WebrtcLibrary> Load(const std::string& path = {});

    struct Functions {
        decltype(&vw_api_version) apiVersion;
        decltype(&vw_now_ns) nowNs;
        decltype(&vw_create) create;
        decltype(&vw_meet_create) meetCreate;
        decltype(&vw_meet_join) meetJoin;
        decltype(&vw_create_offer) createOffer;
        decltype(&vw_accept_offer) acceptOffer;
        decltype(&vw_accept_answer) acceptAnswer;
        decltype(&vw_add_candidate) addCandidate;
        decltype(&vw_take_candidate) takeCandidate;
        decltype(&vw_send) send;
        decltype(&vw_receive) receive;
        decltype(&vw_state) state;
        decltype(&vw_paired) paired;
        decltype(&vw_path) path;
        decltype(&vw_counts_of) counts;
        decltype(&vw_error) error;
        decltype(&vw_wake_handle) wakeHandle;
        decltype(&vw_close) close;
        decltype(&vw_free) free;
    };
    const Functions& Call() const { return functions_; }

  private:
    WebrtcLibrary(SharedLibrary library, const Functions& functions)
        : library_(library), functions_(functions) {}
    SharedLibrary library_;
    Functions functions_;
};

}  // namespace vandrel::online
