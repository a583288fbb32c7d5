package main

// Meeting a peer by a code through the meeting service (meet/README.md has its protocol): the
// library speaks it itself, so that the game carries no WebSocket of its own. The host asks for
// a code; once a guest joins with it, the service hands both the ICE servers, and the two
// descriptions and every candidate pass through it until the connection stands.

import (
	"encoding/json"
	"errors"
	"fmt"
	"net/http"
	"sync"
	"time"

	"github.com/gorilla/websocket"
)

const (
	meetVersion = 1
	// The service's bound on a message, and so on what it relays.
	meetMessageBytes = 16 << 10
	// The longest the service takes to answer create or join.
	meetReplyTime = 10 * time.Second
	// Past the code's life as the service gives it, the longest a host waits for a guest.
	guestWaitMargin  = 10 * time.Second
	longestGuestWait = 10 * time.Minute
	// From pairing to the connection standing: the service's own deadline for the phase.
	meetSignallingTime = 60 * time.Second
	// How often the meeting looks whether the connection stands, to say done.
	connectedPoll = 20 * time.Millisecond
	// How long a side that said done waits for the service to close.
	doneLinger = 5 * time.Second
)

// meetMessage is every message of the protocol that this side sends or reads.
type meetMessage struct {
	V                int             `json:"v"`
	Type             string          `json:"type"`
	Code             string          `json:"code,omitempty"`
	SDP              string          `json:"sdp,omitempty"`
	Candidate        *string         `json:"candidate,omitempty"`
	SDPMid           *string         `json:"sdpMid,omitempty"`
	SDPMLineIndex    *uint16         `json:"sdpMLineIndex,omitempty"`
	UsernameFragment *string         `json:"usernameFragment,omitempty"`
	Expires          int             `json:"expires,omitempty"`
	Role             string          `json:"role,omitempty"`
	ICE              json.RawMessage `json:"ice,omitempty"`
	Error            string          `json:"error,omitempty"`
	Message          string          `json:"message,omitempty"`
}

// meeting is a connection in the making: the service's WebSocket, and once paired the Conn.
type meeting struct {
	ws      *websocket.Conn
	writeMu sync.Mutex
	host    bool
	options Options
	wake    *waker

	mu          sync.Mutex
	conn        *Conn
	failure     string // why it failed before the connection stood
	failureSeen bool
	closed      bool
}

// dialMeeting opens the WebSocket and sends the first message.
func dialMeeting(url string, options Options, first meetMessage) (*meeting, error) {
	dialer := websocket.Dialer{HandshakeTimeout: meetReplyTime, Proxy: http.ProxyFromEnvironment}
	ws, _, err := dialer.Dial(url, nil)
	if err != nil {
		return nil, fmt.Errorf("cannot reach the meeting service %s: %v", url, err)
	}
	ws.SetReadLimit(meetMessageBytes)
	wake, err := newWaker()
	if err != nil {
		ws.Close()
		return nil, err
	}
	m := &meeting{ws: ws, host: first.Type == "create", options: options, wake: wake}
	if err := m.send(first); err != nil {
		m.drop()
		return nil, err
	}
	return m, nil
}

// MeetCreate asks the service for a code and returns it with the meeting, which completes
// itself once a guest joins.
func MeetCreate(url string, options Options) (*meeting, string, error) {
	m, err := dialMeeting(url, options, meetMessage{V: meetVersion, Type: "create"})
	if err != nil {
		return nil, "", err
	}
	created, err := m.expect("created", meetReplyTime)
	if err != nil {
		m.drop()
		return nil, "", err
	}
	wait := time.Duration(created.Expires)*time.Second + guestWaitMargin
	if wait > longestGuestWait || created.Expires <= 0 {
		wait = longestGuestWait
	}
	go m.run(func() (meetMessage, error) { return m.expect("paired", wait) })
	return m, created.Code, nil
}

// MeetJoin joins the match waiting on code; it returns once the service paired the two.
func MeetJoin(url, code string, options Options) (*meeting, error) {
	m, err := dialMeeting(url, options, meetMessage{V: meetVersion, Type: "join", Code: code})
	if err != nil {
		return nil, err
	}
	paired, err := m.expect("paired", meetReplyTime)
	if err != nil {
		m.drop()
		return nil, err
	}
	go m.run(func() (meetMessage, error) { return paired, nil })
	return m, nil
}

func (m *meeting) send(message meetMessage) error {
	data, err := json.Marshal(message)
	if err != nil {
		return err
	}
	m.writeMu.Lock()
	defer m.writeMu.Unlock()
	_ = m.ws.SetWriteDeadline(time.Now().Add(meetReplyTime))
	return m.ws.WriteMessage(websocket.TextMessage, data)
}

// read takes the next message, and turns the service's refusals into errors.
func (m *meeting) read() (meetMessage, error) {
	var message meetMessage
	kind, data, err := m.ws.ReadMessage()
	if err != nil {
		return message, fmt.Errorf("the meeting service closed: %v", err)
	}
	if kind != websocket.TextMessage || json.Unmarshal(data, &message) != nil {
		return message, errors.New("the meeting service sent what is not its protocol")
	}
	if message.Type == "error" {
		return message, errors.New(message.Message)
	}
	return message, nil
}

// expect reads one message of the kind, within the time.
func (m *meeting) expect(kind string, within time.Duration) (meetMessage, error) {
	_ = m.ws.SetReadDeadline(time.Now().Add(within))
	message, err := m.read()
	if err == nil && message.Type != kind {
		err = fmt.Errorf("the meeting service sent %q where %q was due", message.Type, kind)
	}
	return message, err
}

// run waits for the pairing, then passes descriptions and candidates until the connection
// stands; a failure on the way fails the connection with its reason.
func (m *meeting) run(pairing func() (meetMessage, error)) {
	paired, err := pairing()
	var conn *Conn
	if err == nil {
		conn, err = m.connect(paired)
	}
	if err == nil {
		err = m.signal(conn)
	}
	if err != nil {
		m.fail(err)
	}
	m.ws.Close()
}

// connect makes the connection on the ICE servers the service handed out.
func (m *meeting) connect(paired meetMessage) (*Conn, error) {
	options := m.options
	options.Wake = m.wake
	options.Forward = m.forward
	m.mu.Lock()
	defer m.mu.Unlock()
	if m.closed {
		return nil, errors.New("closed")
	}
	conn, err := NewConn(string(paired.ICE), options)
	if err != nil {
		return nil, err
	}
	m.conn = conn
	return conn, nil
}

func (m *meeting) forward(candidate string) {
	mid := dataMid
	index := uint16(0)
	_ = m.send(meetMessage{V: meetVersion, Type: "candidate", Candidate: &candidate,
		SDPMid: &mid, SDPMLineIndex: &index})
}

// signal is the exchange through the service, from pairing to the connection standing.
func (m *meeting) signal(conn *Conn) error {
	_ = m.ws.SetReadDeadline(time.Now().Add(meetSignallingTime))
	if m.host {
		offer, err := conn.CreateOffer()
		if err == nil {
			err = m.send(meetMessage{V: meetVersion, Type: "offer", SDP: offer})
		}
		if err != nil {
			return err
		}
	}
	done := make(chan struct{})
	defer close(done)
	go m.sayDone(conn, done)
	for {
		message, err := m.read()
		if err != nil {
			if conn.Connected() {
				return nil // the service closes once both said done
			}
			return err
		}
		if err := m.take(conn, message); err != nil {
			return err
		}
	}
}

// take is one message of the peer's, relayed.
func (m *meeting) take(conn *Conn, message meetMessage) error {
	switch {
	case message.Type == "offer" && !m.host:
		answer, err := conn.AcceptOffer(message.SDP)
		if err != nil {
			return err
		}
		return m.send(meetMessage{V: meetVersion, Type: "answer", SDP: answer})
	case message.Type == "answer" && m.host:
		return conn.AcceptAnswer(message.SDP)
	case message.Type == "candidate" && message.Candidate != nil:
		return conn.AddCandidate(candidateJSON(*message.Candidate))
	}
	return fmt.Errorf("the meeting service relayed %q, which this side does not take", message.Type)
}

// sayDone tells the service once the connection stands, and then gives it a while to close.
func (m *meeting) sayDone(conn *Conn, stop <-chan struct{}) {
	ticker := time.NewTicker(connectedPoll)
	defer ticker.Stop()
	for {
		select {
		case <-stop:
			return
		case <-ticker.C:
		}
		if conn.Connected() {
			_ = m.send(meetMessage{V: meetVersion, Type: "done"})
			_ = m.ws.SetReadDeadline(time.Now().Add(doneLinger))
			return
		}
	}
}

// fail keeps the reason, and fails the connection if there is one.
func (m *meeting) fail(err error) {
	m.mu.Lock()
	defer m.mu.Unlock()
	if m.closed || m.failure != "" {
		return
	}
	m.failure = err.Error()
	if m.conn != nil {
		m.conn.settle(stateFailed, 0)
		return
	}
	m.wake.set(true)
}

// connection is the Conn once paired, or nil.
func (m *meeting) connection() *Conn {
	m.mu.Lock()
	defer m.mu.Unlock()
	return m.conn
}

// state is the meeting's own before the connection exists; it counts the failure as seen.
func (m *meeting) state() int {
	m.mu.Lock()
	defer m.mu.Unlock()
	if m.failure == "" {
		return stateConnecting
	}
	if !m.failureSeen {
		m.failureSeen = true
		m.wake.set(false)
	}
	return stateFailed
}

func (m *meeting) reason() string {
	m.mu.Lock()
	defer m.mu.Unlock()
	return m.failure
}

// close ends the meeting; a connection that stands is closed with the code.
func (m *meeting) close(code int) {
	m.mu.Lock()
	m.closed = true
	conn := m.conn
	m.mu.Unlock()
	m.ws.Close()
	if conn != nil {
		conn.Close(code)
	}
}

// drop lets go of everything, the wake-up too unless the connection took it.
func (m *meeting) drop() {
	m.mu.Lock()
	m.closed = true
	conn := m.conn
	m.mu.Unlock()
	m.ws.Close()
	if conn != nil {
		conn.Free()
		return
	}
	m.mu.Lock()
	m.wake.close()
	m.mu.Unlock()
}
