#pragma once

#include <memory>

#include "online/driver.h"

namespace vandrel::online {

// The link met by a code through the meeting service at options.meet: a host asks for a new
// code, a joiner gives options.code. WebRTC, with the library loaded by its name; throws
// TransportError.
std::unique_ptr<Link> MeetByCode(const DriverOptions& options);

}  // namespace vandrel::online
