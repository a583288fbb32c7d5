/*
 * Loads the WebRTC library at run time and gathers its C functions into one table, which the
 * returned object holds with the library. Loading goes in order: open the file, check the
 * interface version, then look up the rest. Any step that fails throws TransportError, so a caller
 * never gets a half-filled table.
 */
#include "online/webrtc/webrtc_library.h"

#include "online/transport.h"

namespace vandrel::online {

namespace {

// The pointer's type is taken from the table's field, so each name must be paired with the field
// of its own signature; the cast checks nothing.
template <typename Function>
void Find(const SharedLibrary& library, const std::string& path, const char* name, Function& out) {
    out = reinterpret_cast<Function>(library.Find(name));
    if (out == nullptr) {
        throw TransportError("the WebRTC library " + path + " has no " + name +
                             " (another version than this game's?)");
    }
}

}  // namespace

std::shared_ptr<const WebrtcLibrary> WebrtcLibrary::Load(const std::string& given) {
    const std::string path = given.empty() ? SharedLibrary::DefaultName() : given;
    std::string error;
    const auto library = SharedLibrary::Open(path, error);
    if (!library) {
        throw TransportError(
            "online play through NATs needs the WebRTC library, which did not load: " + error);
    }
    Functions f{};
    // The version is asked before the other lookups, so a mismatch is reported with both numbers
    // instead of as some missing function.
    Find(*library, path, "vw_api_version", f.apiVersion);
    if (f.apiVersion() != VW_API_VERSION) {
        throw TransportError("the WebRTC library " + path + " is version " +
                             std::to_string(f.apiVersion()) + ", this game needs " +
                             std::to_string(VW_API_VERSION));
    }
    Find(*library, path, "vw_now_ns", f.nowNs);
    Find(*library, path, "vw_create", f.create);
    Find(*library, path, "vw_meet_create", f.meetCreate);
    Find(*library, path, "vw_meet_join", f.meetJoin);
    Find(*library, path, "vw_create_offer", f.createOffer);
    Find(*library, path, "vw_accept_offer", f.acceptOffer);
    Find(*library, path, "vw_accept_answer", f.acceptAnswer);
    Find(*library, path, "vw_add_candidate", f.addCandidate);
    Find(*library, path, "vw_take_candidate", f.takeCandidate);
    Find(*library, path, "vw_send", f.send);
    Find(*library, path, "vw_receive", f.receive);
    Find(*library, path, "vw_state", f.state);
    Find(*library, path, "vw_paired", f.paired);
    Find(*library, path, "vw_path", f.path);
    Find(*library, path, "vw_counts_of", f.counts);
    Find(*library, path, "vw_error", f.error);
    Find(*library, path, "vw_wake_handle", f.wakeHandle);
    Find(*library, path, "vw_close", f.close);
    Find(*library, path, "vw_free", f.free);
    // Copying the SharedLibrary copies just its handle, which is never closed, so the function
    // pointers stay valid after this scope ends.
    return std::shared_ptr<const WebrtcLibrary>(new WebrtcLibrary(*library, f));
}

}  // namespace vandrel::online
