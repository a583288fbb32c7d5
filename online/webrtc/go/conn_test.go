package main

import (
	"bytes"
	"testing"
	"time"

	"golang.org/x/sys/unix"
)

// Waits are bounded by this, far beyond a loopback connection's few milliseconds.
const patience = 20 * time.Second

const testBound = 512

func newTestConn(t *testing.T) *Conn {
	t.Helper()
	c, err := NewConn("", Options{MaxBytes: testBound, LoopbackOnly: true})
	if err != nil {
		t.Fatal(err)
	}
	t.Cleanup(c.Free)
	return c
}

func waitFor(t *testing.T, what string, done func() bool) {
	t.Helper()
	until := time.Now().Add(patience)
	for !done() {
		if time.Now().After(until) {
			t.Fatalf("no %s in %v", what, patience)
		}
		time.Sleep(time.Millisecond)
	}
}

// passCandidates hands every candidate each side has gathered so far to the other.
func passCandidates(t *testing.T, from, to *Conn) {
	t.Helper()
	for {
		candidate, ok := from.TakeCandidate(func(string) bool { return true })
		if !ok {
			return
		}
		if err := to.AddCandidate(candidate); err != nil {
			t.Fatal(err)
		}
	}
}

func connectedPair(t *testing.T) (offerer, answerer *Conn) {
	offerer, answerer = newTestConn(t), newTestConn(t)
	connect(t, offerer, answerer)
	return offerer, answerer
}

func connect(t *testing.T, offerer, answerer *Conn) {
	t.Helper()
	offer, err := offerer.CreateOffer()
	if err != nil {
		t.Fatal(err)
	}
	answer, err := answerer.AcceptOffer(offer)
	if err != nil {
		t.Fatal(err)
	}
	if err := offerer.AcceptAnswer(answer); err != nil {
		t.Fatal(err)
	}
	waitFor(t, "connection", func() bool {
		passCandidates(t, offerer, answerer)
		passCandidates(t, answerer, offerer)
		a, _ := offerer.State()
		b, _ := answerer.State()
		return a == stateConnected && b == stateConnected
	})
}

func receive(t *testing.T, c *Conn) message {
	t.Helper()
	var got message
	waitFor(t, "message", func() bool {
		return c.Receive(func(m message) bool { got = m; return true })
	})
	return got
}

func wakeRaised(c *Conn) bool {
	fds := []unix.PollFd{{Fd: int32(c.wake.fd), Events: unix.POLLIN}}
	n, _ := unix.Poll(fds, 0)
	return n == 1
}

func TestMessagesBothWaysOnBothChannels(t *testing.T) {
	offerer, answerer := connectedPair(t)
	for _, pair := range [][2]*Conn{{offerer, answerer}, {answerer, offerer}} {
		for channel := channelFrames; channel <= channelControl; channel++ {
			sent := []byte{byte(channel), 1, 2, 3}
			if err := pair[0].Send(channel, sent); err != nil {
				t.Fatal(err)
			}
			got := receive(t, pair[1])
			if got.channel != channel || !bytes.Equal(got.bytes, sent) || got.oversized {
				t.Fatalf("sent %v on %d, got %+v", sent, channel, got)
			}
			if got.arrived <= 0 || got.arrived > sinceStart() {
				t.Fatalf("arrival %v out of range", got.arrived)
			}
		}
	}
	path, ok := offerer.Path()
	if !ok || path.Local.Typ.String() != "host" || path.ConnectedAfter <= 0 {
		t.Fatalf("path %+v", path)
	}
}

func TestMessageOverTheBoundIsRefused(t *testing.T) {
	offerer, _ := connectedPair(t)
	if err := offerer.Send(channelControl, make([]byte, testBound+1)); err != errTooLarge {
		t.Fatalf("sent over the bound: %v", err)
	}
	if err := offerer.Send(channelControl, make([]byte, testBound)); err != nil {
		t.Fatalf("at the bound: %v", err)
	}
}

func TestWakeIsRaisedWhileSomethingWaits(t *testing.T) {
	offerer, answerer := connectedPair(t)
	for answerer.Receive(func(message) bool { return true }) {
	}
	passCandidates(t, answerer, offerer)
	if wakeRaised(answerer) {
		t.Fatal("raised with nothing to take")
	}
	if err := offerer.Send(channelControl, []byte("x")); err != nil {
		t.Fatal(err)
	}
	waitFor(t, "wake-up", func() bool { return wakeRaised(answerer) })
	receive(t, answerer)
	if wakeRaised(answerer) {
		t.Fatal("still raised once taken")
	}
}

func TestCloseReachesThePeerWithItsCode(t *testing.T) {
	offerer, answerer := connectedPair(t)
	answerer.Close(2)
	waitFor(t, "close", func() bool {
		state, code := offerer.State()
		return state == stateClosed && code == 2
	})
	if err := answerer.Send(channelFrames, []byte("late")); err != errState {
		t.Fatalf("sent after closing: %v", err)
	}
}

func TestCandidatesBeforeTheDescriptionWait(t *testing.T) {
	offerer, answerer := newTestConn(t), newTestConn(t)
	offer, err := offerer.CreateOffer()
	if err != nil {
		t.Fatal(err)
	}
	waitFor(t, "gathering", func() bool { return offerer.gatheringEnded })
	passCandidates(t, offerer, answerer)
	answer, err := answerer.AcceptOffer(offer)
	if err != nil {
		t.Fatal(err)
	}
	if err := offerer.AcceptAnswer(answer); err != nil {
		t.Fatal(err)
	}
	waitFor(t, "connection", func() bool {
		passCandidates(t, answerer, offerer)
		state, _ := answerer.State()
		return state == stateConnected
	})
}

func TestICEServersAsTheMeetingServiceGivesThem(t *testing.T) {
	for _, tc := range []struct {
		servers string
		good    bool
	}{
		{"", true},
		{"[]", true},
		{`[{"urls":["stun:127.0.0.1:3478"]},{"urls":["turn:127.0.0.1:3478?transport=udp"],` +
			`"username":"1767571200:K7Q42X-host","credential":"c2VjcmV0"}]`, true},
		{`[{"urls":["[::1]:3478"]}]`, false},
		{`[{"urls":["turn:127.0.0.1:3478"]}]`, false}, // TURN needs its credentials
		{"not json", false},
	} {
		c, err := NewConn(tc.servers, Options{LoopbackOnly: true})
		if (err == nil) != tc.good {
			t.Errorf("%q: %v", tc.servers, err)
		}
		if c != nil {
			c.Free()
		}
	}
}

func TestBadInputIsRefused(t *testing.T) {
	c := newTestConn(t)
	if err := c.AddCandidate("{"); err == nil {
		t.Fatal("took a bad candidate")
	}
	if err := c.AcceptAnswer("v=0"); err != errState {
		t.Fatalf("took an answer before offering: %v", err)
	}
	if _, err := c.AcceptOffer("not a description"); err == nil {
		t.Fatal("took a bad offer")
	}
}

func TestArrivalOverTheBoundIsReportedWithoutItsBytes(t *testing.T) {
	offerer, answerer := connectedPair(t)
	// The sender's own bound is larger than the receiver's, as with a peer of another build.
	offerer.maxBytes = 2 * testBound
	if err := offerer.Send(channelControl, make([]byte, testBound+1)); err != nil {
		t.Fatal(err)
	}
	got := receive(t, answerer)
	if !got.oversized || got.size != testBound+1 || got.bytes != nil {
		t.Fatalf("got %+v", got)
	}
}
