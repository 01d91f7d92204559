// Helper process for the Windows child-process tests.
//   process_helper exit <code>            ends with that exit code (any 32-bit value)
//   process_helper sleep <ms>             sleeps, then ends with 0
//   process_helper args <file> [args...]  writes each argument after <file>, each followed by "|"
//   process_helper handle <value> <name>  ends with 5 when <value> is a handle of this process to a
//                                         file called <name>, else with 0
#include <windows.h>

#include <shellapi.h>

#include <cstdlib>
#include <fstream>
#include <string>

int main()
{
    // The arguments as the system's own parser reads the command line back.
    int argc = 0;
    wchar_t **argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv == nullptr || argc < 3)
        return 2;
    const std::wstring mode = argv[1];
    if (mode == L"exit")
        ExitProcess(static_cast<UINT>(std::wcstoul(argv[2], nullptr, 0)));
    if (mode == L"sleep") {
        Sleep(static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 0)));
        return 0;
    }
    if (mode == L"args") {
        std::wofstream out(argv[2], std::ios::binary);
        for (int i = 3; i < argc; ++i)
            out << argv[i] << L'|';
        return out ? 0 : 4;
    }
    if (mode == L"handle" && argc == 4) {
        // A handle value alone may name some handle of our own: the file behind it tells.
        const auto handle =
            reinterpret_cast<HANDLE>(static_cast<uintptr_t>(std::wcstoull(argv[2], nullptr, 0)));
        wchar_t path[MAX_PATH * 2];
        const DWORD n = GetFinalPathNameByHandleW(handle, path, MAX_PATH * 2, 0);
        const std::wstring name = argv[3];
        const std::wstring got(path, n > 0 && n < MAX_PATH * 2 ? n : 0);
        return got.size() >= name.size() && got.compare(got.size() - name.size(), name.size(), name) == 0 ? 5
                                                                                                          : 0;
    }
    return 2;
}
