#include <windows.h>

#include <string>

#include "online/webrtc/system.h"

namespace vandrel::online {

const char* SharedLibrary::DefaultName() {
    return "vandrel_webrtc.dll";
}

namespace {

// The path in Windows' own characters: the game's folder, under the player's own, may be named
// in any language, which the ANSI functions cannot all spell.
std::wstring Wide(const std::string& utf8) {
    const int length = static_cast<int>(utf8.size());
    const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, wide.data(), size);
    return wide;
}

}  // namespace

std::optional<SharedLibrary> SharedLibrary::Open(const std::string& path, std::string& error) {
    HMODULE module = LoadLibraryW(Wide(path).c_str());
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
