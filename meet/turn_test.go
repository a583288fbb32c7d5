package main

import (
	"reflect"
	"testing"
	"time"
)

// The password as the TURN server recomputes it from the username and the secret: worked out
// apart from this code, with Python's hmac module.
func TestCredentialIsTheSharedSecretScheme(t *testing.T) {
	turn := &turnServers{secret: []byte("north-sea")}
	username, password := turn.credential(time.Unix(1700000000, 0), "vandrel-host")
	if username != "1700021600:vandrel-host" || password != "+hvD4tDpfYjY0awNkOLo4ytuw8s=" {
		t.Fatalf("got %q %q", username, password)
	}
}

func TestIceServersListStunOnceThenTurn(t *testing.T) {
	uris := []string{"turn:meet.example.org:3478?transport=udp", "turn:meet.example.org:3478?transport=tcp",
		"turns:meet.example.org:5349"}
	servers := (&turnServers{uris: uris, secret: []byte("x")}).iceServers(time.Unix(0, 0), "l")
	if len(servers) != 2 || !reflect.DeepEqual(servers[0].URLs, []string{"stun:meet.example.org:3478"}) ||
		servers[0].Username != "" || !reflect.DeepEqual(servers[1].URLs, uris) || servers[1].Username == "" {
		t.Fatalf("got %+v", servers)
	}
}

func TestTurnURIs(t *testing.T) {
	for uri, ok := range map[string]bool{
		"turn:203.0.113.7:3478":                 true,
		"turn:[2001:db8::1]:3478?transport=tcp": true,
		"turns:turn.example.org":                true,
		"stun:203.0.113.7":                      false,
		"turn:":                                 false,
		"turn://203.0.113.7":                    false,
		"turn:203.0.113.7?transport=sctp":       false,
		"turn:203.0.113.7?transport=udp&x=1":    false,
		"http://203.0.113.7":                    false,
	} {
		if err := checkTurnURI(uri); (err == nil) != ok {
			t.Errorf("%s: %v", uri, err)
		}
	}
}
