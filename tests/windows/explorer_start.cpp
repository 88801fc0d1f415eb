// Starts a command as Explorer does, on a new console that is its alone,
// and presses a key on that console once its screen shows the line the
// program waits with; then writes what the screen showed (as UTF-8, trailing
// blanks dropped) to a file:
//   explorer_start.exe OUT "LINE" COMMAND-LINE
// The command's exit status is this program's; 90 when the command ended
// without ever showing the line, 91 when it showed it but did not end.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "console_text.h"

namespace {

void pressKey() {
    HANDLE input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    if (input == INVALID_HANDLE_VALUE) return;
    INPUT_RECORD keys[2] = {};
    for (int i = 0; i < 2; ++i) {
        keys[i].EventType = KEY_EVENT;
        keys[i].Event.KeyEvent.bKeyDown = i == 0;
        keys[i].Event.KeyEvent.wRepeatCount = 1;
        keys[i].Event.KeyEvent.wVirtualKeyCode = 'X';
        keys[i].Event.KeyEvent.uChar.UnicodeChar = L'x';
    }
    DWORD written = 0;
    WriteConsoleInputW(input, keys, 2, &written);
    CloseHandle(input);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 4) return 2;
    const std::wstring line = argv[2];
    std::wstring command = argv[3];
    // A console made for the program: this program makes it, hands it to
    // the program, still suspended, and leaves it before the program runs.
    FreeConsole();
    if (!AllocConsole()) return 3;
    SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
    const HANDLE in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  &inherited, OPEN_EXISTING, 0, nullptr);
    const HANDLE out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   &inherited, OPEN_EXISTING, 0, nullptr);
    if (in == INVALID_HANDLE_VALUE || out == INVALID_HANDLE_VALUE) return 4;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = out;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr, nullptr, &startup,
                        &process))
        return 5;
    CloseHandle(in);
    CloseHandle(out);
    FreeConsole();
    ResumeThread(process.hThread);
    int result = 90;
    std::wstring shown;
    // Looks at the console now and then while the program runs: attached only
    // for the look, so that the program stays alone on it otherwise. The
    // first look waits a few seconds, so that the program has asked whether
    // it is alone (at its start, which Wine may take a while to reach on a
    // busy machine) before this program ever shares its console.
    for (int look = 0; look < 1200; ++look) {
        const bool ended = WaitForSingleObject(process.hProcess, look == 0 ? 5000 : 100) == WAIT_OBJECT_0;
        if (ended) break;
        if (!AttachConsole(process.dwProcessId)) continue;
        shown = screenText();
        if (shown.find(line) != std::wstring::npos) {
            pressKey();
            FreeConsole();
            result = WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0 ? 0 : 91;
            break;
        }
        FreeConsole();
    }
    DWORD status = 1;
    if (result == 0 && GetExitCodeProcess(process.hProcess, &status)) result = int(status);
    if (result == 91) TerminateProcess(process.hProcess, 91);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    FILE* screen = _wfopen(argv[1], L"wb");
    if (!screen) return 7;
    std::fprintf(screen, "%s", utf8(shown).c_str());
    std::fclose(screen);
    return result;
}
