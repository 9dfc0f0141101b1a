// Where a track header's controls go: the layout decides at each height and width which controls
// fit, a control that does not fit gets an empty rectangle and is neither drawn nor hit.
#include "tracks/header_layout.h"

#include <algorithm>
#include <new>

#include "framework/skin.h"
#include "include/project.h"
#include "include/track.h"
#include "model/bus_routing.h"
#include "model/keyframe_lanes.h"
#include "model/project.h"
#include "nkkernel.h"
#include "nklist.h"
#include "timeline/displaylist.h"
#include "timeline/trackview.h"
#include "tracks/composite_modes.h"
#include "tracks/fx_button.h"
#include "tracks/header_sliders.h"
#include "tracks/keyframe_rows.h"
#include "tracks/surround_pan.h"

namespace {

// Steps of the layout: the compositing gutter per depth, the number box, the least fader and slider.
const int kDepthIndent = 21;
// The number box and the name to its right are both placed from this width, so the column of names
// moves with it.
const int kNumberBoxWidth = 24;
// A slider narrower than this gives up its label and takes over the label's room.
const int kLeastLabelledSlider = 60;
// In the audio header and the one-line video header, a slider still narrower than this after
// taking its label's room is dropped altogether.
const int kLeastSlider = 30;
const int kFaderHeight = 14;

tNKLIST* TracksOf(tTRACKVIEW* view)
{
    return view && view->project ? Project_GetTracks(view->project) : nullptr;
}

// Null for a missing list or an index out of range. Loops that run within nCount use the result
// unchecked.
tTRACK* TrackAt(tNKLIST* tracks, int i)
{
    return tracks && i >= 0 && i < tracks->nCount ? static_cast<tTRACK**>(tracks->pItems)[i] : nullptr;
}

bool Empty(const RECT& r)
{
    return r.right <= r.left || r.bottom <= r.top;
}

int Width(const RECT& r)
{
    return r.right - r.left;
}

// An empty rectangle that keeps its place: later steps still read the left, top or right of a
// dropped control to position its neighbours.
RECT EmptyAt(int x, int y = 0)
{
    return RECT{x, y, x, y};
}

// What every layout of a pass shares: the pane's edges and the sizes of the font and the skin.
struct tLAYOUTSIZES {
    int L, E;          // pane left, inner right edge
    int fw, fh;        // average character width and text height of the interface font
    int S;             // side of a header button glyph
    int NW, NH;        // the number box
    int lw, lh;        // the widest slider label
    int sh;            // a trackbar's height
    int w, Bw, H2;     // a row, a button, a button rounded up to even
};

// Gathers the measures once per header. Font, skin and slider sizes fall back to fixed numbers
// when they are not above zero, so the divisions by row height further on cannot meet a zero.
tLAYOUTSIZES Sizes(tTRACKVIEW* view, tTRACKLISTPANE* pane)
{
    tLAYOUTSIZES s{};
    const RECT& list = view->panes[TVP_TRACKLIST]->rect;
    s.L = list.left;
    s.E = list.left + view->panes[TVP_TRACKLIST]->width - 5;
    const SIZE font = NkGetUIFontSize(100);
    s.fw = font.cx > 0 ? font.cx : 6;
    s.fh = font.cy > 0 ? font.cy : 13;
    s.S = g_Skin.trackButtonGlyphs.cellWidth > 0 ? g_Skin.trackButtonGlyphs.cellWidth : 12;
    s.NW = kNumberBoxWidth;
    s.NH = s.fh + 6;
    const SIZE label = TrackList_MeasureSliderLabels(view);
    s.lw = label.cx;
    s.lh = label.cy;
    s.sh = pane->sliderHeight > 0 ? pane->sliderHeight : 14;
    // A row holds a line of text or a button glyph, whichever is taller. With a text height of 13
    // and glyphs of 12, the row is 15, the button 19 and the even button 20.
    s.w = std::max(s.fh + 2, s.S);
    s.Bw = s.w + 4;
    s.H2 = s.Bw + (s.Bw & 1);
    return s;
}

// The row as the timeline laid it out, into the header record; false when the row is not shown.
bool TakeRow(tTRACKVIEW* view, tTRACK* track, int index, tTRACKROWUI* ui)
{
    // Nothing is written to the record when the row is missing or has no height, so a track that
    // is not shown keeps the positions of its last layout.
    const tTRACKROW* row = TrackView_GetTrackRow(view, index);
    if (!row || row->fullBottom <= row->top)
        return false;
    ui->top = row->top;
    ui->bandBottom = row->bottom;
    ui->rowBottom = row->fullBottom;
    ui->right = view->panes[TVP_TRACKLIST]->rect.right;
    // Without visible lanes this equals the bottom of the row, which lets the layouts take the
    // smaller of the two without asking whether lanes exist.
    ui->lanesTop = row->fullBottom;
    if ((track->dwFlags & TRKF_KEYFRAMELANES) && !(track->dwFlags & TRKF_MINIMISED)) {
        const RECT lanes = KeyframeRows_GetRect(view, track);
        if (lanes.bottom > lanes.top)
            ui->lanesTop = lanes.top;
    }
    return true;
}

// The header record of a track for a layout: its row taken from the timeline, its controls made
// anew when the track's type no longer matches them; null for a track not shown.
tTRACKROWUI* BeginLayout(tTRACKVIEW* view, tTRACKLISTPANE* pane, tTRACK* track, int index, int32_t type)
{
    if (!pane || !track)
        return nullptr;
    // The lookup adds a record for a track seen for the first time, even if its row turns out not
    // to be shown. References into an unordered_map survive later insertions, so the returned
    // pointer holds while other tracks are laid out.
    tTRACKROWUI& ui = pane->rows[track->dwId];
    if (!TakeRow(view, track, index, &ui))
        return nullptr;
    // Audio and video slots index the same array with different meanings, so rectangles left from
    // the other type must not be read under the new one.
    if (ui.controlType != type) {
        ui.controls = tTRACKHEADERCONTROLS{};
        ui.controlType = type;
    }
    return &ui;
}

// Buttons are placed from a right edge leftwards; once one does not fit the rest of the row goes.
struct tBUTTONROW {
    // X is the moving right edge, x the limit on the left, b the button's side, which drops to 0
    // for good at the first misfit.
    int X, x, b, top;
    // Does not move X itself; the caller takes off b and its own gap. With X 100, x 50 and b 19
    // the first button spans 81 to 100, the second 62 to 81, and the third would need 69 but has
    // 62, so it comes back empty.
    RECT Place(int extra = 0)
    {
        if (X < x + b + extra)
            b = 0;
        return b ? RECT{X - b - extra, top, X, top + b} : EmptyAt(X, top);
    }
};

void Shift(RECT& r, int dy)
{
    r.top += dy;
    r.bottom += dy;
}

bool HasRecordInputs(tTRACKVIEW*)
{
    // The recorder offers its inputs (a null device among them) on every machine.
    return true;
}

// Stacks rows vertically in a span: each gets its minimum by priority while room lasts, then what
// is left is handed out up to each preferred height, again by priority.
struct tDISTROW {
    // Priorities run from 1, served first, to 3. A row with another priority is passed over and
    // keeps the height it came with.
    int minimum, preferred, priority;
    int top, height;
};

void Layout_Distribute(int top, int bottom, tDISTROW* rows, int count)
{
    int room = std::max(0, bottom - top);
    // A row gets its whole minimum or nothing, and a row too tall for the rest does not stop a
    // smaller one after it. With a room of 39 and minimums of 19, 18 and 14, the first two are
    // placed and the third gets 0 because 2 pixels remain.
    for (int p = 1; p <= 3; ++p)
        for (int i = 0; i < count; ++i)
            if (rows[i].priority == p) {
                rows[i].height = rows[i].minimum <= room ? rows[i].minimum : 0;
                room -= rows[i].height;
            }
    // Rows that got nothing stay out of this pass. In the same example the first row, preferring
    // 23, takes the last 2 pixels and ends at 21, and the second stays at 18.
    for (int p = 1; p <= 3; ++p)
        for (int i = 0; i < count; ++i)
            if (rows[i].priority == p && rows[i].height > 0 && rows[i].preferred > rows[i].height) {
                const int more = std::min(room, rows[i].preferred - rows[i].height);
                rows[i].height += more;
                room -= more;
            }
    // Rows are stacked in array order, whatever their priority; a row of height 0 shares its top
    // with the one after it.
    int y = top;
    for (int i = 0; i < count; ++i) {
        rows[i].top = y;
        y += rows[i].height;
    }
}

// The keyframes button and area: below the controls when the lanes are shown, at the foot of the
// row otherwise.
void LayoutKeyframes(tTRACK* track, const tTRACKROWUI& ui, int numberLeft, int Bw, int E, int K, int bottom,
                     bool expanded, bool& showKey, RECT& button, RECT& area, int numberBottom, const RECT* levelLabel)
{
    // Both start out empty at the number box's left edge, which is how a track without lanes
    // leaves them.
    button = EmptyAt(numberLeft, K);
    area = EmptyAt(numberLeft, K);
    if (!Track_HasKeyframeLanes(track, 1))
        return;
    bool movedUp = false;
    if (expanded) {
        button = {numberLeft, K, numberLeft + Bw, K + Bw};
        // The button may not pass the given bottom, so it slides up until it ends there. The move
        // is remembered, because a raised button can run into the level label, and then it is
        // dropped.
        if (button.bottom > bottom) {
            Shift(button, bottom - button.bottom);
            movedUp = true;
        }
        area = {numberLeft + Bw, K, E - 3, ui.rowBottom};
    } else {
        button = {numberLeft, bottom - Bw, numberLeft + Bw, bottom};
    }
    if (levelLabel && movedUp && button.top < levelLabel->bottom)
        showKey = false;
    // A button that would cover the number box goes as well. The keyframe area is left alone, so
    // open lanes can still be hit without their button.
    if (button.top < numberBottom || !showKey)
        button = EmptyAt(numberLeft, K);
}

} // namespace

// Makes the pane's records on first use. The result is null without a view or its extension, or
// when the allocation fails, so callers have to test it. The view's extension owns the object.
tTRACKLISTPANE* TrackList_GetPane(tTRACKVIEW* view)
{
    if (!view || !view->mainExt)
        return nullptr;
    if (!view->mainExt->listPane)
        view->mainExt->listPane = new (std::nothrow) tTRACKLISTPANE();
    return view->mainExt->listPane;
}

void TrackList_FreePane(tTRACKVIEW* view)
{
    if (!view || !view->mainExt)
        return;
    delete view->mainExt->listPane;
    // Cleared so that a second call deletes nothing and a later request builds a fresh pane
    // instead of using freed memory.
    view->mainExt->listPane = nullptr;
}

// Counts what the second audio slider can stand for: the FX sends and the bus sends, each up to
// its fixed maximum, and the pan when asked for. Without a project the pan alone remains.
int TrackList_CountSliderSources(tTRACKVIEW* view, int countPan)
{
    if (!view || !view->project)
        return countPan ? 1 : 0;
    const int fx = std::min(BusModel_GetFxCount(view->project), TRACK_FX_SENDS);
    const int buses = std::min(BusModel_GetBusCount(view->project), TRACK_BUS_SENDS);
    return fx + buses + (countPan ? 1 : 0);
}

SIZE TrackList_MeasureSliderLabels(tTRACKVIEW* view)
{
    tTRACKLISTPANE* pane = TrackList_GetPane(view);
    if (!pane)
        return SIZE{60, 13};
    const int sources = TrackList_CountSliderSources(view, 1);
    // The texts are measured again only when the number of sources differs from the stored one,
    // since that number decides whether the pan label needs room for its arrow.
    if (pane->labelSourceCount == sources)
        return pane->labelSize;
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, NkGetUIFont(100));
    auto measure = [dc](const wchar_t* text) {
        SIZE s{};
        GetTextExtentPoint32W(dc, text, lstrlenW(text), &s);
        return s;
    };
    // The widest value each label can show.
    const SIZE vol = measure(L"Vol: -00.00 dB");
    SIZE pan = measure(L"Pan: 100 % L");
    if (sources > 1)
        pan.cx += 2 * pan.cy;   // room for the source arrow
    const SIZE level = measure(L"Level: 100.0 %");
    const SIZE fade = measure(L"Fade: 100 % T");
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    // One width serves all four labels, so sliders in separate rows can start in the same column.
    pane->labelSize.cx = std::max({vol.cx, pan.cx, level.cx, fade.cx}) + 4;
    pane->labelSize.cy = vol.cy;
    pane->labelSourceCount = sources;
    return pane->labelSize;
}

// Walks down from a parent until a video track at the same depth or shallower. Audio tracks in
// between are skipped and do not end the group. For depths 0, 1, audio, 2, 0 the group of index 0
// ends at index 3. Without children, or for a track that is not video, the index itself comes
// back.
int TrackList_FindCompositeGroupEnd(tTRACKVIEW* view, int index)
{
    tNKLIST* tracks = TracksOf(view);
    const tTRACK* head = TrackAt(tracks, index);
    if (!head || head->nType != TRACKTYPE_VIDEO)
        return index;
    int last = index;
    for (int i = index + 1; i < tracks->nCount; ++i) {
        const tTRACK* t = TrackAt(tracks, i);
        if (t->nType != TRACKTYPE_VIDEO)
            continue;
        if (t->nNestingDepth <= head->nNestingDepth)
            break;
        last = i;
    }
    return last;
}

// Fixes the left column first, then the surround column, then the buttons from the right edge
// inwards. Name, fader and slider share what is left, an armed track then trades its fader's place
// for the meter, and the keyframes button comes last. Later steps read earlier rectangles, so the
// order matters.
void TrackList_LayoutAudioHeader(tTRACKVIEW* view, tTRACK* track, int index)
{
    tTRACKLISTPANE* pane = TrackList_GetPane(view);
    tTRACKROWUI* record = BeginLayout(view, pane, track, index, TRACKTYPE_AUDIO);
    if (!record)
        return;
    tTRACKROWUI& ui = *record;
    tTRACKHEADERCONTROLS& c = ui.controls;
    RECT* r = c.rects;
    const tLAYOUTSIZES s = Sizes(view, pane);
    const int u = ui.top, F = u + 2;
    const bool armed = (track->dwFlags & TRKF_ARMED) != 0;
    const bool expanded = (track->dwFlags & TRKF_KEYFRAMELANES) && !(track->dwFlags & TRKF_MINIMISED);
    const bool inputs = HasRecordInputs(view);
    const bool buses = view->project && BusModel_GetBusCount(view->project) > 0;
    const int sources = TrackList_CountSliderSources(view, 1);
    c.sliderSource = TrackList_GetAudioSliderSource(view);
    const bool hasSlider = sources > 0;

    // Open lanes start under the controls, so the controls must end at whichever comes first, the
    // lanes or the foot of the row.
    const int m = expanded ? std::min(ui.lanesTop, ui.rowBottom) : ui.rowBottom;
    const int B2 = m - 2;
    int X = std::max(s.E - 5, s.L + 4);
    int h0 = expanded ? ui.bandBottom - u : ui.rowBottom - u;
    int w = s.w;
    const int Bw = s.Bw, H2 = s.H2;
    bool showKey = true;
    if (Track_HasKeyframeLanes(track, 1) && !expanded) {
        const int extra = armed ? 19 : 0;
        // A closed track keeps the keyframes button at its foot only if three rows still fit above
        // it. With rows of 15 and buttons of 19, a height of 70 passes (53 over 45) and leaves 56
        // for the controls; a height of 62 gives 45, which is not more, and the button is dropped.
        if (h0 - Bw + 2 > 3 * w + extra)
            h0 += 5 - extra - Bw;
        else
            showKey = false;
    }
    // The number of control rows that fit. Spare height then widens up to three rows by at most 5
    // pixels each, and the count is taken again with the wider row: a height of 100 holds 6 rows
    // of 15, but 4 rows of 20.
    int R = (h0 - 3) / w, offset = 0;
    if (R >= 2) {
        const int R1 = std::min(R, 3);
        const int pad = std::min(5, (h0 - w * R1 - 3) / R1);
        w += pad;
        R = (h0 - 3) / w;
        offset = std::min(0, (h0 - w) / 2);
    }
    const bool narrow = R < 2;
    // Audio headers are indented too, by the depth TrackList_NextVideoDepth reports: a depth of 2
    // puts the left edge 45 pixels into the pane.
    const int D = s.L + kDepthIndent * TrackList_NextVideoDepth(view, index) + 3;
    ui.left = D;
    if (h0 < H2)
        return;   // too low for a button: the last layout stands

    r[AHC_MINIMISE] = {D, F, D + 16, F + 8};
    // A Y of 0 collapses the maximise button to an empty rectangle when the row is too low to hold
    // it under the minimise button.
    const int Y = F + 24 <= B2 ? 16 : 0;
    r[AHC_MAXIMISE] = {D, F + 9, D + Y, F + 9 + Y / 2};
    X = std::max(X, D + 18);
    r[AHC_NUMBER] = {D + 19, F + 1, D + 18 + s.NW, std::min(F + s.NH, B2)};
    const int numberLeft = r[AHC_NUMBER].left;
    const int x0 = std::min(D + 22 + s.NW, X);

    // The surround pan keeps the column the 5.1 headers reserve for it.
    r[AHC_SURROUNDPAN] = EmptyAt(X);
    c.panStacked = 0;
    if (TrackList_ReservesSurroundColumn(view, track)) {
        const RECT header = {s.L, ui.top, ui.right, ui.rowBottom};
        const RECT column = TrackList_SurroundColumn(view, track, header);
        // The column is kept clear even on a track that has no pan control of its own, so the
        // buttons line up from header to header.
        if (TrackList_HasSurroundPan(view, track) || TrackList_IsLfeOnly(track))
            r[AHC_SURROUNDPAN] = TrackList_SurroundPanRect(view, track, header);
        if (!Empty(column))
            X = std::min<int>(X, column.left - 2);
    }
    // Kept apart because the button row goes on to move X leftwards, while the sliders below the
    // buttons may run out to this edge.
    const int X1 = X;
    const int Wi = H2;

    int x = x0, c0 = x0;
    if (narrow) {
        // On a one-line header, room for the buttons is set aside first. The name gets the first
        // third of the rest and the fader the other two: from 60 to 240 the fader starts at 120
        // and the name ends at 117.
        c0 = std::max(x0, X - 7 * H2 - Wi - 38);
        r[AHC_FADER] = {(c0 + 2 * x0) / 3, u + 5, c0, u + 19};
        r[AHC_NAME] = {x0, F + 2, r[AHC_FADER].left - 3, F + s.fh + 4};
        x = c0 + 6;
    }

    // Solo stands at the right edge and the others follow to its left. Since placing stops at the
    // first misfit, a narrowing pane loses the leftmost buttons first.
    tBUTTONROW row{X, x, Bw, F};
    r[AHC_SOLO] = row.Place();
    row.X -= row.b;
    r[AHC_MUTE] = row.Place();
    row.X -= row.b + 4;
    r[AHC_AUTOMATION] = row.Place();
    row.X -= row.b;
    r[AHC_FX] = row.Place(FXBUTTON_STRIP);
    // A track without automatable effects gives up the strip at the right of the button; the left
    // edge stays put.
    if (!Track_HasAutomatableFx(track) && row.b)
        r[AHC_FX].right = r[AHC_FX].left + row.b;
    row.X -= row.b + 14;
    r[AHC_INVERTPHASE] = row.Place();
    row.X -= row.b + 4;
    if (buses) {
        r[AHC_OUTPUT] = row.Place();
        row.X -= row.b + 4;
    } else {
        r[AHC_OUTPUT] = EmptyAt(row.X, F);
    }
    if (inputs) {
        r[AHC_ARM] = row.Place();
        row.X -= row.b + 4;
        // The input box appears on an armed track only. A b of 0 says that an earlier button
        // already failed to fit, and then this one is not tried.
        if (armed && row.b && row.X >= row.x + Wi) {
            r[AHC_RECORDINPUT] = {row.X - Wi, F, row.X, F + row.b};
            row.X -= Wi + 4;
        } else {
            r[AHC_RECORDINPUT] = EmptyAt(row.X, F);
        }
    } else {
        r[AHC_ARM] = r[AHC_RECORDINPUT] = EmptyAt(row.X, F);
    }
    X = row.X;

    bool faderLabelDropped = false;
    if (!narrow) {
        r[AHC_NAME] = {x0, F + 2, X, F + s.fh + 4};
        const int pitch = std::max(w + offset, 14);
        const int N2 = F + Bw + pitch;
        int faderEnd = X1 - 2;
        const int N = X1 - 6 * s.fw - 2 * s.lw - x0;
        // With two rows, fader and slider share the second line. For a right edge of 400, x0 of
        // 60, characters of 6 and labels of 90, N is 124 and the fader's part ends at 228, which
        // leaves the slider 326 to 400.
        if (hasSlider && !armed && N > 60 && R < 3)
            faderEnd = X1 - 3 * s.fw - N / 2 - s.lw - 2;
        r[AHC_FADERLABEL] = {numberLeft + 1, std::max(N2 - s.fh - 5, u + 5), numberLeft + 1 + s.lw, N2};
        r[AHC_FADER] = {r[AHC_FADERLABEL].right + 1, N2 - (s.fh - 9) / 2 - kFaderHeight, faderEnd - 1,
                        N2 - (s.fh - 9) / 2};
        // The label goes first and the fader grows into its place; if that is still too narrow,
        // the fader goes too.
        if (Width(r[AHC_FADER]) < kLeastLabelledSlider) {
            faderLabelDropped = true;
            r[AHC_FADERLABEL].right = r[AHC_FADERLABEL].left;
            r[AHC_FADER].left = r[AHC_FADERLABEL].left;
            if (Width(r[AHC_FADER]) < kLeastSlider)
                r[AHC_FADER] = EmptyAt(r[AHC_FADER].left, r[AHC_FADER].top);
        }
        int start, N3;
        if (R >= 3) {
            start = numberLeft;
            N3 = N2 + std::max(w + offset, 15) - 1;
        } else {
            // If the fader kept the whole line, this start lies near or beyond X1, and the clamps
            // below leave the label inverted and the slider without width, so both count as empty.
            start = faderEnd + s.fw;
            N3 = N2;
        }
        if (hasSlider || armed) {
            r[AHC_SLIDERLABEL] = {start + 1, std::max(N3 - s.fh - 5, u + 5), std::min(start + 1 + s.lw, X1), N3};
            const int bottom = N3 - (s.fh - s.sh + 5) / 2;
            r[AHC_SLIDER] = {std::min<int>(r[AHC_SLIDERLABEL].right + 1, X1), bottom - s.sh, X1, bottom};
            // The slider follows the fader in giving up its label, so that the two rows keep the
            // same left edge.
            if (faderLabelDropped) {
                r[AHC_SLIDERLABEL].right = r[AHC_SLIDERLABEL].left;
                r[AHC_SLIDER].left = r[AHC_SLIDERLABEL].left;
                if (Width(r[AHC_SLIDER]) < kLeastSlider)
                    r[AHC_SLIDER] = EmptyAt(r[AHC_SLIDER].left, r[AHC_SLIDER].top);
            }
        } else {
            r[AHC_SLIDERLABEL] = r[AHC_SLIDER] = EmptyAt(start);
        }
    } else {
        // Buttons that were not placed have left free room, and the fader is stretched into it.
        r[AHC_FADER].right = std::max(X, c0);
        if (Width(r[AHC_FADER]) < kLeastSlider)
            r[AHC_FADER] = EmptyAt(r[AHC_FADER].left, r[AHC_FADER].top);
        if (Width(r[AHC_FADER]) > s.lw + s.fw + 60) {
            r[AHC_FADERLABEL] = {r[AHC_FADER].left, u + 3, r[AHC_FADER].left + s.lw, u + s.fh + 5};
            r[AHC_FADER].left = r[AHC_FADERLABEL].right + 1;
        } else {
            r[AHC_FADERLABEL] = EmptyAt(r[AHC_FADER].left, u + 3);
        }
        r[AHC_SLIDERLABEL] = r[AHC_SLIDER] = EmptyAt(r[AHC_FADER].right);
        if (hasSlider && !armed && Width(r[AHC_FADER]) > s.lw + 2 * s.fw + 120) {
            const int g = r[AHC_FADER].right, left = r[AHC_FADER].left;
            // Splits the line between fader and slider. From 100 to 400, with characters of 6 and
            // labels of 90, n is 106: the fader runs to 206, the slider's label from 212 to 302
            // and the slider from there to 400.
            const int n = (g - left - 2 * s.fw - s.lw + 14) / 2;
            r[AHC_FADER].right = left + n;
            if (n < kLeastSlider)
                r[AHC_FADER] = EmptyAt(left, r[AHC_FADER].top);
            const int lt = r[AHC_FADERLABEL].top;
            r[AHC_SLIDERLABEL] = {left + n + 6, lt, left + n + 6 + s.lw, lt + s.fh + 5};
            r[AHC_SLIDER] = {r[AHC_SLIDERLABEL].right, u + 5, g, u + 19};
            if (Width(r[AHC_SLIDER]) < kLeastLabelledSlider) {
                r[AHC_SLIDERLABEL].right = r[AHC_SLIDERLABEL].left;
                r[AHC_SLIDER].left = r[AHC_SLIDERLABEL].left;
                if (Width(r[AHC_SLIDER]) < kLeastSlider)
                    r[AHC_SLIDER] = EmptyAt(r[AHC_SLIDER].left, u + 5);
            }
        }
    }
    if (Width(r[AHC_NAME]) < 3 * s.fw)
        r[AHC_NAME] = EmptyAt(r[AHC_NAME].left, r[AHC_NAME].top);

    // An armed track shows its record meter where the fader was.
    r[AHC_METER] = EmptyAt(r[AHC_FADER].left, r[AHC_FADER].top);
    if (armed && !Empty(r[AHC_FADER])) {
        // The meter covers the fader and its label together, so it must be taken before either of
        // them is moved.
        RECT meter = r[AHC_FADER];
        if (!Empty(r[AHC_FADERLABEL]))
            meter.left = r[AHC_FADERLABEL].left;
        meter.left += 5;
        meter.right -= 5;
        meter.top -= 1;
        meter.bottom = std::min<LONG>(meter.bottom + 2, expanded ? ui.bandBottom : ui.rowBottom);
        r[AHC_METER] = meter;
        // An armed one-line header was given no slider above, so the fader inherits an empty
        // rectangle here and the meter stands alone.
        if (narrow) {
            r[AHC_FADERLABEL] = r[AHC_SLIDERLABEL];
            r[AHC_FADER] = r[AHC_SLIDER];
            r[AHC_SLIDERLABEL] = r[AHC_SLIDER] = EmptyAt(meter.right);
            if (c.flags & THC_AUDIO_NOFADER)
                r[AHC_FADERLABEL] = r[AHC_FADER] = EmptyAt(meter.left);
        } else {
            if (Empty(r[AHC_SLIDER]))
                r[AHC_FADERLABEL] = r[AHC_FADER] = EmptyAt(meter.left);
            // A fader of 14 gives an unclipped meter of 17, so the sliders move down by 19, the
            // same amount that was held back for armed tracks when the keyframes button was
            // considered.
            const int down = meter.bottom - meter.top + 2;
            for (int k : {AHC_FADERLABEL, AHC_FADER, AHC_SLIDERLABEL, AHC_SLIDER})
                Shift(r[k], down);
            // An overrun of up to 6 pixels is cured by moving the slider up, so a room of -4 lifts
            // it by 4. A larger one drops the slider with its label.
            const int room = B2 - r[AHC_SLIDER].bottom;
            if (room < -6 || sources == 0)
                r[AHC_SLIDERLABEL] = r[AHC_SLIDER] = EmptyAt(meter.right);
            else if (room < 0) {
                Shift(r[AHC_SLIDERLABEL], room);
                Shift(r[AHC_SLIDER], room);
            }
            if (r[AHC_FADER].bottom > B2 + 2) {
                const int excess = r[AHC_FADER].bottom - (B2 + 2);
                Shift(r[AHC_FADERLABEL], -excess);
                Shift(r[AHC_FADER], -excess);
            }
        }
    }

    const int K = std::min(ui.lanesTop, ui.rowBottom);
    LayoutKeyframes(track, ui, numberLeft, Bw, s.E, K, ui.rowBottom, expanded, showKey, r[AHC_KEYFRAMES],
                    r[AHC_KEYFRAMEAREA], r[AHC_NUMBER].bottom, nullptr);

    // Sliders in separate rows are cut to their common span so that their grooves line up. Equal
    // tops mean they stand side by side, where a common span would be inverted.
    if (!Empty(r[AHC_FADER]) && !Empty(r[AHC_SLIDER]) && r[AHC_FADER].top != r[AHC_SLIDER].top) {
        const LONG left = std::max(r[AHC_FADER].left, r[AHC_SLIDER].left);
        const LONG right = std::min(r[AHC_FADER].right, r[AHC_SLIDER].right);
        r[AHC_FADER].left = r[AHC_SLIDER].left = left;
        r[AHC_FADER].right = r[AHC_SLIDER].right = right;
    }
    // The surround pan control stands for the pan of a track that plays through the 5.1 master.
    if (c.sliderSource == SLIDERSRC_PAN && TrackList_HasSurroundPan(view, track))
        r[AHC_SLIDER] = EmptyAt(r[AHC_SLIDER].left, r[AHC_SLIDER].top);
}

// Follows the audio layout's order, with a compositing gutter and a second row of mode buttons.
// The height under the first line is shared out among the level, the fade slider and the keyframes
// button.
void TrackList_LayoutVideoHeader(tTRACKVIEW* view, tTRACK* track, int index, int)
{
    tTRACKLISTPANE* pane = TrackList_GetPane(view);
    tTRACKROWUI* record = BeginLayout(view, pane, track, index, TRACKTYPE_VIDEO);
    if (!record)
        return;
    tTRACKROWUI& ui = *record;
    tTRACKHEADERCONTROLS& c = ui.controls;
    RECT* r = c.rects;
    const tLAYOUTSIZES s = Sizes(view, pane);
    const int u = ui.top, F = u + 2;
    const int Bw = s.Bw, H2 = s.H2;
    const bool expanded = (track->dwFlags & TRKF_KEYFRAMELANES) && !(track->dwFlags & TRKF_MINIMISED);
    const int d = expanded ? std::min(ui.lanesTop, ui.bandBottom) : ui.bandBottom;
    const int R = (d - u - 3) / Bw;
    // Spreads spare height over two rows, at most 5 pixels each: with 60 pixels and buttons of 19,
    // the spare 19 halves to 9, is capped at 5, and the pitch is 24.
    const int pitch = Bw + std::min(5, (d - u - 2 * Bw - 3) / 2);
    const bool narrow = R < 2;
    int X = s.E - 5;
    const int depth = std::max(0, track->nNestingDepth);
    const int D = s.L + kDepthIndent * depth + 3;
    ui.left = D;
    c.sliderSource = SLIDERSRC_FADE;
    for (int k : {VHC_LAYERS, VHC_SPARE1, VHC_SPARE2, VHC_SPARE3})
        r[k] = RECT{};

    // The gutter down the children of a compositing parent.
    const int last = TrackList_FindCompositeGroupEnd(view, index);
    const tTRACKROW* lastRow = last > index ? TrackView_GetTrackRow(view, last) : nullptr;
    // Runs from the foot of this track's own band to the foot of the last descendant's band, so it
    // lies over the children's rows. It is empty when the track has no children.
    r[VHC_GUTTER] = lastRow ? RECT{D, ui.bandBottom, D + kDepthIndent, lastRow->bottom} : RECT{};

    r[VHC_MINIMISE] = {D, F, D + 16, F + 8};
    const int Y = F + 24 <= ui.bandBottom ? 16 : 0;
    r[VHC_MAXIMISE] = {D, F + 9, D + Y, F + 9 + Y / 2};
    r[VHC_NUMBER] = {D + 18, F + 1, D + 16 + s.NW, F + s.NH};
    const int numberLeft = r[VHC_NUMBER].left;
    const int x0 = D + 21 + s.NW;

    int x = x0 + 6;
    bool showKey = true;
    if (narrow) {
        const int right = std::max(x0, X - 12 * H2);
        r[VHC_LEVEL] = {(right + 2 * x0) / 3, u + 5, right, u + 19};
        r[VHC_NAME] = {x0, F + 2, std::max<int>(x0, r[VHC_LEVEL].left - 3), F + s.fh + 4};
        x = right + 6;
    }
    tBUTTONROW row{X, x, H2, F};
    r[VHC_SOLO] = row.Place();
    row.X -= row.b;
    r[VHC_MUTE] = row.Place();
    row.X -= row.b + 4;
    r[VHC_AUTOMATION] = row.Place();
    row.X -= row.b + 2;
    r[VHC_FX] = row.Place();
    row.X -= row.b + 6;
    r[VHC_TRACKMOTION] = row.Place();
    row.X -= row.b + 3;
    r[VHC_BYPASSBLUR] = row.Place();
    row.X -= row.b + 3;
    X = row.X;

    if (!narrow) {
        r[VHC_NAME] = {x, F + 2, X, F + s.fh + 4};
        const bool fade = (track->dwFlags & TRKF_AUTOMATIONUI) != 0;
        const bool lanes = Track_HasKeyframeLanes(track, 1);
        // Level comes first, the fade slider second and the keyframes button third. A row that is
        // not wanted asks for 0 and takes nothing from the others.
        tDISTROW rows[3] = {
            {Bw, pitch - 1, 1, 0, 0},
            {fade ? std::max(s.sh, s.fh + 5) : 0, fade ? pitch - 1 : 0, 2, 0, 0},
            {lanes ? Bw - 5 : 0, lanes ? Bw - 5 : 0, 3, 0, 0},
        };
        Layout_Distribute(F + Bw, d, rows, 3);
        // With the lanes open the button has a place beside them, so it does not depend on the row
        // shared out here.
        showKey = rows[2].height > 0 || expanded;
        const int X2 = s.E - 6;
        const int G = (rows[0].height - Bw) / 2;
        tBUTTONROW modes{X2, x, X2 < x + Bw ? 0 : Bw, rows[0].top + G};
        r[VHC_MAKECHILD] = modes.Place();
        modes.X -= modes.b;
        r[VHC_MAKEPARENT] = modes.Place();
        modes.X -= modes.b;
        r[VHC_COMPOSITEMODE] = modes.Place();
        // The mode buttons are placed before the sliders because their left end sets how far the
        // level and fade sliders may reach.
        const int X3 = r[VHC_COMPOSITEMODE].left - 6;
        const int lt = rows[0].top + G + (Bw - s.fh - 5) / 2;
        r[VHC_LEVELLABEL] = {numberLeft + 1, lt, numberLeft + 1 + s.lw, lt + s.fh + 5};
        const int st = rows[0].top + G + (Bw - kFaderHeight) / 2;
        r[VHC_LEVEL] = {r[VHC_LEVELLABEL].right + 6, st, X3 - 1, st + kFaderHeight};
        bool levelLabelDropped = false;
        // The same limit is applied twice here: a level slider under 60 takes its label's room,
        // and one still under 60 is dropped.
        if (Width(r[VHC_LEVEL]) < kLeastLabelledSlider) {
            levelLabelDropped = true;
            r[VHC_LEVELLABEL].right = r[VHC_LEVELLABEL].left;
            r[VHC_LEVEL].left = r[VHC_LEVELLABEL].left;
            if (Width(r[VHC_LEVEL]) < kLeastLabelledSlider)
                r[VHC_LEVEL] = EmptyAt(r[VHC_LEVEL].left, st);
        }
        r[VHC_SLIDERLABEL] = r[VHC_SLIDER] = EmptyAt(numberLeft + 1, rows[1].top);
        if (rows[1].height > 0) {
            const int G1 = (rows[1].height - rows[1].minimum) / 2;
            const int t1 = rows[1].top + G1 + (rows[1].minimum - s.fh - 5) / 2;
            r[VHC_SLIDERLABEL] = {numberLeft + 1, t1, std::min(numberLeft + 1 + s.lw, X3), t1 + s.fh + 5};
            const int t2 = rows[1].top + G1 + (rows[1].minimum - s.sh) / 2;
            const int left = std::min<int>(r[VHC_SLIDERLABEL].right + 1, X3);
            r[VHC_SLIDER] = {left, t2, std::max(X3, left), t2 + kFaderHeight};
            if (levelLabelDropped) {
                r[VHC_SLIDERLABEL].right = r[VHC_SLIDERLABEL].left;
                if (Width(r[VHC_SLIDER]) < kLeastLabelledSlider)
                    r[VHC_SLIDER] = EmptyAt(left, t2);
            }
        }
    } else {
        tBUTTONROW modes{X, x, Bw, u + 1};
        r[VHC_MAKECHILD] = modes.Place();
        modes.X -= modes.b;
        r[VHC_MAKEPARENT] = modes.Place();
        modes.X -= modes.b;
        r[VHC_COMPOSITEMODE] = modes.Place();
        // The level slider was given a provisional end before the buttons were known; now it may
        // run up to the mode buttons, but it is never shortened.
        r[VHC_LEVEL].right = std::max<LONG>(r[VHC_LEVEL].right, r[VHC_COMPOSITEMODE].left - 6);
        if (Width(r[VHC_LEVEL]) < kLeastSlider) {
            r[VHC_LEVEL].left = r[VHC_LEVEL].right;
            if (!Empty(r[VHC_NAME]))
                r[VHC_NAME].right = r[VHC_LEVEL].right;
        }
        if (Width(r[VHC_LEVEL]) > s.lw + 60) {
            r[VHC_LEVELLABEL] = {r[VHC_LEVEL].left, u + 3, r[VHC_LEVEL].left + s.lw, u + s.fh + 5};
            r[VHC_LEVEL].left = r[VHC_LEVELLABEL].right;
        } else {
            r[VHC_LEVELLABEL] = EmptyAt(r[VHC_LEVEL].left, u + 3);
        }
        r[VHC_SLIDERLABEL] = r[VHC_SLIDER] = EmptyAt(r[VHC_LEVEL].right);
    }

    // A parent's own buttons in its gutter, under the maximise button.
    r[VHC_PARENTMOTION] = r[VHC_PARENTCOMPOSITE] = RECT{};
    c.lastGutterBottom = 0;
    // Finds the nearest video track below, passing over audio tracks; only when it is nested
    // deeper than this one does this track show parent buttons.
    const tTRACK* next = nullptr;
    for (int i = index + 1; TracksOf(view) && i < TracksOf(view)->nCount && !next; ++i)
        if (tTRACK* t = TrackAt(TracksOf(view), i); t->nType == TRACKTYPE_VIDEO)
            next = t;
    const RECT& base = !Empty(r[VHC_MAXIMISE]) ? r[VHC_MAXIMISE] : r[VHC_MINIMISE];
    const int bw = Width(base);
    // The gutter must reach past a button for it to be shown. With 16-pixel buttons under a
    // maximise button that ends at F + 17, the first needs a gutter down to F + 33 and the second
    // one down to F + 49.
    if (next && depth < next->nNestingDepth && !Empty(r[VHC_GUTTER]) && r[VHC_GUTTER].bottom >= base.bottom + bw) {
        r[VHC_PARENTMOTION] = {base.left, base.bottom, base.right, base.bottom + bw};
        c.lastGutterBottom = r[VHC_PARENTMOTION].bottom;
        if (r[VHC_GUTTER].bottom >= r[VHC_PARENTMOTION].bottom + bw) {
            r[VHC_PARENTCOMPOSITE] = {base.left, r[VHC_PARENTMOTION].bottom, base.right, r[VHC_PARENTMOTION].bottom + bw};
            c.lastGutterBottom = r[VHC_PARENTCOMPOSITE].bottom;
        }
    }
    if (Width(r[VHC_NAME]) < 3 * s.fw)
        r[VHC_NAME] = EmptyAt(r[VHC_NAME].left, r[VHC_NAME].top);

    // Unlike the audio header, the button's lower limit here is the band, and the level label is
    // handed in so that a raised button gives way to it.
    LayoutKeyframes(track, ui, numberLeft, Bw, s.E, d, ui.bandBottom, expanded, showKey, r[VHC_KEYFRAMES],
                    r[VHC_KEYFRAMEAREA], r[VHC_NUMBER].bottom, &r[VHC_LEVELLABEL]);

    if (!Empty(r[VHC_LEVEL]) && !Empty(r[VHC_SLIDER]) && r[VHC_LEVEL].top != r[VHC_SLIDER].top) {
        const LONG left = std::max(r[VHC_LEVEL].left, r[VHC_SLIDER].left);
        const LONG right = std::min(r[VHC_LEVEL].right, r[VHC_SLIDER].right);
        r[VHC_LEVEL].left = r[VHC_SLIDER].left = left;
        r[VHC_LEVEL].right = r[VHC_SLIDER].right = right;
    }
}

void TrackList_LayoutHeaders(tTRACKVIEW* view)
{
    tTRACKLISTPANE* pane = TrackList_GetPane(view);
    tNKLIST* tracks = TracksOf(view);
    if (!pane || !tracks)
        return;
    // The layouts copy their row positions from the timeline, so the timeline's rows have to be
    // current first.
    TrackView_UpdateTrackLayout(view);
    // Records of tracks that went are dropped.
    if (pane->rows.size() > (size_t)tracks->nCount) {
        // Records are copied into a new map and the old ones die with this block, so a pointer got
        // from TrackList_GetRowUi must not be kept across a layout pass.
        std::unordered_map<uint32_t, tTRACKROWUI> kept;
        for (int i = 0; i < tracks->nCount; ++i)
            if (auto it = pane->rows.find(TrackAt(tracks, i)->dwId); it != pane->rows.end())
                kept.emplace(it->first, it->second);
        pane->rows.swap(kept);
        for (auto it = pane->meters.begin(); it != pane->meters.end();)
            it = pane->rows.count(it->first) ? std::next(it) : pane->meters.erase(it);
        // Faders go with their track's record, except the one being dragged, which the drag still
        // needs even when its track has gone.
        for (auto it = pane->faders.begin(); it != pane->faders.end();)
            it = pane->rows.count(it->first) || it->first == pane->heldFaderTrackId ? std::next(it)
                                                                                    : pane->faders.erase(it);
    }
    bool firstVideo = true;
    for (int i = 0; i < tracks->nCount; ++i) {
        tTRACK* t = TrackAt(tracks, i);
        if (t->dwFlags & TRKF_HIDDEN)
            continue;
        if (t->nType == TRACKTYPE_AUDIO)
            TrackList_LayoutAudioHeader(view, t, i);
        else if (t->nType == TRACKTYPE_VIDEO) {
            TrackList_LayoutVideoHeader(view, t, i, firstVideo);
            firstVideo = false;
        }
    }
    pane->flags &= ~TLPF_RELAYOUT;
}

// Null as well when the record was laid out for another type than the track now has, so callers
// never read audio slots as video ones. The pane keeps ownership of the record.
tTRACKROWUI* TrackList_GetRowUi(tTRACKVIEW* view, tTRACK* track)
{
    tTRACKLISTPANE* pane = TrackList_GetPane(view);
    if (!pane || !track)
        return nullptr;
    auto it = pane->rows.find(track->dwId);
    return it != pane->rows.end() && it->second.controlType == track->nType ? &it->second : nullptr;
}

namespace {

// Ties the public control codes to slots of the rectangle array. Audio and video need tables of
// their own because their slots are numbered separately.
struct tCODESLOT {
    uint32_t code;
    int slot;
};
const tCODESLOT kAudioSlots[] = {
    {TLH_NUMBER, AHC_NUMBER}, {TLH_MINIMISE, AHC_MINIMISE}, {TLH_MAXIMISE, AHC_MAXIMISE},
    {TLH_KEYFRAMES, AHC_KEYFRAMES}, {TLH_NAME, AHC_NAME}, {TLH_MUTE, AHC_MUTE}, {TLH_SOLO, AHC_SOLO},
    {TLH_ARM, AHC_ARM}, {TLH_INVERTPHASE, AHC_INVERTPHASE}, {TLH_OUTPUT, AHC_OUTPUT},
    {TLH_RECORDINPUT, AHC_RECORDINPUT}, {TLH_FX, AHC_FX}, {TLH_AUTOMATION, AHC_AUTOMATION},
    {TLH_SURROUNDPAN, AHC_SURROUNDPAN}, {TLH_FADERLABEL, AHC_FADERLABEL}, {TLH_FADER, AHC_FADER},
    {TLH_SLIDERLABEL, AHC_SLIDERLABEL}, {TLH_SLIDER, AHC_SLIDER}, {TLH_METER, AHC_METER},
    {TLH_KEYFRAMEAREA, AHC_KEYFRAMEAREA},
};
const tCODESLOT kVideoSlots[] = {
    {TLH_NUMBER, VHC_NUMBER}, {TLH_MINIMISE, VHC_MINIMISE}, {TLH_MAXIMISE, VHC_MAXIMISE},
    {TLH_KEYFRAMES, VHC_KEYFRAMES}, {TLH_NAME, VHC_NAME}, {TLH_MUTE, VHC_MUTE}, {TLH_SOLO, VHC_SOLO},
    {TLH_FX, VHC_FX}, {TLH_AUTOMATION, VHC_AUTOMATION}, {TLH_TRACKMOTION, VHC_TRACKMOTION},
    {TLH_BYPASSBLUR, VHC_BYPASSBLUR}, {TLH_PARENTMOTION, VHC_PARENTMOTION}, {TLH_LEVELLABEL, VHC_LEVELLABEL},
    {TLH_LEVEL, VHC_LEVEL}, {TLH_COMPOSITEMODE, VHC_COMPOSITEMODE}, {TLH_MAKEPARENT, VHC_MAKEPARENT},
    {TLH_MAKECHILD, VHC_MAKECHILD}, {TLH_GUTTER, VHC_GUTTER}, {TLH_VSLIDERLABEL, VHC_SLIDERLABEL},
    {TLH_VSLIDER, VHC_SLIDER}, {TLH_PARENTCOMPOSITE, VHC_PARENTCOMPOSITE}, {TLH_KEYFRAMEAREA, VHC_KEYFRAMEAREA},
};

} // namespace

// Reads the last layout and does not start a new one, so TrackList_LayoutHeaders has to run first
// when rows may have moved. An unknown code, or one that belongs to the other track type, gives a
// zero rectangle, which hit testing treats like a dropped control.
RECT TrackList_GetControlRect(tTRACKVIEW* view, tTRACK* track, uint32_t code)
{
    const tTRACKROWUI* ui = TrackList_GetRowUi(view, track);
    if (!ui)
        return RECT{};
    const bool video = track->nType == TRACKTYPE_VIDEO;
    const tCODESLOT* first = video ? std::begin(kVideoSlots) : std::begin(kAudioSlots);
    const tCODESLOT* last = video ? std::end(kVideoSlots) : std::end(kAudioSlots);
    for (const tCODESLOT* s = first; s != last; ++s)
        if (s->code == code)
            return ui->controls.rects[s->slot];
    return RECT{};
}
