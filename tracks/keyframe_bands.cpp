/*
 * Paints the bands and name cells of keyframe lanes, finds the keyframe nearest the pointer and
 * writes the view's tip for one. Both painters take their shade from KeyframeBand_Tone, so a
 * lane's band and its name cell match when given the same lane number. The hit test compares
 * times, not pixels, and reaches the keyframes through two callbacks, so it does not depend on how
 * they are stored. Nothing is kept here between calls.
 */
#include "tracks/keyframe_bands.h"

#include <wchar.h>

#include <algorithm>
#include <string>

#include "include/prefs.h"
#include "timeline/displaylist.h"
#include "timeline/trackview.h"
#include "tracks/keyframes/keyframe_strip.h"

COLORREF KeyframeBand_Tone(COLORREF c, int lane)
{
    const bool darker = (lane & 1) != 0;
    // Adding 0.5 rounds to the nearest whole value: a component of 240 becomes 241 on an even lane
    // and 230 on an odd one.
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
    // Spans cut down to nothing are skipped by the fill. With r from 0 to 500, right 500 and a
    // selection of 100 to 600, the band covers 0-100, the tint 100-500, and the last fill is
    // empty.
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

bool KeyframeBand_KeyAt(tTRACKVIEW* view, bool expanded, int lanes, int lane, int x,
                        const std::function<int(int lane)>& count,
                        const std::function<bool(int lane, int k, int64_t* time)>& time, int* hitLane, int* hitKey)
{
    const int64_t t = TrackView_XToTime(view, x);
    // At least 1, so a keyframe can still be hit when half a marker covers less than one time
    // unit.
    const int64_t tol = std::max<int64_t>(KeyframeStrip_GetMarkerHalfTime(view, expanded ? 1 : 0), 1);
    int64_t best = -1;
    const int first = expanded ? lane : 0, last = expanded ? lane : lanes - 1;
    for (int l = first; l <= last; ++l) {
        const int n = count(l);
        for (int k = 0; k < n; ++k) {
            int64_t at = 0;
            if (!time(l, k, &at))
                continue;
            if (at - tol > t)
                break;
            if (at + tol < t)
                continue;
            const int64_t d = at > t ? at - t : t - at;
            // The strict comparison keeps the first of two equally near keyframes. With a
            // tolerance of 10 and the pointer at 100, keys at 85, 93, 104 and 120 give 104: 85 is
            // too early, 93 is 7 away, 104 is 4 away, and 120 ends the lane.
            if (best < 0 || d < best) {
                best = d;
                *hitLane = l;
                *hitKey = k;
            }
        }
    }
    return best >= 0;
}

void KeyframeBand_ShowTip(tTRACKVIEW* view, const wchar_t* names, int64_t keyTime)
{
    if (!names || !names[0])
        return;
    std::wstring text = names;
    wchar_t time[64] = {};
    if (view->ownerCallbacks && view->ownerCallbacks->timeToText)
        view->ownerCallbacks->timeToText(view, keyTime, time);
    // The 4 is the length of " at ". A time that does not fit is left out whole, not cut.
    if (time[0] && text.size() + wcslen(time) + 4 < 255) {
        text += L" at ";
        text += time;
    }
    wcsncpy(view->tipText, text.c_str(), 255);
    // wcsncpy writes no terminator when the text fills all 255 characters.
    view->tipText[255] = 0;
    view->state |= TVS_TIPWANTED | TVS_TIPTEXT;
}
