// console_parent COMMAND [ARGUMENTS]: a command prompt as Windows gives one to a program of the
// window subsystem: the program starts with no console and no standard handles of its own,
// while this console program, its parent, waits for it and exits with its status. Under wine a
// child would otherwise get the parent's handles and its output would show with no effort.
#include <windows.h>

#include <cwchar>

namespace {

// The command line after this program's own name, which may be quoted.
const wchar_t* ChildCommandLine() {
    const wchar_t* rest = GetCommandLineW();
    if (*rest == L'"') {
        const wchar_t* closing = std::wcschr(rest + 1, L'"');
        rest = closing != nullptr ? closing + 1 : L"";
    } else {
        while (*rest != L'\0' && *rest != L' ' && *rest != L'\t') {
            ++rest;
        }
    }
    while (*rest == L' ' || *rest == L'\t') {
        ++rest;
    }
    return rest;
}

}  // namespace

int wmain() {
    // CreateProcessW may write into the command line it is given.
    wchar_t command[32768];
    std::wcsncpy(command, ChildCommandLine(), sizeof command / sizeof command[0] - 1);
    command[sizeof command / sizeof command[0] - 1] = L'\0';
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    if (!CreateProcessW(nullptr, command, nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr,
                        nullptr, &startup, &child)) {
        std::fwprintf(stderr, L"console_parent: cannot start %ls (error %lu)\n", command,
                      GetLastError());
        return 127;
    }
    WaitForSingleObject(child.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(child.hProcess, &status);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    return static_cast<int>(status);
}
