package main

import (
	"crypto/hmac"
	"crypto/sha1"
	"encoding/base64"
	"fmt"
	"net/url"
	"strings"
	"time"

	"vandrel/meet/wire"
)

// How long a TURN credential holds. The TURN server checks it on every refresh of an
// allocation, so it must outlast a whole evening of rematches, not just the meeting.
const turnCredentialLifetime = 6 * time.Hour

// turnServers mints credentials for the TURN servers that share one secret.
type turnServers struct {
	uris   []string
	secret []byte
}

// checkTurnURI accepts turn: and turns: URIs with a host (RFC 7065), the transport query the
// only one allowed.
func checkTurnURI(uri string) error {
	scheme, rest, found := strings.Cut(uri, ":")
	if !found || (scheme != "turn" && scheme != "turns") {
		return fmt.Errorf("--turn %q: not a turn: or turns: URI", uri)
	}
	hostPort, query, _ := strings.Cut(rest, "?")
	if hostPort == "" || strings.ContainsAny(hostPort, "/@ ") {
		return fmt.Errorf("--turn %q: no host after %s:", uri, scheme)
	}
	if query != "" {
		values, err := url.ParseQuery(query)
		transport := values.Get("transport")
		if err != nil || len(values) != 1 || (transport != "udp" && transport != "tcp") {
			return fmt.Errorf("--turn %q: the only query is transport=udp or transport=tcp", uri)
		}
	}
	return nil
}

// stunURI is the STUN address of a plain turn: server, which answers STUN on the same port;
// none for turns:, whose TLS port speaks no plain STUN.
func stunURI(turnURI string) (string, bool) {
	rest, plain := cutPrefix(turnURI, "turn:")
	if !plain {
		return "", false
	}
	hostPort, _, _ := strings.Cut(rest, "?")
	return "stun:" + hostPort, true
}

// credential follows the TURN servers' shared-secret scheme: the username is the expiry in
// seconds since 1970 and a label, the password the base64 of the username's HMAC-SHA1 under
// the secret. The server recomputes it, so nothing is kept here.
func (t *turnServers) credential(now time.Time, label string) (username, password string) {
	username = fmt.Sprintf("%d:%s", now.Add(turnCredentialLifetime).Unix(), label)
	mac := hmac.New(sha1.New, t.secret)
	mac.Write([]byte(username))
	return username, base64.StdEncoding.EncodeToString(mac.Sum(nil))
}

// iceServers lists the STUN addresses, each once, then the TURN servers with a credential.
func (t *turnServers) iceServers(now time.Time, label string) []wire.ICEServer {
	var stun []string
	seen := map[string]bool{}
	for _, uri := range t.uris {
		if s, ok := stunURI(uri); ok && !seen[s] {
			seen[s] = true
			stun = append(stun, s)
		}
	}
	username, password := t.credential(now, label)
	servers := []wire.ICEServer{}
	if len(stun) > 0 {
		servers = append(servers, wire.ICEServer{URLs: stun})
	}
	return append(servers, wire.ICEServer{URLs: t.uris, Username: username, Credential: password})
}
