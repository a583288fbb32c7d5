#include "shell/app/standard_streams.h"

#if defined(__unix__) || defined(__APPLE__)
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace vandrel {

bool OpenStandardStreams() {
#if defined(__unix__) || defined(__APPLE__)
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
#endif
    return true;  // elsewhere a program starts with its streams in place or without them
}

}  // namespace vandrel
