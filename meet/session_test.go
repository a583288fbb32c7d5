package main

import (
	"encoding/json"
	"net/http/httptest"
	"strings"
	"testing"
	"time"

	"github.com/gorilla/websocket"

	"vandrel/meet/wire"
)

type client struct {
	t    *testing.T
	conn *websocket.Conn
}

func startService(t *testing.T) string {
	turn := &turnServers{uris: []string{"turn:192.0.2.1:3478"}, secret: []byte("s")}
	server := httptest.NewServer(newHandler(newHub("K", turn)))
	t.Cleanup(server.Close)
	return "ws" + strings.TrimPrefix(server.URL, "http")
}

func dial(t *testing.T, url string) *client {
	conn, _, err := websocket.DefaultDialer.Dial(url, nil)
	if err != nil {
		t.Fatal(err)
	}
	t.Cleanup(func() { conn.Close() })
	return &client{t, conn}
}

func (c *client) send(text string) {
	if err := c.conn.WriteMessage(websocket.TextMessage, []byte(text)); err != nil {
		c.t.Fatal(err)
	}
}

func (c *client) expect(kind string) wire.Message {
	c.t.Helper()
	c.conn.SetReadDeadline(time.Now().Add(10 * time.Second))
	_, data, err := c.conn.ReadMessage()
	if err != nil {
		c.t.Fatalf("waiting for %s: %v", kind, err)
	}
	var m wire.Message
	if err := json.Unmarshal(data, &m); err != nil || m.Type != kind || m.V != wire.Version {
		c.t.Fatalf("waiting for %s: %s", kind, data)
	}
	return m
}

// expectClose reads on to the close frame and returns its status.
func (c *client) expectClose() int {
	c.t.Helper()
	c.conn.SetReadDeadline(time.Now().Add(10 * time.Second))
	for {
		_, data, err := c.conn.ReadMessage()
		if closed, ok := err.(*websocket.CloseError); ok {
			return closed.Code
		}
		if err != nil {
			c.t.Fatalf("no close frame: %v", err)
		}
		c.t.Logf("before the close: %s", data)
	}
}

func pairUp(t *testing.T) (host, guest *client) {
	url := startService(t)
	host, guest = dial(t, url), dial(t, url)
	host.send(`{"v":1,"type":"create"}`)
	code := host.expect(wire.KindCreated).Code
	guest.send(`{"v":1,"type":"join","code":"` + strings.ToLower(code) + `"}`)
	for side, c := range []*client{host, guest} {
		paired := c.expect(wire.KindPaired)
		if paired.Role != roles[side] || len(paired.ICE) != 2 || paired.ICE[1].Credential == "" {
			t.Fatalf("paired as %+v", paired)
		}
	}
	return host, guest
}

func TestPairRelaysThenDropsOut(t *testing.T) {
	host, guest := pairUp(t)
	host.send(`{"v":1,"type":"offer","sdp":"v=0\r\n"}`)
	if m := guest.expect(wire.KindOffer); m.SDP != "v=0\r\n" {
		t.Fatalf("offer %+v", m)
	}
	guest.send(`{"v":1,"type":"answer","sdp":"v=0\r\n"}`)
	guest.send(`{"v":1,"type":"candidate","candidate":"","sdpMid":"0"}`)
	host.expect(wire.KindAnswer)
	if m := host.expect(wire.KindCandidate); *m.Candidate != "" || *m.SDPMid != "0" {
		t.Fatalf("candidate %+v", m)
	}
	host.send(`{"v":1,"type":"done"}`)
	guest.send(`{"v":1,"type":"done"}`)
	for _, c := range []*client{host, guest} {
		if status := c.expectClose(); status != websocket.CloseNormalClosure {
			t.Fatalf("closed with %d", status)
		}
	}
}

func TestTheGuestDoesNotOffer(t *testing.T) {
	host, guest := pairUp(t)
	guest.send(`{"v":1,"type":"offer","sdp":"v=0\r\n"}`)
	if m := guest.expect(wire.KindError); m.Error != "bad-message" {
		t.Fatalf("error %+v", m)
	}
	if m := host.expect(wire.KindError); m.Error != "peer-left" {
		t.Fatalf("error %+v", m)
	}
}

func TestAPartnerWhoLeavesIsTold(t *testing.T) {
	host, guest := pairUp(t)
	guest.conn.Close()
	if m := host.expect(wire.KindError); m.Error != "peer-left" {
		t.Fatalf("error %+v", m)
	}
	if status := host.expectClose(); status != websocket.ClosePolicyViolation {
		t.Fatalf("closed with %d", status)
	}
}

// A side that is done may go at once: the other hears nothing of it, its messages for the side
// that left are dropped, and its own done closes it as usual.
func TestASideThatIsDoneMayGo(t *testing.T) {
	host, guest := pairUp(t)
	host.send(`{"v":1,"type":"done"}`)
	host.conn.Close()
	guest.send(`{"v":1,"type":"candidate","candidate":""}`)
	guest.send(`{"v":1,"type":"done"}`)
	if status := guest.expectClose(); status != websocket.CloseNormalClosure {
		t.Fatalf("closed with %d", status)
	}
}
