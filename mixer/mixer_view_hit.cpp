// The Mixer view's hit tests and queries, and its tooltips.
#include "mixer/mixer_view_internal.h"

#include <math.h>

#include <algorithm>

#include "include/prefs.h"
#include "model/bus_routing.h"
#include "model/model_util.h"
#include "transport/transport.h"

// ---- Queries ----

int32_t MixerView_GetStripCount()
{
    return MixerView_Get() ? (int32_t)MixerView_Columns().size() : 0;
}

tMIXERSTRIPVIEW* MixerView_GetStripView(int32_t index)
{
    return MixerView_Get() ? MixerView_ColumnAt(index) : nullptr;
}

int32_t MixerView_FindStripIndex(int32_t kind, int32_t number)
{
    if (!MixerView_Get())
        return -1;
    // Matches on the strip's own kind and number but returns the column index, which is what
    // MixerView_ColumnAt and the hit tests work with. Columns without a strip are passed over.
    for (tMIXERSTRIPVIEW* r : MixerView_Columns())
        if (r->nKind == kind && r->pStrip && r->pStrip->nIndex == number)
            return r->nIndex;
    return -1;
}

int32_t MixerView_TotalWidth()
{
    int32_t w = 0;
    if (MixerView_Get())
        for (tMIXERSTRIPVIEW* r : MixerView_Columns())
            w += MixerView_WidthOf(r);
    return w;
}

int32_t MixerView_StripIndexAtX(int x)
{
    if (!MixerView_Get())
        return -1;
    // The layout is redone first, so the rectangles match the current scroll offset. The right
    // edge is exclusive: an x shared by two adjoining columns belongs to the right-hand one.
    // Columns without width cannot be hit.
    for (tMIXERSTRIPVIEW* r : MixerView_LayoutAll())
        if (r->nWidth > 0 && x >= r->rcColumn.left && x < r->rcColumn.right)
            return r->nIndex;
    return -1;
}

// Tests from the outside in: header, scroll bar, then the strips. The index may be null; it stays
// -1 unless the point lies in a column, so callers can use it to tell strip parts from the rest.
int32_t MixerView_HitTest(int x, int y, int32_t* index)
{
    tMIXERVIEW* mixer = MixerView_Get();
    if (index)
        *index = -1;
    if (!mixer)
        return MIXPART_NONE;
    const CMixerPaneView& v = mixer->panes;
    if (MixerView_RectHas(v.header.m_rc, x, y)) {
        for (size_t i = 0; i < sizeof(kHeaderButtons) / sizeof(kHeaderButtons[0]); ++i)
            if (MixerView_RectHas(mixer->header[i], x, y))
                return MIXPART_HEADER + (int32_t)i;
        // The row's bare background gets a code beyond those of the buttons, which use the offsets
        // 0 to 3.
        return MIXPART_HEADER + 16;
    }
    if (MixerView_RectHas(v.m_hscroll.m_rc, x, y))
        return MIXPART_SCROLL;
    if (!MixerView_RectHas(v.m_rcContent, x, y))
        return MIXPART_NONE;
    const int32_t i = MixerView_StripIndexAtX(x);
    tMIXERSTRIPVIEW* r = i >= 0 ? MixerView_ColumnAt(i) : nullptr;
    if (!r)
        return MIXPART_NONE;
    if (index)
        *index = i;
    struct { const RECT* rc; int32_t part; } const parts[] = {
        {&r->rcFader, MIXPART_FADER}, {&r->rcInFader, MIXPART_INFADER}, {&r->rcPan, MIXPART_PAN},
        {&r->rcMeter, MIXPART_METER}, {&r->rcInMeter, MIXPART_INMETER},
        {&r->rcOutput, MIXPART_OUTPUT}, {&r->rcMute, MIXPART_MUTE}, {&r->rcSolo, MIXPART_SOLO},
        {&r->rcFx, MIXPART_FX}, {&r->rcNameText, MIXPART_NAMETEXT}, {&r->rcLevel, MIXPART_LEVEL},
    };
    // The first match wins, so the table's order decides where rectangles overlap. The group
    // faders and meters are tried only after all of these, and the column itself is the last
    // resort.
    for (const auto& p : parts)
        if (MixerView_RectHas(*p.rc, x, y))
            return p.part;
    for (int32_t g = 0; g < r->nGroups; ++g) {
        if (MixerView_RectHas(r->aGroups[g].rcFader, x, y))
            return MIXPART_GROUPFADER + g;
        if (MixerView_RectHas(r->aGroups[g].rcMeter, x, y))
            return MIXPART_GROUPMETER + g;
    }
    return MIXPART_COLUMN;
}

NKRESULT MixerView_ScrollStripIntoView(int32_t index)
{
    tMIXERVIEW* mixer = MixerView_Get();
    tMIXERSTRIPVIEW* r = mixer ? MixerView_ColumnAt(index) : nullptr;
    if (!r)
        return NK_E_INVALIDARG;
    const RECT area = MixerView_StripArea();
    // NK_S_FALSE tells the caller that nothing moved, either because the column is fully visible
    // or because it has no width.
    if (r->nWidth <= 0 || (r->rcColumn.left >= area.left && r->rcColumn.right <= area.right))
        return NK_S_FALSE;
    CMixerPaneView& v = mixer->panes;
    // Scrolls by just the part that is cut off. With an area of 0 to 300, a column at 280 to 374
    // gives 74, and one at -40 to 54 gives -40.
    if (r->rcColumn.left < area.left)
        (void)v.Scroll(r->rcColumn.left - area.left);
    else
        (void)v.Scroll(r->rcColumn.right - area.right);
    InvalidateRect(mixer->hwnd, nullptr, FALSE);
    UpdateWindow(mixer->hwnd);
    return NK_S_OK;
}

int32_t MixerView_GetScrollOffset()
{
    return MixerView_ScrollOffset();
}

int32_t MixerView_HotStripIndex(uint32_t code)
{
    // Reverses HotCode. Column 2 with part 5 is packed as (3 << 8) | 5 = 773, and 773 >> 8 less 1
    // is 2 again. The stored plus one lets a code without a column come out as -1.
    return code ? (int32_t)((code & 0xFFFF) >> 8) - 1 : -1;
}

CPaneView* MixerView_GetPaneView()
{
    tMIXERVIEW* v = MixerView_Get();
    return v ? &v->panes : nullptr;
}

RECT MixerView_GetHeaderButton(UINT command)
{
    tMIXERVIEW* v = MixerView_Get();
    if (v)
        for (size_t i = 0; i < sizeof(kHeaderButtons) / sizeof(kHeaderButtons[0]); ++i)
            if (kHeaderButtons[i].command == command)
                return v->header[i];
    // An unknown command gives an empty rectangle, as does a known one before the header was first
    // painted.
    return RECT{};
}

const wchar_t* MixerView_GetFormatText()
{
    tMIXERVIEW* v = MixerView_Get();
    return v ? v->format : L"";
}

int32_t MixerView_GetFaderLevel(const tMIXERSTRIPVIEW* r)
{
    // The left channel stands for the whole strip. A null record gives 0, which reads as 0.0 dB
    // and not as silence.
    return r ? MixerView_LevelOf(r, 0) : 0;
}

int32_t MixerView_GetGroupLevel(const tMIXERSTRIPVIEW* r, int32_t group)
{
    return r ? MixerView_GroupLevelOf(r, group, 0) : 0;
}

int32_t MixerView_GetInputLevel(const tMIXERSTRIPVIEW* r)
{
    return r ? MixerView_InputLevelOf(r, 0) : 0;
}

int MixerView_FormatLevel(int32_t tenths, wchar_t* text, int capacity)
{
    // The floor and anything below it count as silence; above it, -125 becomes "-12.5". The result
    // is swprintf's: the length, or a negative value when the text does not fit.
    if (tenths <= MIXER_LEVEL_FLOOR)
        return swprintf(text, (size_t)capacity, L"-Inf.");
    return swprintf(text, (size_t)capacity, L"%.1f", tenths / 10.0);
}

int MixerView_FormatPan(int32_t v, wchar_t* text, int capacity)
{
    if (v == 0)
        return swprintf(text, (size_t)capacity, L"Center");
    // The sign becomes the side letter, so -30 reads "30 % L".
    return swprintf(text, (size_t)capacity, L"%d %% %lc", v < 0 ? -v : v, v < 0 ? L'L' : L'R');
}

// Parses a typed level and writes it to both channels as one undoable gesture. Rejected text
// returns before anything is written.
NKRESULT MixerView_SetLevelText(tMIXERSTRIPVIEW* r, const wchar_t* text)
{
    if (!r || !text)
        return NK_E_INVALIDARG;
    while (*text == L' ')
        ++text;
    int32_t tenths = 0;
    // Only the first four characters are compared, without regard to case, so the "-Inf." that
    // MixerView_FormatLevel prints can be typed back.
    if (_wcsnicmp(text, L"-inf", 4) == 0) {
        tenths = MIXER_LEVEL_FLOOR;
    } else {
        wchar_t* end = nullptr;
        const double db = wcstod(text, &end);
        while (end && *end == L' ')
            ++end;
        // Rejects text without a number and any tail other than dB. The finite check is needed
        // because wcstod also accepts "inf" and "nan". "-6.25 dB" passes and rounds away from zero
        // to -63 tenths.
        if (end == text || (end && _wcsicmp(end, L"") != 0 && _wcsicmp(end, L"dB") != 0) || !isfinite(db))
            return NK_E_INVALIDARG;
        // Out of range is brought into range.
        tenths = (int32_t)lround(std::clamp(db, -1000.0, 1000.0) * 10.0);
    }
    // Applies the strip's own range. The clamp to 1000 dB above merely keeps the conversion to an
    // integer from overflowing.
    tenths = MixerView_Clamp(tenths, MixerView_TopOf(r));
    CParamSet* set = MixerView_ParamsOf(r);
    if (set)
        set->BeginGesture();
    // The touch encloses the write and lies itself within the gesture, so each begin needs its
    // matching end in reverse order. The same value goes to left and right, which removes any
    // offset between them.
    MixerView_Touch(r, MixerView_LevelType(r), 1);
    MixerView_WriteLevel(r, tenths, tenths);
    MixerView_Touch(r, MixerView_LevelType(r), 0);
    if (set)
        set->EndGesture(0);
    if (MixerView_Project())
        Model_OrChanges(MixerView_Project(), 0x4000);
    MixerView_InvalidateStrip(r);
    return NK_S_OK;
}

bool MixerView_IsPreviewShown()
{
    return g_Prefs.masterShowPreviewFader != 0;
}

// Returns the tip's length, or 0 for no tip. The buffer is emptied first, so it holds a valid
// string even when the point has none.
int MixerView_GetTipText(int x, int y, wchar_t* text, int capacity)
{
    if (!text || capacity <= 0)
        return 0;
    text[0] = 0;
    int32_t index = -1;
    const int32_t part = MixerView_HitTest(x, y, &index);
    tMIXERSTRIPVIEW* r = index >= 0 ? MixerView_ColumnAt(index) : nullptr;
    // The header, the scroll bar and empty space leave the index at -1 and so have no tip here.
    if (!r)
        return 0;
    const wchar_t* fixed = nullptr;
    switch (part) {
    case MIXPART_FADER: fixed = L"Output Fader"; break;
    case MIXPART_INFADER: fixed = L"Input Fader"; break;
    case MIXPART_INMETER: fixed = L"Input Meter"; break;
    case MIXPART_METER: fixed = L"Output Meter"; break;
    case MIXPART_PAN: fixed = L"Bus Pan"; break;
    case MIXPART_MUTE: fixed = L"Mute"; break;
    case MIXPART_SOLO: fixed = L"Solo"; break;
    case MIXPART_FX:
        fixed = r->nKind == STRIPKIND_MASTER ? L"Master FX..." : r->nKind == STRIPKIND_FX ? L"Assignable FX..." : L"Bus FX...";
        break;
    case MIXPART_NAMETEXT: fixed = r->szName[0] ? r->szName : L"Bus Name"; break;
    case MIXPART_OUTPUT:
        // The engine writes the name straight into the caller's buffer, so this case returns by
        // itself and skips the shared print at the end.
        if (r->pStrip && r->pStrip->pEngine && SUCCEEDED(r->pStrip->pEngine->GetOutputName(text, capacity)))
            return (int)wcslen(text);
        return 0;
    default:
        // The group number is the distance from the base code: MIXPART_GROUPFADER + 2 takes its
        // label from aGroups[2].
        if (part >= MIXPART_GROUPFADER && part < MIXPART_GROUPFADER + MIXER_MAX_GROUPS)
            return swprintf(text, (size_t)capacity, L"%ls Output Fader", r->aGroups[part - MIXPART_GROUPFADER].szLabel);
        if (part >= MIXPART_GROUPMETER && part < MIXPART_GROUPMETER + MIXER_MAX_GROUPS)
            return swprintf(text, (size_t)capacity, L"%ls Output Meter", r->aGroups[part - MIXPART_GROUPMETER].szLabel);
        return 0;
    }
    // Printed through %ls because fixed may be the strip's name, and a percent sign in it must not
    // act as a format.
    return swprintf(text, (size_t)capacity, L"%ls", fixed);
}
