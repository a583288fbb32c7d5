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

	"vandrel/meet/wire"
)

const (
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
func dialMeeting(url string, options Options, first wire.Message) (*meeting, error) {
	dialer := websocket.Dialer{HandshakeTimeout: meetReplyTime, Proxy: http.ProxyFromEnvironment}
	ws, _, err := dialer.Dial(url, nil)
	if err != nil {
		return nil, fmt.Errorf("cannot reach the meeting service %s: %v", url, err)
	}
	ws.SetReadLimit(wire.MaxMessageBytes)
	wake, err := newWaker()
	if err != nil {
		ws.Close()
		return nil, err
	}
	m := &meeting{ws: ws, host: first.Type == wire.KindCreate, options: options, wake: wake}
	if err := m.send(first); err != nil {
		m.drop()
		return nil, err
	}
	return m, nil
}

// MeetCreate asks the service for a code and returns it with the meeting, which completes
// itself once a guest joins.
func MeetCreate(url string, options Options) (*meeting, string, error) {
	m, err := dialMeeting(url, options, wire.Message{V: wire.Version, Type: wire.KindCreate})
	if err != nil {
		return nil, "", err
	}
	created, err := m.expect(wire.KindCreated, meetReplyTime)
	if err != nil {
		m.drop()
		return nil, "", err
	}
	wait := time.Duration(created.Expires)*time.Second + guestWaitMargin
	if wait > longestGuestWait || created.Expires <= 0 {
		wait = longestGuestWait
	}
	go m.run(func() (wire.Message, error) { return m.expect(wire.KindPaired, wait) })
	return m, created.Code, nil
}

// MeetJoin joins the match waiting on code; it returns once the service paired the two.
func MeetJoin(url, code string, options Options) (*meeting, error) {
	m, err := dialMeeting(url, options, wire.Message{V: wire.Version, Type: wire.KindJoin, Code: code})
	if err != nil {
		return nil, err
	}
	paired, err := m.expect(wire.KindPaired, meetReplyTime)
	if err != nil {
		m.drop()
		return nil, err
	}
	go m.run(func() (wire.Message, error) { return paired, nil })
	return m, nil
}

func (m *meeting) send(message wire.Message) error {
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
func (m *meeting) read() (wire.Message, error) {
	var message wire.Message
	kind, data, err := m.ws.ReadMessage()
	if err != nil {
		return message, fmt.Errorf("the meeting service closed: %v", err)
	}
	if kind != websocket.TextMessage || json.Unmarshal(data, &message) != nil {
		return message, errors.New("the meeting service sent what is not its protocol")
	}
	if message.Type == wire.KindError {
		return message, errors.New(message.Message)
	}
	return message, nil
}

// expect reads one message of the kind, within the time.
func (m *meeting) expect(kind string, within time.Duration) (wire.Message, error) {
	_ = m.ws.SetReadDeadline(time.Now().Add(within))
	message, err := m.read()
	if err == nil && message.Type != kind {
		err = fmt.Errorf("the meeting service sent %q where %q was due", message.Type, kind)
	}
	return message, err
}

// run waits for the pairing, then passes descriptions and candidates until the connection
// stands; a failure on the way fails the connection with its reason.
func (m *meeting) run(pairing func() (wire.Message, error)) {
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
func (m *meeting) connect(paired wire.Message) (*Conn, error) {
	options := m.options
	options.Wake = m.wake
	options.Forward = m.forward
	m.mu.Lock()
	defer m.mu.Unlock()
	if m.closed {
		return nil, errors.New("closed")
	}
	// Written again as the JSON a connection takes its servers in: strings alone, nothing to
	// fail on.
	servers, _ := json.Marshal(paired.ICE)
	conn, err := NewConn(string(servers), options)
	if err != nil {
		return nil, err
	}
	m.conn = conn
	conn.announce()
	return conn, nil
}

func (m *meeting) forward(candidate string) {
	mid := dataMid
	index := 0
	_ = m.send(wire.Message{V: wire.Version, Type: wire.KindCandidate, Candidate: &candidate,
		SDPMid: &mid, SDPMLineIndex: &index})
}

// signal is the exchange through the service, from pairing to the connection standing.
func (m *meeting) signal(conn *Conn) error {
	_ = m.ws.SetReadDeadline(time.Now().Add(meetSignallingTime))
	if m.host {
		offer, err := conn.CreateOffer()
		if err == nil {
			err = m.send(wire.Message{V: wire.Version, Type: wire.KindOffer, SDP: offer})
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
func (m *meeting) take(conn *Conn, message wire.Message) error {
	switch {
	case message.Type == wire.KindOffer && !m.host:
		answer, err := conn.AcceptOffer(message.SDP)
		if err != nil {
			return err
		}
		return m.send(wire.Message{V: wire.Version, Type: wire.KindAnswer, SDP: answer})
	case message.Type == wire.KindAnswer && m.host:
		return conn.AcceptAnswer(message.SDP)
	case message.Type == wire.KindCandidate && message.Candidate != nil:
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
			_ = m.send(wire.Message{V: wire.Version, Type: wire.KindDone})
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

// shut ends the meeting's part: no connection is made after it, and the service's socket
// closes. It returns the connection, if one was made, for the caller to end.
func (m *meeting) shut() *Conn {
	m.mu.Lock()
	m.closed = true
	conn := m.conn
	m.mu.Unlock()
	m.ws.Close()
	return conn
}

// close ends the meeting; a connection that stands is closed with the code.
func (m *meeting) close(code int) {
	if conn := m.shut(); conn != nil {
		conn.Close(code)
	}
}

// drop lets go of everything, the wake-up too unless the connection took it.
func (m *meeting) drop() {
	if conn := m.shut(); conn != nil {
		conn.Free()
		return
	}
	m.mu.Lock()
	m.wake.close()
	m.mu.Unlock()
}
