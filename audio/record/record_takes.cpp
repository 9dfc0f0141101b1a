// The events a recording fills and the takes it gives them: new events over the recording's range,
// or in take mode the selected events under it; one take per event, or one per loop pass.
#include "audio/record/record_file.h"

#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include <algorithm>
#include <vector>

#include "framework/helpers.h"
#include "include/event.h"
#include "include/media.h"
#include "include/prefs.h"
#include "include/take.h"
#include "media/media.h"
#include "model/app_state.h"
#include "model/event.h"
#include "model/project.h"
#include "model/project_lock.h"
#include "model/take.h"
#include "model/track.h"
#include "nklist.h"
#include "persist/undo_buffer.h"
#include "project.h"
#include "track.h"

namespace {

constexpr int64_t kGrowingStart = 1000000;   // an open recording's event starts a tenth of a second long

std::vector<tEVENT*> EventsOf(const tTRACK* track)
{
    std::vector<tEVENT*> list;
    if (track->pEvents)
        for (int32_t i = 0; i < track->pEvents->nCount; ++i)
            list.push_back(static_cast<tEVENT**>(track->pEvents->pItems)[i]);
    return list;
}

bool IsArmedTrack(const tRECORDTARGET* t)
{
    return t->fileOpen && t->recordable;
}

void MarkRecording(tEVENT* e)
{
    e->dwFlags = (e->dwFlags | EVF_RECORDING) & ~EVF_LOOP;
    e->dRate = 1.0;
}

// Splits the event at the time when it lies inside (more than a unit from either edge); the right
// part, or null.
tEVENT* SplitInside(tPROJECT* project, tEVENT* e, int64_t time)
{
    if (time <= e->nStart || time >= e->nStart + e->nLength - 1)
        return nullptr;
    tEVENT* right = nullptr;
    if (NK_FAILED(Event_Split(project, e, time, 0, 0, &right, nullptr, 0, 0)))
        return nullptr;
    return right;
}

// Take mode on one track: the selected, unlocked events under the range are marked; what lies
// outside the range (and, recording into a loop from inside it, before the start) is split off.
bool FillSelected(tPROJECT* project, tRECORDTARGET* t, int64_t from, int64_t to, int64_t start, bool inLoop)
{
    bool changed = false;
    for (tEVENT* e : EventsOf(t->owner)) {
        if ((e->dwFlags & EVF_RECORDING) || !(e->dwFlags & EVF_SELECTED) || (e->dwFlags & EVF_LOCK))
            continue;
        if (e->nStart >= to || e->nStart + e->nLength <= from)
            continue;
        MarkRecording(e);
        if (tEVENT* right = SplitInside(project, e, from)) {
            // The part before the range keeps what it had.
            e->dwFlags &= ~EVF_RECORDING;
            e = right;
            MarkRecording(e);
            changed = true;
        }
        if (tEVENT* right = SplitInside(project, e, to)) {
            right->dwFlags &= ~(EVF_RECORDING | EVF_SELECTED);
            changed = true;
        }
        if (inLoop)
            if (tEVENT* right = SplitInside(project, e, start)) {
                right->dwFlags &= ~(EVF_RECORDING | EVF_SELECTED);
                changed = true;
            }
    }
    return changed;
}

bool AnySelected(tRECORDTARGET* const* targets, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        if (IsArmedTrack(targets[i]))
            for (tEVENT* e : EventsOf(targets[i]->owner))
                if (e->dwFlags & EVF_SELECTED)
                    return true;
    return false;
}

// The file's name without folder or extension.
void FileBase(const wchar_t* path, wchar_t* name, size_t capacity)
{
    const wchar_t* slash = wcsrchr(path, L'\\');
    wcsncpy(name, slash ? slash + 1 : path, capacity - 1);
    name[capacity - 1] = 0;
    if (wchar_t* dot = wcsrchr(name, L'.'))
        *dot = 0;
}

int64_t FramesOf(int64_t time, uint32_t rate)
{
    return static_cast<int64_t>(static_cast<double>(time) * 1e-7 * rate + 0.5);
}

} // namespace

NKRESULT RecordEvents_Create(tPROJECT* project, tRECORDTARGET* const* targets, int32_t count, int64_t S,
                             int64_t Lr, const tRECORDLOOP& loop, bool* changed)
{
    *changed = false;
    if (!project)
        return NK_E_INVALIDARG;
    const bool looping = loop.on && loop.length > 0;
    const int64_t LS = loop.start, LL = loop.length, LE = loop.start + loop.length;
    const bool inLoop = looping && LS <= S && S < LE - 1;
    CProjectLock lock(project, 1);
    const bool takeMode = AnySelected(targets, count);
    for (int32_t i = 0; i < count; ++i) {
        tRECORDTARGET* t = targets[i];
        if (!IsArmedTrack(t))
            continue;
        t->recordingEvent = nullptr;
        t->preOffset = 0;
        t->beforeLoop = 0;
        t->inLoop = inLoop ? 1 : 0;
        t->loopStart = looping ? LS : 0;
        t->loopLength = looping ? LL : 0;
        // The range the events cover.
        int64_t from = S < 0 ? 0 : S;
        int64_t length = Lr;
        if (looping && S <= LE) {
            from = LS;
            length = LL;
            if ((S < 0 ? 0 : S) < LS)
                t->preOffset = LS - (S < 0 ? 0 : S);
        }
        bool filled = false;
        if (takeMode) {
            const int64_t to = length < 0 ? INT64_MAX / 2 : from + length;
            if (FillSelected(project, t, from, to, S, inLoop))
                *changed = true;
            for (tEVENT* e : EventsOf(t->owner))
                filled |= (e->dwFlags & EVF_RECORDING) != 0;
        }
        if (filled)
            continue;
        // A new event over the range.
        int64_t start = S < 0 ? 0 : S;
        int64_t len = Lr;
        t->preOffset = 0;
        if (looping) {
            if (S > LE) {
                len = -1;
            } else if (S == LS) {
                start = LS;
                len = LL;
            } else {
                if (LS > S) {
                    t->preOffset = LS - start;
                    t->beforeLoop = 1;
                }
                start = inLoop ? S : LS;
                len = inLoop ? LE - S : LL;
            }
        }
        const bool open = len < 0;
        tEVENT* e = nullptr;
        if (NK_FAILED(Event_CreateEmpty(&e, project, t->owner, start, open ? kGrowingStart : len)) || !e)
            continue;
        MarkRecording(e);
        e->dwFlags |= EVF_FROMRECORDING | (open ? static_cast<uint32_t>(EVF_OPENLENGTH) : 0u);
        if (open) {
            t->recordingEvent = e;
            t->recordingEventId = e->nId;
        }
        *changed = true;
    }
    return NK_S_OK;
}

NKRESULT RecordTakes_Make(tPROJECT* project, tRECORDTARGET* t, int syncStop)
{
    if (!project || !t->format.nSamplesPerSec || !t->format.nBlockAlign)
        return NK_S_OK;
    const uint32_t rate = t->format.nSamplesPerSec;
    const int64_t frames = t->dataBytes / t->format.nBlockAlign;
    const int64_t first = t->firstFrame < 0 ? 0 : t->firstFrame;
    const int64_t recStart = Time_FromSampleCount(first, rate);
    const int64_t duration = Time_FromSampleCount(first + frames, rate) - recStart;
    const int64_t origin = t->startTime;   // the file's first frame on the timeline
    const int64_t LS = t->loopStart, LL = t->loopLength;
    int64_t passes = 0;
    if (t->loopRecord && LL > 0 && duration > 0)
        passes = (duration + LL - t->preOffset - 1) / LL + 1;
    CProjectLock lock(project, 1);
    wchar_t base[MAX_PATH];
    FileBase(t->path, base, MAX_PATH);
    // The takes are planned first: their regions go into the file before the pool opens it.
    struct tPLANNED {
        tEVENT* event;
        int64_t offset, length;
        wchar_t name[MAX_PATH + 32];
    };
    std::vector<tPLANNED> planned;
    auto plan = [&](tEVENT* e, int64_t offset, int64_t length, const wchar_t* name) {
        // A take never reaches past the recording's end.
        if (offset < 0 || offset >= duration || length <= 0)
            return;
        tPLANNED p = {e, offset, std::min(length, duration - offset), {}};
        wcsncpy(p.name, name, MAX_PATH + 31);
        planned.push_back(p);
    };
    for (tEVENT* e : EventsOf(t->owner)) {
        if (!(e->dwFlags & EVF_RECORDING))
            continue;
        e->dwFlags = (e->dwFlags & ~EVF_LOOP) | EVF_SELECTED;
        if (frames > 0 && passes > 0) {
            // One take per pass: the pass's part of the file under the event.
            const int64_t B = t->inLoop ? origin - LS : 0;
            const int64_t X = e->nStart + t->preOffset - B - LS;
            int64_t R = duration;
            for (int64_t n = 0; n < passes && R > X; ++n) {
                const int64_t T = X + n * LL;
                const int64_t length = std::min(e->nLength, R - X);
                if (T >= 0 && T <= duration) {
                    wchar_t name[MAX_PATH + 32];
                    if (base[0])
                        swprintf(name, MAX_PATH + 32, L"%ls Take %d", base, static_cast<int>(n + 1));
                    else
                        swprintf(name, MAX_PATH + 32, L"Take %d", static_cast<int>(n + 1));
                    plan(e, T, length, name);
                    R -= LL;
                } else if (B == 0) {
                    R -= LL;
                }
            }
        } else if (frames > 0) {
            // An open event, and one the recording made that it stopped short of, end with it.
            const int64_t recordedEnd = origin + duration;
            if ((e->dwFlags & EVF_OPENLENGTH) ||
                ((e->dwFlags & EVF_FROMRECORDING) && e->nStart + e->nLength > recordedEnd)) {
                int64_t length = recordedEnd - e->nStart;
                if (length > 0)
                    Event_SetExtent(e, nullptr, &length, 0, nullptr);
            }
            if (syncStop)
                e->dwFlags &= ~EVF_SELECTED;
            if (recordedEnd > e->nStart)
                plan(e, e->nStart - origin, e->nLength, base);
        }
        e->dwFlags &= ~(EVF_OPENLENGTH | EVF_RECORDING);
    }
    NKRESULT hr = NK_S_OK;
    // The passes of a loop recording are regions of its file; other recordings keep their file as
    // header and samples only.
    if (passes > 0 && !planned.empty() && !RecordFile_NeedsWave64(t->dataBytes)) {
        std::vector<tRECORDREGION> regions;
        for (const tPLANNED& p : planned) {
            tRECORDREGION r = {};
            r.offset = FramesOf(p.offset, rate);
            r.length = FramesOf(p.length, rate);
            swprintf(r.name, 64, L"Record Take %d", static_cast<int>(regions.size() + 1));
            regions.push_back(r);
        }
        hr = RecordFile_WriteRegions(t->path, regions.data(), static_cast<int32_t>(regions.size()));
    }
    tMEDIA* media = nullptr;
    if (!planned.empty()) {
        int32_t added = 0;
        NKRESULT opened = MediaPool_FindOrOpen(&project->mediaPool, t->path, &media, 0, &added);
        if (NK_FAILED(opened)) {
            media = nullptr;
            if (NK_SUCCEEDED(hr))
                hr = opened;
        }
    }
    for (const tPLANNED& p : planned) {
        if (!media)
            break;
        tTAKE source = {};
        source.nOffset = p.offset;
        source.nLength = p.length;
        source.pszName = const_cast<wchar_t*>(p.name);
        if (NK_SUCCEEDED(Event_AddTake(project, p.event, media, &source, 0, 1, 1)))
            t->madeTakes = 1;
    }
    // Events the recording made that hold nothing go again; the others are ordinary events now.
    for (tEVENT* e : EventsOf(t->owner)) {
        if (!(e->dwFlags & EVF_FROMRECORDING))
            continue;
        if (!e->pActiveTake && Event_GetTakeCount(e) == 0)
            Track_DeleteEvent(project, e, 1);
        else
            e->dwFlags &= ~EVF_FROMRECORDING;
    }
    Track_SortEvents(t->owner);
    Track_MarkChanged(project, t->owner);
    App_OrChanges(project->pChangeWord, 0x10000);
    return hr;
}

void RecordTakes_Discard(tPROJECT* project, tRECORDTARGET* t)
{
    if (!project)
        return;
    {
        CProjectLock lock(project, 1);
        for (tEVENT* e : EventsOf(t->owner)) {
            if (e->dwFlags & EVF_FROMRECORDING)
                Track_DeleteEvent(project, e, 1);
            else
                e->dwFlags &= ~(EVF_OPENLENGTH | EVF_RECORDING);
        }
        Track_MarkChanged(project, t->owner);
        App_OrChanges(project->pChangeWord, 0x10000);
    }
    DeleteFileW(t->path);
    // The peak file made of it, if any.
    wchar_t peaks[MAX_PATH];
    wcsncpy(peaks, t->path, MAX_PATH - 1);
    peaks[MAX_PATH - 1] = 0;
    if (wchar_t* dot = wcsrchr(peaks, L'.')) {
        wcscpy(dot, L".nkk");
        DeleteFileW(peaks);
    }
}
