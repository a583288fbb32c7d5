// window_texts TITLE: what a Windows program's window whose title begins with TITLE shows, read
// from its controls as a screen reader reads them: one line per visible control, its class, its
// check state (0 or 1 for a check box, - for anything else), its place on the screen (left, top,
// width and height) and its text, tab-separated, in UTF-8. Exits with 1 when no such window is
// open.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::string Utf8(const std::wstring& text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), bytes.data(), size,
                        nullptr, nullptr);
    return bytes;
}

std::wstring ClassOf(HWND control) {
    wchar_t name[256] = {};
    GetClassNameW(control, name, sizeof name / sizeof name[0]);
    return name;
}

std::wstring TextOf(HWND control) {
    const LRESULT length = SendMessageW(control, WM_GETTEXTLENGTH, 0, 0);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const LRESULT copied =
        SendMessageW(control, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(copied));
    // One line per control: the text's own line ends become spaces.
    for (wchar_t& c : text) {
        if (c == L'\r' || c == L'\n' || c == L'\t') {
            c = L' ';
        }
    }
    return text;
}

const char* CheckState(HWND control, const std::wstring& className) {
    const LONG_PTR kind = GetWindowLongPtrW(control, GWL_STYLE) & BS_TYPEMASK;
    const bool checkBox =
        className == L"Button" && (kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX ||
                                   kind == BS_3STATE || kind == BS_AUTO3STATE);
    if (!checkBox) {
        return "-";
    }
    return SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED ? "1" : "0";
}

BOOL CALLBACK PrintControl(HWND control, LPARAM) {
    if (IsWindowVisible(control)) {
        const std::wstring className = ClassOf(control);
        RECT place{};
        GetWindowRect(control, &place);
        std::printf("%s\t%s\t%ld\t%ld\t%ld\t%ld\t%s\n", Utf8(className).c_str(),
                    CheckState(control, className), place.left, place.top, place.right - place.left,
                    place.bottom - place.top, Utf8(TextOf(control)).c_str());
    }
    return TRUE;
}

struct Search {
    std::wstring title;
    HWND found = nullptr;
};

BOOL CALLBACK MatchTitle(HWND window, LPARAM search) {
    auto* wanted = reinterpret_cast<Search*>(search);
    if (IsWindowVisible(window) && TextOf(window).starts_with(wanted->title)) {
        wanted->found = window;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t* argv[]) {
    if (argc != 2) {
        std::fputs("usage: window_texts TITLE\n", stderr);
        return 2;
    }
    Search search{argv[1]};
    EnumWindows(MatchTitle, reinterpret_cast<LPARAM>(&search));
    if (search.found == nullptr) {
        return 1;
    }
    EnumChildWindows(search.found, PrintControl, 0);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
