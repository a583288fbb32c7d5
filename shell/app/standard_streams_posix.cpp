#include "shell/app/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace vandrel {

bool OpenStandardStreams() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        // open() takes the lowest free descriptor, which is this one: the ones below are open.
        const int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened != fd) {
            if (opened != -1) {
                close(opened);
            }
            return false;
        }
    }
    return true;
}

}  // namespace vandrel
