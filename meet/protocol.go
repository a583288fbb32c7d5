package main

import (
	"bytes"
	"encoding/json"
	"errors"
	"fmt"
	"io"
	"unicode/utf8"
)

// The protocol's version: every message carries it as "v", and a message of another version
// is refused rather than half understood.
const protocolVersion = 1

// The bounds of a message. A session description of a data-channel-only connection is one to
// three kilobytes, with room here for a few dozen candidates gathered into it.
const (
	maxMessageBytes   = 16 << 10
	maxSDPBytes       = 12 << 10
	maxCandidateBytes = 1024
	maxSDPMidBytes    = 32
	maxUfragBytes     = 256
	maxMLineIndex     = 63
)

// The kinds of message. A client sends create or join first; once paired the host sends
// offers, the guest answers, either sends candidates, and each says done when its connection
// stands. The service sends created, paired and error, and relays offers, answers and
// candidates as they came.
const (
	kindCreate    = "create"
	kindJoin      = "join"
	kindOffer     = "offer"
	kindAnswer    = "answer"
	kindCandidate = "candidate"
	kindDone      = "done"
	kindCreated   = "created"
	kindPaired    = "paired"
	kindError     = "error"
)

// message is every message of the protocol, its fields those of the kinds that use them.
// Offers and answers have the shape of the browser's RTCSessionDescriptionInit and candidates
// of its RTCIceCandidateInit, so that a page passes them on as they are.
type message struct {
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
	ICE  []iceServer `json:"ice,omitempty"`
	// error: a word for programs and a sentence for players
	Error   string `json:"error,omitempty"`
	Message string `json:"message,omitempty"`
}

// wireError is a refusal as the service sends it: Code is the error message's "error" word.
type wireError struct {
	Code string
	Text string
}

func (e *wireError) Error() string { return e.Code + ": " + e.Text }

func badMessage(format string, args ...any) error {
	return &wireError{"bad-message", fmt.Sprintf(format, args...)}
}

var errTooLarge = &wireError{"too-large", fmt.Sprintf("a message is at most %d bytes", maxMessageBytes)}

// decodeMessage reads one message from a client, refusing anything but a message of this
// version and of a client's kind with exactly its fields, each within its bounds.
func decodeMessage(data []byte) (message, error) {
	var m message
	if len(data) > maxMessageBytes {
		return m, errTooLarge
	}
	if !utf8.Valid(data) {
		return m, badMessage("a message is JSON text in UTF-8")
	}
	decoder := json.NewDecoder(bytes.NewReader(data))
	decoder.DisallowUnknownFields()
	if err := decoder.Decode(&m); err != nil {
		return message{}, badMessage("not a JSON object of this protocol: %v", err)
	}
	if _, err := decoder.Token(); err != io.EOF {
		return message{}, badMessage("one JSON object a message")
	}
	if m.V != protocolVersion {
		return message{}, &wireError{"version", fmt.Sprintf("this service speaks version %d", protocolVersion)}
	}
	if err := checkFields(m); err != nil {
		return message{}, err
	}
	return m, nil
}

// checkFields holds a client's message to the fields of its kind.
func checkFields(m message) error {
	serverOnly := m.Expires != 0 || m.Role != "" || m.ICE != nil || m.Error != "" || m.Message != ""
	withCode := m.Code != ""
	withSDP := m.SDP != ""
	withCandidate := m.Candidate != nil || m.SDPMid != nil || m.SDPMLineIndex != nil ||
		m.UsernameFragment != nil
	if serverOnly {
		return badMessage("%q has fields only the service sends", m.Type)
	}
	switch m.Type {
	case kindCreate, kindDone:
		if withCode || withSDP || withCandidate {
			return badMessage("%q has no fields", m.Type)
		}
	case kindJoin:
		if !withCode || withSDP || withCandidate {
			return badMessage("join has a code and nothing else")
		}
		if len(m.Code) > 2*(1+codeRandomSymbols) {
			return badMessage("%v", errCodeShape)
		}
	case kindOffer, kindAnswer:
		if !withSDP || withCode || withCandidate {
			return badMessage("%q has an sdp and nothing else", m.Type)
		}
		if len(m.SDP) > maxSDPBytes || !sdpText(m.SDP, true) {
			return badMessage("an sdp is lines of printable ASCII, at most %d bytes", maxSDPBytes)
		}
	case kindCandidate:
		return checkCandidate(m, withCode || withSDP)
	default:
		return badMessage("no message of type %q", m.Type)
	}
	return nil
}

func checkCandidate(m message, withOthers bool) error {
	switch {
	case m.Candidate == nil || withOthers:
		return badMessage("a candidate has a candidate, and sdpMid, sdpMLineIndex and usernameFragment at most")
	case len(*m.Candidate) > maxCandidateBytes || !sdpText(*m.Candidate, false):
		return badMessage("a candidate is a line of printable ASCII, at most %d bytes", maxCandidateBytes)
	case m.SDPMid != nil && (len(*m.SDPMid) > maxSDPMidBytes || !sdpText(*m.SDPMid, false)):
		return badMessage("an sdpMid is printable ASCII, at most %d bytes", maxSDPMidBytes)
	case m.SDPMLineIndex != nil && (*m.SDPMLineIndex < 0 || *m.SDPMLineIndex > maxMLineIndex):
		return badMessage("an sdpMLineIndex is 0 to %d", maxMLineIndex)
	case m.UsernameFragment != nil && (len(*m.UsernameFragment) > maxUfragBytes || !sdpText(*m.UsernameFragment, false)):
		return badMessage("a usernameFragment is printable ASCII, at most %d bytes", maxUfragBytes)
	}
	return nil
}

// sdpText says whether the text is what session descriptions are made of: printable ASCII,
// with line breaks where lines are allowed. So a message written again for the other side
// grows by its escaped quotes and backslashes at most.
func sdpText(text string, lines bool) bool {
	for i := 0; i < len(text); i++ {
		c := text[i]
		if (c < ' ' || c > '~') && !(lines && (c == '\r' || c == '\n')) {
			return false
		}
	}
	return true
}

// encodeMessage writes a message with the version set, its text as it came (a description's
// angle brackets stay themselves: no page pastes it into HTML).
func encodeMessage(m message) []byte {
	m.V = protocolVersion
	var out bytes.Buffer
	encoder := json.NewEncoder(&out)
	encoder.SetEscapeHTML(false)
	if err := encoder.Encode(m); err != nil {
		// Every field is a string, a number or a list of strings: nothing to fail on.
		panic(err)
	}
	return bytes.TrimSuffix(out.Bytes(), []byte("\n"))
}

func errorMessage(err error) message {
	var w *wireError
	if !errors.As(err, &w) {
		w = &wireError{"internal", "the service failed"}
	}
	return message{Type: kindError, Error: w.Code, Message: w.Text}
}
