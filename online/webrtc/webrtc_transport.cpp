/*
 * Turns one WebRTC connection handle into the session's transport events. A connection is set up
 * either by passing descriptions and candidates by hand or through the meeting calls, and failures
 * there are thrown as TransportError with the library's own text. After that the caller polls:
 * each Poll hands on at most one event, and the told flags keep Paired, Connected and Disconnected
 * from being reported twice. The wake-up handle is fetched once at construction, so an idle loop
 * can wait and poll without calling into the library.
 */
#include "online/webrtc/webrtc_transport.h"

#include <algorithm>
#include <array>
#include <utility>

#include <thread>

namespace vandrel::online {

namespace {

// Buffers of this size start zeroed, so an error text the library leaves unwritten reads as empty.
constexpr int ErrorCapacity = 512;
// How often a drain looks whether the close went through.
constexpr Millis DrainPoll{10};

int ChannelNumber(Channel channel) {
    return channel == Channel::Reliable ? VW_CONTROL : VW_FRAMES;
}

// The number comes from the other side, so only known codes are turned into the enum; anything
// else becomes None.
CloseCode CloseCodeOf(int code) {
    switch (code) {
        case static_cast<int>(CloseCode::Busy): return CloseCode::Busy;
        case static_cast<int>(CloseCode::Leaving): return CloseCode::Leaving;
        default: return CloseCode::None;
    }
}

// One relayed end is enough to send the traffic through a TURN server.
bool Relayed(const vw_path_info& path) {
    return path.local_type == VW_RELAY || path.remote_type == VW_RELAY;
}

// The result borrows the JSON text from `options`, which must outlive every use of it. The message
// limit equals the size of a Bytes buffer, the one Received fills.
vw_config ConfigOf(const WebrtcOptions& options) {
    vw_config config{};
    config.ice_servers_json = options.iceServersJson.c_str();
    config.max_message_bytes = static_cast<std::int32_t>(MaxPacketBytes);
    config.flags =
        (options.loopbackOnly ? VW_LOOPBACK_ONLY : 0) | (options.relayOnly ? VW_RELAY_ONLY : 0);
    return config;
}

using ErrorText = std::array<char, ErrorCapacity>;

// Handle 0 means nothing was created. `error` is taken by reference, so it is read only after the
// creating call in the same argument list has filled it.
vw_handle Made(vw_handle handle, const char* what, const ErrorText& error) {
    if (handle == 0) {
        throw TransportError(std::string(what) + error.data());
    }
    return handle;
}

}  // namespace

// Takes ownership of `handle`, which the destructor frees. The members are initialized in their
// declared order: call_ refers into the table held by library_, and wake_ needs both call_ and
// handle_.
WebrtcTransport::WebrtcTransport(std::shared_ptr<const WebrtcLibrary> library, vw_handle handle)
    : library_(std::move(library)),
      call_(library_->Call()),
      handle_(handle),
      wake_(call_.wakeHandle(handle_)) {}

// The handle is made in the body because the error buffer must exist first. If Made throws, the
// destructor does not run, so no handle is freed that was never made.
WebrtcTransport::WebrtcTransport(std::shared_ptr<const WebrtcLibrary> library,
                                 const WebrtcOptions& options)
    : library_(std::move(library)), call_(library_->Call()) {
    const vw_config config = ConfigOf(options);
    ErrorText error{};
    handle_ =
        Made(call_.create(&config, error.data(), ErrorCapacity), "cannot start WebRTC: ", error);
    wake_ = call_.wakeHandle(handle_);
}

std::unique_ptr<WebrtcTransport> WebrtcTransport::MeetAsHost(
    std::shared_ptr<const WebrtcLibrary> library, const std::string& url,
    const WebrtcOptions& options, std::string& code) {
    const vw_config config = ConfigOf(options);
    ErrorText error{};
    std::array<char, VW_CODE_CAPACITY> given{};
    const vw_handle handle =
        Made(library->Call().meetCreate(url.c_str(), &config, given.data(), VW_CODE_CAPACITY,
                                        error.data(), ErrorCapacity),
             "no code from the meeting service: ", error);
    // Reached only when the meeting was created; on failure the caller's `code` is left as it was.
    code = given.data();
    // The constructor is private, so std::make_unique cannot reach it.
    return std::unique_ptr<WebrtcTransport>(new WebrtcTransport(std::move(library), handle));
}

std::unique_ptr<WebrtcTransport> WebrtcTransport::MeetAsGuest(
    std::shared_ptr<const WebrtcLibrary> library, const std::string& url, const std::string& code,
    const WebrtcOptions& options) {
    const vw_config config = ConfigOf(options);
    ErrorText error{};
    const vw_handle handle = Made(
        library->Call().meetJoin(url.c_str(), code.c_str(), &config, error.data(), ErrorCapacity),
        ("cannot join " + code + ": ").c_str(), error);
    return std::unique_ptr<WebrtcTransport>(new WebrtcTransport(std::move(library), handle));
}

// library_ is destroyed after this body, so the function table behind call_ is still there for the
// last call.
WebrtcTransport::~WebrtcTransport() {
    call_.free(handle_);
}

void WebrtcTransport::Refused(const char* what) const {
    std::array<char, ErrorCapacity> error{};
    call_.error(handle_, error.data(), static_cast<std::int32_t>(error.size()));
    throw TransportError(std::string(what) + ": " + error.data());
}

std::string WebrtcTransport::Failure() const {
    ErrorText error{};
    call_.error(handle_, error.data(), ErrorCapacity);
    return error.data();
}

// Looks at the state at intervals and takes no messages or events. With 25 ms it looks at about 0,
// 10 and 20 ms and returns near 30, so it can overrun by one DrainPoll; zero or less returns
// without looking.
void WebrtcTransport::Drain(Millis longest) {
    const Time until = Clock::now() + longest;
    while (Clock::now() < until) {
        const int state = call_.state(handle_, nullptr);
        if (state == VW_CLOSED || state == VW_FAILED) {
            return;
        }
        std::this_thread::sleep_for(DrainPoll);
    }
}

// A negative `size` is the library's refusal; otherwise it is the length written, and the unused
// rest of the buffer is cut off.
std::string WebrtcTransport::Description(int size, const std::string& buffer,
                                         const char* what) const {
    if (size < 0) {
        Refused(what);
    }
    return buffer.substr(0, static_cast<std::size_t>(size));
}

std::string WebrtcTransport::CreateOffer() {
    std::string sdp(VW_DESCRIPTION_CAPACITY, '\0');
    return Description(call_.createOffer(handle_, sdp.data(), VW_DESCRIPTION_CAPACITY), sdp,
                       "cannot make an offer");
}

std::string WebrtcTransport::AcceptOffer(const std::string& offer) {
    std::string sdp(VW_DESCRIPTION_CAPACITY, '\0');
    return Description(
        call_.acceptOffer(handle_, offer.c_str(), sdp.data(), VW_DESCRIPTION_CAPACITY), sdp,
        "cannot take the offer");
}

void WebrtcTransport::AcceptAnswer(const std::string& answer) {
    if (call_.acceptAnswer(handle_, answer.c_str()) < 0) {
        Refused("cannot take the answer");
    }
}

void WebrtcTransport::AddCandidate(const std::string& candidate) {
    if (call_.addCandidate(handle_, candidate.c_str()) < 0) {
        Refused("cannot take the candidate");
    }
}

// Any size not above zero gives nullopt, without a throw. The end marker is JSON text of its own,
// so it still comes out as a candidate.
std::optional<std::string> WebrtcTransport::TakeCandidate() {
    std::array<char, VW_CANDIDATE_CAPACITY> candidate{};
    const int size =
        call_.takeCandidate(handle_, candidate.data(), static_cast<std::int32_t>(candidate.size()));
    if (size <= 0) {
        return std::nullopt;
    }
    return std::string(candidate.data(), static_cast<std::size_t>(size));
}

WebrtcTransport::Sent WebrtcTransport::Queue(Channel channel, std::span<const std::uint8_t> bytes) {
    switch (call_.send(handle_, ChannelNumber(channel), bytes.data(),
                       static_cast<std::int32_t>(bytes.size()))) {
        case 0: return Sent::Queued;
        case VW_E_TOO_LARGE: return Sent::TooLarge;
        case VW_E_BUSY: return Sent::Busy;
        // Every other code, whatever its cause, is reported as NotConnected.
        default: return Sent::NotConnected;
    }
}

void WebrtcTransport::Send(Channel channel, std::span<const std::uint8_t> bytes) {
    // As over ENet, a message the link cannot take now is lost; the session repeats its inputs.
    Queue(channel, bytes);
}

// The library writes straight into the event's own buffer, which saves a copy. The event's kind is
// left at its default.
std::optional<TransportEvent> WebrtcTransport::Received() {
    TransportEvent event;
    vw_message info{};
    if (call_.receive(handle_, &info, event.bytes.data.data(),
                      static_cast<std::int32_t>(event.bytes.data.size())) != 1) {
        return std::nullopt;
    }
    // The library's clock is not this one: the arrival is as long ago on both.
    const auto ago = std::chrono::nanoseconds(call_.nowNs() - info.arrived_ns);
    // A message that arrived 3,000,000 ns before nowNs is stamped 3 ms before Clock::now(), so the
    // time it waited to be polled does not shift its arrival.
    event.arrived = Clock::now() - std::chrono::duration_cast<Clock::duration>(ago);
    event.channel = info.channel == VW_CONTROL ? Channel::Reliable : Channel::Unreliable;
    event.oversized = info.oversized != 0;
    // An oversized message is still handed on, with its flag set and no bytes.
    event.bytes.size = event.oversized ? 0 : static_cast<std::size_t>(info.size);
    return event;
}

// The wake-up is low, so the library holds no arrival and no new state, and every state read
// before was handed on: asking would only cost a call into its runtime.
bool WebrtcTransport::NothingToTell() const {
    // When Paired and Connected fall due together, the first Poll returns Paired and leaves
    // toldConnected_ false, so the next one goes on to the library even if the wake-up is low by
    // then.
    const bool told = lastState_ == VW_CONNECTING ||
                      (lastState_ == VW_CONNECTED && toldConnected_) || toldDisconnected_;
    return told && !WaitForWake(wake_, 0);
}

std::optional<TransportEvent> WebrtcTransport::Poll() {
    if (NothingToTell()) {
        return std::nullopt;
    }
    std::int32_t peerCode = 0;
    // The state is read before the messages. The other way round, a message could arrive between
    // an empty receive and a closed state, and Disconnected would overtake it.
    const int state = call_.state(handle_, &peerCode);
    lastState_ = state;
    TransportEvent event;
    if (!toldPaired_ && call_.paired(handle_) == 1) {
        toldPaired_ = true;
        event.kind = TransportEvent::Kind::Paired;
        return event;
    }
    if (!toldConnected_ && state == VW_CONNECTED) {
        toldConnected_ = true;
        event.kind = TransportEvent::Kind::Connected;
        return event;
    }
    // A frame may come on its channel before the other channel opened: it waits for Connected.
    if (!toldConnected_ && state == VW_CONNECTING) {
        return std::nullopt;
    }
    // Everything that came before a close is handed on before it.
    if (auto received = Received()) {
        return received;
    }
    // A connection that fails before it opens also gets here, so Disconnected can come without
    // Connected.
    if ((state == VW_CLOSED || state == VW_FAILED) && !toldDisconnected_) {
        toldDisconnected_ = true;
        event.kind = TransportEvent::Kind::Disconnected;
        event.code = CloseCodeOf(peerCode);
        return event;
    }
    return std::nullopt;
}

// Reports nothing itself: Poll gives Disconnected once it reads a closed or failed state.
void WebrtcTransport::Disconnect(CloseCode code) {
    call_.close(handle_, static_cast<std::int32_t>(code));
}

TransportCounts WebrtcTransport::Counts() const {
    vw_counts counts{};
    call_.counts(handle_, &counts);
    return TransportCounts{counts.messages_sent, counts.messages_received, counts.bytes_sent,
                           counts.bytes_received};
}

void WebrtcTransport::Wait(Millis longest) {
    // A deadline already past gives a negative time, which is raised to 0.
    WaitForWake(wake_, std::max<long long>(longest.count(), 0));
}

long long WebrtcTransport::WakeHandle() const {
    return wake_;
}

std::optional<WebrtcPath> WebrtcTransport::Path() const {
    vw_path_info info{};
    if (call_.path(handle_, &info) != 1) {
        return std::nullopt;
    }
    WebrtcPath path;
    path.relayed = Relayed(info);
    path.ipv6 = info.family == 6;
    path.local = info.local_address;
    path.remote = info.remote_address;
    // The cast drops the fraction: 1,999,999 ns becomes 1 ms.
    path.connecting = std::chrono::duration_cast<Millis>(std::chrono::nanoseconds(info.connect_ns));
    return path;
}

}  // namespace vandrel::online
