// An edit's hold on an audio track. The audio engine reads a track's segment list, events, takes,
// envelope set and effect chain without the project lock; an edit that changes any of them holds
// the track first (the engine passes that use the track finish, and none starts on it) and lets go
// when the edit's exclusive project lock ends, so that no pass ever meets half an edit.
#pragma once

struct tPROJECT;
struct tTRACK;

// The caller holds the project's exclusive lock. The first call of an edit for a track holds it
// (waiting for the passes that use it); the hold ends with the caller's outermost exclusive lock.
// Nothing for a video track, a track of no project, or without an audio engine.
void Track_HoldForEdit(tTRACK* track);
// Lets go of every track the ending edit holds (Project_Unlock, before its last exclusive release).
void Project_ReleaseEditHolds(tPROJECT* project);
// A held track about to be freed leaves the list; its hold goes with it.
void Track_ForgetEditHold(tTRACK* track);

// Takes the track's project lock exclusively and holds the track for the edit made within it.
class CTrackEdit {
public:
    explicit CTrackEdit(tTRACK* track);
    ~CTrackEdit();
    CTrackEdit(const CTrackEdit&) = delete;
    CTrackEdit& operator=(const CTrackEdit&) = delete;

private:
    tPROJECT* m_project;
};
