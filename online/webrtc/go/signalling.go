package main

// The exchange with the peer through whoever carries it: the descriptions and the candidates.

import (
	"encoding/json"
	"errors"
	"fmt"
	"time"

	"github.com/pion/webrtc/v3"
)

// candidateJSON is a candidate as RTCIceCandidateInit, in the description's one section.
func candidateJSON(candidate string) string {
	index := uint16(0)
	mid := dataMid
	out, _ := json.Marshal(webrtc.ICECandidateInit{Candidate: candidate, SDPMid: &mid,
		SDPMLineIndex: &index})
	return string(out)
}

func (c *Conn) begin() {
	c.mu.Lock()
	defer c.mu.Unlock()
	if c.started.IsZero() {
		c.started = time.Now()
	}
}

// CreateOffer starts the offering side.
func (c *Conn) CreateOffer() (string, error) {
	if c.pc.LocalDescription() != nil {
		return "", errState
	}
	c.begin()
	return c.localDescription(c.pc.CreateOffer(nil))
}

// localDescription takes the description just made as this side's own.
func (c *Conn) localDescription(description webrtc.SessionDescription, err error) (string, error) {
	if err != nil {
		return "", err
	}
	if err := c.pc.SetLocalDescription(description); err != nil {
		return "", err
	}
	return description.SDP, nil
}

// AcceptOffer starts the answering side.
func (c *Conn) AcceptOffer(sdp string) (string, error) {
	if c.pc.RemoteDescription() != nil || c.pc.LocalDescription() != nil {
		return "", errState
	}
	c.begin()
	if err := c.remoteDescription(webrtc.SDPTypeOffer, sdp); err != nil {
		return "", err
	}
	return c.localDescription(c.pc.CreateAnswer(nil))
}

// AcceptAnswer completes the offering side's exchange.
func (c *Conn) AcceptAnswer(sdp string) error {
	if c.pc.LocalDescription() == nil || c.pc.RemoteDescription() != nil {
		return errState
	}
	return c.remoteDescription(webrtc.SDPTypeAnswer, sdp)
}

func (c *Conn) remoteDescription(kind webrtc.SDPType, sdp string) error {
	if err := c.pc.SetRemoteDescription(webrtc.SessionDescription{Type: kind, SDP: sdp}); err != nil {
		return err
	}
	c.mu.Lock()
	c.described = true
	waiting := c.pendingRemote
	c.pendingRemote = nil
	c.mu.Unlock()
	for _, candidate := range waiting {
		if err := c.pc.AddICECandidate(candidate); err != nil {
			return err
		}
	}
	return nil
}

// AddCandidate takes one of the peer's candidates, RTCIceCandidateInit's JSON.
func (c *Conn) AddCandidate(candidateJSON string) error {
	var candidate webrtc.ICECandidateInit
	if err := json.Unmarshal([]byte(candidateJSON), &candidate); err != nil {
		return fmt.Errorf("candidate: %w", err)
	}
	if candidate.Candidate == "" {
		return nil // the end of them: pion needs no word of it
	}
	c.mu.Lock()
	if !c.described {
		if len(c.pendingRemote) >= candidateQueueLength {
			c.mu.Unlock()
			return errors.New("too many candidates before the description")
		}
		c.pendingRemote = append(c.pendingRemote, candidate)
		c.mu.Unlock()
		return nil
	}
	c.mu.Unlock()
	return c.pc.AddICECandidate(candidate)
}

// TakeCandidate gives the next local candidate; ok is false when none waits.
func (c *Conn) TakeCandidate(fits func(string) bool) (candidate string, ok bool) {
	c.mu.Lock()
	defer c.mu.Unlock()
	switch {
	case len(c.candidates) > 0:
		candidate = c.candidates[0]
		if !fits(candidate) {
			return candidate, false
		}
		c.candidates = c.candidates[1:]
	case c.gatheringEnded && !c.endTaken:
		candidate = candidateJSON("")
		if !fits(candidate) {
			return candidate, false
		}
		c.endTaken = true
	default:
		return "", false
	}
	c.signal()
	return candidate, true
}
