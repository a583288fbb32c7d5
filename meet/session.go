package main

import (
	"errors"
	"fmt"
	"io"
	"net"
	"sync"
	"time"

	"github.com/gorilla/websocket"

	"vandrel/meet/wire"
)

const (
	writeTimeout = 5 * time.Second
	// After the service's close frame the client has this long to answer before the
	// connection is cut: cutting at once could reset it before the error was read.
	closeGrace = time.Second
	// Bytes read and thrown away while waiting for the client's close frame.
	maxDrainBytes = 64 << 10
	// A ping now and then keeps a waiting host's connection alive through proxies and routers
	// that drop idle ones.
	pingInterval = 30 * time.Second
	// Offers, answers, candidates and done together, from each side of a pair: a connection
	// gathers a few dozen candidates at most.
	maxMessagesPerSide = 100
	// A host waits this much past its code's end, so that a guest who joined at the last
	// moment still finds it.
	expiryGrace = 2 * time.Second
)

const (
	hostSide  = 0
	guestSide = 1
)

var roles = [2]string{"host", "guest"}

// The phases of a connection, for the words of its deadline.
type phase int

const (
	phaseHello phase = iota
	phaseWaiting
	phaseSignalling
)

var timeoutTexts = map[phase]string{
	phaseHello:      fmt.Sprintf("no create or join within %v", helloTimeout),
	phaseWaiting:    fmt.Sprintf("nobody joined within %v: ask for a new code", codeLifetime),
	phaseSignalling: fmt.Sprintf("the two sides did not connect within %v", signalTimeout),
}

var (
	errGone        = errors.New("the connection closed")
	errConnections = &wireError{"rate-limited", "too many connections from your address"}
	errTooMany     = &wireError{"too-many", fmt.Sprintf("at most %d messages from each side", maxMessagesPerSide)}
	errPeerLeft    = &wireError{"peer-left", "the other player left before the connection stood"}
	errNotPaired   = badMessage("nothing is relayed before someone joins")
)

// session is one client's connection, from its first message to its close.
type session struct {
	hub    *hub
	conn   *websocket.Conn
	source string

	writeMu   sync.Mutex
	closeOnce sync.Once

	mu     sync.Mutex
	phase  phase
	pair   *pair
	side   int
	closed bool
}

// pair is a host and a guest between their pairing and their connection.
type pair struct {
	mu   sync.Mutex
	ends [2]*session
	done [2]bool
}

func (h *hub) serve(conn *websocket.Conn, source string) {
	s := &session{hub: h, conn: conn, source: source}
	if !h.enter(s) {
		s.close(errShutdown)
		s.drainAndClose()
		return
	}
	// Counted out only once closed, so that a shutdown waits for the close.
	defer h.leave(s)
	defer s.drainAndClose()
	conn.SetReadLimit(wire.MaxMessageBytes)
	if !h.conns.enter(source) {
		s.close(errConnections)
		return
	}
	defer h.conns.leave(source)
	defer s.keepAlive()()
	s.setPhase(phaseHello, h.now().Add(helloTimeout))
	s.hello()
}

// hello takes the first message: create, or join, which may be tried again on a wrong code.
func (s *session) hello() {
	for {
		m, err := s.read()
		if err != nil {
			s.leave(err)
			return
		}
		switch m.Type {
		case wire.KindCreate:
			s.host()
			return
		case wire.KindJoin:
			host, code, err := s.hub.join(s, m.Code)
			var w *wireError
			if errors.As(err, &w) && w.Code == errUnknownCode.Code {
				s.send(errorMessage(err))
				continue
			}
			if err != nil {
				s.leave(err)
				return
			}
			s.meet(host, code)
			return
		default:
			s.leave(badMessage("the first message is create or join"))
			return
		}
	}
}

func (s *session) host() {
	code, expires, err := s.hub.create(s)
	if err != nil {
		s.leave(err)
		return
	}
	defer s.hub.cancel(code, s)
	s.setPhase(phaseWaiting, expires.Add(expiryGrace))
	s.send(wire.Message{Type: wire.KindCreated, Code: showCode(code), Expires: int(codeLifetime / time.Second)})
	s.relay()
}

// meet pairs the guest with the host and hands both their servers, with a TURN username of
// each side's own, so that a TURN server's quota per user holds each player apart.
func (s *session) meet(host *session, code string) {
	now := s.hub.now()
	p := &pair{ends: [2]*session{host, s}}
	deadline := now.Add(signalTimeout)
	if !host.attach(p, hostSide, deadline) {
		s.leave(errPeerLeft)
		return
	}
	s.attach(p, guestSide, deadline)
	// The guest hears first: the host offers as soon as it hears, and that offer, forwarded
	// from the host's goroutine, must not reach the guest before its own "paired".
	for _, side := range [2]int{guestSide, hostSide} {
		p.ends[side].send(wire.Message{Type: wire.KindPaired, Role: roles[side], ICE: s.hub.turn.iceServers(now, code+"-"+roles[side])})
	}
	s.relay()
}

// relay passes the client's messages to the other side until the end of the pair.
func (s *session) relay() {
	for count := 1; ; count++ {
		m, err := s.read()
		switch {
		case err != nil:
		case count > maxMessagesPerSide:
			err = errTooMany
		default:
			err = s.forward(m)
		}
		if err != nil {
			s.leave(err)
			return
		}
	}
}

func (s *session) forward(m wire.Message) error {
	s.mu.Lock()
	p, side := s.pair, s.side
	s.mu.Unlock()
	if p == nil {
		return errNotPaired
	}
	switch {
	case m.Type == wire.KindOffer && side != hostSide:
		return badMessage("the host offers, the guest answers")
	case m.Type == wire.KindAnswer && side != guestSide:
		return badMessage("the host offers, the guest answers")
	case m.Type == wire.KindCreate || m.Type == wire.KindJoin:
		return badMessage("already paired")
	}
	other := p.ends[1-side]
	p.mu.Lock()
	if m.Type == wire.KindDone {
		p.done[side] = true
	}
	bothDone, otherDone := p.done[0] && p.done[1], p.done[1-side]
	p.mu.Unlock()
	switch {
	case bothDone:
		// Both connections stand: the service's part is over.
		s.close(nil)
		other.close(nil)
	case m.Type != wire.KindDone && !otherDone:
		other.send(m)
	}
	return nil
}

// leave ends the session on its own goroutine: the client hears why, unless it went away
// itself, and a partner still connecting hears that it is alone, or that time ran out.
func (s *session) leave(reason error) {
	s.mu.Lock()
	s.closed = true
	p, side := s.pair, s.side
	s.mu.Unlock()
	if reason != errGone {
		s.close(reason)
	}
	if p == nil {
		return
	}
	p.mu.Lock()
	finished := p.done[side]
	p.mu.Unlock()
	var w *wireError
	switch {
	case finished:
	case errors.As(reason, &w) && w.Code == "timeout":
		p.ends[1-side].close(reason)
	default:
		p.ends[1-side].close(errPeerLeft)
	}
}

// attach joins the session to a pair, unless it has already ended.
func (s *session) attach(p *pair, side int, deadline time.Time) bool {
	s.mu.Lock()
	defer s.mu.Unlock()
	if s.closed {
		return false
	}
	s.pair, s.side, s.phase = p, side, phaseSignalling
	s.conn.SetReadDeadline(deadline)
	return true
}

// setPhase moves the session on to a phase with its deadline; never back, as a guest may pair
// with a host in the moment between its code's making and its wait.
func (s *session) setPhase(ph phase, deadline time.Time) {
	s.mu.Lock()
	defer s.mu.Unlock()
	if s.phase > ph {
		return
	}
	s.phase = ph
	s.conn.SetReadDeadline(deadline)
}

func (s *session) read() (wire.Message, error) {
	kind, data, err := s.conn.ReadMessage()
	var timeout net.Error
	switch {
	case errors.Is(err, websocket.ErrReadLimit):
		return wire.Message{}, errTooLarge
	case errors.As(err, &timeout) && timeout.Timeout():
		s.mu.Lock()
		defer s.mu.Unlock()
		return wire.Message{}, &wireError{"timeout", timeoutTexts[s.phase]}
	case err != nil:
		return wire.Message{}, errGone
	case kind != websocket.TextMessage:
		return wire.Message{}, badMessage("messages are text")
	}
	return decodeMessage(data)
}

func (s *session) send(m wire.Message) {
	s.writeMu.Lock()
	defer s.writeMu.Unlock()
	s.conn.SetWriteDeadline(time.Now().Add(writeTimeout))
	// A client that cannot be written to finds out by its connection's end.
	_ = s.conn.WriteMessage(websocket.TextMessage, encodeMessage(m))
}

// close tells the client why the service is done with it (nothing when all went well), sends
// the close frame and gives the client a moment to answer it. Once only, from any goroutine.
func (s *session) close(reason error) {
	s.closeOnce.Do(func() {
		s.mu.Lock()
		s.closed = true
		s.mu.Unlock()
		status, text := websocket.CloseNormalClosure, "connected"
		if reason != nil {
			m := errorMessage(reason)
			s.send(m)
			status, text = websocket.ClosePolicyViolation, m.Error
		}
		if reason == errShutdown {
			status = websocket.CloseGoingAway
		}
		frame := websocket.FormatCloseMessage(status, text)
		_ = s.conn.WriteControl(websocket.CloseMessage, frame, time.Now().Add(writeTimeout))
		s.conn.SetReadDeadline(time.Now().Add(closeGrace))
	})
}

// drainAndClose waits for the client's side of the close, reading what it still sends, for a
// moment at most, then cuts the connection.
func (s *session) drainAndClose() {
	raw := s.conn.UnderlyingConn()
	raw.SetReadDeadline(time.Now().Add(closeGrace))
	_, _ = io.CopyN(io.Discard, raw, maxDrainBytes)
	s.conn.Close()
}

// keepAlive pings the client until the returned function is called.
func (s *session) keepAlive() func() {
	stop := make(chan struct{})
	go func() {
		ticker := time.NewTicker(pingInterval)
		defer ticker.Stop()
		for {
			select {
			case <-stop:
				return
			case <-ticker.C:
				_ = s.conn.WriteControl(websocket.PingMessage, nil, time.Now().Add(writeTimeout))
			}
		}
	}()
	return func() { close(stop) }
}
