// The large project the open and save benchmarks time: 64 tracks of 2,000 events each, 4,000 media
// files and 200 envelopes of 1,000 points.
#pragma once

#include "bench/bench_media.h"
#include "model/envelope_set.h"
#include "model/event.h"
#include "model/project.h"
#include "model/take.h"
#include "model/track.h"

#include <cwchar>
#include <string>
#include <vector>

inline constexpr int kLargeTracks = 64;
inline constexpr int kLargeEventsPerTrack = 2000;
inline constexpr int kLargeMedia = 4000;
inline constexpr int kLargeEnvelopes = 200;
inline constexpr int kLargePoints = 1000;
inline constexpr int64_t kLargeSecond = 10000000;

// Writes the media into the folder (the missing ones) and builds the project. rich: every event
// also carries a second take (named on every fourth) and every sixteenth a volume envelope of eight
// points (each envelope keeps room for 1,024 points: one on every event would not fit).
inline tPROJECT* MakeLargeProject(const std::wstring& folder, bool rich = false)
{
    tPROJECT* project = Project_Create();
    while (project->pTracks && project->pTracks->nCount)
        Track_Remove(project, static_cast<tTRACK**>(project->pTracks->pItems)[project->pTracks->nCount - 1], 1);
    Project_DestroyRemovedTracks(project);
    std::vector<tMEDIA*> media = OpenSilentClips(project, folder, kLargeMedia, 441, true);
    std::vector<tNKENVELOPE_PT> points(kLargePoints);
    for (int k = 0; k < kLargePoints; ++k) {
        points[k] = {};
        points[k].nTime = static_cast<int64_t>(k) * kLargeSecond / 10;
        points[k].fValue = static_cast<float>(k % 100) / 100.0f;
        points[k].nCurve = 1;
    }
    int envelopes = 0;
    const int32_t kinds[] = {ENVKIND_VOLUME, ENVKIND_PAN, ENVKIND_MUTE, ENVKIND_BUSSEND_A};
    for (int t = 0; t < kLargeTracks; ++t) {
        tTRACK* track = nullptr;
        wchar_t name[32];
        swprintf(name, 32, L"Track %d", t + 1);
        Track_Create(&track, project, TRACKTYPE_AUDIO, -1, name);
        for (int i = 0; i < kLargeEventsPerTrack; ++i) {
            int n = t * kLargeEventsPerTrack + i;
            swprintf(name, 32, L"Event %d", n);
            tEVENT* e = nullptr;
            Event_Create(&e, project, track, TRACKTYPE_AUDIO, static_cast<int64_t>(i) * kLargeSecond, name, kLargeSecond / 2);
            e->nLength = kLargeSecond / 2;
            tTAKE source = {};
            source.nLength = kLargeSecond / 2;
            Event_AddTake(project, e, media[n % kLargeMedia], &source, 0, 1, 1);
            if (!rich)
                continue;
            tTAKE other = {};
            other.nLength = kLargeSecond / 2;
            other.nOffset = kLargeSecond / 8;
            other.pszName = n % 4 == 0 ? const_cast<wchar_t*>(L"Alternate") : nullptr;
            Event_AddTake(project, e, media[(n + 1) % kLargeMedia], &other, 0, 1, 0);
            if (n % 16)
                continue;
            tNKENVELOPE_PT ramp[8] = {};
            for (int k = 0; k < 8; ++k) {
                ramp[k].nTime = k * (kLargeSecond / 16);
                ramp[k].fValue = static_cast<float>(k % 3) / 2.0f;
                ramp[k].nCurve = 1;
            }
            EnvelopeSet_CreateEnvelope(Event_EditEnvelopes(e), e->nStart, e->nLength, 0.0f, 2.0f, 1.0f, ENVKIND_EVENTVOLUME, 8,
                                       ramp);
        }
        for (int k = 0; k < 4 && envelopes < kLargeEnvelopes; ++k, ++envelopes)
            EnvelopeSet_CreateEnvelope(&track->envelopes, 0, ENVSET_SPAN_TRACK, 0.0f, 1.0f, 0.5f, kinds[k], kLargePoints,
                                       points.data());
    }
    return project;
}

