package main

import (
	"net"
	"sync"
	"time"
)

// rate is a token bucket's rule: burst tokens at most, one more back each interval.
type rate struct {
	burst    float64
	interval time.Duration
}

// The sources a limiter follows at most, at a few dozen bytes each.
const maxSources = 100000

type bucket struct {
	tokens float64
	last   time.Time
}

// limiter holds one bucket a source. A bucket that has filled up again says nothing a fresh
// one would not, so sweep drops it: what is kept is only the recent past of busy sources.
// Sources beyond maxSources at once are refused until the sweep makes room: memory stays
// bounded even against someone with addresses to spare (IPv6 has plenty).
type limiter struct {
	mu      sync.Mutex
	rule    rate
	buckets map[string]*bucket
}

func newLimiter(rule rate) *limiter {
	return &limiter{rule: rule, buckets: map[string]*bucket{}}
}

func (l *limiter) refilled(b *bucket, now time.Time) float64 {
	tokens := b.tokens + float64(now.Sub(b.last))/float64(l.rule.interval)
	if tokens > l.rule.burst {
		return l.rule.burst
	}
	return tokens
}

// take spends a token of the source's, or says there is none left.
func (l *limiter) take(source string, now time.Time) bool {
	l.mu.Lock()
	defer l.mu.Unlock()
	b, ok := l.buckets[source]
	if !ok {
		if len(l.buckets) >= maxSources {
			return false
		}
		b = &bucket{tokens: l.rule.burst, last: now}
		l.buckets[source] = b
	}
	b.tokens, b.last = l.refilled(b, now), now
	if b.tokens < 1 {
		return false
	}
	b.tokens--
	return true
}

// give returns a token taken for an attempt that turned out to be allowed for free.
func (l *limiter) give(source string) {
	l.mu.Lock()
	defer l.mu.Unlock()
	if b, ok := l.buckets[source]; ok && b.tokens+1 <= l.rule.burst {
		b.tokens++
	}
}

func (l *limiter) sweep(now time.Time) {
	l.mu.Lock()
	defer l.mu.Unlock()
	for source, b := range l.buckets {
		if l.refilled(b, now) >= l.rule.burst {
			delete(l.buckets, source)
		}
	}
}

// connections counts the open connections, of each source and in all.
type connections struct {
	mu        sync.Mutex
	perSource int
	total     int
	open      map[string]int
	all       int
}

func (c *connections) enter(source string) bool {
	c.mu.Lock()
	defer c.mu.Unlock()
	if c.open[source] >= c.perSource || c.all >= c.total {
		return false
	}
	c.open[source]++
	c.all++
	return true
}

func (c *connections) leave(source string) {
	c.mu.Lock()
	defer c.mu.Unlock()
	c.all--
	if c.open[source]--; c.open[source] == 0 {
		delete(c.open, source)
	}
}

// The bits of an IPv6 address that name one source: a home or a phone gets a /64 and every
// address in it, so telling them apart would let one player act as millions.
const ipv6SourceBits = 64

// sourceOf names where a connection comes from, for the limits: its IPv4 address, or the /64
// of its IPv6 address.
func sourceOf(remoteAddr string) string {
	host, _, err := net.SplitHostPort(remoteAddr)
	if err != nil {
		host = remoteAddr
	}
	ip := net.ParseIP(host)
	if ip == nil {
		return host
	}
	if v4 := ip.To4(); v4 != nil {
		return v4.String()
	}
	return ip.Mask(net.CIDRMask(ipv6SourceBits, 8*net.IPv6len)).String() + "/64"
}
