package main

import (
	"fmt"
	"testing"
	"time"
)

func TestLimiterBurstThenRefill(t *testing.T) {
	l := newLimiter(rate{burst: 3, interval: 10 * time.Second})
	start := time.Unix(1000, 0)
	for i := 0; i < 3; i++ {
		if !l.take("a", start) {
			t.Fatalf("token %d refused", i)
		}
	}
	if l.take("a", start) || !l.take("b", start) {
		t.Fatal("sources not apart")
	}
	if l.take("a", start.Add(9*time.Second)) || !l.take("a", start.Add(19*time.Second)) {
		t.Fatal("no token back after one interval")
	}
	l.sweep(start.Add(time.Minute))
	if len(l.buckets) != 0 {
		t.Fatalf("%d buckets kept after refilling", len(l.buckets))
	}
}

func TestLimiterFollowsBoundedSources(t *testing.T) {
	l := newLimiter(rate{burst: 1, interval: time.Minute})
	now := time.Unix(1000, 0)
	for i := 0; i < maxSources; i++ {
		l.take(fmt.Sprint(i), now)
	}
	if l.take("one more", now) {
		t.Fatal("a source beyond the bound was followed")
	}
	l.sweep(now.Add(time.Minute))
	if !l.take("one more", now.Add(time.Minute)) {
		t.Fatal("the sweep made no room")
	}
}

func TestSources(t *testing.T) {
	for addr, want := range map[string]string{
		"203.0.113.7:5000":            "203.0.113.7",
		"[::ffff:203.0.113.7]:5000":   "203.0.113.7",
		"[2001:db8:1:2:3:4:5:6]:5000": "2001:db8:1:2::/64",
		"[2001:db8:1:2:ff::1]:6000":   "2001:db8:1:2::/64",
		"[2001:db8:1:3::1]:6000":      "2001:db8:1:3::/64",
	} {
		if got := sourceOf(addr); got != want {
			t.Errorf("%s: %s", addr, got)
		}
	}
}
