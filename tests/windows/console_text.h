// What the Windows test programs read off their console: its screen, and
// wide text as UTF-8.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

inline std::string utf8(const std::wstring& text) {
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(length > 0 ? length : 0), '\0');
    if (length > 0) WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), length, nullptr, nullptr);
    return out;
}

// The screen of the console this program is attached to, line by line.
inline std::wstring screenText() {
    HANDLE screen = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    if (screen == INVALID_HANDLE_VALUE) return L"";
    CONSOLE_SCREEN_BUFFER_INFO info;
    std::wstring shown;
    if (GetConsoleScreenBufferInfo(screen, &info))
        for (SHORT row = 0; row <= info.dwCursorPosition.Y; ++row) {
            std::vector<wchar_t> line(size_t(info.dwSize.X));
            DWORD read = 0;
            ReadConsoleOutputCharacterW(screen, line.data(), DWORD(line.size()), COORD{0, row}, &read);
            std::wstring text(line.data(), read);
            text.erase(text.find_last_not_of(L' ') + 1);
            shown += text + L"\n";
        }
    CloseHandle(screen);
    return shown;
}
