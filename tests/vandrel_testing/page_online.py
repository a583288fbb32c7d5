"""The page's "Play online" as a player uses it, on a vandrel_testing.page.Page: create a match
and read its code, join one by its link, keep the saved demo; and what the browser's own
RTCPeerConnection says of the link (WATCH_PEERS, given to the Page as its init script)."""

PLAYING = "document.title.includes('round trip')"
VEIL_SHOWN = "!document.getElementById('veil').hidden"
DEMO_READY = "!document.getElementById('save').hidden"
CODE_SHOWN = "window.Module && Module.online && Module.online.shownCode"

# Keeps every RTCPeerConnection the page makes, and each local candidate it gathers, where the
# test can read them: the page's own script keeps its link out of reach.
WATCH_PEERS = """(() => {
  const Native = window.RTCPeerConnection;
  if (!Native) return;
  window.watchedPeers = [];
  window.watchedCandidates = [];
  window.RTCPeerConnection = function (...args) {
    const pc = new Native(...args);
    window.watchedPeers.push(pc);
    pc.addEventListener("icecandidate", (event) => {
      if (event.candidate && event.candidate.candidate)
        window.watchedCandidates.push(event.candidate.candidate);
    });
    return pc;
  };
  window.RTCPeerConnection.prototype = Native.prototype;
})()"""

# The candidate pair the last connection settled on, from the browser's statistics.
SELECTED_PAIR = """(async () => {
  const pc = window.watchedPeers[window.watchedPeers.length - 1];
  const stats = [...(await pc.getStats()).values()];
  const byId = (id) => stats.find((s) => s.id === id);
  const transport = stats.find((s) => s.type === "transport" && s.selectedCandidatePairId);
  const pair = transport && byId(transport.selectedCandidatePairId);
  if (!pair) return null;
  const local = byId(pair.localCandidateId), remote = byId(pair.remoteCandidateId);
  return {local: local.candidateType, remote: remote.candidateType, protocol: local.protocol,
          localAddress: local.address || "", remoteAddress: remote.address || ""};
})()"""


def words(page):
    return page.eval("document.getElementById('online-words').textContent")


def create(page, query):
    """Create on an offline page opened with query: it loads again as the host and, at the
    click, shows its code; returns the code."""
    page.open(query, start=False)
    page.click_on("#create")
    page.wait("window.Module && Module.online && " + VEIL_SHOWN)
    page.click_on("#veil")
    page.wait(CODE_SHOWN)
    return page.eval("Module.online.shownCode")


def join(page, link):
    """Opens a link with a code and joins at the click its veil asks for."""
    page.open_address(link)
    veil = page.eval("document.getElementById('veil').textContent")
    assert "join" in veil, veil
    page.click_on("#veil")


def saved_demo(page, path):
    """Once the match is over, "Save this game" into path; returns its bytes."""
    page.wait(DEMO_READY)
    page.download("#save", path)
    with open(path, "rb") as f:
        return f.read()


def selected_path(page):
    """The pair the page's connection uses: "relay" when either end is a TURN relay, else
    "direct"; and the pair's candidate types."""
    pair = page.eval(SELECTED_PAIR)
    assert pair, "the page's connection has no selected pair"
    relayed = "relay" in (pair["local"], pair["remote"])
    return ("relay" if relayed else "direct"), pair


def host_candidates(page):
    """The host candidates the page gathered, as it handed them to the meeting service."""
    return [c for c in page.eval("window.watchedCandidates") if " typ host" in c]
