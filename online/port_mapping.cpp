/*
 * Asks the router and the STUN server on one worker thread and hands over a single report under a
 * mutex. The constructor starts Run, which tries UPnP, falls back to NAT-PMP, then asks the STUN
 * server, and stores the report last; Take looks for it without waiting for the network. The
 * destructor joins the thread before it removes a mapping, so the mapped flags and the router's
 * URLs need no lock.
 */
#include "online/port_mapping.h"

#include <arpa/inet.h>
#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/upnpcommands.h>
#include <miniupnpc/upnperrors.h>
#include <natpmp.h>
#include <sys/select.h>

#include <mutex>
#include <thread>

#include "online/stun_probe.h"

namespace vandrel::online {

namespace {

constexpr char Description[] = "vandrel";
// A lease that outlives any sitting; a router that takes only permanent ones gets one, and
// the game removes it at its end either way.
constexpr char LeaseSeconds[] = "3600";
constexpr std::uint32_t NatPmpLeaseSeconds = 3600;
constexpr char PermanentLease[] = "0";
constexpr int OnlyPermanentLeases = 725;  // UPnP's OnlyPermanentLeasesSupported
constexpr unsigned char DiscoveryTtl = 2;
constexpr int ConnectedIgd = 1;
constexpr int IpTextSize = 64;

// The parts of the deadline: discovery is the router's first answer, the rest its replies.
Millis DiscoveryPart(Millis deadline) {
    // A deadline of 3000 ms gives 1500 ms to a step.
    return deadline / 2;
}

// Keeps the gateway's URLs from the mapping until Unmap has used them. They are freed only if
// found is set, since nothing was filled in before that.
struct UpnpRouter {
    UPNPUrls urls{};
    IGDdatas data{};
    bool found = false;
    ~UpnpRouter() {
        if (found) {
            FreeUPNPUrls(&urls);
        }
    }
};

// The NAT-PMP request's answer within the wait, as the library retries it.
bool NatPmpAnswer(natpmp_t& natpmp, natpmpresp_t& response, Millis wait) {
    const auto until = std::chrono::steady_clock::now() + wait;
    int result = NATPMP_TRYAGAIN;
    while (result == NATPMP_TRYAGAIN && std::chrono::steady_clock::now() < until) {
        // select may change both the timeout and the set, so each pass builds them anew.
        timeval timeout{};
        getnatpmprequesttimeout(&natpmp, &timeout);
        fd_set fds;
        FD_ZERO(&fds);
        FD_SET(natpmp.s, &fds);
        select(FD_SETSIZE, &fds, nullptr, nullptr, &timeout);
        result = readnatpmpresponseorretry(&natpmp, &response);
    }
    return result == 0;
}

}  // namespace

// The constructor fills this as an aggregate, so the order of the fields must match its list.
struct PortMapping::Work {
    std::uint16_t port;
    std::optional<StunServer> stun;
    Millis deadline;
    std::mutex mutex;
    std::optional<MappingReport> report;  // under mutex
    UpnpRouter upnp;
    bool upnpMapped = false;
    bool natPmpMapped = false;
    std::thread thread;

    void Run();
    bool MapByUpnp(MappingReport& report);
    bool MapByNatPmp(MappingReport& report, bool map);
    void Unmap();
};

bool PortMapping::Work::MapByUpnp(MappingReport& report) {
    int error = 0;
    UPNPDev* devices = upnpDiscover(static_cast<int>(DiscoveryPart(deadline).count()), nullptr,
                                    nullptr, UPNP_LOCAL_PORT_ANY, 0, DiscoveryTtl, &error);
    if (devices == nullptr) {
        return false;
    }
    char lan[IpTextSize] = {};
    // Besides choosing the gateway, this writes this machine's LAN address into lan, which the
    // mapping below needs as its target.
    upnp.found = UPNP_GetValidIGD(devices, &upnp.urls, &upnp.data, lan, sizeof lan) != 0;
    freeUPNPDevlist(devices);
    if (!upnp.found) {
        return false;
    }
    char outside[IpTextSize] = {};
    // A failure here leaves routerOutside empty and does not stop the mapping.
    if (UPNP_GetExternalIPAddress(upnp.urls.controlURL, upnp.data.first.servicetype, outside) ==
        UPNPCOMMAND_SUCCESS) {
        report.routerOutside = outside;
    }
    const std::string port = std::to_string(this->port);
    auto add = [&](const char* lease) {
        return UPNP_AddPortMapping(upnp.urls.controlURL, upnp.data.first.servicetype, port.c_str(),
                                   port.c_str(), lan, Description, "UDP", nullptr, lease);
    };
    int result = add(LeaseSeconds);
    // Only this error earns a second try; with any other the mapping has failed.
    if (result == OnlyPermanentLeases) {
        result = add(PermanentLease);
    }
    upnpMapped = result == UPNPCOMMAND_SUCCESS;
    return upnpMapped;
}

// Makes the mapping, or with map false removes it: then no address is asked for, the lifetime sent
// is 0, and the one request may take the whole deadline.
bool PortMapping::Work::MapByNatPmp(MappingReport& report, bool map) {
    natpmp_t natpmp;
    if (initnatpmp(&natpmp, 0, 0) != 0) {
        return false;
    }
    const Millis wait = map ? DiscoveryPart(deadline) : deadline;
    natpmpresp_t response{};
    if (map && sendpublicaddressrequest(&natpmp) >= 0 && NatPmpAnswer(natpmp, response, wait)) {
        report.routerOutside = inet_ntoa(response.pnu.publicaddress.addr);
    }
    bool done = false;
    if (sendnewportmappingrequest(&natpmp, NATPMP_PROTOCOL_UDP, port, port,
                                  map ? NatPmpLeaseSeconds : 0) >= 0 &&
        NatPmpAnswer(natpmp, response, wait)) {
        done = true;
        // The router may grant another port than the one asked for, say 40001 for 40000, so the
        // report takes the port from the answer.
        report.publicPort = response.pnu.newportmapping.mappedpublicport;
    }
    closenatpmp(&natpmp);
    return done;
}

void PortMapping::Work::Run() {
    MappingReport found;
    if (MapByUpnp(found)) {
        found.via = "UPnP";
        found.publicPort = port;
    } else {
        MappingReport natPmp;
        natPmpMapped = MapByNatPmp(natPmp, true);
        if (natPmpMapped) {
            found.via = "NAT-PMP";
            found.publicPort = natPmp.publicPort;
        }
        // A router can tell its outside address over UPnP and still refuse the mapping. That
        // address is kept, and NAT-PMP's only fills a gap.
        if (found.routerOutside.empty()) {
            found.routerOutside = natPmp.routerOutside;
        }
    }
    if (stun) {
        found.worldSees = AddressTheWorldSees(*stun, DiscoveryPart(deadline));
    }
    // The lock covers just the handover, so Take is not held up by the queries above.
    const std::lock_guard lock(mutex);
    report = std::move(found);
}

void PortMapping::Work::Unmap() {
    if (upnpMapped) {
        const std::string port = std::to_string(this->port);
        UPNP_DeletePortMapping(upnp.urls.controlURL, upnp.data.first.servicetype, port.c_str(),
                               "UDP", nullptr);
    }
    if (natPmpMapped) {
        MappingReport ignored;
        MapByNatPmp(ignored, false);  // a lifetime of nothing removes it
    }
}

PortMapping::PortMapping(std::uint16_t port, std::optional<StunServer> stun, Millis deadline)
    : work_(new Work{port, std::move(stun), deadline, {}, {}, {}, false, false, {}}) {
    // The thread borrows a plain pointer to Work, which stays valid because the destructor joins
    // before work_ is freed.
    work_->thread = std::thread([work = work_.get()] { work->Run(); });
}

PortMapping::~PortMapping() {
    // Unmap reads what Run writes, so the join must come first; it blocks until Run is through.
    work_->thread.join();
    work_->Unmap();
}

std::optional<MappingReport> PortMapping::Take() {
    if (taken_) {
        return std::nullopt;
    }
    const std::lock_guard lock(work_->mutex);
    // While there is no report yet, taken_ stays false and the caller can ask again.
    taken_ = work_->report.has_value();
    return work_->report;
}

}  // namespace vandrel::online
