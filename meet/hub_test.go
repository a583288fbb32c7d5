package main

import (
	"testing"
	"time"
)

// A code pairs once, within its life, on its own shard, and a host who leaves takes it along.
func TestCodesLiveFiveMinutesAndPairOnce(t *testing.T) {
	h := newHub("K", &turnServers{})
	now := time.Unix(1000, 0)
	h.now = func() time.Time { return now }
	host, guest := &session{source: "a"}, &session{source: "b"}

	code, expires, err := h.create(host)
	if err != nil || expires != now.Add(codeLifetime) {
		t.Fatal(code, expires, err)
	}
	for _, typed := range []string{"A" + code[1:], code[:5] + "Y", code[:5] + "2"} {
		if typed == code {
			continue
		}
		if found, _, err := h.join(guest, typed); found != nil || err == nil {
			t.Fatalf("%s joined %s", typed, code)
		}
	}
	now = expires.Add(-time.Second)
	if found, _, err := h.join(guest, showCode(code)); found != host || err != nil {
		t.Fatalf("the code did not pair in its last second: %v", err)
	}
	if found, _, err := h.join(guest, code); found != nil || err != errUnknownCode {
		t.Fatalf("the code paired twice: %v", err)
	}

	late, expires, _ := h.create(host)
	now = expires
	if _, _, err := h.join(guest, late); err != errUnknownCode {
		t.Fatalf("a code past its life: %v", err)
	}
	h.sweep()
	left, _, _ := h.create(host)
	h.cancel(left, host)
	if len(h.waiting) != 0 {
		t.Fatalf("%d codes kept", len(h.waiting))
	}
}
