package main

import (
	"reflect"
	"strings"
	"testing"

	"vandrel/meet/wire"
)

func TestDecodeTakesTheClientsMessages(t *testing.T) {
	mid, index, cand := "0", 0, "candidate:1 1 udp 2130706431 192.0.2.1 5000 typ host"
	for text, want := range map[string]wire.Message{
		`{"v":1,"type":"create"}`:                   {V: 1, Type: "create"},
		`{"type":"join","code":"K7Q-42X","v":1}`:    {V: 1, Type: "join", Code: "K7Q-42X"},
		`{"v":1,"type":"offer","sdp":"v=0\r\n"}`:    {V: 1, Type: "offer", SDP: "v=0\r\n"},
		`{"v":1,"type":"answer","sdp":"v=0\r\n"} `:  {V: 1, Type: "answer", SDP: "v=0\r\n"},
		`{"v":1,"type":"done"}`:                     {V: 1, Type: "done"},
		`{"v":1,"type":"candidate","candidate":""}`: {V: 1, Type: "candidate", Candidate: new(string)},
		`{"v":1,"type":"candidate","candidate":"` + cand + `","sdpMid":"0","sdpMLineIndex":0}`: {
			V: 1, Type: "candidate", Candidate: &cand, SDPMid: &mid, SDPMLineIndex: &index},
	} {
		got, err := decodeMessage([]byte(text))
		if err != nil || !reflect.DeepEqual(got, want) {
			t.Errorf("%s: %+v %v", text, got, err)
		}
	}
}

func TestDecodeRefuses(t *testing.T) {
	long := strings.Repeat("a", wire.MaxSDPBytes+1)
	for text, code := range map[string]string{
		`{"type":"create"}`:                                            "version",
		`{"v":2,"type":"create"}`:                                      "version",
		`{"v":1}`:                                                      "bad-message",
		`{"v":1,"type":"hello"}`:                                       "bad-message",
		`{"v":1,"type":"create","extra":1}`:                            "bad-message",
		`{"v":1,"type":"create","code":"K7Q-42X"}`:                     "bad-message",
		`{"v":1,"type":"join"}`:                                        "bad-message",
		`{"v":1,"type":"offer"}`:                                       "bad-message",
		`{"v":1,"type":"offer","sdp":"` + long + `"}`:                  "bad-message",
		`{"v":1,"type":"candidate"}`:                                   "bad-message",
		`{"v":1,"type":"candidate","candidate":"","sdpMLineIndex":64}`: "bad-message",
		`{"v":1,"type":"created","code":"K7Q-42X"}`:                    "bad-message",
		`{"v":1,"type":"error","error":"x"}`:                           "bad-message",
		`{"v":1,"type":"create"}{"v":1,"type":"create"}`:               "bad-message",
		`[1]`: "bad-message",
		"{\"v\":1,\"type\":\"offer\",\"sdp\":\"\xff\"}":                                    "bad-message",
		`{"v":1,"type":"offer","sdp":"\u0000"}`:                                            "bad-message",
		`{"v":1,"type":"candidate","candidate":"a\r\nb"}`:                                  "bad-message",
		`{"v":1,"type":"offer","sdp":"` + strings.Repeat("a", wire.MaxMessageBytes) + `"}`: "too-large",
	} {
		_, err := decodeMessage([]byte(text))
		if w, ok := err.(*wireError); !ok || w.Code != code {
			t.Errorf("%.60s: %v, not %s", text, err, code)
		}
	}
}

// What the decoder takes, the service sends on: written again, it reads back the same, and
// within the bound of a message.
func FuzzDecode(f *testing.F) {
	for _, seed := range []string{`{"v":1,"type":"create"}`, `{"v":1,"type":"join","code":"K7Q-42X"}`,
		`{"v":1,"type":"offer","sdp":"v=0\r\no=- 1 2 IN IP4 127.0.0.1\r\n"}`, `{"v":1,"type":"done"}`,
		`{"v":1,"type":"candidate","candidate":"candidate:1 1 udp 1 ::1 9 typ host","sdpMid":"0","sdpMLineIndex":0,"usernameFragment":"ab"}`} {
		f.Add([]byte(seed))
	}
	f.Fuzz(func(t *testing.T, data []byte) {
		m, err := decodeMessage(data)
		if err != nil {
			if _, ok := err.(*wireError); !ok {
				t.Fatalf("an error not for the wire: %v", err)
			}
			return
		}
		again := encodeMessage(m)
		if len(again) > 2*wire.MaxMessageBytes {
			t.Fatalf("%d bytes written again from %d", len(again), len(data))
		}
		back, err := decodeMessage(again)
		if err != nil && len(again) <= wire.MaxMessageBytes {
			t.Fatalf("%s written as %s, refused: %v", data, again, err)
		}
		if err == nil && !reflect.DeepEqual(back, m) {
			t.Fatalf("%s read back as %+v, not %+v", again, back, m)
		}
	})
}
