// The browser's half of online/browser_transport.cpp, linked by emcc with --js-library: the
// meeting service's client over a WebSocket (meet/README.md's protocol) and the
// RTCPeerConnection with the two data channels it sets up. The page hears of the link through
// Module.onOnline({what, ...}): "created" with the code, "paired" with the role, "connected",
// "refused" with the service's sentence, "lost".
mergeInto(LibraryManager.library, {
    $VandrelLinks: {
        links: [],
        // The meeting service's bound on a message; anything longer is no message of its.
        MaxMeetBytes: 16 * 1024,
        // Events the game has not taken yet. A link that sends faster than the game reads is no
        // partner: past this its frames are dropped, and a flood of control messages ends it.
        MaxQueued: 512,
        // What a data channel may hold unsent before frames wait for the next packet instead.
        MaxBuffered: 64 * 1024,
        Kind: {Connected: 0, Received: 1, Disconnected: 2},
        Channel: {Frames: 0, Control: 1},
        tell: function(what) {
            if (Module.onOnline)
                Module.onOnline(what);
        },
        say: function(link, message) {
            if (link.ws && link.ws.readyState === WebSocket.OPEN) {
                link.ws.send(JSON.stringify(Object.assign({v: 1}, message)));
            }
        },
        queue: function(link, event) {
            if (link.events.length >= VandrelLinks.MaxQueued) {
                if (event.channel === VandrelLinks.Channel.Control)
                    VandrelLinks.end(link);
                return;
            }
            VandrelLinks.push(link, event);
        },
        // The game's loop sleeps until something is due: an event wakes it, to be taken as it
        // comes, since nothing here stamps when it arrived.
        push: function(link, event) {
            link.events.push(event);
            if (Module.onlineWake)
                Module.onlineWake(0);
        },
        // The first end of a link is its only one: the game hears one Disconnected.
        end: function(link) {
            if (link.ended)
                return;
            link.ended = true;
            if (link.connected) {
                VandrelLinks.push(
                    link, {kind: VandrelLinks.Kind.Disconnected, code: link.closeCode});
                VandrelLinks.tell({what: 'lost'});
            }
            VandrelLinks.shut(link);
        },
        // How long a closing link waits for its control channel to send what it holds.
        DrainMs: 2000,
        shut: function(link) {
            if (link.ws)
                link.ws.close();
            for (const channel of link.channels)
                if (channel)
                    channel.close();
            if (link.pc)
                link.pc.close();
        },
        // A data channel being closed still sends what it holds: the connection under it goes once
        // the control channel has closed, so that the farewell reaches the other side.
        drain: function(link) {
            if (link.ws)
                link.ws.close();
            const control = link.channels[VandrelLinks.Channel.Control];
            if (!control || control.readyState !== 'open') {
                VandrelLinks.shut(link);
                return;
            }
            const done = () => VandrelLinks.shut(link);
            control.onclose = done;
            setTimeout(done, VandrelLinks.DrainMs);
            for (const channel of link.channels) channel.close();
        },
        // Signalling steps run one after another, each on the last one's description.
        step: function(link, work) {
            link.chain = link.chain.then(work).catch((error) => {
                VandrelLinks.tell({what: 'refused', message: 'the connection failed: ' + error});
                VandrelLinks.end(link);
            });
        },
        channel: function(link, channel, which) {
            channel.binaryType = 'arraybuffer';
            link.channels[which] = channel;
            channel.onopen = () => VandrelLinks.opened(link);
            // The control channel's close ends the link: it comes after every message on it,
            // where the frames channel's may overtake a last one there (a refusal, a farewell).
            if (which === VandrelLinks.Channel.Control)
                channel.onclose = () => VandrelLinks.end(link);
            channel.onmessage = (message) => VandrelLinks.arrived(link, which, message.data);
        },
        opened: function(link) {
            if (link.connected || !link.channels.every((c) => c && c.readyState === 'open'))
                return;
            link.connected = true;
            VandrelLinks.push(link, {kind: VandrelLinks.Kind.Connected});
            VandrelLinks.say(link, {type: 'done'});
            VandrelLinks.tell({what: 'connected'});
        },
        // The control channel's text is the link's own: the close notice, with its code.
        CloseNotice: 'close ',
        arrived: function(link, which, data) {
            if (typeof data === 'string') {
                if (which === VandrelLinks.Channel.Control &&
                    data.startsWith(VandrelLinks.CloseNotice)) {
                    link.closeCode =
                        Number.parseInt(data.slice(VandrelLinks.CloseNotice.length), 10) || 0;
                    VandrelLinks.end(link);
                }
                return;
            }
            if (!(data instanceof ArrayBuffer))
                return;
            link.counts[1] += 1;
            link.counts[3] += data.byteLength;
            const oversized = data.byteLength > link.maxBytes;
            VandrelLinks.queue(link, {
                kind: VandrelLinks.Kind.Received,
                channel: which,
                oversized,
                bytes: oversized ? null : new Uint8Array(data),
            });
        },
        paired: function(link, message) {
            const pc = new RTCPeerConnection({iceServers: message.ice || []});
            link.pc = pc;
            pc.onicecandidate = (event) => {
                const c = event.candidate;
                VandrelLinks.say(
                    link,
                    c ? {
                        type: 'candidate',
                        candidate: c.candidate,
                        sdpMid: c.sdpMid,
                        sdpMLineIndex: c.sdpMLineIndex
                    } :
                        {type: 'candidate', candidate: ''});
            };
            pc.onconnectionstatechange = () => {
                if (pc.connectionState === 'failed' || pc.connectionState === 'closed') {
                    VandrelLinks.end(link);
                }
            };
            VandrelLinks.tell({what: 'paired', role: message.role});
            // Both sides open both channels themselves, under the numbers the desktop's
            // library gives them, rather than one side announcing them to the other.
            VandrelLinks.channel(
                link, pc.createDataChannel('frames', {
                    ordered: false,
                    maxRetransmits: 0,
                    negotiated: true,
                    id: VandrelLinks.Channel.Frames
                }),
                VandrelLinks.Channel.Frames);
            VandrelLinks.channel(
                link,
                pc.createDataChannel(
                    'control', {negotiated: true, id: VandrelLinks.Channel.Control}),
                VandrelLinks.Channel.Control);
            if (message.role !== 'host')
                return;
            VandrelLinks.step(link, async () => {
                await pc.setLocalDescription(await pc.createOffer());
                VandrelLinks.say(link, {type: 'offer', sdp: pc.localDescription.sdp});
            });
        },
        // The other side's description, then the candidates that came before it.
        described: async function(link, type, sdp) {
            await link.pc.setRemoteDescription({type, sdp: String(sdp)});
            for (const early of link.early.splice(0)) await link.pc.addIceCandidate(early);
        },
        // A candidate may overtake the description it belongs to: it waits for it, as many as
        // the service passes on at most.
        MaxEarly: 100,
        candidate: function(link, init) {
            if (link.pc.remoteDescription)
                return link.pc.addIceCandidate(init);
            if (link.early.length < VandrelLinks.MaxEarly)
                link.early.push(init);
        },
        heard: function(link, text) {
            if (typeof text !== 'string' || text.length > VandrelLinks.MaxMeetBytes)
                return;
            let message;
            try {
                message = JSON.parse(text);
            } catch (error) {
                return;
            }
            if (!message || message.v !== 1)
                return;
            const pc = () => link.pc;
            switch (message.type) {
                case 'created':
                    VandrelLinks.tell({what: 'created', code: String(message.code)});
                    break;
                case 'paired': VandrelLinks.paired(link, message); break;
                case 'offer':
                    VandrelLinks.step(link, async () => {
                        await VandrelLinks.described(link, 'offer', message.sdp);
                        await pc().setLocalDescription(await pc().createAnswer());
                        VandrelLinks.say(link, {type: 'answer', sdp: pc().localDescription.sdp});
                    });
                    break;
                case 'answer':
                    VandrelLinks.step(
                        link, () => VandrelLinks.described(link, 'answer', message.sdp));
                    break;
                case 'candidate':
                    VandrelLinks.step(link, () => VandrelLinks.candidate(link, {
                        candidate: String(message.candidate),
                        sdpMid: message.sdpMid,
                        sdpMLineIndex: message.sdpMLineIndex,
                        usernameFragment: message.usernameFragment
                    }));
                    break;
                case 'error':
                    // Once connected the link is the data channels': the service's word that the
                    // other side went from it would overtake that side's last message on them.
                    if (link.connected)
                        break;
                    VandrelLinks.tell({
                        what: 'refused',
                        error: String(message.error),
                        message: String(message.message)
                    });
                    if (message.error !== 'unknown-code')
                        VandrelLinks.end(link);
                    break;
            }
        },
    },

    vandrel_link_open__deps: ['$VandrelLinks'],
    vandrel_link_open: function(meetUrl, code, maxBytes) {
        const link = {
            events: [],
            channels: [null, null],
            counts: [0, 0, 0, 0],
            maxBytes,
            chain: Promise.resolve(),
            early: [],
            connected: false,
            ended: false,
            pc: null,
            ws: null,
        };
        const wanted = UTF8ToString(code);
        try {
            link.ws = new WebSocket(UTF8ToString(meetUrl));
        } catch (error) {
            VandrelLinks.tell(
                {what: 'refused', message: 'cannot reach the meeting service: ' + error});
            link.ended = true;
        }
        if (link.ws) {
            link.ws.onopen = () =>
                VandrelLinks.say(link, wanted ? {type: 'join', code: wanted} : {type: 'create'});
            link.ws.onmessage = (message) => VandrelLinks.heard(link, message.data);
            link.ws.onerror = () => {
                if (!link.pc) {
                    VandrelLinks.tell(
                        {what: 'refused', message: 'cannot reach the meeting service'});
                }
            };
            // The service leaves once both sides are connected; before that its close ends the try.
            link.ws.onclose = () => {
                link.ws = null;
                if (!link.connected)
                    VandrelLinks.end(link);
            };
        }
        VandrelLinks.links.push(link);
        return VandrelLinks.links.length - 1;
    },

    vandrel_link_send__deps: ['$VandrelLinks'],
    vandrel_link_send: function(id, which, bytes, size) {
        const link = VandrelLinks.links[id];
        const channel = link && link.channels[which];
        if (!channel || channel.readyState !== 'open')
            return;
        // Each frame packet repeats what was not acknowledged: one left out is sent again soon.
        if (which === VandrelLinks.Channel.Frames &&
            channel.bufferedAmount > VandrelLinks.MaxBuffered) {
            return;
        }
        channel.send(HEAPU8.slice(bytes, bytes + size));
        link.counts[0] += 1;
        link.counts[2] += size;
    },

    vandrel_link_next__deps: ['$VandrelLinks'],
    vandrel_link_next: function(id, bytes, capacity, facts) {
        const link = VandrelLinks.links[id];
        const event = link && link.events.shift();
        if (!event)
            return -1;
        const size = event.bytes ? Math.min(event.bytes.length, capacity) : 0;
        if (event.bytes)
            HEAPU8.set(event.bytes.subarray(0, size), bytes);
        HEAP32[facts >> 2] = event.channel || 0;
        HEAP32[(facts >> 2) + 1] = size;
        HEAP32[(facts >> 2) + 2] = event.oversized ? 1 : 0;
        HEAP32[(facts >> 2) + 3] = event.code || 0;
        return event.kind;
    },

    vandrel_link_close__deps: ['$VandrelLinks'],
    vandrel_link_close: function(id, code) {
        const link = VandrelLinks.links[id];
        if (!link || link.ended)
            return;
        link.ended = true;
        const control = link.channels[VandrelLinks.Channel.Control];
        if (control && control.readyState === 'open')
            control.send(VandrelLinks.CloseNotice + code);
        VandrelLinks.drain(link);
    },

    vandrel_link_counts__deps: ['$VandrelLinks'],
    vandrel_link_counts: function(id, counts) {
        const link = VandrelLinks.links[id];
        for (let i = 0; i < 4; ++i) HEAPF64[(counts >> 3) + i] = link ? link.counts[i] : 0;
    },

    vandrel_link_forget__deps: ['$VandrelLinks'],
    vandrel_link_forget: function(id) {
        const link = VandrelLinks.links[id];
        if (link)
            VandrelLinks.shut(link);
        VandrelLinks.links[id] = null;
    },
});
