// Track and event operations the main timeline's commands call: each edit one undo step.
#pragma once

#include <vector>

#include "result.h"

struct tTRACKVIEW;
struct tTRACK;
struct tEVENT;
struct tPROJECT;

// The selected tracks (or the given one, or the focused one when none is given) leave the project;
// locked tracks stay.
NKRESULT TrackView_DeleteTracks(tTRACKVIEW* view, tTRACK* track);
// A copy of the selected tracks (or of the given one) below each source.
NKRESULT TrackView_DuplicateTracks(tTRACKVIEW* view, tTRACK* track);
// An edit box at the bottom of the event's row; true when a name was taken (no undo step).
bool     TrackView_RenameEvent(tTRACKVIEW* view, tEVENT* event);
// The active take's name in an edit box at the top of the event's row: one undo step when changed.
bool     TrackView_RenameActiveTake(tTRACKVIEW* view, tEVENT* event);
// The takes chosen in the "Delete Takes" list leave the event (one undo step); the first is active
// afterwards.
bool     TrackView_DeleteTakesDialog(tTRACKVIEW* view, tEVENT* event);
// The "Take Chooser": the take chosen (or none) becomes the active one, one undo step.
bool     TrackView_ChooseActiveTake(tTRACKVIEW* view, tEVENT* event);
// The audio events' pitch moves by cents (0: back to none), all or none of them: nothing when one
// is locked or would leave its range. Changes of the same events one after another are one undo
// step. 1 when something changed.
int      TrackView_ChangePitch(tTRACKVIEW* view, const std::vector<tEVENT*>& events, int cents);
// The events play their media backwards (locked, recording and offline ones excepted).
NKRESULT TrackView_ReverseEvents(tPROJECT* project, const std::vector<tEVENT*>& events);
// Each event gets a new active take on a subclip of the media part it shows (events showing the
// same part share one), one undo step; NK_S_FALSE when no event could.
NKRESULT TrackView_CreateSubclips(tPROJECT* project, const std::vector<tEVENT*>& events);
// The colour picker on a video event's colour (slot 2), fade top (3) or fade bottom (4), the event
// showing every colour picked at once; one undo step when the colour changed. 0x80004001 for
// another slot, NK_S_FALSE when cancelled.
NKRESULT TrackView_EditEventColor(tTRACKVIEW* view, tEVENT* event, int32_t slot);
// The View menu's envelope kinds: true when the id is one of them (its kind then shows or hides on
// every track and event).
bool     TrackView_ToggleEnvelopeVisibility(tTRACKVIEW* view, int id);
bool     TrackView_IsEnvelopeKindShown(int id);
// Every track and event envelope of the project shows or hides as the show masks say.
void     TrackView_ApplyEnvelopeMasks(tPROJECT* project);
