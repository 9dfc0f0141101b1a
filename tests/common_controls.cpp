// Every test program has the common controls, as the program has them once its frame shows: they
// load on their first call (the program's imports of them are delayed), and a dialog or window of
// their classes made before that call would not be created.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

namespace {

class CCommonControls : public testing::Environment {
public:
    void SetUp() override
    {
        // Through the loader: the platform's test program does not link the library.
        HMODULE module = LoadLibraryW(L"comctl32.dll");
        using tINIT = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
        auto init = module ? reinterpret_cast<tINIT>(GetProcAddress(module, "InitCommonControlsEx")) : nullptr;
        INITCOMMONCONTROLSEX icc = {sizeof(icc), 0x16FF};
        if (init)
            init(&icc);
    }
};

[[maybe_unused]] testing::Environment* const g_CommonControls = testing::AddGlobalTestEnvironment(new CCommonControls);

} // namespace
