package main

// What the caller does with a connection once made: messages, its state and path, its close.

import (
	"errors"
	"strconv"
	"time"

	"github.com/pion/webrtc/v3"
)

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

// Connected says whether both channels are open, without counting the state as seen.
func (c *Conn) Connected() bool {
	c.mu.Lock()
	defer c.mu.Unlock()
	return c.state == stateConnected
}
