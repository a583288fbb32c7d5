#include "shell/video/desktop_scale.h"

namespace vandrel {

int DesktopScale(int /*display*/) {
    return 1;
}

}  // namespace vandrel
