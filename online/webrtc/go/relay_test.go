package main

import (
	"bytes"
	"fmt"
	"net"
	"os/exec"
	"path/filepath"
	"testing"
	"time"

	"github.com/pion/stun"
	"github.com/pion/webrtc/v3"
)

const (
	turnUser       = "vandrel"
	turnCredential = "loopback"
	// How long one STUN request waits for coturn's answer while it starts.
	stunTry = 100 * time.Millisecond
)

// freeUDPPort is a port nothing on the loopback uses just now.
func freeUDPPort(t *testing.T) int {
	t.Helper()
	conn, err := net.ListenPacket("udp4", "127.0.0.1:0")
	if err != nil {
		t.Fatal(err)
	}
	defer conn.Close()
	return conn.LocalAddr().(*net.UDPAddr).Port
}

// startTURN runs Debian's coturn on the loopback alone, relaying there too, with one user, in a
// folder of the test's own; it is ended by its process when the test ends.
func startTURN(t *testing.T) string {
	t.Helper()
	server, err := exec.LookPath("turnserver")
	if err != nil {
		t.Skip("needs coturn's turnserver")
	}
	dir := t.TempDir()
	port := freeUDPPort(t)
	cmd := exec.Command(server, "-n", "--listening-ip=127.0.0.1", "--relay-ip=127.0.0.1",
		fmt.Sprintf("--listening-port=%d", port), "--lt-cred-mech",
		"--user="+turnUser+":"+turnCredential, "--realm=vandrel", "--allow-loopback-peers",
		"--no-cli", "--no-tls", "--no-dtls", "--no-tcp", "--relay-threads=1",
		"--pidfile="+filepath.Join(dir, "turnserver.pid"), "--db="+filepath.Join(dir, "turndb"),
		"--log-file=stdout", "--simple-log")
	if err := cmd.Start(); err != nil {
		t.Fatal(err)
	}
	t.Cleanup(func() {
		_ = cmd.Process.Kill()
		_ = cmd.Wait()
	})
	address := fmt.Sprintf("127.0.0.1:%d", port)
	waitFor(t, "coturn", func() bool { return answersSTUN(address) })
	return address
}

func answersSTUN(address string) bool {
	conn, err := net.Dial("udp4", address)
	if err != nil {
		return false
	}
	defer conn.Close()
	request := stun.MustBuild(stun.TransactionID, stun.BindingRequest)
	if _, err := conn.Write(request.Raw); err != nil {
		return false
	}
	_ = conn.SetReadDeadline(time.Now().Add(stunTry))
	buf := make([]byte, 1500)
	n, err := conn.Read(buf)
	return err == nil && stun.IsMessage(buf[:n])
}

func TestRelayedThroughTURN(t *testing.T) {
	address := startTURN(t)
	servers := fmt.Sprintf(`[{"urls":["turn:%s?transport=udp"],"username":%q,"credential":%q}]`,
		address, turnUser, turnCredential)
	var pair [2]*Conn
	for i := range pair {
		c, err := NewConn(servers, Options{MaxBytes: testBound, LoopbackOnly: true, RelayOnly: true})
		if err != nil {
			t.Fatal(err)
		}
		t.Cleanup(c.Free)
		pair[i] = c
	}
	connect(t, pair[0], pair[1])
	for _, c := range pair {
		path, ok := c.Path()
		if !ok || path.Local.Typ != webrtc.ICECandidateTypeRelay {
			t.Fatalf("not relayed: %+v", path)
		}
	}
	sent := []byte("through the relay")
	if err := pair[0].Send(channelFrames, sent); err != nil {
		t.Fatal(err)
	}
	if got := receive(t, pair[1]); !bytes.Equal(got.bytes, sent) {
		t.Fatalf("got %q", got.bytes)
	}
}
