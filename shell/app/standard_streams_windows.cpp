#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>

#include "shell/app/standard_streams.h"

namespace vandrel {

namespace {

// True when the handle goes nowhere: a program of the window subsystem started from a command
// prompt gets no handles of its console, while one whose output was redirected to a file or a
// pipe gets those, which must stay.
bool Unconnected(DWORD which) {
    const HANDLE handle = GetStdHandle(which);
    return handle == nullptr || handle == INVALID_HANDLE_VALUE ||
           GetFileType(handle) == FILE_TYPE_UNKNOWN;
}

// Points the C library's descriptor and its stream at the console, in text mode as a console
// program's are, and the process's standard handle too, for what writes to that. Windows' C
// library (msvcrt) leaves a stream that had no handle at start without a descriptor, which
// some versions' freopen then refuses to reopen: the stream gets its descriptor back instead.
void IntoConsole(DWORD which, int descriptor, std::FILE* stream) {
    const HANDLE console =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (console == INVALID_HANDLE_VALUE) {
        return;
    }
    const int opened = _open_osfhandle(reinterpret_cast<std::intptr_t>(console), _O_TEXT);
    if (opened < 0) {
        CloseHandle(console);
        return;
    }
    const bool placed = _dup2(opened, descriptor) == 0;
    _close(opened);
    if (placed) {
        SetStdHandle(which, reinterpret_cast<HANDLE>(_get_osfhandle(descriptor)));
        stream->_file = descriptor;
    }
}

}  // namespace

// Started from a command prompt, the game writes its help, its version and its warnings there,
// into the console of the program that started it; started from Explorer or a shortcut there
// is none, and no console window opens. No display connection can take a handle's place.
bool OpenStandardStreams() {
    // Asked before attaching, which may give the process handles of the console.
    const bool output = Unconnected(STD_OUTPUT_HANDLE);
    const bool errors = Unconnected(STD_ERROR_HANDLE);
    if ((output || errors) && AttachConsole(ATTACH_PARENT_PROCESS)) {
        if (output) {
            IntoConsole(STD_OUTPUT_HANDLE, 1, stdout);
        }
        if (errors) {
            IntoConsole(STD_ERROR_HANDLE, 2, stderr);
        }
    }
    return true;
}

}  // namespace vandrel
