package main

import (
	"bytes"
	"encoding/json"
	"errors"
	"fmt"
	"io"
	"unicode/utf8"

	"vandrel/meet/wire"
)

// wireError is a refusal as the service sends it: Code is the error message's "error" word.
type wireError struct {
	Code string
	Text string
}

func (e *wireError) Error() string { return e.Code + ": " + e.Text }

func badMessage(format string, args ...any) error {
	return &wireError{"bad-message", fmt.Sprintf(format, args...)}
}

var errTooLarge = &wireError{"too-large", fmt.Sprintf("a message is at most %d bytes", wire.MaxMessageBytes)}

// decodeMessage reads one message from a client, refusing anything but a message of this
// version and of a client's kind with exactly its fields, each within its bounds.
func decodeMessage(data []byte) (wire.Message, error) {
	var m wire.Message
	if len(data) > wire.MaxMessageBytes {
		return m, errTooLarge
	}
	if !utf8.Valid(data) {
		return m, badMessage("a message is JSON text in UTF-8")
	}
	decoder := json.NewDecoder(bytes.NewReader(data))
	decoder.DisallowUnknownFields()
	if err := decoder.Decode(&m); err != nil {
		return wire.Message{}, badMessage("not a JSON object of this protocol: %v", err)
	}
	if _, err := decoder.Token(); err != io.EOF {
		return wire.Message{}, badMessage("one JSON object a message")
	}
	if m.V != wire.Version {
		return wire.Message{}, &wireError{"version", fmt.Sprintf("this service speaks version %d", wire.Version)}
	}
	if err := checkFields(m); err != nil {
		return wire.Message{}, err
	}
	return m, nil
}

// checkFields holds a client's message to the fields of its kind.
func checkFields(m wire.Message) error {
	serverOnly := m.Expires != 0 || m.Role != "" || m.ICE != nil || m.Error != "" || m.Message != ""
	withCode := m.Code != ""
	withSDP := m.SDP != ""
	withCandidate := m.Candidate != nil || m.SDPMid != nil || m.SDPMLineIndex != nil ||
		m.UsernameFragment != nil
	if serverOnly {
		return badMessage("%q has fields only the service sends", m.Type)
	}
	switch m.Type {
	case wire.KindCreate, wire.KindDone:
		if withCode || withSDP || withCandidate {
			return badMessage("%q has no fields", m.Type)
		}
	case wire.KindJoin:
		if !withCode || withSDP || withCandidate {
			return badMessage("join has a code and nothing else")
		}
		if len(m.Code) > 2*(1+codeRandomSymbols) {
			return badMessage("%v", errCodeShape)
		}
	case wire.KindOffer, wire.KindAnswer:
		if !withSDP || withCode || withCandidate {
			return badMessage("%q has an sdp and nothing else", m.Type)
		}
		if len(m.SDP) > wire.MaxSDPBytes || !sdpText(m.SDP, true) {
			return badMessage("an sdp is lines of printable ASCII, at most %d bytes", wire.MaxSDPBytes)
		}
	case wire.KindCandidate:
		return checkCandidate(m, withCode || withSDP)
	default:
		return badMessage("no message of type %q", m.Type)
	}
	return nil
}

func checkCandidate(m wire.Message, withOthers bool) error {
	switch {
	case m.Candidate == nil || withOthers:
		return badMessage("a candidate has a candidate, and sdpMid, sdpMLineIndex and usernameFragment at most")
	case len(*m.Candidate) > wire.MaxCandidateBytes || !sdpText(*m.Candidate, false):
		return badMessage("a candidate is a line of printable ASCII, at most %d bytes", wire.MaxCandidateBytes)
	case m.SDPMid != nil && (len(*m.SDPMid) > wire.MaxSDPMidBytes || !sdpText(*m.SDPMid, false)):
		return badMessage("an sdpMid is printable ASCII, at most %d bytes", wire.MaxSDPMidBytes)
	case m.SDPMLineIndex != nil && (*m.SDPMLineIndex < 0 || *m.SDPMLineIndex > wire.MaxMLineIndex):
		return badMessage("an sdpMLineIndex is 0 to %d", wire.MaxMLineIndex)
	case m.UsernameFragment != nil && (len(*m.UsernameFragment) > wire.MaxUfragBytes || !sdpText(*m.UsernameFragment, false)):
		return badMessage("a usernameFragment is printable ASCII, at most %d bytes", wire.MaxUfragBytes)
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
func encodeMessage(m wire.Message) []byte {
	m.V = wire.Version
	var out bytes.Buffer
	encoder := json.NewEncoder(&out)
	encoder.SetEscapeHTML(false)
	if err := encoder.Encode(m); err != nil {
		// Every field is a string, a number or a list of strings: nothing to fail on.
		panic(err)
	}
	return bytes.TrimSuffix(out.Bytes(), []byte("\n"))
}

func errorMessage(err error) wire.Message {
	var w *wireError
	if !errors.As(err, &w) {
		w = &wireError{"internal", "the service failed"}
	}
	return wire.Message{Type: wire.KindError, Error: w.Code, Message: w.Text}
}
