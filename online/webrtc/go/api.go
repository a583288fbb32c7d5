// The C interface of vandrel_webrtc.h: connections by number, since C keeps no Go pointers,
// and every result copied into the caller's buffers.
package main

/*
#define VW_TYPES_ONLY
#include <stdint.h>
#include <string.h>
#include "vandrel_webrtc.h"
*/
import "C"

import (
	"errors"
	"net"
	"os"
	"runtime"
	"strconv"
	"strings"
	"sync"
	"unsafe"

	"github.com/pion/webrtc/v3"
)

func main() {}

// The runtime's processors, one: a game's link is a few dozen small messages a second each
// way, which one thread carries with room to spare. With more, every hand-off between pion's
// goroutines wakes an idle thread to look for work, and every return from the game's calls
// leaves a processor that the runtime's monitor takes back only after 10 ms and then watches
// every 20 µs for a millisecond: most of the process's wake-ups. With one, that processor is
// taken back at once and the monitor sleeps until the next call.
const processors = 1

func init() {
	// As for any Go program, a GOMAXPROCS in the environment is the user's to choose.
	if os.Getenv("GOMAXPROCS") == "" {
		runtime.GOMAXPROCS(processors)
	}
}

type entry struct {
	conn *Conn
	meet *meeting // a connection that meets its peer itself, through the meeting service
	err  string   // why the last call failed
}

// connection is the Conn, or for a meeting the one it made once paired (nil before).
func (e *entry) connection() *Conn {
	if e.meet != nil {
		return e.meet.connection()
	}
	return e.conn
}

// lookupConn is the entry with its connection, for the calls that carry the match.
func lookupConn(h C.int64_t) (*entry, *Conn) {
	e := lookup(h)
	if e == nil {
		return nil, nil
	}
	return e, e.connection()
}

// lookupSignalling is the entry whose caller passes the descriptions and candidates itself.
func lookupSignalling(h C.int64_t) (*entry, C.int32_t) {
	e := lookup(h)
	switch {
	case e == nil:
		return nil, C.VW_E_HANDLE
	case e.meet != nil:
		return nil, C.VW_E_STATE
	}
	return e, 0
}

var (
	tableLock sync.Mutex
	table     = map[C.int64_t]*entry{}
	lastID    C.int64_t
)

func lookup(h C.int64_t) *entry {
	tableLock.Lock()
	defer tableLock.Unlock()
	return table[h]
}

// copyOut writes text NUL-terminated into a C buffer, when it fits.
func copyOut(text string, out *C.char, capacity C.int32_t) bool {
	if out == nil || int(capacity) < len(text)+1 {
		return false
	}
	buf := unsafe.Slice((*byte)(unsafe.Pointer(out)), int(capacity))
	copy(buf, text)
	buf[len(text)] = 0
	return true
}

// fail records why a call failed and gives its error number.
func (e *entry) fail(err error) C.int32_t {
	e.err = err.Error()
	switch {
	case errors.Is(err, errState):
		return C.VW_E_STATE
	case errors.Is(err, errTooLarge):
		return C.VW_E_TOO_LARGE
	case errors.Is(err, errBusy):
		return C.VW_E_BUSY
	}
	return C.VW_E_FAILED
}

//export vw_api_version
func vw_api_version() C.int32_t { return C.VW_API_VERSION }

//export vw_now_ns
func vw_now_ns() C.int64_t { return C.int64_t(sinceStart().Nanoseconds()) }

//export vw_create
func vw_create(config *C.vw_config, errOut *C.char, errCapacity C.int32_t) C.int64_t {
	if config == nil {
		copyOut("no configuration", errOut, errCapacity)
		return 0
	}
	servers := ""
	if config.ice_servers_json != nil {
		servers = C.GoString(config.ice_servers_json)
	}
	conn, err := NewConn(servers, optionsOf(config))
	if err != nil {
		copyOut(err.Error(), errOut, errCapacity)
		return 0
	}
	return enter(&entry{conn: conn})
}

func optionsOf(config *C.vw_config) Options {
	return Options{
		MaxBytes:     int(config.max_message_bytes),
		LoopbackOnly: config.flags&C.VW_LOOPBACK_ONLY != 0,
		RelayOnly:    config.flags&C.VW_RELAY_ONLY != 0,
	}
}

func enter(e *entry) C.int64_t {
	tableLock.Lock()
	defer tableLock.Unlock()
	lastID++
	table[lastID] = e
	return lastID
}

//export vw_meet_create
func vw_meet_create(url *C.char, config *C.vw_config, codeOut *C.char, codeCapacity C.int32_t,
	errOut *C.char, errCapacity C.int32_t) C.int64_t {
	if url == nil || config == nil || codeOut == nil {
		copyOut("no meeting service, configuration or room for the code", errOut, errCapacity)
		return 0
	}
	m, code, err := MeetCreate(C.GoString(url), optionsOf(config))
	if err == nil && !copyOut(code, codeOut, codeCapacity) {
		m.drop()
		err = errors.New("no room for the code")
	}
	if err != nil {
		copyOut(err.Error(), errOut, errCapacity)
		return 0
	}
	return enter(&entry{meet: m})
}

//export vw_meet_join
func vw_meet_join(url *C.char, code *C.char, config *C.vw_config, errOut *C.char,
	errCapacity C.int32_t) C.int64_t {
	if url == nil || code == nil || config == nil {
		copyOut("no meeting service, code or configuration", errOut, errCapacity)
		return 0
	}
	m, err := MeetJoin(C.GoString(url), C.GoString(code), optionsOf(config))
	if err != nil {
		copyOut(err.Error(), errOut, errCapacity)
		return 0
	}
	return enter(&entry{meet: m})
}

// description hands a session description out, or says why there is none.
func (e *entry) description(sdp string, err error, out *C.char, capacity C.int32_t) C.int32_t {
	if err != nil {
		return e.fail(err)
	}
	if !copyOut(sdp, out, capacity) {
		return C.VW_E_CAPACITY
	}
	return C.int32_t(len(sdp))
}

//export vw_create_offer
func vw_create_offer(h C.int64_t, out *C.char, capacity C.int32_t) C.int32_t {
	e, refused := lookupSignalling(h)
	if e == nil {
		return refused
	}
	sdp, err := e.conn.CreateOffer()
	return e.description(sdp, err, out, capacity)
}

//export vw_accept_offer
func vw_accept_offer(h C.int64_t, offer *C.char, out *C.char, capacity C.int32_t) C.int32_t {
	e, refused := lookupSignalling(h)
	if e == nil {
		return refused
	}
	if offer == nil {
		return C.VW_E_ARGUMENT
	}
	sdp, err := e.conn.AcceptOffer(C.GoString(offer))
	return e.description(sdp, err, out, capacity)
}

//export vw_accept_answer
func vw_accept_answer(h C.int64_t, answer *C.char) C.int32_t {
	e, refused := lookupSignalling(h)
	if e == nil {
		return refused
	}
	if answer == nil {
		return C.VW_E_ARGUMENT
	}
	if err := e.conn.AcceptAnswer(C.GoString(answer)); err != nil {
		return e.fail(err)
	}
	return 0
}

//export vw_add_candidate
func vw_add_candidate(h C.int64_t, candidate *C.char) C.int32_t {
	e, refused := lookupSignalling(h)
	if e == nil {
		return refused
	}
	if candidate == nil {
		return C.VW_E_ARGUMENT
	}
	if err := e.conn.AddCandidate(C.GoString(candidate)); err != nil {
		e.err = err.Error()
		return C.VW_E_ARGUMENT
	}
	return 0
}

//export vw_take_candidate
func vw_take_candidate(h C.int64_t, out *C.char, capacity C.int32_t) C.int32_t {
	e, refused := lookupSignalling(h)
	if e == nil {
		return refused
	}
	fits := func(candidate string) bool { return int(capacity) > len(candidate) }
	candidate, ok := e.conn.TakeCandidate(fits)
	switch {
	case ok:
		copyOut(candidate, out, capacity)
		return C.int32_t(len(candidate))
	case candidate != "":
		return C.VW_E_CAPACITY
	}
	return 0
}

//export vw_send
func vw_send(h C.int64_t, channel C.int32_t, bytes unsafe.Pointer, size C.int32_t) C.int32_t {
	e, conn := lookupConn(h)
	if e == nil {
		return C.VW_E_HANDLE
	}
	if (channel != C.VW_FRAMES && channel != C.VW_CONTROL) || size < 0 || (bytes == nil && size > 0) {
		return C.VW_E_ARGUMENT
	}
	if conn == nil {
		return C.VW_E_STATE
	}
	if err := conn.Send(int(channel), C.GoBytes(bytes, size)); err != nil {
		return e.fail(err)
	}
	return 0
}

//export vw_receive
func vw_receive(h C.int64_t, info *C.vw_message, bytes unsafe.Pointer, capacity C.int32_t) C.int32_t {
	e, conn := lookupConn(h)
	if e == nil {
		return C.VW_E_HANDLE
	}
	if info == nil || (bytes == nil && capacity > 0) {
		return C.VW_E_ARGUMENT
	}
	if conn == nil {
		return 0
	}
	roomy := true
	took := conn.Receive(func(m message) bool {
		if !m.oversized && m.size > int(capacity) {
			roomy = false
			return false
		}
		if len(m.bytes) > 0 {
			C.memcpy(bytes, unsafe.Pointer(&m.bytes[0]), C.size_t(len(m.bytes)))
		}
		info.channel = C.int32_t(m.channel)
		info.size = C.int32_t(m.size)
		info.oversized = 0
		if m.oversized {
			info.oversized = 1
		}
		info.arrived_ns = C.int64_t(m.arrived.Nanoseconds())
		return true
	})
	switch {
	case took:
		return 1
	case !roomy:
		return C.VW_E_CAPACITY
	}
	return 0
}

//export vw_state
func vw_state(h C.int64_t, peerCloseCode *C.int32_t) C.int32_t {
	e, conn := lookupConn(h)
	if e == nil {
		return C.VW_E_HANDLE
	}
	if conn == nil {
		return C.int32_t(e.meet.state())
	}
	state, code := conn.State()
	if peerCloseCode != nil {
		*peerCloseCode = C.int32_t(code)
	}
	return C.int32_t(state)
}

//export vw_paired
func vw_paired(h C.int64_t) C.int32_t {
	e, conn := lookupConn(h)
	switch {
	case e == nil:
		return C.VW_E_HANDLE
	case e.meet == nil:
		return C.VW_E_STATE
	case conn == nil:
		return 0
	}
	return 1
}

var candidateTypes = map[webrtc.ICECandidateType]C.int32_t{
	webrtc.ICECandidateTypeHost:  C.VW_HOST,
	webrtc.ICECandidateTypeSrflx: C.VW_SERVER_REFLEXIVE,
	webrtc.ICECandidateTypePrflx: C.VW_PEER_REFLEXIVE,
	webrtc.ICECandidateTypeRelay: C.VW_RELAY,
}

func address(candidate webrtc.ICECandidate) string {
	return net.JoinHostPort(candidate.Address, strconv.Itoa(int(candidate.Port)))
}

//export vw_path
func vw_path(h C.int64_t, out *C.vw_path_info) C.int32_t {
	e, conn := lookupConn(h)
	if e == nil {
		return C.VW_E_HANDLE
	}
	if out == nil {
		return C.VW_E_ARGUMENT
	}
	if conn == nil {
		return 0
	}
	path, ok := conn.Path()
	if !ok {
		return 0
	}
	out.local_type = candidateTypes[path.Local.Typ]
	out.remote_type = candidateTypes[path.Remote.Typ]
	out.family = 4
	if strings.Contains(path.Remote.Address, ":") {
		out.family = 6
	}
	out.connect_ns = C.int64_t(path.ConnectedAfter.Nanoseconds())
	copyOut(address(path.Local), &out.local_address[0], C.int32_t(len(out.local_address)))
	copyOut(address(path.Remote), &out.remote_address[0], C.int32_t(len(out.remote_address)))
	return 1
}

//export vw_counts_of
func vw_counts_of(h C.int64_t, out *C.vw_counts) C.int32_t {
	e, conn := lookupConn(h)
	if e == nil {
		return C.VW_E_HANDLE
	}
	if out == nil {
		return C.VW_E_ARGUMENT
	}
	var counts Counts
	if conn != nil {
		counts = conn.Counts()
	}
	out.messages_sent = C.int64_t(counts.Sent)
	out.messages_received = C.int64_t(counts.Received)
	out.bytes_sent = C.int64_t(counts.BytesSent)
	out.bytes_received = C.int64_t(counts.BytesReceived)
	out.dropped = C.int64_t(counts.Dropped)
	return 0
}

//export vw_error
func vw_error(h C.int64_t, out *C.char, capacity C.int32_t) C.int32_t {
	e := lookup(h)
	if e == nil {
		return C.VW_E_HANDLE
	}
	text := e.err
	if text == "" && e.meet != nil {
		text = e.meet.reason()
	}
	if !copyOut(text, out, capacity) {
		return C.VW_E_CAPACITY
	}
	return C.int32_t(len(text))
}

//export vw_wake_handle
func vw_wake_handle(h C.int64_t) C.intptr_t {
	e := lookup(h)
	if e == nil {
		return C.VW_E_HANDLE
	}
	if e.meet != nil {
		return C.intptr_t(e.meet.wake.handle())
	}
	return C.intptr_t(e.conn.wake.handle())
}

//export vw_close
func vw_close(h C.int64_t, code C.int32_t) C.int32_t {
	e := lookup(h)
	if e == nil {
		return C.VW_E_HANDLE
	}
	if e.meet != nil {
		e.meet.close(int(code))
		return 0
	}
	e.conn.Close(int(code))
	return 0
}

//export vw_free
func vw_free(h C.int64_t) {
	tableLock.Lock()
	e := table[h]
	delete(table, h)
	tableLock.Unlock()
	switch {
	case e != nil && e.meet != nil:
		e.meet.drop()
	case e != nil:
		e.conn.Free()
	}
}
