#pragma once

#include <optional>

#include "online/transport.h"

namespace vandrel::online {

// The kernel's stamp of when each datagram reached the machine, read after the datagram was.
// Where the system keeps none, both say so and the caller times packets as it reads them.
bool StartArrivalStamps(int socket);
std::optional<Time> LastArrival(int socket);

}  // namespace vandrel::online
