// The edit tools of the main timeline's track area: the hit test every tool shares, the Normal
// tool's mouse and cursor, fades, event selection and moving selected events.
//
// User-interface thread only. What a tool keeps between messages lives in the view's tool state.
#pragma once

#include <windows.h>
#include <stdint.h>

#include <vector>

#include "editing/event_drag.h"

struct tTRACKVIEW;
struct tPROJECT;
struct tTVPANE;
struct tTVPANEHANDLERS;
struct tTRACK;
struct tEVENT;
struct tNKLIST;
struct tSEGMENT;
struct tENVELOPE;
struct tENVELOPESET;

// Part codes of the track area (class 0).
enum : uint32_t {
    HIT_NOTRACK = 1, HIT_TRACK = 2, HIT_BODY = 4, HIT_LEFTEDGE = 5, HIT_RIGHTEDGE = 6, HIT_SNAPOFFSET = 7,
    HIT_LOCKED = 8, HIT_FXBUTTON = 9, HIT_INBUTTON = 10, HIT_OUTBUTTON = 11, HIT_BAND = 12, HIT_CUT = 13,
    HIT_PANBUTTON = 14, HIT_GENBUTTON = 15, HIT_SELSTART = 253, HIT_SELEND = 254,
};
// Classes in bits 8-11.
enum : uint32_t {
    HITCLASS_MASK = 0xF00, HITCLASS_EVENTENV = 0x100, HITCLASS_FADE = 0x300, HITCLASS_TRACKENV = 0x400,
    HITCLASS_KEYFRAMES = 0x500, HITCLASS_FADEINENV = 0x600, HITCLASS_FADEOUTENV = 0x700,
};
// Fade parts (class 0x300).
enum : uint32_t {
    FADE_IN = 1, FADE_XFADE = 2, FADE_OUT = 3, FADE_INGAIN = 4, FADE_OUTGAIN = 5, FADE_GAIN = 8,
    FADE_XFADEEARLIER = 9,
};

// Mouse modes of the track area besides the event-drag types.
enum : int {
    TAM_PRESSED = 1, TAM_RANGE = 2, TAM_BUTTON = 3, TAM_MOVING = 4, TAM_FADEMENU = 12, TAM_SELPENDING = 16,
    TAM_SELDRAG = 17, TAM_CURSORDRAG = 18, TAM_NOTHING = 19, TAM_SEGRANGE = 20, TAM_SCRUB = 24,
    TAM_ZOOMBAND = 9, TAM_ENVELOPE = 30, TAM_ENVBAND = 31,
};

// Kernel cursor ids the tools show.
enum : int {
    CUR_ARROW = 0x7F00, CUR_TRIMLEFT = 100, CUR_TRIMRIGHT = 101, CUR_FADEIN = 102, CUR_FADEOUT = 103,
    CUR_GAIN = 6, CUR_SNAPOFFSET = 7, CUR_BUTTON = 4, CUR_SELEDGE = 13, CUR_MOVE = 15, CUR_SCRUB = 117,
    CUR_OFFSETTRIMRIGHT = 118, CUR_OFFSETTRIMLEFT = 119, CUR_STRETCHLEFT = 120, CUR_STRETCHRIGHT = 121,
    CUR_OFFSET = 122, CUR_SLIDE = 123, CUR_SLIDEXFADE = 124, CUR_ROLL = 125, CUR_SELECTIONTOOL = 104,
    CUR_ZOOMTOOL = 2,
};

// Pane option of the marker bar while the Marker tool is current: a press there takes the focus.
constexpr uint32_t TVPF_MARKERFOCUS = 0x08000000;

// What lies under the pointer.
struct tTVHIT {
    int     trackIndex;   // -1 none
    tTRACK* track;
    int     eventIndex;   // -1 none
    tEVENT* event;
};

struct tMOVEITEM {
    tEVENT* event;
    int64_t start;
    int32_t changeCount;
};

struct tTOOLSTATE {
    tTVHIT   hit;
    tEVENTDRAG drag;
    // The press.
    POINT    press, last;
    int64_t  pressTime;
    int      pressY;
    int64_t  delta;
    bool     doubleClick;       // the press is a double-click message
    bool     quickSecond;       // a press within the double-click time and distance of the last click
    DWORD    lastClickTime;
    POINT    lastClick;
    bool     captured;
    // Moving the selected events.
    std::vector<tMOVEITEM> moving;
    bool     ghost;             // the move left the event's row: the events go to another track on release
    bool     ghostLocked;       // a right or Ctrl move: it stays one
    bool     copy;              // Ctrl move: copies on release
    bool     rightDrag;         // a right-button move: the release asks what to do
    int64_t  pressOffset;       // press time less the hit event's start
    int64_t  moveMin, moveMax;
    int      ghostRow;          // the row the events would land on, -1 none
    std::vector<RECT> ghosts;   // where they would land, as the view draws them
    // Selection anchor.
    int      anchorTrack;
    int64_t  anchorTime;
    int      rangeTrack;
    int64_t  rangeTime;
    // A double-click's range: what the first click selected, kept while the drag extends it.
    int64_t  rangeStartAnchor, rangeEndAnchor;
    // Fades.
    uint32_t fadePart;
    int      fadeState;         // 1 gain, 2 length
    int64_t  fadeStart, fadeLower, fadeUpper;
    float    fadeGain;
    POINT    fadeGrab;
    bool     fadeOpen;          // the fade's transaction is open
    // Buttons: the part held down (0 while the pointer is off it), the event and the button's square.
    uint32_t pressedButton;
    uint32_t heldButton;
    tEVENT*  buttonEvent;
    RECT     buttonRect;
    // The rubber band turned scroll blits off.
    bool     bandSetNoBlit;
};

tTOOLSTATE* Tools_Of(tTRACKVIEW* view);
void        Tools_Release(tTRACKVIEW* view);


// Hit test and cursor.
uint32_t TrackArea_HitTest(tTRACKVIEW* view, tTVPANE* pane, int x, int y);
uint32_t TrackArea_EventHitTest(tTRACKVIEW* view, int x, int y, tTRACK* track, int64_t time);
int      NormalTool_Cursor(tTRACKVIEW* view, tTVPANE* pane, uint32_t hitCode);
int      Fade_PartCursor(uint32_t part);
int      HitPart_DropClass(uint32_t code);
bool     TrackArea_PointNearButton(bool shown, POINT point, POINT centre);
tEVENT*  Event_FindOverlapAtStart(tTRACKVIEW* view, tEVENT* event);
tEVENT*  Event_FindOverlappedBy(tTRACKVIEW* view, tEVENT* event);
// True when an event's video generator is a plug-in generator with its own settings: its event
// gets the menu with the generated-media item.
bool     Event_HasSurfaceMenu(IUnknown* generator);
bool     TrackArea_CrossfadeAtPointer(tTRACKVIEW* view, int* sideA, int* sideB);
// The pixel extent of an event on its row: [left, right) and the row's top and bottom.
bool     TrackArea_EventRect(tTRACKVIEW* view, const tEVENT* event, RECT* rect);

// Fades.
int      Gain_ToDbTenths(double gain, int floor);
uint32_t Fade_HitTest(tTRACKVIEW* view, const tSEGMENT* segment, tEVENT* event, int x, int y, int64_t time);
LRESULT  Fade_Mouse(tTRACKVIEW* view, UINT msg, WPARAM keys, POINT point);
int      Fade_PartText(wchar_t* buffer, int size, const tEVENT* event, uint32_t part);

// Envelope points under the pointer for every tool: class 0x400 (a track's) or 0x100 (an event's)
// with part 1, else 0; and whether the envelope tool's press or menu owns the gesture.
uint32_t EnvelopeTool_HitCode(tTRACKVIEW* view, int x, int y);
// The focused track's envelope set becomes the one the Envelope tool's point edits act on, its
// points and keyframes inside the time selection selected (on entering the tool).
void     EnvelopeTool_ActivateFocusSet(tTRACKVIEW* view);
bool     EnvelopeTool_OwnsGesture(tTRACKVIEW* view);

// The Normal tool.
// The buttons on events (mouse mode 3): a press holds the button, the release over it acts.
LRESULT  NormalTool_EventButtons(tTRACKVIEW* view, tTVPANE* pane, UINT msg, WPARAM keys, int x, int y);
LRESULT  NormalTool_Mouse(tTRACKVIEW* view, tTVPANE* pane, UINT msg, WPARAM wParam, LPARAM lParam);
// A click at the point: the hit event is selected (Ctrl toggles it) and the cursor moves to the
// click's time, snapped.
void     NormalTool_Click(tTRACKVIEW* view, WPARAM keys, int x, int y);

// The snap-offset handle (part 7): hit test, its mouse while a press or drag of it lasts, the tip.
bool     SnapOffset_HitTest(tTRACKVIEW* view, tEVENT* event, int x, int y);
bool     SnapOffset_IsActive();
LRESULT  SnapOffset_Mouse(HWND window, tEVENT* event, UINT msg, WPARAM keys, LPARAM lParam, tTRACKVIEW* view);
void     SnapOffset_DrawTip(tTRACKVIEW* view, HWND window, int x, int y, int64_t offset);
// "Snap offset:" and the offset in the view's time format.
int      TrackView_SnapOffsetText(tTRACKVIEW* view, int64_t offset, wchar_t* text, int capacity);

// An envelope lane's mouse (tracks, events and bus rows alike): a drag of a point or of the
// selected points, or a band, under way; else a press on the set's points and lines (with band set,
// a press away from them starts a band). 0 not the lane's, 1 taken, 2 a band ended as a click.
int      EnvelopeLane_Mouse(tTRACKVIEW* view, tENVELOPESET* set, UINT msg, WPARAM keys, int x, int y, int band);
// A press that may start a lane's gesture: a button down while no gesture runs, with a project.
bool     EnvelopeLane_IsPress(const tTRACKVIEW* view, UINT msg);
// 1 a point, 2 a line of a shown envelope of the set under the pointer (in its last drawn lane), 0.
uint32_t EnvelopeLane_HitPart(tENVELOPESET* set, int x, int y);

// The Envelope tool: drags envelope points, adds them with a double-click on a line.
LRESULT  EnvelopeTool_Mouse(tTRACKVIEW* view, tTVPANE* pane, UINT msg, WPARAM keys, LPARAM lParam);
int      EnvelopeTool_Cursor(tTRACKVIEW* view, tTVPANE* pane, uint32_t hitCode);
void     EnvelopeTool_Activate(tTRACKVIEW* view, tTVPANE* pane, int kind, int tool);
// The tool's edit messages (cut, copy, paste, delete of points and their queries); 0 for others.
LRESULT  EnvelopeTool_EditMessage(tTRACKVIEW* view, UINT msg, WPARAM wParam);
// Points of the selected envelope of the active set (the last lane edited, else the focused
// track's) in the time selection, else in the span of the selected points.
bool     EnvelopeTool_CanCopy(tTRACKVIEW* view);
bool     EnvelopeTool_CanPaste(tTRACKVIEW* view);
void     EnvelopeTool_CopyPoints(tTRACKVIEW* view, int cut);
void     EnvelopeTool_DeletePoints(tTRACKVIEW* view);
// Pastes at the cursor into the focused track's selected envelope (a volume or composite level
// envelope is made when it has none), count times end to end.
void     EnvelopeTool_PastePoints(tTRACKVIEW* view, int keepCursor, int count);
// The set's point selection moved; deleted (all selected: the envelope reset).
int      EnvelopeSet_MoveSelectedPoints(tENVELOPESET* set, tENVELOPE* envelope, int64_t timeDelta, double valueDelta,
                                        double reference);
void     EnvelopeSet_DeleteSelectedPoints(tENVELOPE* envelope, tENVELOPESET* set);

// The band tools and the Marker tool.
LRESULT  SelectionTool_Mouse(tTRACKVIEW* view, tTVPANE* pane, UINT msg, WPARAM keys, LPARAM lParam);
LRESULT  ZoomTool_Mouse(tTRACKVIEW* view, tTVPANE* pane, UINT msg, WPARAM keys, LPARAM lParam);
LRESULT  MarkerTool_Mouse(tTRACKVIEW* view, tTVPANE* pane, UINT msg, WPARAM keys, LPARAM lParam);
int      SelectionTool_Cursor(tTRACKVIEW* view, tTVPANE* pane, uint32_t hitCode);
int      ZoomTool_Cursor(tTRACKVIEW* view, tTVPANE* pane, uint32_t hitCode);
void     ZoomTool_Activate(tTRACKVIEW* view, tTVPANE* pane, int kind, int tool);
void     MarkerTool_Activate(tTRACKVIEW* view, tTVPANE* pane, int kind, int tool);
bool     TrackView_BeginEventDrag(tTRACKVIEW* view, int type, int useGroups);
void     TrackView_UpdateEventDrag(tTRACKVIEW* view, int type, int64_t delta, int shift);
void     TrackView_EndEventDrag(tTRACKVIEW* view, int cancel);

// Event selection. The Ex forms take PRJFRESH_* of a project just read: passes that would find
// nothing are left out.
void     TrackView_CommitEventSelection(tTRACKVIEW* view);
void     TrackView_CommitEventSelectionEx(tTRACKVIEW* view, uint32_t fresh);
void     TrackView_ClearEventSelection(tTRACKVIEW* view);
void     TrackView_SelectAll(tTRACKVIEW* view, int select);
int      TrackView_GetSelectedEventCount(const tTRACKVIEW* view);
tNKLIST* TrackView_ExpandWithGroupMates(tTRACKVIEW* view, const tNKLIST* list);
void     TrackView_SelectGroupMatesOfSelection(tTRACKVIEW* view);
void     TrackView_ClearTrackMarks(tTRACKVIEW* view);
void     TrackView_MarkTracksOfEvents(tTRACKVIEW* view, const tNKLIST* list);
void     TrackView_SaveMarkedTracks(tTRACKVIEW* view);
// Marks, for every marked track, the tracks of its events' group mates that end after the time,
// and theirs in turn.
void     TrackView_ExtendTrackMarksByGroups(tTRACKVIEW* view, int64_t time);
void     TrackView_MarkGroupMateTracks(tTRACKVIEW* view, tTRACK* track, int64_t time);
// The Video FX window on the own effects of the media of an event's active take, opening from a
// screen rectangle (or null): only for a media that is online and has a picture. The media is
// marked changed and the application change word gets 0x20. 1 when it opened.
int      TrackView_OpenMediaFx(tTRACKVIEW* view, tEVENT* event, const RECT* from);
// The prerendered video of the marked tracks is stale after their edit.
void     TrackView_InvalidatePrerenderOfMarkedTracks(tPROJECT* project, tTRACKVIEW* view);
void     TrackView_SelectEvent(tTRACKVIEW* view, tEVENT* event);
void     TrackView_DeselectEvent(tTRACKVIEW* view, tEVENT* event);
bool     TrackView_IsEventSelected(tTRACKVIEW* view, int trackIndex, int eventIndex);
int      TrackView_SelectHitEvent(tTRACKVIEW* view, const tTVHIT* hit, int64_t time);
int      TrackView_ToggleEventSelection(tTRACKVIEW* view, int trackIndex, int eventIndex);
void     TrackView_SelectEventRange(tTRACKVIEW* view, int trackIndex, int64_t time);
void     TrackView_DeselectAllEvents(tTRACKVIEW* view);
// Selects the event and every member of its group, whether grouping is ignored or not.
void     TrackView_SelectWithGroup(tTRACKVIEW* view, tEVENT* e);
// Events of the tracks between the indexes that overlap the open time range are selected (toggle:
// flipped).
void     TrackView_SelectEventsInRect(tTRACKVIEW* view, int64_t time1, int64_t time2, int track1, int track2,
                                      int toggle);
// Every event's select flag to its saved flag and back.
void     TrackView_SaveEventSelectionFlags(tTRACKVIEW* view);
void     TrackView_RestoreEventSelectionFlags(tTRACKVIEW* view);
// Rebuilds the list from the select flags and forgets the hit record, without notices.
void     TrackView_RefreshEventSelection(tTRACKVIEW* view);
void     TrackView_RefreshEventSelectionEx(tTRACKVIEW* view, uint32_t fresh);

// Keyboard trimming. The edge (-1 start, 1 end, 0 none) and the event whose edge it is.
int      TrackView_GetTrimEdge(tTRACKVIEW* view, tEVENT** event);
// Chooses the start or end edge of the first selected event (else of the focused track's event at
// the cursor); asking again for the same edge walks to the neighbour's other edge. 0 leaves the mode.
bool     TrackView_SelectTrimEdge(tTRACKVIEW* view, int edge);
// The edge nearest the cursor on the focused track, or out of the mode when an edge is chosen.
void     TrackView_SelectNearestTrimEdge(tTRACKVIEW* view);
// One step of the edge: pixels (or frames) signed by step; Ctrl stretches, Alt moves the media
// with the edge, Ctrl+Alt rolls the cut. Each step is one undo step.
void     TrackView_KeyboardTrim(tTRACKVIEW* view, tEVENT* event, int edge, int step, bool ctrl, bool alt, bool frames);

// Moving the selected events.
int      EventMove_Begin(tTRACKVIEW* view, const std::vector<tEVENT*>& events);
int64_t  EventMove_Step(tTRACKVIEW* view, int64_t delta, int noSnap);
bool     EventMove_SwitchToGhost(tTRACKVIEW* view, int x, int y);
int      EventMove_BeginGhost(tTRACKVIEW* view, const std::vector<tEVENT*>& events, int withMates);
int64_t  EventMove_GhostStep(tTRACKVIEW* view, int64_t delta, int y, int noSnap);
void     EventMove_EndGhost(tTRACKVIEW* view, int cancel);
// The right-drag menu's commands, and the end of a ghost move by one of them (any other id only
// cleans up); Shuffle needs the release on the hit event's row over another event.
enum : UINT { ID_RIGHTDRAG_SHUFFLE = 32336, ID_RIGHTDRAG_MOVE = 32353, ID_RIGHTDRAG_COPY = 32354 };
bool     EventMove_CanShuffle(tTRACKVIEW* view, int row, int64_t time);
HMENU    EventMove_CreateRightDragMenu(tTRACKVIEW* view, int row, int64_t time);
void     EventMove_EndGhostAs(tTRACKVIEW* view, UINT command, int row, int64_t time);
void     EventMove_End(tTRACKVIEW* view, int cancel);
// The events one track down (+1) or up (-1), to the next track of their type, as one edit.
void     EventMove_NudgeTracks(tTRACKVIEW* view, const std::vector<tEVENT*>& events, int direction);
