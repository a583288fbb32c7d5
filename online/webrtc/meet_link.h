#pragma once

#include <memory>

#include "online/driver.h"

namespace vandrel::online {

// The link met by a code through the meeting service at options.meet: a host asks for a new
// code, a joiner gives options.code. WebRTC, with the library loaded by its name; throws
// TransportError.
std::unique_ptr<Link> MeetByCode(const DriverOptions& options);

// The same meeting with the WebRTC library loaded from `library`, a path, for a program that
// ships it beside itself rather than where the loader looks.
MeetingFactory MeetingThrough(std::string library);

}  // namespace vandrel::online
