// The visible-event display list: what the track area shows, rebuilt at every paint from the
// project's tracks and their segment lists, and the track rows it is laid out on.
#pragma once

#include <string>
#include <vector>

#include <windows.h>
#include <stdint.h>

struct tTRACKVIEW;
struct tTVPANE;
struct tTRACK;
struct tEVENT;
struct tENVELOPE;
struct tSEGMENT;
struct tMEDIASTREAM;
struct tLOOPINFO;
struct tTVDISPLAYLIST;
struct tTVDISPLAYITEM;
struct tNKLIST;

// The view's part of an event's display record (held by the event's display record).
struct tTVEVENTDISPLAY {
    int64_t  takeOffset;
    int64_t  visibleStart, visibleLength;
    RECT     rect;
    int      width, height;
    int      startX, endX;
    POINT    buttons[3];             // effects, pan/crop, generated-media properties
    POINT    transitionButtons[2];   // start, end
    uint32_t flags;                  // TVED_*
    uint32_t build;                  // the list build that last reset its edges
    struct tTHUMBCACHE* thumbs;      // a video event's thumbnail strip, made at its first paint
};

enum : uint32_t {
    TVED_COMPUTED = 0x1, TVED_LABEL = 0x2, TVED_FXBUTTON = 0x4, TVED_PANBUTTON = 0x8, TVED_GENBUTTON = 0x10,
    TVED_INBUTTON = 0x20, TVED_OUTBUTTON = 0x40, TVED_FADES = 0x80,
    // A button held down or acting: drawn pushed in.
    TVED_FXPRESSED = 0x100, TVED_PANPRESSED = 0x200, TVED_GENPRESSED = 0x400,
    TVED_INPRESSED = 0x4000, TVED_OUTPRESSED = 0x8000,
    // The face last painted hot: its button is the one held down.
    TVED_FXHOT = 0x10000, TVED_PANHOT = 0x20000, TVED_GENHOT = 0x40000,
};

// A track's row in the track area; the full bottom includes the keyframe lanes.
struct tTRACKROW {
    int left, right;
    int top, bottom, fullBottom;
};

typedef int (*PFNTVITEMDRAW)(HDC dc, const RECT* clip, tTVDISPLAYITEM* item, tTVDISPLAYLIST* list);

struct tTVDISPLAYITEM {
    void*            object;          // the track, the event, or null (cut marks)
    tMEDIASTREAM*    source;
    int64_t          clippedLeft;
    int64_t          visibleStart, visibleLength;
    RECT             rect;
    int              layerPart;
    int              colorIndex;
    int              selStart, selEnd;
    tTVEVENTDISPLAY* display;
    const tSEGMENT*  segment;
    uint32_t         flags;           // TVDI_*
    PFNTVITEMDRAW    draw;
};

enum : uint32_t {
    TVDI_TRACK = 0x1, TVDI_TRANSITION = 0x2, TVDI_LOCKED = 0x4, TVDI_MUTED = 0x8, TVDI_THIRD = 0x10,
    TVDI_FADE = 0x20, TVDI_ARMED = 0x40, TVDI_SELECTED = 0x80, TVDI_TIMESEL = 0x100, TVDI_PARTSEL = 0x200,
    TVDI_BSELECTED = 0x400, TVDI_TIMESELB = 0x800, TVDI_STARTSINSIDE = 0x1000, TVDI_ENDSINSIDE = 0x2000,
    TVDI_ATSTART = 0x4000, TVDI_ATEND = 0x8000, TVDI_FIRST = 0x10000, TVDI_LAYERS = 0x20000,
    TVDI_LANE1KEYS = 0x40000, TVDI_LANES = 0x80000, TVDI_GROUPMATE = 0x100000, TVDI_TRIMSTART = 0x200000,
    TVDI_TRIMEND = 0x400000, TVDI_OFFGRIDSTART = 0x800000, TVDI_OFFGRIDEND = 0x1000000, TVDI_OFFLINE = 0x2000000,
};

enum : uint32_t {
    TVDL_AUDIO = 0x1, TVDL_VIDEO = 0x2, TVDL_MUTED = 0x20, TVDL_ARMED = 0x40, TVDL_MOVING = 0x80,
    TVDL_SECONDARY = 0x100, TVDL_SPACEDTHUMBS = 0x200,
};

struct tTVDISPLAYLIST {
    tTRACKVIEW* view;
    HDC      dc;
    void*    drawDib;
    HPEN     pens[4];
    int      bottom;
    int      amplitudeScale;
    double   unitsPerPixel;
    int      barApply;
    int64_t  leftTime, span;
    int      width, left, top;
    int64_t  displayPosition;
    uint32_t flags;
    int      count, capacity;
    int64_t  selStart, selLength;
    tTVDISPLAYITEM items[1];   // capacity entries
};

// Row parts of a track row: 0 layer A (or the whole event area), 1 layer B, 2 the band, 3 the keyframe
// lanes at the bottom.
int  Track_KeyframeLanesHeight(const tTRACK* track, int rowHeight);
void Track_GetRowPartExtent(const tTRACK* track, int rowHeight, int part, int* offset, int* height);
// The same as the track's row would be with other flags.
void Track_GetRowPartExtentFor(const tTRACK* track, uint32_t flags, int rowHeight, int part, int* offset, int* height);
int  Track_RowPartAt(const tTRACK* track, int y, int rowHeight, int split);
// Steps a row height one pixel at a time from start until the main band (layer A) under the flags
// is wanted pixels high; where no height gives it exactly, the nearest from above.
int  Track_HeightForMainBand(const tTRACK* track, uint32_t flags, int start, int wanted);

// Lays the project's tracks out in rows from the view's first row; the number laid out.
int  TrackView_UpdateTrackLayout(tTRACKVIEW* view);
// The row of a track (null when none is laid out for it).
const tTRACKROW* TrackView_GetTrackRow(const tTRACKVIEW* view, int trackIndex);
int  TrackView_TrackAtY(tTRACKVIEW* view, int y);
void TrackView_FreeTrackRows(tTRACKVIEW* view);

tTVDISPLAYLIST* TrackView_BuildEventDisplayList(tTRACKVIEW* view, HDC dc, const RECT* clip, tTVDISPLAYLIST* previous);
void TrackView_FreeDisplayList(tTRACKVIEW* view);
tTVEVENTDISPLAY* Event_GetViewDisplay(tEVENT* event);
void EventDisplay_Compute(tEVENT* event, tTRACKVIEW* view, int64_t buildStart, int64_t buildEnd, const RECT* rect);
void EventDisplay_ResetEdges(tTRACKVIEW* view, tEVENT* event);
// Places an event's buttons where the last paint would have put them for the view as it is now
// (a scroll blit or a paint of another strip leaves the record behind).
void TrackView_PlaceEventButtons(tTRACKVIEW* view, int trackIndex, tEVENT* event);
// The rectangle of a segment's transition item (top and bottom; false when it shows none).
bool TrackView_TransitionItemRect(tTRACKVIEW* view, int trackIndex, const tSEGMENT* segment, RECT* rect);
// Where a transition segment's properties button is (side 0 the first event's start transition,
// 1 its end transition) for the view as it is now; false when it shows none.
bool TrackView_TransitionButtonAt(tTRACKVIEW* view, int trackIndex, const tSEGMENT* segment, int64_t segmentEnd,
                                  POINT* centre, int* side);
// A 20 x 20 push button around its centre: "fx", lit when its chain holds effects; a hot one (held
// down) shows its label in the hot colour.
HFONT TrackView_CreateButtonFont();
void TrackView_DrawButtonFace(HDC dc, HFONT font, POINT centre, bool pressed, bool greyed, bool filled,
                              const wchar_t* label = L"fx", bool hot = false);
// Whether an event's button (the track area's hit part of it) is the one the view holds down.
bool TrackView_IsEventButtonHot(const tTRACKVIEW* view, const tEVENT* event, uint32_t part);
// The event buttons over the bodies of video events.
void TrackView_DrawEventButtons(tTRACKVIEW* view, HDC dc, const RECT* clip, tTVDISPLAYLIST* list);
int64_t Time_RoundToRate(int64_t t, double rate);
int  DisplayList_TimeToX(const tTVDISPLAYLIST* list, int64_t t);
int64_t DisplayList_XToTime(const tTVDISPLAYLIST* list, int x);

// Painting of the track area.
void TrackView_PaintTrackArea(tTRACKVIEW* view, tTVPANE* pane, HDC dc, const RECT* clip);
void TrackView_DrawEventDisplayList(tTRACKVIEW* view, HDC dc, const RECT* clip, tTVDISPLAYLIST* list);
void TrackView_DrawRowBackgrounds(tTRACKVIEW* view, HDC dc, const RECT* clip, tTVDISPLAYLIST* list);
// Fills a rectangle, writing the pixels directly while the painter draws into a DIB section.
void TrackArea_Fill(HDC dc, int left, int top, int right, int bottom, COLORREF color);
COLORREF TrackArea_Palette(int colorIndex);
// Darkens a rectangle by alpha (of 255) toward black.
void TrackArea_Darken(HDC dc, int left, int top, int right, int bottom, int alpha);
// The passes over the bodies from the model's other records.
void TrackView_DrawMediaMarkers(tTRACKVIEW* view, HDC dc, const RECT* clip, tTVDISPLAYLIST* list);
void TrackView_DrawSnapOffsets(tTRACKVIEW* view, HDC dc, const RECT* clip, tTVDISPLAYLIST* list);
void TrackView_DrawEventEnvelopes(tTRACKVIEW* view, HDC dc, const RECT* clip, tTVDISPLAYLIST* list);
// A transition's envelope set over [start, end) of the timeline into an event's display
// rectangle; the transition runs from base for length.
void TrackView_DrawTransitionEnvelope(tTRACKVIEW* view, HDC dc, const RECT* clip, struct tENVELOPESET* set,
                                      int64_t start, int64_t end, int64_t base, int64_t length, const RECT* display,
                                      bool muted);
// The keyframe rows of every track row below its events.
void TrackView_DrawKeyframeRows(tTRACKVIEW* view, HDC dc, const RECT* clip, tTVDISPLAYLIST* list);
void TrackView_DrawTrackEnvelopes(tTRACKVIEW* view, HDC dc, const RECT* clip, tTVDISPLAYLIST* list);
void TrackView_DrawMuteOverlay(tTRACKVIEW* view, HDC dc, const RECT* clip, tTVDISPLAYLIST* list);
// The stretches of a mute envelope (set time offset) that start at a point of value 0, darkened.
void TrackView_DarkenMutedStretches(const tTRACKVIEW* view, HDC dc, const RECT* clip, const tENVELOPE* mute,
                                    int64_t offset, int top, int bottom, int alpha);
// The texts drawn on an event: the take name with its counter ("name   (2 / 3)" when the event
// holds several takes), an audio event's pitch shift ("+12", "-0.500") and its rate ("200.0%").
std::wstring TrackView_EventLabelText(const tEVENT* event);
std::wstring TrackView_PitchLabelText(const tEVENT* event);
std::wstring TrackView_RateLabelText(const tEVENT* event);
// The name of the note offset semitones from a root (a MIDI note), sharp or flat names.
const wchar_t* NoteName_Get(int32_t root, int32_t offset, int flats);
// The loop's tempo kind: 0 a beat count over the stream's length, 1 no tempo, 2 a stored tempo.
int32_t LoopInfo_GetTempoKind(const tLOOPINFO* info);
// A media marker's tick inside an event: its timeline time and kind (1 marker, 2 region start,
// 3 region end).
struct tMARKERTICK {
    int64_t time;
    int32_t kind;
};
// The media's length in timeline time at the event's rate; the event's length without one.
int64_t TrackView_MediaTimelineLength(const tEVENT* event, const tMEDIASTREAM* stream);
// The event of an item that plays media (an active take with media, a length), or null.
tEVENT* TrackView_ItemMediaEvent(const tTVDISPLAYITEM* item);
// The ticks of an event item's media markers in time order, one per pixel column at most.
void TrackView_FindMediaMarkers(tTRACKVIEW* view, const RECT* clip, const tTVDISPLAYITEM* item,
                                std::vector<tMARKERTICK>* ticks);
// Where a time inside an event lies among its media's markers: the repetition and the number of
// markers at or before its source position.
void Event_MapToMediaMarkerIndex(tTRACKVIEW* view, tEVENT* event, const tNKLIST* points, int64_t relative,
                                 int64_t* repetition, int32_t* index);
int MediaMarker_CompareTime(const void* a, const void* b);
// A marker's line down the display rectangle with its pennant at the top.
void TrackView_DrawMediaMarkerTick(HDC dc, int x, const RECT* display, int32_t kind, bool selected, bool dotted,
                                   bool reversed);
// The times in an event item where its media wrap around (a looped event) or end, in time order.
void TrackView_FindLoopPoints(tTRACKVIEW* view, const RECT* clip, const tTVDISPLAYITEM* item,
                              std::vector<int64_t>* times);
// A V-shaped notch 7 pixels wide and 4 deep cut into the item's top edge at x.
void TrackView_DrawLoopNotch(int x, HDC dc, const RECT* item, COLORREF outline, COLORREF fill, COLORREF selectionFill,
                             int selectionStart, int selectionEnd);
void TrackView_DrawLoopNotches(tTRACKVIEW* view, HDC dc, const RECT* clip, tTVDISPLAYLIST* list);
// The cut top corners of events (outline colour) and the fade handles in them, from the skin's
// handle font; false when the font or, for the corners, the outline colour is missing.
bool TrackView_DrawCornerGlyphs(tTRACKVIEW* view, HDC dc, const RECT* clip, tTVDISPLAYLIST* list);
// Where an event item's corner glyphs go: the item's rectangle they are drawn in and the event's
// display rectangle they are measured by, each a pixel narrower at every event edge the item holds
// when it shows two overlapping events on one layer; false when the item gets none (no event edge
// in it, or the display 12 pixels wide or less).
bool TrackView_CornerGlyphRects(const tTVDISPLAYITEM* item, RECT* cells, RECT* display);
bool TrackView_DrawFadeHandles(tTRACKVIEW* view, HDC dc, const RECT* clip, tTVDISPLAYLIST* list);
// A video event's thumbnail strip, its frames from the background frame cache; 0 when it drew none.
int TrackView_DrawVideoItem(HDC dc, const RECT* clip, tTVDISPLAYITEM* item, tTVDISPLAYLIST* list);
int TrackView_DrawEventThumbnails(struct tPROJECT* project, HDC dc, tTVDISPLAYITEM* item, tEVENT* event,
                                  const RECT* clip, tTVDISPLAYLIST* list, struct tTHUMBCACHE* cache,
                                  uint32_t drawFlags);
// A thumbnail slot's size and the size the cache renders its frames at, for an event display's
// height and a source frame (width already times the pixel aspect).
void ThumbCache_ComputeSize(int displayHeight, int frameW, int frameH, SIZE* slot, SIZE* frame);
// The strip's cache client gives its frames back (the event's display data are released).
void ThumbCache_Release(tTVEVENTDISPLAY* display);
// Called on the cache's worker when frames arrived: posts the view's window its update command.
void ThumbCache_FrameReady(void* window, void* eventId);
// The event's cache client (null before its first paint), for tests and the benchmark.
struct tVIDEOCACHECLIENT* ThumbCache_GetClient(tEVENT* event);
// The update command arrived: the event's row is drawn again (nothing when the event is gone).
void TrackView_OnThumbnailArrived(tTRACKVIEW* view, uint32_t eventId);
// A transition item between the video layers, or a cut mark between two adjacent events; 1.
int TrackView_DrawTransitionRoutine(HDC dc, const RECT* clip, tTVDISPLAYITEM* item, tTVDISPLAYLIST* list);
void TrackView_DrawTransitionItem(HDC dc, const RECT* clip, tTVDISPLAYITEM* item, tTVDISPLAYLIST* list);
// The marks and edges of a video row's layers and band (a track item of the list).
void TrackView_DrawLayerMarks(tTRACKVIEW* view, HDC dc, const RECT* clip, const tTVDISPLAYITEM* item,
                              const tTVDISPLAYLIST* list);
// Masks an item showing an event that runs hidden under the one on top.
void TrackView_MaskItemPattern(HDC dc, const RECT* rect);
// An audio item's waveform (both layers of a crossfade); 0 when it drew none.
int TrackView_DrawAudioItem(HDC dc, const RECT* clip, tTVDISPLAYITEM* item, tTVDISPLAYLIST* list);
COLORREF Color_Shade(COLORREF c);
COLORREF Color_Blend(COLORREF a, COLORREF b, int w);
COLORREF Color_ScaleSaturation(COLORREF c, double f);
// An event's snap-offset line and handle (the part of it inside the time selection blended).
void     TrackView_DrawSnapOffset(HDC dc, tTRACKVIEW* view, const tEVENT* event, const tTVEVENTDISPLAY* display,
                                  bool selected, int64_t selStart, int64_t selLength);
void     SnapOffset_DrawTriangle(HDC dc, int x, int bottom, bool muted, bool blended, int from, int to);
// Marker lines across a pane whose flags ask for them (the project's markers and region edges, the
// loop region's edges).
// The markers and the regions a view shows: its own (a view of one media) or the project's.
tNKLIST* TrackView_MarkerList(const tTRACKVIEW* view);
tNKLIST* TrackView_RegionList(const tTRACKVIEW* view);
void     TrackView_DrawMarkerLines(tTRACKVIEW* view, tTVPANE* pane, HDC dc, const RECT* clip);
// Markers, regions, CD marks and (while the command bar shows) command markers follow time inserted
// at t (insert) or the range [t, t + d) removed; only the main timeline ripples. The caller's edit
// holds the before-images. True when anything moved.
bool     TrackView_RippleMarkers(tTRACKVIEW* view, int64_t t, int64_t d, int insert);
// The merged, sorted marker times (markers and both region edges) that snapping reads; the view
// points into the vector.
void     TrackView_BuildMarkerTimes(tTRACKVIEW* view, std::vector<int64_t>* times);
// Hue, saturation and lightness, each 0..1.
void     Color_ToHSL(COLORREF c, double* h, double* s, double* l);
COLORREF Color_FromHSL(double h, double s, double l);
