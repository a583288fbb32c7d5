/* The game's WebRTC link: two data channels to one peer, behind a small C interface that the
 * game loads at run time. Nothing here calls back into the caller: it polls, and may wait on
 * vw_wake_handle() between polls. Every function may be called from any one thread at a time per
 * connection; distinct connections are independent. Negative results are errors (VW_E_*). */
#ifndef VANDREL_WEBRTC_H
#define VANDREL_WEBRTC_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Bumped whenever a function or a structure below changes. */
#define VW_API_VERSION 3

/* The largest message any connection takes; a connection may be given a smaller bound. */
#define VW_MAX_MESSAGE_BYTES 16384
/* A candidate as RTCIceCandidateInit's JSON, or a session description, fits in these. */
#define VW_CANDIDATE_CAPACITY 1024
#define VW_DESCRIPTION_CAPACITY 16384
/* A meeting code ("K7Q-42X") fits in this. */
#define VW_CODE_CAPACITY 32

/* Channels. Frames go unordered and are never sent twice; control goes reliable, in order. */
#define VW_FRAMES 0
#define VW_CONTROL 1

/* vw_state */
#define VW_CONNECTING 0
#define VW_CONNECTED 1 /* both channels open */
#define VW_FAILED 2    /* no path was found, or the path was lost */
#define VW_CLOSED 3    /* closed by either side */

/* Candidate types, for vw_path_info */
#define VW_HOST 0
#define VW_SERVER_REFLEXIVE 1
#define VW_PEER_REFLEXIVE 2
#define VW_RELAY 3

/* vw_config.flags: gather host candidates on the loopback only, without mDNS (tests); use
 * relayed candidates only (tests, and a player who would rather not show an address). */
#define VW_LOOPBACK_ONLY 1
#define VW_RELAY_ONLY 2

/* Errors */
#define VW_E_HANDLE (-1)    /* no such connection */
#define VW_E_ARGUMENT (-2)  /* a null pointer, a bad channel, a description that does not parse */
#define VW_E_CAPACITY (-3)  /* the caller's buffer is too small; nothing was taken */
#define VW_E_STATE (-4)     /* not at this point: not connected, or already described */
#define VW_E_TOO_LARGE (-5) /* a message over the connection's bound */
#define VW_E_BUSY (-6)      /* the channel's send queue is full */
#define VW_E_FAILED (-7)    /* the WebRTC stack refused; vw_error says why */

typedef int64_t vw_handle;

typedef struct vw_config {
    /* A JSON array of RTCIceServer ({"urls": [...], "username": ..., "credential": ...}),
     * or NULL for none (host candidates only). */
    const char* ice_servers_json;
    /* Messages over this many bytes are refused on sending and dropped on arrival (reported
     * as oversized); 0 or more than VW_MAX_MESSAGE_BYTES means VW_MAX_MESSAGE_BYTES. */
    int32_t max_message_bytes;
    int32_t flags;
} vw_config;

typedef struct vw_message {
    int32_t channel;
    int32_t size;       /* the bytes copied, or when oversized the bytes that arrived */
    int32_t oversized;  /* over the bound: nothing was kept */
    int64_t arrived_ns; /* when it arrived, on vw_now_ns()'s clock */
} vw_message;

typedef struct vw_path_info {
    int32_t local_type; /* VW_HOST ... VW_RELAY */
    int32_t remote_type;
    int32_t family;         /* 4 or 6 */
    int64_t connect_ns;     /* from the first description to both channels open */
    char local_address[64]; /* "192.0.2.1:5000", "[2001:db8::1]:5000" */
    char remote_address[64];
} vw_path_info;

typedef struct vw_counts {
    int64_t messages_sent;
    int64_t messages_received;
    int64_t bytes_sent; /* as the link carries them, with ICE, DTLS and SCTP's own */
    int64_t bytes_received;
    int64_t dropped; /* arrivals lost because the receive queue was full */
} vw_counts;

/* The library's own build sees the types alone, since its exports are declared without const. */
#ifndef VW_TYPES_ONLY

int32_t vw_api_version(void);
/* The library's monotonic clock, in nanoseconds from an arbitrary start. */
int64_t vw_now_ns(void);

/* A new connection, 0 when it cannot be made (error says why, NUL-terminated). */
vw_handle vw_create(const vw_config* config, char* error, int32_t error_capacity);
/* A connection that meets its peer through the meeting service at url (ws:// or wss://), which
 * hands out the ICE servers (config's own are not used) and carries the descriptions and
 * candidates: the library passes them itself, and the signalling calls below refuse it
 * (VW_E_STATE). vw_meet_create asks for a code as the host and writes it to code (at most
 * VW_CODE_CAPACITY); the connection completes itself once a guest joins with it, connecting
 * until then. vw_meet_join joins the match waiting on code, as the guest. Each waits at most
 * ten seconds for the service's answer; 0 when it cannot be made or was refused, error says why
 * (the service's own sentence for players where it gave one). A meeting that fails later fails
 * the connection (VW_FAILED), and vw_error says why. */
vw_handle vw_meet_create(const char* url, const vw_config* config, char* code,
                         int32_t code_capacity, char* error, int32_t error_capacity);
vw_handle vw_meet_join(const char* url, const char* code, const vw_config* config, char* error,
                       int32_t error_capacity);

/* The offering side: writes its session description (SDP) and returns its length. A buffer of
 * VW_DESCRIPTION_CAPACITY always holds it; a smaller one may lose it (VW_E_CAPACITY). */
int32_t vw_create_offer(vw_handle h, char* sdp, int32_t capacity);
/* The answering side: takes the offer, writes the answer and returns its length. */
int32_t vw_accept_offer(vw_handle h, const char* offer_sdp, char* answer_sdp, int32_t capacity);
int32_t vw_accept_answer(vw_handle h, const char* answer_sdp);
/* The peer's candidate, RTCIceCandidateInit's JSON; one with "candidate":"" ends them. Taken
 * before the peer's description, it waits for it. */
int32_t vw_add_candidate(vw_handle h, const char* candidate_json);
/* The next local candidate as RTCIceCandidateInit's JSON: its length, 0 when none is waiting,
 * and once gathering ended the one ending them ("candidate":""), then 0 for good. */
int32_t vw_take_candidate(vw_handle h, char* candidate_json, int32_t capacity);

/* Queues a message: 0, or VW_E_STATE before connecting, VW_E_TOO_LARGE, VW_E_BUSY. */
int32_t vw_send(vw_handle h, int32_t channel, const void* bytes, int32_t size);
/* The next message that arrived, without waiting: 1 with it in info and bytes, 0 when none
 * waits. VW_E_CAPACITY leaves it in place. */
int32_t vw_receive(vw_handle h, vw_message* info, void* bytes, int32_t capacity);
/* The state; with a close, the code the peer closed with (0 when it gave none). */
int32_t vw_state(vw_handle h, int32_t* peer_close_code);
/* A meeting's: 1 once the service paired the two, the connection to the peer in the making
 * from then on; 0 before. VW_E_STATE for a connection not met through the service. */
int32_t vw_paired(vw_handle h);
/* The candidate pair in use: 1 with it in path, 0 before there is one. */
int32_t vw_path(vw_handle h, vw_path_info* path);
int32_t vw_counts_of(vw_handle h, vw_counts* counts);
/* Why the last call on h failed with VW_E_FAILED or VW_E_ARGUMENT, NUL-terminated; its length. */
int32_t vw_error(vw_handle h, char* text, int32_t capacity);

/* Ready to read while anything waits to be taken: a message, a new state, or while connecting a
 * candidate. On Linux an eventfd to poll for reading (never read it: the library clears it once
 * all is taken), on Windows a manual-reset event HANDLE to wait on. Lives as long as h. */
intptr_t vw_wake_handle(vw_handle h);

/* Tells the peer with code, then closes once what was queued has been acknowledged (at most a
 * second later). Non-blocking. */
int32_t vw_close(vw_handle h, int32_t code);
/* Forgets h; a close under way still finishes. */
void vw_free(vw_handle h);

#endif

#ifdef __cplusplus
}
#endif

#endif
