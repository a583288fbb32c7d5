/*
 * Loads a shared library with dlopen and waits on a descriptor with poll.
 */
#include <dlfcn.h>
#include <poll.h>

#include "online/webrtc/system.h"

namespace vandrel::online {

const char* SharedLibrary::DefaultName() {
    return "libvandrel_webrtc.so";
}

std::optional<SharedLibrary> SharedLibrary::Open(const std::string& path, std::string& error) {
    // RTLD_NOW makes an unresolved function fail here, with a message, rather than at its first
    // call.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = dlerror();
        error = why != nullptr ? why : "cannot load " + path;
        return std::nullopt;
    }
    return SharedLibrary(handle);
}

void* SharedLibrary::Find(const char* name) const {
    return dlsym(handle_, name);
}

bool WaitForWake(long long handle, long long millis) {
    pollfd wake{static_cast<int>(handle), POLLIN, 0};
    // A timeout and a failed poll both count as not raised.
    return poll(&wake, 1, static_cast<int>(millis)) > 0;
}

}  // namespace vandrel::online
