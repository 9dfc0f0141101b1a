// The Video Scopes window's record and what its two sources share: the window (client window,
// settings, frames, off-screen picture) and the scope view (panes, their layout, mouse and menus).
#pragma once

#include <windows.h>

#include <atomic>
#include <iterator>

#include "preview/scopes.h"
#include "resources/preview_res.h"

namespace scopes {

constexpr int kMinSide = 4;
constexpr wchar_t kViewClass[] = L"__ScopesViewClass__";

struct tLAYOUT {
    UINT     text;
    uint32_t place[SCOPE_PANES];
    bool     mayTurn;
};
constexpr uint32_t W = SCOPEPLACE_WHOLE;
constexpr uint32_t TL = SCOPEPLACE_TOP | SCOPEPLACE_LEFT, TR = SCOPEPLACE_TOP | SCOPEPLACE_RIGHT;
constexpr uint32_t BL = SCOPEPLACE_BOTTOM | SCOPEPLACE_LEFT, BR = SCOPEPLACE_BOTTOM | SCOPEPLACE_RIGHT;
constexpr uint32_t LH = SCOPEPLACE_TALL | SCOPEPLACE_LEFT, RH = SCOPEPLACE_TALL | SCOPEPLACE_RIGHT;
constexpr uint32_t BH = SCOPEPLACE_BOTTOM | SCOPEPLACE_WIDE;
// The layouts in the combo box's order: text and each pane's placement; two may turn.
constexpr tLAYOUT kLayouts[] = {
    {IDS_SCOPES_LAYOUT_VECTOR, {W, 0, 0, 0}, false},   {IDS_SCOPES_LAYOUT_WAVE, {0, W, 0, 0}, false},
    {IDS_SCOPES_LAYOUT_HIST, {0, 0, W, 0}, false},     {IDS_SCOPES_LAYOUT_PARADE, {0, 0, 0, W}, false},
    {IDS_SCOPES_LAYOUT_VW, {LH, RH, 0, 0}, true},      {IDS_SCOPES_LAYOUT_VWH, {TL, TR, BH, 0}, false},
    {IDS_SCOPES_LAYOUT_VP, {LH, 0, 0, RH}, true},      {IDS_SCOPES_LAYOUT_ALL, {TL, TR, BL, BR}, false},
};
constexpr int kLayoutCount = static_cast<int>(std::size(kLayouts));

struct tSCOPES {
    tDOCKITEM*       item = nullptr;
    HWND             hwnd = nullptr, combo = nullptr, toolbar = nullptr, view = nullptr;
    // Guards the picture, the frame copy, the panes' runs and readouts, and the levels.
    CRITICAL_SECTION lock;
    RECT             comboRect = {}, viewRect = {}, etch = {};
    // The off-screen picture (bottom-up 32-bit section), and its device context.
    HDC              memDc = nullptr;
    HBITMAP          bitmap = nullptr;
    HGDIOBJ          oldBitmap = nullptr;
    tAAPICTURE       picture = {};
    // A frame that is not plain 32-bit is copied here first.
    BITMAPINFOHEADER* frameCopy = nullptr;
    int              layout = 0;
    uint32_t         flags = SCOPEF_STUDIORGB;
    tSCOPELEVELS     levels = {0.0, 16.0, 219.0};
    bool             connected = false;
    int              hotPane = -1;
    bool             closing = false;
    tSCOPEPANE       panes[SCOPE_PANES] = {};
    std::atomic<int64_t> frames{0};   // frames analysed (renderer thread)
};

// The open window's record, which its slot's dock item holds; null while none is open.
tSCOPES* Scopes_Get();

struct CLock {
    explicit CLock(tSCOPES* s) : m(&s->lock) { EnterCriticalSection(m); }
    ~CLock() { LeaveCriticalSection(m); }
    CRITICAL_SECTION* m;
};

const wchar_t* Text(UINT id, wchar_t* buffer, int capacity);
SIZE TextSize(const wchar_t* text);
inline bool NonEmpty(const RECT& r) { return r.right > r.left && r.bottom > r.top; }

// The window's side.
[[nodiscard]] NKRESULT Refresh(tSCOPES* s, bool rebuild, bool redraw);
void RefreshPreview();

// The view's side.
void InitPane(tSCOPEPANE* p, int kind);
bool TakeOption(tSCOPEPANE* p, UINT id);
void Layout(tSCOPES* s);
void DrawGraticules(tSCOPES* s);
LRESULT CALLBACK ViewProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

} // namespace scopes
