// Times the item list with 10,000 rows (1,000 groups of nine value rows, and flat): building the
// rows from a descriptor table, a layout, a paint of the whole client area, a focus move by key
// (the focused row brought into view), a wheel step, a jump to the last row, and a refresh of every
// row's update callback; the paint against the same list with 100 rows, which should cost the same.
#include "bench/bench_clock.h"
#include <windows.h>

#include <cstdio>
#include <vector>

#include "framework/itemlist.h"
#include "framework/nkapp.h"

namespace {

const uint32_t kVersion = 0x5000086;
int g_Updates = 0;

void Update(CNkItemList*, tNKITEMROW*, uint32_t)
{
    ++g_Updates;
}
CNkItemLabel* Label()
{
    return CNkItemLabel_Create();
}
CNkItemCell* Cell()
{
    return new CNkItemCell;
}

void Pump()
{
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&m);
}

// Milliseconds per call of f, over n calls.
template <class F>
double Time(int n, F&& f)
{
    f();
    const double start = Now();
    for (int i = 0; i < n; ++i)
        f();
    return (Now() - start) * 1e3 / n;
}

struct tTABLES {
    std::vector<tNKITEMDESC> children;
    std::vector<tNKITEMDESC> top;
};

// groups of (childrenPerGroup) value rows; 0 children: a flat table of value rows.
void MakeTable(tTABLES& t, int rows, int childrenPerGroup)
{
    static const wchar_t* const kLabels[] = {L"X:", L"Y:", L"Z:", L"Width:", L"Height:", L"Depth:", L"Rotation:",
                                             L"Smoothness:", L"Keyframe:"};
    t.children.clear();
    t.top.clear();
    if (childrenPerGroup == 0) {
        for (int i = 0; i < rows; ++i)
            t.top.push_back({i, Label, 0, kLabels[i % 9], Cell, nullptr, Update, nullptr});
    } else {
        for (int i = 0; i < childrenPerGroup; ++i)
            t.children.push_back({i, Label, 0, kLabels[i % 9], Cell, nullptr, Update, nullptr});
        t.children.push_back({});
        for (int g = 0; g < rows / (childrenPerGroup + 1); ++g)
            t.top.push_back({1000 + g, Label, NKITEMDESC_EXPANDED, L"Position", nullptr, nullptr, Update,
                             t.children.data()});
    }
    t.top.push_back({});
}

void Run(HWND parent, const char* what, int rows, int childrenPerGroup)
{
    tTABLES t;
    MakeTable(t, rows, childrenPerGroup);
    CNkItemList* list = new CNkItemList;
    if (NK_FAILED(CNkItemList_Create(list, parent, 1))) {
        std::printf("bench_itemlist: the list window was not created\n");
        return;
    }
    MoveWindow(list->m_hWnd, 0, 0, 480, 720, TRUE);
    ShowWindow(list->m_hWnd, SW_SHOW);
    SetFocus(list->m_hWnd);
    Pump();

    const double build = Time(5, [&] { (void)CNkItemList_SetItems(list, t.top.data()); });
    const int count = CNkItemList_GetRowCount(list);
    const double layout = Time(50, [&] { CNkItemList_Layout(list); });
    const double paint = Time(50, [&] {
        InvalidateRect(list->m_hWnd, nullptr, FALSE);
        UpdateWindow(list->m_hWnd);
    });
    CNkItemList_PostFocus(list, 0);
    Pump();
    const double down = Time(200, [&] {
        PostMessageW(list->m_hWnd, WM_KEYDOWN, VK_DOWN, 0);
        Pump();
        UpdateWindow(list->m_hWnd);
    });
    const double wheel = Time(200, [&] {
        SendMessageW(list->m_hWnd, WM_MOUSEWHEEL, MAKEWPARAM(0, -120), 0);
        UpdateWindow(list->m_hWnd);
    });
    int toggle = 0;
    const double end = Time(20, [&] {
        PostMessageW(list->m_hWnd, WM_KEYDOWN, (toggle++ & 1) ? VK_HOME : VK_END, 0);
        Pump();
        UpdateWindow(list->m_hWnd);
    });
    g_Updates = 0;
    const double refresh = Time(10, [&] { CNkItemList_Refresh(list); });
    std::printf("bench_itemlist: %s, %d rows: build %.2f ms, layout %.3f ms, paint %.3f ms, Down key %.3f ms, "
                "wheel step %.3f ms, Home/End %.3f ms, refresh %.2f ms (%d updates each)\n",
                what, count, build, layout, paint, down, wheel, end, refresh, g_Updates / 11);
    list->DestroyWindow();
    delete list;
    Pump();
}

} // namespace

int main()
{
    CNkAppInfo* info = new CNkAppInfo;
    info->m_strShortName = L"TovinBenchItemList";
    info->m_dwVersion = kVersion;
    CNkApp* app = new CNkApp;
    if (NK_FAILED(CNkApp_Attach(app, GetModuleHandleW(nullptr), nullptr, info))) {
        std::printf("bench_itemlist: the framework could not be attached\n");
        return 1;
    }
    HWND parent = CreateWindowExW(0, L"Static", L"", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 480, 720, nullptr,
                                  nullptr, nullptr, nullptr);
    Run(parent, "1000 groups of 9", 10000, 9);
    Run(parent, "flat", 10000, 0);
    Run(parent, "flat", 100, 0);
    DestroyWindow(parent);
    CNkApp_Detach(app);
    delete app;
    delete info;
    NkMetric_DeleteStore(L"TovinBenchItemList", kVersion, nullptr);
    return 0;
}
