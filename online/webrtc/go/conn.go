package main

import (
	"encoding/json"
	"errors"
	"fmt"
	"io"
	"net"
	"strconv"
	"strings"
	"sync"
	"time"

	"github.com/pion/ice/v2"
	"github.com/pion/logging"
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
	// Where local candidates go when the library passes them on itself (a meeting), in place of
	// the queue the caller takes them from.
	forward func(candidate string)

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
	// The library writes nothing of its own: the game's standard output is the game's.
	s.LoggerFactory = &logging.DefaultLoggerFactory{Writer: io.Discard,
		DefaultLogLevel: logging.LogLevelDisabled}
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
	// A wake-up that the connection takes over, and where its candidates go (see Conn.forward):
	// a meeting's, which has both before the connection exists.
	Wake    *waker
	Forward func(candidate string)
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
	wake := options.Wake
	if wake == nil {
		var err error
		if wake, err = newWaker(); err != nil {
			return nil, err
		}
	}
	// A wake-up that was handed over stays its giver's until the connection stands.
	release := func() {
		if options.Wake == nil {
			wake.close()
		}
	}
	api := webrtc.NewAPI(webrtc.WithSettingEngine(settings(options.LoopbackOnly)))
	pc, err := api.NewPeerConnection(configuration)
	if err != nil {
		release()
		return nil, err
	}
	c := &Conn{pc: pc, maxBytes: maxBytes, wake: wake, forward: options.Forward}
	if err := c.openChannels(); err != nil {
		pc.Close()
		release()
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
		if c.forward != nil {
			if candidate == nil {
				c.forward("")
			} else {
				c.forward(candidate.ToJSON().Candidate)
			}
			return
		}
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

// announce raises the wake-up for the connection's first state: a caller that waits on the
// wake-up before asking anything hears of the connection itself (for a meeting: the pairing).
func (c *Conn) announce() {
	c.mu.Lock()
	defer c.mu.Unlock()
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

func boolRef(b bool) *bool       { return &b }
func uint16Ref(n uint16) *uint16 { return &n }
