#include <windows.h>

#include "online/webrtc/system.h"

namespace vandrel::online {

const char* SharedLibrary::DefaultName() {
    return "vandrel_webrtc.dll";
}

std::optional<SharedLibrary> SharedLibrary::Open(const std::string& path, std::string& error) {
    HMODULE module = LoadLibraryA(path.c_str());
    if (module == nullptr) {
        error = "cannot load " + path + " (error " + std::to_string(GetLastError()) + ")";
        return std::nullopt;
    }
    return SharedLibrary(module);
}

void* SharedLibrary::Find(const char* name) const {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

bool WaitForWake(long long handle, long long millis) {
    return WaitForSingleObject(reinterpret_cast<HANDLE>(static_cast<intptr_t>(handle)),
                               static_cast<DWORD>(millis)) == WAIT_OBJECT_0;
}

}  // namespace vandrel::online
