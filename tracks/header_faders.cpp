// The track headers' sliders on the kernel's faders: each slider's fader follows the model at every
// layout and paint, and its reports become one slider gesture (tracks/header_sliders.h).
#include "tracks/header_faders.h"

#include "include/track.h"
#include "model/param_set.h"
#include "model/project.h"
#include "model/track.h"
#include "timeline/trackview.h"
#include "tracks/header_layout.h"
#include "tracks/header_pictures.h"
#include "tracks/header_sliders.h"

namespace {

bool IsSlider(uint32_t code)
{
    return code == TLH_FADER || code == TLH_SLIDER || code == TLH_LEVEL || code == TLH_VSLIDER;
}

int SecondOf(uint32_t code)
{
    return code == TLH_SLIDER || code == TLH_VSLIDER ? 1 : 0;
}

int32_t SourceOf(tTRACKVIEW* view, const tTRACK* track, uint32_t code)
{
    if (track->nType == TRACKTYPE_VIDEO)
        return SecondOf(code) ? SLIDERSRC_FADE : SLIDERSRC_LEVEL;
    return SecondOf(code) ? TrackList_GetAudioSliderSource(view) : SLIDERSRC_VOLUME;
}

bool Empty(const RECT& r)
{
    return r.right <= r.left || r.bottom <= r.top;
}

// A slider takes no drags while it shows automation that is being read.
bool Enabled(tTRACK* track)
{
    return !(track->dwFlags & TRKF_AUTOMATIONUI)
           || ParamSet_GetAutomationState(static_cast<CParamSet*>(track->pParamSet)) != AUTOSTATE_READ;
}

bool Held(const tTRACKLISTPANE* pane, const tTRACK* track, uint32_t code)
{
    return pane->heldFaderTrackId && pane->heldFaderTrackId == track->dwId && pane->heldFaderCode == code;
}

void EndHold(tTRACKLISTPANE* pane)
{
    pane->heldFaderTrackId = 0;
    pane->heldFaderCode = 0;
}

void DrawFader(HDC dc, const RECT&, const void* context)
{
    FaderInst_Draw(const_cast<tNKFADERINST*>(static_cast<const tNKFADERINST*>(context)), dc);
}

} // namespace

namespace {

// The slider's fader made (*made, with no window yet when made is given) or found, set from the model.
tNKFADERINST* SyncFader(tTRACKVIEW* view, tTRACK* track, uint32_t code, bool* made)
{
    tTRACKLISTPANE* pane = view && track && IsSlider(code) ? TrackList_GetPane(view) : nullptr;
    if (!pane)
        return nullptr;
    const bool held = Held(pane, track, code);
    const RECT rect = TrackList_GetControlRect(view, track, code);
    if (Empty(rect) && !held)
        return nullptr;
    CHeaderFaders& h = pane->faders[track->dwId];
    const int second = SecondOf(code);
    tNKFADERINST& f = h.Fader(second);
    if (!f.state) {
        h.Context(second) = {view, track->dwId, code};
        if (FaderInst_Init(&f, NKFADER_WIDE | NKFADER_FILLED, &rect, made ? nullptr : view->hwnd, track->dwId,
                           TrackList_FaderScrollProc, &h.Context(second)) != 0)
            return nullptr;
        if (made)
            *made = true;
    }
    const int32_t source = SourceOf(view, track, code);
    int32_t lo, hi, def;
    TrackList_GetSliderRange(source, track, &lo, &hi, &def);
    if (!held) {
        FaderInst_Move(&f, &rect);
        FaderInst_Message(&f, NKFADER_SETMIN, 0, lo);
        FaderInst_Message(&f, NKFADER_SETMAX, 0, hi);
        // The pan and the fade fill from their centre and stop there on the way past.
        const bool centred = source == SLIDERSRC_PAN || source == SLIDERSRC_FADE;
        FaderInst_Message(&f, NKFADER_SETDEFAULT, 0, centred ? 0 : lo);
        FaderInst_Message(&f, NKFADER_SETDETENT, 0, centred ? 1 : 0);
        FaderInst_Message(&f, NKFADER_SETPOS, 0, TrackList_GetSliderValue(source, track));
    }
    FaderInst_Message(&f, WM_ENABLE, Enabled(track) ? 1 : 0, 0);
    return &f;
}

} // namespace

tNKFADERINST* TrackList_SyncSliderFader(tTRACKVIEW* view, tTRACK* track, uint32_t code)
{
    return SyncFader(view, track, code, nullptr);
}

void TrackList_DrawSliderFader(tTRACKVIEW* view, HDC dc, tTRACK* track, uint32_t code, const RECT& rect, int32_t source,
                               const wchar_t* text, bool enabled)
{
    // A fader made for this paint is drawn by it: its first settings ask for no paint after it.
    bool made = false;
    tNKFADERINST* f = SyncFader(view, track, code, &made);
    if (f && made && Empty(rect))
        FaderInst_SetWindow(f, view->hwnd);
    if (!f || Empty(rect))
        return;
    FaderInst_Message(f, NKFADER_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
    if (made)
        FaderInst_SetWindow(f, view->hwnd);
    int32_t shown[2] = {};
    FaderInst_Message(f, NKFADER_GETTRACKPOS2, 0, reinterpret_cast<LPARAM>(shown));
    // Drawn once for each look and copied after, as the headers' other parts are.
    CHeaderLook look;
    look.Add('F').Add(source).Add(shown[0]).Add(FaderInst_Message(f, NKFADER_GETMIN, 0, 0))
        .Add(FaderInst_Message(f, NKFADER_GETMAX, 0, 0)).Add(FaderInst_Message(f, NKFADER_GETDEFAULT, 0, 0))
        .Add(FaderInst_Message(f, NKFADER_GETGRABBED, 0, 0)).Add(enabled).Text(text).SystemColours();
    HeaderPicture_Draw(dc, rect, look, DrawFader, f);
}

bool TrackList_PressSliderFader(tTRACKVIEW* view, tTRACK* track, uint32_t code, WPARAM keys, int x, int y)
{
    tTRACKLISTPANE* pane = TrackList_GetPane(view);
    tNKFADERINST* f = pane ? TrackList_SyncSliderFader(view, track, code) : nullptr;
    if (!f)
        return false;
    pane->heldFaderTrackId = track->dwId;
    pane->heldFaderCode = code;
    pane->heldFaderBefore = TrackList_GetSliderValue(SourceOf(view, track, code), track);
    if (!FaderInst_Message(f, WM_LBUTTONDOWN, keys, MAKELPARAM(x, y))) {
        EndHold(pane);
        return false;
    }
    return true;
}

tTRACK* TrackList_HeldSliderFader(tTRACKVIEW* view, int32_t* source)
{
    tTRACKLISTPANE* pane = TrackList_GetPane(view);
    tTRACK* track = pane && pane->heldFaderTrackId && view->project
                        ? Project_FindTrackById(view->project, pane->heldFaderTrackId)
                        : nullptr;
    if (track && source)
        *source = SourceOf(view, track, pane->heldFaderCode);
    return track;
}

bool TrackList_SliderFaderMouse(tTRACKVIEW* view, UINT msg, WPARAM keys, int x, int y)
{
    tTRACKLISTPANE* pane = TrackList_GetPane(view);
    if (!pane || !pane->heldFaderTrackId)
        return false;
    auto it = pane->faders.find(pane->heldFaderTrackId);
    if (it == pane->faders.end()) {
        EndHold(pane);
        return false;
    }
    tNKFADERINST* f = &it->second.Fader(SecondOf(pane->heldFaderCode));
    FaderInst_Message(f, msg, keys, MAKELPARAM(x, y));
    return true;
}

void TrackList_CancelSliderFader(tTRACKVIEW* view)
{
    tTRACKLISTPANE* pane = TrackList_GetPane(view);
    if (!pane || !pane->heldFaderTrackId)
        return;
    int32_t source = 0;
    tTRACK* track = TrackList_HeldSliderFader(view, &source);
    const int second = SecondOf(pane->heldFaderCode);
    const int32_t before = pane->heldFaderBefore;
    auto it = pane->faders.find(pane->heldFaderTrackId);
    EndHold(pane);
    // The drag ends unreported, its thumb back where the press found it.
    if (it != pane->faders.end())
        FaderInst_Message(&it->second.Fader(second), NKFADER_CANCEL, 0, 0);
    if (track) {
        // Every ganged track goes back by the same move as the held one.
        TrackList_GangSliderMove(view, track, source, before);
        TrackList_EndSliderGesture(view, track, source, 1);
    }
}

int32_t TrackList_SliderValueAtX(tTRACKVIEW* view, tTRACK* track, uint32_t code, int x)
{
    tNKFADERINST* f = TrackList_SyncSliderFader(view, track, code);
    return f ? (int32_t)FaderInst_Message(f, NKFADER_POSATPIXEL, 0, x) : 0;
}

void CALLBACK TrackList_FaderScrollProc(tNKFADERINST* fader, uint32_t, void* context, int code,
                                        const int32_t positions[2])
{
    const auto* c = static_cast<const tHEADERFADERCONTEXT*>(context);
    tTRACKVIEW* view = c ? c->view : nullptr;
    tTRACKLISTPANE* pane = view ? TrackList_GetPane(view) : nullptr;
    tTRACK* track = pane && view->project ? Project_FindTrackById(view->project, c->trackId) : nullptr;
    if (!track)
        return;
    const int32_t source = SourceOf(view, track, c->code);
    const bool held = Held(pane, track, c->code);
    if (code == NKFADER_SB_BEGIN) {
        // Grabbed by the mouse the parameters are touched and the selection follows; a step of the
        // wheel or a double click is a gesture of the track alone.
        TrackList_BeginSliderGesture(view, track, source, held ? 1 : 0, held ? 1 : 0);
        return;
    }
    if (code != SB_ENDSCROLL) {
        const int32_t value = FaderInst_DefScrollProc(fader, code, positions[0], source == SLIDERSRC_LEVEL ? 10 : 1,
                                                      source == SLIDERSRC_LEVEL ? 100 : 10);
        TrackList_GangSliderMove(view, track, source, value);
        TrackView_InvalidateParts(view, TVPART_TRACKLIST);
        return;
    }
    if (held)
        EndHold(pane);
    TrackList_EndSliderGesture(view, track, source, 0);
    TrackView_InvalidateParts(view, TVPART_TRACKLIST);
}
