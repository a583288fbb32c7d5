package main

import (
	"fmt"
	"sync"
	"time"
)

// The deadlines of the phases: a new connection says create or join, a code waits for its
// guest, and a pair trades descriptions and candidates until both say done.
const (
	helloTimeout  = 10 * time.Second
	codeLifetime  = 5 * time.Minute
	signalTimeout = 60 * time.Second
)

// The limits a source lives within. A host who lost a code makes another, and a player who
// mistyped one types it again: the bursts allow both. Guessing the code of a stranger's match,
// one live code among 11.8 million a shard, at two guesses a minute takes years.
var (
	createRate = rate{burst: 10, interval: 12 * time.Second}
	guessRate  = rate{burst: 10, interval: 30 * time.Second}
)

const (
	connectionsPerSource = 8
	maxConnections       = 4000
	// Drawing a code already in use again is rare (a few thousand live among millions); a few
	// draws make it negligible.
	codeDraws = 8
)

// hub is the registry of codes waiting for a guest. It knows nothing of a pair once paired.
type hub struct {
	shard   string
	turn    *turnServers
	now     func() time.Time
	creates *limiter
	guesses *limiter
	conns   *connections

	mu      sync.Mutex
	waiting map[string]*waitingCode
	// Every open session, for the shutdown to say goodbye to, and the count of those running.
	open     map[*session]bool
	running  sync.WaitGroup
	stopping bool
}

type waitingCode struct {
	host    *session
	expires time.Time
}

func newHub(shard string, turn *turnServers) *hub {
	return &hub{
		shard:   shard,
		turn:    turn,
		now:     time.Now,
		creates: newLimiter(createRate),
		guesses: newLimiter(guessRate),
		conns:   &connections{perSource: connectionsPerSource, total: maxConnections, open: map[string]int{}},
		waiting: map[string]*waitingCode{},
		open:    map[*session]bool{},
	}
}

var errShutdown = &wireError{"shutting-down", "the meeting service is stopping: try again in a moment"}

// enter counts a session in, unless the service is stopping.
func (h *hub) enter(s *session) bool {
	h.mu.Lock()
	defer h.mu.Unlock()
	if h.stopping {
		return false
	}
	h.open[s] = true
	h.running.Add(1)
	return true
}

func (h *hub) leave(s *session) {
	h.mu.Lock()
	delete(h.open, s)
	h.mu.Unlock()
	h.running.Done()
}

// shutdown tells every open session that the service is going away, and waits for them to
// end, for a client's moment to answer the close at most.
func (h *hub) shutdown() {
	h.mu.Lock()
	h.stopping = true
	sessions := make([]*session, 0, len(h.open))
	for s := range h.open {
		sessions = append(sessions, s)
	}
	h.mu.Unlock()
	for _, s := range sessions {
		s.close(errShutdown)
	}
	ended := make(chan struct{})
	go func() {
		h.running.Wait()
		close(ended)
	}()
	select {
	case <-ended:
	case <-time.After(closeGrace):
	}
}

var (
	errCreateLimit = &wireError{"rate-limited", "too many codes from your address: try again in a minute"}
	errGuessLimit  = &wireError{"rate-limited", "too many wrong codes from your address: try again in a few minutes"}
	errBusy        = &wireError{"busy", "the meeting service is full: try again later"}
	errUnknownCode = &wireError{"unknown-code", "no match waits with that code: check it, or ask for a new one"}
)

// create registers a new code for the host, live until expires.
func (h *hub) create(host *session) (code string, expires time.Time, err error) {
	now := h.now()
	if !h.creates.take(host.source, now) {
		return "", time.Time{}, errCreateLimit
	}
	h.mu.Lock()
	defer h.mu.Unlock()
	for draw := 0; draw < codeDraws; draw++ {
		if code, err = newCode(h.shard); err != nil {
			return "", time.Time{}, err
		}
		if _, taken := h.waiting[code]; !taken {
			expires = now.Add(codeLifetime)
			h.waiting[code] = &waitingCode{host, expires}
			return code, expires, nil
		}
	}
	return "", time.Time{}, errBusy
}

// cancel forgets a code whose host left before anyone joined.
func (h *hub) cancel(code string, host *session) {
	h.mu.Lock()
	defer h.mu.Unlock()
	if w, ok := h.waiting[code]; ok && w.host == host {
		delete(h.waiting, code)
	}
}

// join hands the host waiting on the code to the guest, once: the code is gone from then on.
// Each attempt costs the source a guess, given back when the code was right.
func (h *hub) join(guest *session, typed string) (host *session, code string, err error) {
	now := h.now()
	if !h.guesses.take(guest.source, now) {
		return nil, "", errGuessLimit
	}
	if code, err = normalCode(typed); err != nil {
		return nil, "", &wireError{"unknown-code", err.Error()}
	}
	if code[:1] != h.shard {
		return nil, "", &wireError{"wrong-shard", fmt.Sprintf("the code %s is for the meeting service %s, not %s",
			showCode(code), code[:1], h.shard)}
	}
	h.mu.Lock()
	defer h.mu.Unlock()
	w, ok := h.waiting[code]
	if !ok || !now.Before(w.expires) {
		return nil, "", errUnknownCode
	}
	delete(h.waiting, code)
	h.guesses.give(guest.source)
	return w.host, code, nil
}

// sweep forgets the codes past their time and the sources that are quiet again.
func (h *hub) sweep() {
	now := h.now()
	h.mu.Lock()
	for code, w := range h.waiting {
		if !now.Before(w.expires) {
			delete(h.waiting, code)
		}
	}
	h.mu.Unlock()
	h.creates.sweep(now)
	h.guesses.sweep(now)
}
