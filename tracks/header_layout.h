// The track list pane's own state, the controls of each track header, where the layout puts them
// at every height and width, and the hit codes and tooltips of the points over them.
#pragma once

#include <windows.h>
#include <stdint.h>

#include <unordered_map>

#include "nkfader.h"
#include "nkmeter.h"
#include "result.h"

struct tTRACKVIEW;
struct tTRACK;

// Hit codes of the track list: pane areas below 64, sliders and boxes 64 to 77, buttons 193 to 236.
enum : uint32_t {
    TLH_NONE = 0, TLH_PANEEDGE = 1, TLH_ROWEDGE = 2, TLH_TOPBAR = 16, TLH_TIMEDISPLAY = 18, TLH_BELOW = 32,
    TLH_RATESLIDER = 34, TLH_NORMALRATE = 35, TLH_RATEBOX = 36,
    TLH_ROW = 64, TLH_FADER = 65, TLH_FADERLABEL = 66, TLH_SLIDER = 68, TLH_METER = 71, TLH_NAME = 72,
    TLH_NUMBER = 73, TLH_LEVELLABEL = 74, TLH_LEVEL = 75, TLH_VSLIDER = 77,
    TLH_MINIMISE = 193, TLH_MAXIMISE = 194, TLH_LAYERS = 195, TLH_KEYFRAMES = 196, TLH_MUTE = 197, TLH_SOLO = 198,
    TLH_ARM = 199, TLH_OUTPUT = 200, TLH_FX = 202, TLH_SURROUNDPAN = 203, TLH_TRACKMOTION = 206,
    TLH_PARENTMOTION = 207, TLH_GUTTER = 208, TLH_SLIDERLABEL = 224, TLH_VSLIDERLABEL = 225,
    TLH_COMPOSITEMODE = 227, TLH_PARENTCOMPOSITE = 228, TLH_KEYFRAMEAREA = 229, TLH_INVERTPHASE = 230,
    TLH_RECORDINPUT = 232, TLH_BYPASSBLUR = 233, TLH_AUTOMATION = 234, TLH_MAKECHILD = 235, TLH_MAKEPARENT = 236,
};

// The rectangles of an audio header, in the order of its record.
enum : int {
    AHC_NUMBER, AHC_MINIMISE, AHC_MAXIMISE, AHC_KEYFRAMES, AHC_NAME, AHC_MUTE, AHC_SOLO, AHC_ARM, AHC_INVERTPHASE,
    AHC_OUTPUT, AHC_RECORDINPUT, AHC_FX, AHC_AUTOMATION, AHC_SURROUNDPAN, AHC_SPARE, AHC_FADERLABEL, AHC_FADER,
    AHC_SLIDERLABEL, AHC_SLIDER, AHC_METER, AHC_KEYFRAMEAREA, AHC_COUNT
};
// The rectangles of a video header.
enum : int {
    VHC_NUMBER, VHC_MINIMISE, VHC_MAXIMISE, VHC_LAYERS, VHC_KEYFRAMES, VHC_NAME, VHC_MUTE, VHC_SOLO, VHC_SPARE1,
    VHC_SPARE2, VHC_FX, VHC_AUTOMATION, VHC_TRACKMOTION, VHC_BYPASSBLUR, VHC_PARENTMOTION, VHC_SPARE3,
    VHC_LEVELLABEL, VHC_LEVEL, VHC_COMPOSITEMODE, VHC_MAKEPARENT, VHC_MAKECHILD, VHC_GUTTER, VHC_SLIDERLABEL,
    VHC_SLIDER, VHC_PARENTCOMPOSITE, VHC_KEYFRAMEAREA, VHC_COUNT
};
constexpr int HEADER_RECT_COUNT = (int)AHC_COUNT > (int)VHC_COUNT ? (int)AHC_COUNT : (int)VHC_COUNT;

// Bits of tTRACKHEADERCONTROLS::flags: a control shown pressed while its menu is open or it is held.
enum : uint32_t {
    THC_AUDIO_OUTPUTMENU = 0x100, THC_AUDIO_INPUTMENU = 0x200, THC_AUDIO_FXHELD = 0x400,
    THC_AUDIO_SOURCEMENU = 0x2000, THC_AUDIO_NOFADER = 0x10000,
    THC_VIDEO_MODEMENU = 0x2000, THC_VIDEO_PARENTMENU = 0x4000,
};

// The controls of one header; an empty rectangle is a control not shown.
struct tTRACKHEADERCONTROLS {
    uint32_t flags;
    RECT     rects[HEADER_RECT_COUNT];
    int32_t  sliderSource;     // the audio second slider's source (a copy of the pane's)
    int      panStacked;       // the pan control sits under the buttons rather than beside them
    int      lastGutterBottom; // video: bottom of the last parent button in the depth gutter
};

// The header record of one track: its row as the last layout saw it and its controls.
struct tTRACKROWUI {
    int left, top, right, bandBottom;
    int32_t controlType;       // 2 audio, 3 video: the set the controls were laid out as; 0 none yet
    tTRACKHEADERCONTROLS controls;
    int lanesTop, rowBottom;
};

// An armed track's record meter: the kernel meter, freed with its record.
class CHeaderMeter {
public:
    CHeaderMeter() { m_ready = MeterInst_Init(&m_meter, 0, nullptr) == 0; }
    ~CHeaderMeter() { MeterInst_Deinit(&m_meter); }
    CHeaderMeter(const CHeaderMeter&) = delete;
    CHeaderMeter& operator=(const CHeaderMeter&) = delete;
    tNKMETERINST* Get() { return m_ready ? &m_meter : nullptr; }

private:
    tNKMETERINST m_meter = {};
    bool m_ready = false;
};

// A header's two sliders as kernel faders (made on first use), freed with their record. The
// callback's context lives here too, so that it stays put while the record does.
struct tHEADERFADERCONTEXT {
    tTRACKVIEW* view;
    uint32_t    trackId;
    uint32_t    code;
};
class CHeaderFaders {
public:
    CHeaderFaders() = default;
    ~CHeaderFaders()
    {
        for (tNKFADERINST& f : m_faders)
            FaderInst_Deinit(&f);
    }
    CHeaderFaders(const CHeaderFaders&) = delete;
    CHeaderFaders& operator=(const CHeaderFaders&) = delete;
    tNKFADERINST& Fader(int second) { return m_faders[second ? 1 : 0]; }
    tHEADERFADERCONTEXT& Context(int second) { return m_contexts[second ? 1 : 0]; }

private:
    tNKFADERINST m_faders[2] = {};
    tHEADERFADERCONTEXT m_contexts[2] = {};
};

// Bits of tTRACKLISTPANE::flags.
enum : uint32_t {
    TLPF_RELAYOUT = 0x1, TLPF_ALLMINIMISED = 0x2, TLPF_SAMEHEIGHTS = 0x4, TLPF_PAINTED = 0x8, TLPF_HASBUSES = 0x10,
    TLPF_SURROUNDMASTER = 0x20, TLPF_PANSOURCE = 0x40, TLPF_HASFX = 0x80, TLPF_HASINPUTS = 0x100,
    TLPF_GANGED = 0x200, TLPF_GRABBED = 0x400, TLPF_NORMALRATEDRAG = 0x800, TLPF_RATEOFF = 0x1000,
};

// The state of the track list pane, one per timeline view.
struct tTRACKLISTPANE {
    uint32_t flags = TLPF_RELAYOUT;
    int32_t  audioSliderSourceCount = 0;
    int32_t  videoSliderSourceCount = 1;
    int      sliderHeight = 14;       // a header trackbar's height
    int      panWidth = 75;           // the width wanted for a surround pan control
    int      labelSourceCount = -1;   // the source count the label size was measured for
    SIZE     labelSize = {};
    int      anchorTrack = -1;        // where a Shift-range selection starts
    uint32_t maximisedTrackId = 0;    // the track that fills the view (0 none) and its height before
    int      maximisedHeight = 0;
    // The tip the last hit test prepared, and whether it shows at once (a tracking tip).
    wchar_t  tipText[256] = {};
    int      tipTracking = 0;
    // The button held down (drawn pressed while the pointer stays on it) and its track.
    uint32_t pressedCode = 0;
    uint32_t pressedTrackId = 0;
    // A slider gesture: the track and source grabbed, the value it started from, and the start of
    // every other selected track of its type that moves with it.
    uint32_t gestureTrackId = 0;
    int32_t  gestureSource = 0;
    int32_t  gestureStart = 0;
    std::unordered_map<uint32_t, int32_t> gangStarts;
    // The playback rates: the one shown on the rate slider and the one normal playback uses.
    double   currentRate = 0.0;
    double   normalRate = 1.0;
    // Header records by track id: a record outlives neither its track nor the view.
    std::unordered_map<uint32_t, tTRACKROWUI> rows;
    // The record meters of armed tracks, by track id.
    std::unordered_map<uint32_t, CHeaderMeter> meters;
    // The sliders' faders, by track id, and the one held by a drag (0 none).
    std::unordered_map<uint32_t, CHeaderFaders> faders;
    uint32_t heldFaderTrackId = 0;
    uint32_t heldFaderCode = 0;
    int32_t  heldFaderBefore = 0;
};

// The pane of a view (created on first use; null without a main view).
tTRACKLISTPANE* TrackList_GetPane(tTRACKVIEW* view);
void            TrackList_FreePane(tTRACKVIEW* view);
// A track's header record, laid out for its current row (null for a track not shown).
tTRACKROWUI*    TrackList_GetRowUi(tTRACKVIEW* view, tTRACK* track);

// The widest slider label with its widest value, measured again when the source count changes.
SIZE TrackList_MeasureSliderLabels(tTRACKVIEW* view);
// How many sources the audio second slider offers: the assignable effects, the buses and, when
// asked for, the pan.
int  TrackList_CountSliderSources(tTRACKVIEW* view, int countPan);
// Lays out one header from its row rectangle.
void TrackList_LayoutAudioHeader(tTRACKVIEW* view, tTRACK* track, int index);
void TrackList_LayoutVideoHeader(tTRACKVIEW* view, tTRACK* track, int index, int firstVideo);
// Lays out every shown header (each paint and hit test starts with it).
void TrackList_LayoutHeaders(tTRACKVIEW* view);
// The rectangle a hit code names in a track's header as laid out now (empty when not shown).
RECT TrackList_GetControlRect(tTRACKVIEW* view, tTRACK* track, uint32_t code);
// The last track of the compositing group a video track heads (itself when none follows).
int  TrackList_FindCompositeGroupEnd(tTRACKVIEW* view, int index);

// The hit test of the track list pane: its code, the hit track in *trackIndex (-2 none), the
// hot rectangle and the tooltip prepared.
uint32_t TrackHeaderHitTest(tTRACKVIEW* view, int x, int y, int* trackIndex);
// The tooltip text a code of a track's header shows (empty for none).
int  TrackList_GetHeaderTip(tTRACKVIEW* view, tTRACK* track, uint32_t code, wchar_t* text, int capacity);
