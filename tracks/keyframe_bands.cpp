#include "tracks/keyframe_bands.h"

#include <algorithm>

#include "include/prefs.h"
#include "timeline/displaylist.h"

COLORREF KeyframeBand_Tone(COLORREF c, int lane)
{
    const bool darker = (lane & 1) != 0;
    auto mix = [&](int v) { return (int)(0.96 * v + (darker ? 0.0 : 0.04 * 255) + 0.5); };
    return RGB(mix(GetRValue(c)), mix(GetGValue(c)), mix(GetBValue(c)));
}

void KeyframeBand_Fill(HDC dc, int left, int top, int right, int bottom, COLORREF c)
{
    if (right <= left || bottom <= top)
        return;
    const RECT r = {left, top, right, bottom};
    SetBkColor(dc, c);
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
}

void KeyframeBand_PaintLane(HDC dc, const RECT& r, int right, int top, int bottom, int lane, int s0, int s1)
{
    const COLORREF band = KeyframeBand_Tone(GetSysColor(COLOR_BTNFACE), lane);
    right = std::min<int>(r.right, right);
    KeyframeBand_Fill(dc, r.left, top, std::min(s0, right), bottom, band);
    KeyframeBand_Fill(dc, s0, top, std::min(s1, right), bottom,
                      Color_Blend(band, GetSysColor(COLOR_HIGHLIGHT), g_Prefs.heavySelectionAlpha));
    KeyframeBand_Fill(dc, s1, top, right, bottom, band);
    KeyframeBand_Fill(dc, r.left, top, r.right, top + 1, lane == 0 ? GetSysColor(COLOR_3DHIGHLIGHT) : RGB(128, 128, 128));
}

void KeyframeBand_PaintLabel(HDC dc, const RECT& cell, int lane, const wchar_t* name, bool enabled)
{
    KeyframeBand_Fill(dc, cell.left, cell.top, cell.right, cell.bottom, KeyframeBand_Tone(GetSysColor(COLOR_BTNFACE), lane));
    KeyframeBand_Fill(dc, cell.left, cell.top, cell.right, cell.top + 1, GetSysColor(COLOR_BTNSHADOW));
    KeyframeBand_Fill(dc, cell.left, cell.top, cell.left + 1, cell.bottom, GetSysColor(COLOR_BTNSHADOW));
    SetTextColor(dc, GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    RECT t = {cell.left + 3, cell.top, cell.right, cell.bottom};
    DrawTextW(dc, name, -1, &t, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
}
