#pragma once

#include <string>

#include "online/notice.h"

namespace vandrel::online {

// The line a player reads for a notice, on the banner and on standard error.
std::string NoticeText(const Notice& notice);

}  // namespace vandrel::online
