// Package wire is the meeting protocol's message as both of its Go sides write and read it:
// the service (vandrel/meet) and the WebRTC library that meets through it. Each bound is the
// service's, which refuses a message beyond it; the library holds its reads to the same.
package wire

// Version is the protocol's: every message carries it as "v", and a message of another
// version is refused rather than half understood.
const Version = 1

// The bounds of a message. A session description of a data-channel-only connection is one to
// three kilobytes, with room here for a few dozen candidates gathered into it.
const (
	MaxMessageBytes   = 16 << 10
	MaxSDPBytes       = 12 << 10
	MaxCandidateBytes = 1024
	MaxSDPMidBytes    = 32
	MaxUfragBytes     = 256
	MaxMLineIndex     = 63
)

// The kinds of message. A client sends create or join first; once paired the host sends
// offers, the guest answers, either sends candidates, and each says done when its connection
// stands. The service sends created, paired and error, and relays offers, answers and
// candidates as they came.
const (
	KindCreate    = "create"
	KindJoin      = "join"
	KindOffer     = "offer"
	KindAnswer    = "answer"
	KindCandidate = "candidate"
	KindDone      = "done"
	KindCreated   = "created"
	KindPaired    = "paired"
	KindError     = "error"
)

// Message is every message of the protocol, its fields those of the kinds that use them.
// Offers and answers have the shape of the browser's RTCSessionDescriptionInit and candidates
// of its RTCIceCandidateInit, so that a page passes them on as they are.
type Message struct {
	V    int    `json:"v"`
	Type string `json:"type"`
	// join, created
	Code string `json:"code,omitempty"`
	// offer, answer
	SDP string `json:"sdp,omitempty"`
	// candidate: an empty candidate ends the candidates
	Candidate        *string `json:"candidate,omitempty"`
	SDPMid           *string `json:"sdpMid,omitempty"`
	SDPMLineIndex    *int    `json:"sdpMLineIndex,omitempty"`
	UsernameFragment *string `json:"usernameFragment,omitempty"`
	// created: seconds the code waits for a guest
	Expires int `json:"expires,omitempty"`
	// paired: "host" or "guest", and the STUN and TURN servers with credentials
	Role string      `json:"role,omitempty"`
	ICE  []ICEServer `json:"ice,omitempty"`
	// error: a word for programs and a sentence for players
	Error   string `json:"error,omitempty"`
	Message string `json:"message,omitempty"`
}

// ICEServer has the shape of the browser's RTCIceServer, so that a page can hand the list to
// its RTCPeerConnection as it comes.
type ICEServer struct {
	URLs       []string `json:"urls"`
	Username   string   `json:"username,omitempty"`
	Credential string   `json:"credential,omitempty"`
}
