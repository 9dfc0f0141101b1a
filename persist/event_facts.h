// What the events of a read hold that the passes after it look for, noted as each event is made
// (its record is in the cache then): with them the hand-back of File Open leaves out the passes
// over every event that have nothing to do.
#pragma once

#include "include/event.h"
#include "model/event.h"
#include "model/event_groups.h"

#include <stdint.h>
#include <new>
#include <vector>

struct tEVENTFACTS {
    // A bit per id number seen; numbers past kMaxIds are not noted (the ids count as unknown).
    std::vector<uint32_t> seen;
    bool idsUnknown = false;     // an id number held twice, past the bits, or missed by a search by id
    bool counted = false;        // an event has a membership count
    bool oldStretch = false;     // an event of an older stretch format
    bool envelopes = false;      // an event has an envelope set, or is a video event (its fades have sets)
    uint32_t flags = 0;          // the events' flags, together
    uint32_t fadeFlags = 0;      // their fades' flags, together
    int64_t events = 0;

    static constexpr uint64_t kMaxIds = uint64_t(1) << 25;

    // The event as read into a track of the type (a search by its id looks only there).
    void Note(const tEVENT* e, int32_t trackType)
    {
        ++events;
        if (e->nGroupCount)
            counted = true;
        if (((e->dwFlags & EVF_STRETCHFORMAT) >> 28) != EVENT_STRETCHFORMAT_CURRENT)
            oldStretch = true;
        flags |= e->dwFlags;
        if (e->pFades)
            fadeFlags |= e->pFades->dwFlags;
        if (e->pEnvelopeSet || e->nType == TRACKTYPE_VIDEO)
            envelopes = true;
        if (idsUnknown)
            return;
        const uint64_t n = e->nId & 0x0FFFFFFFFFFFFFFFull;
        if (EventId_GetType(e->nId) != trackType || n >= kMaxIds) {
            idsUnknown = true;
            return;
        }
        const size_t word = static_cast<size_t>(n / 32);
        if (word >= seen.size() && !Grow(word)) {
            idsUnknown = true;
            return;
        }
        const uint32_t bit = 1u << (n % 32);
        if (seen[word] & bit)
            idsUnknown = true;
        seen[word] |= bit;
    }

    // Another reader's facts (of other events of the same read) joined to these.
    void Merge(const tEVENTFACTS& other)
    {
        events += other.events;
        counted = counted || other.counted;
        oldStretch = oldStretch || other.oldStretch;
        envelopes = envelopes || other.envelopes;
        flags |= other.flags;
        fadeFlags |= other.fadeFlags;
        idsUnknown = idsUnknown || other.idsUnknown;
        if (idsUnknown)
            return;
        if (other.seen.size() > seen.size() && !Grow(other.seen.size() - 1)) {
            idsUnknown = true;
            return;
        }
        for (size_t i = 0; i < other.seen.size(); ++i) {
            if (seen[i] & other.seen[i]) {
                idsUnknown = true;
                return;
            }
            seen[i] |= other.seen[i];
        }
    }

private:
    bool Grow(size_t word)
    {
        size_t size = seen.size() < 1024 ? 1024 : seen.size();
        while (size <= word)
            size *= 2;
        try {
            seen.resize(size, 0u);
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }
};
