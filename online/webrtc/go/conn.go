package main

import (
	"encoding/json"
	"errors"
	"fmt"
	"net"
	"strconv"
	"strings"
	"sync"
	"time"

	"github.com/pion/ice/v2"
	"github.com/pion/webrtc/v3"
)

// States, as the C interface numbers them.
const (
	stateConnecting = 0
	stateConnected  = 1
	stateFailed     = 2
	stateClosed     = 3
)

// Channels, as the C interface numbers them; each is negotiated with its number as its SCTP
// stream, so both sides make both at once and neither waits for the other to announce them.
const (
	channelFrames  = 0
	channelControl = 1
)

const (
	maxMessageBytes = 16384
	// Arrivals kept for the caller; past that they are dropped and counted, since a caller
	// that stopped polling for this long has lost the match anyway.
	receiveQueueLength = 1024
	// Local candidates kept: far more than any machine's addresses times its servers.
	candidateQueueLength = 256
	// Bytes a channel may hold unacknowledged before a send is refused as busy.
	sendBufferLimit = 256 * 1024
	// How long a close waits for the control channel's queue to be acknowledged.
	closeLinger       = time.Second
	closeLingerTick   = 10 * time.Millisecond
	peerReflexiveWait = 500 * time.Millisecond
	// The only mid of a description that carries nothing but the data channels.
	dataMid = "0"
	// The control channel's text messages belong to the library: the close notice.
	closeNotice = "close "
)

var errState = errors.New("not at this point")

type message struct {
	channel   int
	bytes     []byte
	size      int
	oversized bool
	arrived   time.Duration
}

// Conn is one peer connection and everything the caller has yet to take from it.
type Conn struct {
	pc       *webrtc.PeerConnection
	channels [2]*webrtc.DataChannel
	maxBytes int
	wake     *waker

	mu             sync.Mutex
	messages       []message
	candidates     []string
	gatheringEnded bool
	endTaken       bool
	pendingRemote  []webrtc.ICECandidateInit
	described      bool
	state          int
	stateSeen      bool
	peerCloseCode  int
	opened         int
	started        time.Time
	connectedAfter time.Duration
	closing        bool
	sent, received int64
	dropped        int64
}

func settings(loopbackOnly bool) webrtc.SettingEngine {
	var s webrtc.SettingEngine
	// The peer's checks often come before its candidates, which makes its address a peer
	// reflexive one: a direct path like a server reflexive one, given the same wait for a
	// better pair rather than the default's full second, most of connecting on a near link.
	s.SetPrflxAcceptanceMinWait(peerReflexiveWait)
	if loopbackOnly {
		s.SetIncludeLoopbackCandidate(true)
		s.SetIPFilter(func(ip net.IP) bool { return ip.IsLoopback() })
		s.SetICEMulticastDNSMode(ice.MulticastDNSModeDisabled)
	}
	return s
}

// Options are what the caller chooses of a connection beyond its ICE servers.
type Options struct {
	MaxBytes     int
	LoopbackOnly bool // host candidates on the loopback alone, without mDNS
	RelayOnly    bool // candidates through the TURN servers alone
}

// NewConn makes a connection on the given ICE servers (a JSON array of RTCIceServer).
func NewConn(iceServersJSON string, options Options) (*Conn, error) {
	var servers []webrtc.ICEServer
	if strings.TrimSpace(iceServersJSON) != "" {
		if err := json.Unmarshal([]byte(iceServersJSON), &servers); err != nil {
			return nil, fmt.Errorf("ICE servers: %w", err)
		}
	}
	maxBytes := options.MaxBytes
	if maxBytes <= 0 || maxBytes > maxMessageBytes {
		maxBytes = maxMessageBytes
	}
	configuration := webrtc.Configuration{ICEServers: servers}
	if options.RelayOnly {
		configuration.ICETransportPolicy = webrtc.ICETransportPolicyRelay
	}
	wake, err := newWaker()
	if err != nil {
		return nil, err
	}
	api := webrtc.NewAPI(webrtc.WithSettingEngine(settings(options.LoopbackOnly)))
	pc, err := api.NewPeerConnection(configuration)
	if err != nil {
		wake.close()
		return nil, err
	}
	c := &Conn{pc: pc, maxBytes: maxBytes, wake: wake}
	if err := c.openChannels(); err != nil {
		pc.Close()
		wake.close()
		return nil, err
	}
	c.watch()
	return c, nil
}

func (c *Conn) openChannels() error {
	inits := [2]webrtc.DataChannelInit{
		{Ordered: boolRef(false), MaxRetransmits: uint16Ref(0)},
		{Ordered: boolRef(true)},
	}
	labels := [2]string{"frames", "control"}
	for i := range c.channels {
		inits[i].Negotiated = boolRef(true)
		inits[i].ID = uint16Ref(uint16(i))
		dc, err := c.pc.CreateDataChannel(labels[i], &inits[i])
		if err != nil {
			return err
		}
		channel := i
		dc.OnOpen(c.onOpen)
		dc.OnClose(c.onChannelClose)
		dc.OnMessage(func(m webrtc.DataChannelMessage) { c.onMessage(channel, m) })
		c.channels[i] = dc
	}
	return nil
}

func (c *Conn) watch() {
	c.pc.OnICECandidate(func(candidate *webrtc.ICECandidate) {
		c.mu.Lock()
		defer c.mu.Unlock()
		if candidate == nil {
			c.gatheringEnded = true
		} else if len(c.candidates) < candidateQueueLength {
			c.candidates = append(c.candidates, candidateJSON(candidate.ToJSON().Candidate))
		}
		c.signal()
	})
	c.pc.OnConnectionStateChange(func(s webrtc.PeerConnectionState) {
		switch s {
		case webrtc.PeerConnectionStateFailed:
			c.settle(stateFailed, 0)
		case webrtc.PeerConnectionStateClosed:
			c.settle(stateClosed, 0)
		}
	})
}

func candidateJSON(candidate string) string {
	index := uint16(0)
	mid := dataMid
	out, _ := json.Marshal(webrtc.ICECandidateInit{Candidate: candidate, SDPMid: &mid,
		SDPMLineIndex: &index})
	return string(out)
}

func (c *Conn) onOpen() {
	c.mu.Lock()
	defer c.mu.Unlock()
	c.opened++
	if c.opened == len(c.channels) && c.state == stateConnecting {
		c.connectedAfter = time.Since(c.started)
		c.setState(stateConnected)
	}
}

// A channel closed under us: the peer went without a word, or the link died.
func (c *Conn) onChannelClose() {
	c.settle(stateClosed, 0)
}

// settle moves to a final state once; the first cause is the one the caller hears.
func (c *Conn) settle(state, code int) {
	c.mu.Lock()
	defer c.mu.Unlock()
	if c.state == stateClosed || c.state == stateFailed {
		return
	}
	c.peerCloseCode = code
	c.setState(state)
}

func (c *Conn) setState(state int) {
	c.state = state
	c.stateSeen = false
	c.signal()
}

func (c *Conn) onMessage(channel int, m webrtc.DataChannelMessage) {
	arrived := sinceStart()
	if m.IsString {
		if channel == channelControl && strings.HasPrefix(string(m.Data), closeNotice) {
			code, _ := strconv.Atoi(strings.TrimPrefix(string(m.Data), closeNotice))
			c.settle(stateClosed, code)
			go c.pc.Close()
		}
		return
	}
	c.mu.Lock()
	defer c.mu.Unlock()
	if len(c.messages) >= receiveQueueLength {
		c.dropped++
		return
	}
	c.received++
	msg := message{channel: channel, size: len(m.Data), arrived: arrived}
	if len(m.Data) > c.maxBytes {
		msg.oversized = true
	} else {
		msg.bytes = m.Data
	}
	c.messages = append(c.messages, msg)
	c.signal()
}

// signal keeps the wake-up raised exactly while something waits to be taken. Called locked.
func (c *Conn) signal() {
	// Candidates wake the caller only while connecting: past that, one that no longer passes
	// them on would otherwise be woken for good.
	candidates := len(c.candidates) > 0 || (c.gatheringEnded && !c.endTaken)
	waiting := len(c.messages) > 0 || !c.stateSeen || (candidates && c.state == stateConnecting)
	c.wake.set(waiting)
}

func (c *Conn) begin() {
	c.mu.Lock()
	defer c.mu.Unlock()
	if c.started.IsZero() {
		c.started = time.Now()
	}
}

// CreateOffer starts the offering side.
func (c *Conn) CreateOffer() (string, error) {
	if c.pc.LocalDescription() != nil {
		return "", errState
	}
	c.begin()
	offer, err := c.pc.CreateOffer(nil)
	if err != nil {
		return "", err
	}
	if err := c.pc.SetLocalDescription(offer); err != nil {
		return "", err
	}
	return offer.SDP, nil
}

// AcceptOffer starts the answering side.
func (c *Conn) AcceptOffer(sdp string) (string, error) {
	if c.pc.RemoteDescription() != nil || c.pc.LocalDescription() != nil {
		return "", errState
	}
	c.begin()
	if err := c.remoteDescription(webrtc.SDPTypeOffer, sdp); err != nil {
		return "", err
	}
	answer, err := c.pc.CreateAnswer(nil)
	if err != nil {
		return "", err
	}
	if err := c.pc.SetLocalDescription(answer); err != nil {
		return "", err
	}
	return answer.SDP, nil
}

// AcceptAnswer completes the offering side's exchange.
func (c *Conn) AcceptAnswer(sdp string) error {
	if c.pc.LocalDescription() == nil || c.pc.RemoteDescription() != nil {
		return errState
	}
	return c.remoteDescription(webrtc.SDPTypeAnswer, sdp)
}

func (c *Conn) remoteDescription(kind webrtc.SDPType, sdp string) error {
	if err := c.pc.SetRemoteDescription(webrtc.SessionDescription{Type: kind, SDP: sdp}); err != nil {
		return err
	}
	c.mu.Lock()
	c.described = true
	waiting := c.pendingRemote
	c.pendingRemote = nil
	c.mu.Unlock()
	for _, candidate := range waiting {
		if err := c.pc.AddICECandidate(candidate); err != nil {
			return err
		}
	}
	return nil
}

// AddCandidate takes one of the peer's candidates, RTCIceCandidateInit's JSON.
func (c *Conn) AddCandidate(candidateJSON string) error {
	var candidate webrtc.ICECandidateInit
	if err := json.Unmarshal([]byte(candidateJSON), &candidate); err != nil {
		return fmt.Errorf("candidate: %w", err)
	}
	if candidate.Candidate == "" {
		return nil // the end of them: pion needs no word of it
	}
	c.mu.Lock()
	if !c.described {
		if len(c.pendingRemote) >= candidateQueueLength {
			c.mu.Unlock()
			return errors.New("too many candidates before the description")
		}
		c.pendingRemote = append(c.pendingRemote, candidate)
		c.mu.Unlock()
		return nil
	}
	c.mu.Unlock()
	return c.pc.AddICECandidate(candidate)
}

// TakeCandidate gives the next local candidate; ok is false when none waits.
func (c *Conn) TakeCandidate(fits func(string) bool) (candidate string, ok bool) {
	c.mu.Lock()
	defer c.mu.Unlock()
	switch {
	case len(c.candidates) > 0:
		candidate = c.candidates[0]
		if !fits(candidate) {
			return candidate, false
		}
		c.candidates = c.candidates[1:]
	case c.gatheringEnded && !c.endTaken:
		candidate = candidateJSON("")
		if !fits(candidate) {
			return candidate, false
		}
		c.endTaken = true
	default:
		return "", false
	}
	c.signal()
	return candidate, true
}

var (
	errTooLarge = errors.New("message over the bound")
	errBusy     = errors.New("send queue full")
)

// Send queues a message on a channel.
func (c *Conn) Send(channel int, bytes []byte) error {
	if len(bytes) > c.maxBytes {
		return errTooLarge
	}
	c.mu.Lock()
	connected := c.state == stateConnected && !c.closing
	c.mu.Unlock()
	if !connected {
		return errState
	}
	dc := c.channels[channel]
	if dc.BufferedAmount() > sendBufferLimit {
		return errBusy
	}
	if err := dc.Send(bytes); err != nil {
		return err
	}
	c.mu.Lock()
	c.sent++
	c.mu.Unlock()
	return nil
}

// Receive hands the next arrival to take, which copies it and says whether it had room.
func (c *Conn) Receive(take func(message) bool) bool {
	c.mu.Lock()
	defer c.mu.Unlock()
	if len(c.messages) == 0 || !take(c.messages[0]) {
		return false
	}
	c.messages[0] = message{}
	c.messages = c.messages[1:]
	c.signal()
	return true
}

// State gives the state and the peer's close code, and counts the state as seen.
func (c *Conn) State() (state, code int) {
	c.mu.Lock()
	defer c.mu.Unlock()
	c.stateSeen = true
	c.signal()
	return c.state, c.peerCloseCode
}

// Path is the candidate pair in use.
type Path struct {
	Local, Remote  webrtc.ICECandidate
	ConnectedAfter time.Duration
}

func (c *Conn) Path() (Path, bool) {
	sctp := c.pc.SCTP()
	if sctp == nil {
		return Path{}, false
	}
	pair, err := sctp.Transport().ICETransport().GetSelectedCandidatePair()
	if err != nil || pair == nil {
		return Path{}, false
	}
	c.mu.Lock()
	defer c.mu.Unlock()
	return Path{Local: *pair.Local, Remote: *pair.Remote, ConnectedAfter: c.connectedAfter}, true
}

// Counts are the messages and the link's bytes each way.
type Counts struct {
	Sent, Received, BytesSent, BytesReceived, Dropped int64
}

func (c *Conn) Counts() Counts {
	var out Counts
	for _, stats := range c.pc.GetStats() {
		if transport, ok := stats.(webrtc.TransportStats); ok && transport.ID == "iceTransport" {
			out.BytesSent = int64(transport.BytesSent)
			out.BytesReceived = int64(transport.BytesReceived)
		}
	}
	c.mu.Lock()
	defer c.mu.Unlock()
	out.Sent, out.Received, out.Dropped = c.sent, c.received, c.dropped
	return out
}

// Close tells the peer, then closes once the control channel's queue was acknowledged.
func (c *Conn) Close(code int) {
	c.mu.Lock()
	if c.closing {
		c.mu.Unlock()
		return
	}
	c.closing = true
	tell := c.state == stateConnected
	c.mu.Unlock()
	control := c.channels[channelControl]
	if tell {
		_ = control.SendText(closeNotice + strconv.Itoa(code))
	}
	go func() {
		until := time.Now().Add(closeLinger)
		for tell && control.BufferedAmount() > 0 && time.Now().Before(until) {
			time.Sleep(closeLingerTick)
		}
		c.pc.Close()
		c.settle(stateClosed, 0)
	}()
}

// Free lets go of the wake-up and closes at once, unless a close is under way.
func (c *Conn) Free() {
	c.mu.Lock()
	closing := c.closing
	c.closing = true
	c.wake.close()
	c.mu.Unlock()
	if !closing {
		go c.pc.Close()
	}
}

func boolRef(b bool) *bool       { return &b }
func uint16Ref(n uint16) *uint16 { return &n }
