// A companion program for the editor tests: writes the arguments it was given, one a line, to
// "<first argument>.args", so that a test sees exactly what the program received.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2)
        return 1;
    const std::wstring out = std::wstring(argv[1]) + L".args";
    FILE* f = _wfopen(out.c_str(), L"wb");
    if (!f)
        return 2;
    for (int i = 1; i < argc; ++i)
        fwprintf(f, L"%ls\n", argv[i]);
    fclose(f);
    return 0;
}
