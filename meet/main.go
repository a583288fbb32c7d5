// vandrel-meet pairs two players by a short code over WebSocket, passes their session
// descriptions and ICE candidates between them with TURN credentials for both, and drops out
// once they are connected. The README beside this file describes the protocol.
package main

import (
	"crypto/tls"
	"errors"
	"fmt"
	"io"
	"log"
	"net"
	"net/http"
	"os"
	"os/signal"
	"syscall"
	"time"

	"github.com/gorilla/websocket"
)

// Set by the build to the project's version.
var version = "unreleased"

const (
	// How often the forgotten codes and quiet sources are swept away.
	sweepInterval = time.Minute
	// The HTTP request that opens a WebSocket is small: its headers and their time are bounded.
	headerTimeout  = 5 * time.Second
	maxHeaderBytes = 8 << 10
	bufferBytes    = 4 << 10
)

func main() {
	opts, err := parseOptions(os.Args[1:])
	switch {
	case errors.Is(err, errHelp):
		fmt.Print(usage)
		return
	case errors.Is(err, errVersion):
		fmt.Printf("vandrel-meet %s\n", version)
		return
	case err != nil:
		fmt.Fprintf(os.Stderr, "vandrel-meet: %v (--help lists the options)\n", err)
		os.Exit(2)
	}
	if err := run(opts); err != nil {
		fmt.Fprintf(os.Stderr, "vandrel-meet: %v\n", err)
		os.Exit(1)
	}
}

func run(opts options) error {
	secret, err := readSecret(opts.turnSecretFile)
	if err != nil {
		return err
	}
	h := newHub(opts.shard, &turnServers{uris: opts.turn, secret: secret})
	server := &http.Server{
		Handler:           newHandler(h),
		ReadHeaderTimeout: headerTimeout,
		MaxHeaderBytes:    maxHeaderBytes,
		// What goes wrong with one client's connection (a TLS handshake cut short, say) would be
		// logged with its address: a log of who came by, which the service does not keep.
		ErrorLog: log.New(io.Discard, "", 0),
	}
	scheme := "ws"
	if opts.tlsCert != "" {
		cert, err := tls.LoadX509KeyPair(opts.tlsCert, opts.tlsKey)
		if err != nil {
			return fmt.Errorf("--tls-cert and --tls-key: %v", err)
		}
		server.TLSConfig = &tls.Config{Certificates: []tls.Certificate{cert}, MinVersion: tls.VersionTLS12}
		scheme = "wss"
	}
	listener, err := net.Listen("tcp", opts.listen)
	if err != nil {
		return fmt.Errorf("cannot listen on %s: %v", opts.listen, err)
	}
	// The address as bound, so that a port 0 shows the port the system gave.
	fmt.Fprintf(os.Stderr, "vandrel-meet: listening on %s://%s/ as shard %s\n", scheme, listener.Addr(), opts.shard)
	served := make(chan error, 1)
	go func() {
		if scheme == "wss" {
			served <- server.ServeTLS(listener, "", "")
		} else {
			served <- server.Serve(listener)
		}
	}()
	// Stopped (by systemd, or Ctrl+C), it takes no new connection and tells every client it is
	// going away, so that a player sees why and may try again, rather than a cut connection.
	stop := make(chan os.Signal, 1)
	signal.Notify(stop, syscall.SIGTERM, syscall.SIGINT)
	select {
	case err := <-served:
		return err
	case <-stop:
		server.Close()
		h.shutdown()
		return nil
	}
}

func readSecret(path string) ([]byte, error) {
	data, err := os.ReadFile(path)
	if err != nil {
		return nil, fmt.Errorf("cannot read the TURN secret: %v", err)
	}
	// The file's last line break is not part of the secret the TURN server was given.
	for len(data) > 0 && (data[len(data)-1] == '\n' || data[len(data)-1] == '\r') {
		data = data[:len(data)-1]
	}
	if len(data) == 0 {
		return nil, fmt.Errorf("the TURN secret file %s is empty", path)
	}
	return data, nil
}

func newHandler(h *hub) http.Handler {
	go func() {
		for range time.Tick(sweepInterval) {
			h.sweep()
		}
	}()
	upgrader := websocket.Upgrader{
		HandshakeTimeout: headerTimeout,
		ReadBufferSize:   bufferBytes,
		WriteBufferSize:  bufferBytes,
		// The page that meets here may be served from anywhere, and nothing here rides on a
		// cookie or a login of the page's, so every origin is welcome.
		CheckOrigin: func(*http.Request) bool { return true },
	}
	return http.HandlerFunc(func(w http.ResponseWriter, r *http.Request) {
		if !websocket.IsWebSocketUpgrade(r) {
			w.Header().Set("Content-Type", "text/plain; charset=utf-8")
			w.WriteHeader(http.StatusUpgradeRequired)
			fmt.Fprintln(w, "vandrel-meet: the game's meeting service; connect with a WebSocket")
			return
		}
		conn, err := upgrader.Upgrade(w, r, nil)
		if err != nil {
			return // the upgrader has answered the request
		}
		h.serve(conn, sourceOf(r.RemoteAddr))
	})
}
