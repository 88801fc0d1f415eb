// Runs a command in a console of its own whose output code page is a given
// one, as a console opened on a Windows of another language starts, and
// writes what the console's screen shows afterwards, line by line as UTF-8
// (trailing blanks dropped), then the console's output code page, to a file:
//   console_screen.exe OUT CODE-PAGE COMMAND-LINE
// The command's exit status is this program's.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "console_text.h"

int wmain(int argc, wchar_t** argv) {
    if (argc != 4) return 2;
    FreeConsole();
    if (!AllocConsole()) return 3;
    SetConsoleOutputCP(UINT(_wtoi(argv[2])));
    HANDLE screen = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    if (screen == INVALID_HANDLE_VALUE) return 4;

    std::wstring command = argv[3];
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return 5;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 1;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);

    const std::string shown = utf8(screenText());
    FILE* out = _wfopen(argv[1], L"wb");
    if (!out) return 7;
    std::fprintf(out, "%scode page %u\n", shown.c_str(), GetConsoleOutputCP());
    std::fclose(out);
    return int(status);
}
