// A project's segment lists, the fades of its events and its tracks' ends as text, events named by
// their places and streams by their media's paths: two projects read from one file compare equal
// when their lists are the same.
#pragma once

#include "include/event.h"
#include "include/media.h"
#include "include/project.h"
#include "include/segment.h"
#include "include/take.h"
#include "include/track.h"
#include "model/segments.h"
#include "model/track.h"

#include <cstring>
#include <sstream>
#include <string>
#include <unordered_map>

namespace segtest {

inline std::string DescribeSegmentLists(tPROJECT* p)
{
    std::unordered_map<const tEVENT*, std::string> places;
    auto** tracks = static_cast<tTRACK**>(p->pTracks->pItems);
    for (int32_t i = 0; i < p->pTracks->nCount; ++i)
        for (int32_t j = 0; j < Track_GetEventCount(tracks[i]); ++j)
            places[Track_GetEvent(tracks[i], j)] = std::to_string(i) + "/" + std::to_string(j);
    auto place = [&](const tEVENT* e) { return e ? places.at(e) : std::string("-"); };
    std::ostringstream o;
    // A slot's stream is one of the media its event's take plays.
    auto slot = [&](const tSEGSLOT& s, const tEVENT* e) {
        o << " [" << s.nMediaPos << " ";
        if (s.pStream) {
            std::wstring path = s.pStream->pMedia->szPath;
            const bool own = e && e->pActiveTake && e->pActiveTake->pMedia == s.pStream->pMedia;
            o << std::string(path.begin(), path.end()) << ":" << s.pStream->nType << ":" << s.pStream->nTypeIndex
              << (own ? " own" : " other");
        } else {
            o << "-";
        }
        o << " " << s.nCurve << " " << s.dwSwitches << " " << s.fEndLevel << " " << s.fStartLevel << " "
          << s.nFadeOffset << " " << s.nFadeLength << " " << s.dRate << " " << s.dPitch << " " << s.nStretchPreset
          << " " << s.nEventStart << " " << s.nSourceStart << " " << s.nEventId << " " << s.dwFlags << "]";
    };
    for (int32_t i = 0; i < p->pTracks->nCount; ++i) {
        tTRACK* t = tracks[i];
        o << "track " << i << " end " << t->nEnd << " changed " << ((t->dwFlags & TRKF_CONTENTCHANGED) != 0)
          << " segments " << Track_GetSegmentCount(t) << "\n";
        for (int32_t k = 0; k < Track_GetSegmentCount(t); ++k) {
            const tSEGMENT* s = Track_GetSegment(t, k);
            o << " " << s->nStart << " " << s->dwLayer << " " << place(s->pA) << " " << place(s->pB) << " "
              << place(s->pUnder);
            slot(*s->pSlotA, s->pA);
            slot(*s->pSlotB, s->pB);
            o << "\n";
        }
        for (int32_t j = 0; j < Track_GetEventCount(t); ++j) {
            const tEVENTFADES* f = Track_GetEvent(t, j)->pFades;
            uint32_t words[sizeof(tEVENTFADES) / 4];
            std::memcpy(words, f, sizeof words);
            o << " fades " << j;
            for (uint32_t w : words)
                o << " " << w;
            o << "\n";
        }
    }
    return o.str();
}

}  // namespace segtest
