#include "audio/mix/track_render_guard.h"

#include <atomic>

#include "framework/helpers.h"
#include "nkguard.h"
#include "track.h"

namespace {

// Reads of a track list or a track that faulted since the program started.
std::atomic<LONG> g_faults{0};

struct tLOOKUP {
    const tNKLIST* list;
    int32_t index;
    tTRACK* track;
};

// Reads the list and the track's hold count; a list or track that is gone faults, and the guard
// turns the fault into "none".
int32_t NKCALL ReadTrack(void* context)
{
    tLOOKUP* l = static_cast<tLOOKUP*>(context);
    if (!List_IsValidIndex(l->list, l->index))
        return 0;
    tTRACK* t = *static_cast<tTRACK* const*>(NkList_GetItemAddress(l->list, l->index));
    if (!t || t->audioState.nLive.load(std::memory_order_acquire) != 0)
        return 0;
    l->track = t;
    return 1;
}

} // namespace

tTRACK* Track_GetForRender(const tNKLIST* list, int32_t index)
{
    if (!list)
        return nullptr;
    tLOOKUP l = {list, index, nullptr};
    int32_t found = 0;
    if (NkGuard_Call(ReadTrack, &l, &found) != 0) {
        // Only an edit that did not hold the track can get here: counted, so that the engine tells.
        g_faults.fetch_add(1, std::memory_order_relaxed);
        return nullptr;
    }
    return found ? l.track : nullptr;
}

namespace {
int32_t NKCALL ReadHeldTrack(void* context)
{
    tLOOKUP* l = static_cast<tLOOKUP*>(context);
    if (!List_IsValidIndex(l->list, l->index))
        return 0;
    tTRACK* t = *static_cast<tTRACK* const*>(NkList_GetItemAddress(l->list, l->index));
    if (!t || t->audioState.nLive.load(std::memory_order_acquire) == 0)
        return 0;
    l->track = t;
    return 1;
}
} // namespace

bool TrackRender_WaitWhileHeld(const tNKLIST* list, int32_t index)
{
    if (!list)
        return false;
    bool waited = false;
    for (int i = 0; i < 10000; ++i) {
        tLOOKUP l = {list, index, nullptr};
        int32_t held = 0;
        if (NkGuard_Call(ReadHeldTrack, &l, &held) != 0 || !held)
            break;
        waited = true;
        Sleep(1);
    }
    return waited;
}

int32_t Track_GetRenderFaultCount()
{
    return g_faults.load(std::memory_order_relaxed);
}

namespace {

HANDLE IdleEvent(const tTRACKAUDIOSTATE& a)
{
    return __atomic_load_n(&a.hIdle, __ATOMIC_SEQ_CST);
}

// The idle event is made by the first wait that needs one: most tracks are never waited for, and
// each event costs a call to the system when the track is made and another when it goes. A pass
// that ends before the event is there has nothing to set: the wait reads the count after making it.
HANDLE MakeIdleEvent(tTRACKAUDIOSTATE& a)
{
    if (HANDLE h = IdleEvent(a))
        return h;
    HANDLE made = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    if (!made)
        return nullptr;
    HANDLE there = nullptr;
    if (__atomic_compare_exchange_n(&a.hIdle, &there, made, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST))
        return made;
    CloseHandle(made);
    return there;
}

} // namespace

void TrackRenderGuard_Enter(CTrackRenderGuard* g, tTRACK* t)
{
    g->m_pTrack = t;
    if (!t)
        return;
    t->audioState.nRenderUse.fetch_add(1, std::memory_order_seq_cst);
    if (HANDLE idle = IdleEvent(t->audioState))
        ResetEvent(idle);
}

void TrackRenderGuard_Leave(CTrackRenderGuard* g)
{
    tTRACK* t = g->m_pTrack;
    g->m_pTrack = nullptr;
    if (!t)
        return;
    if (t->audioState.nRenderUse.fetch_sub(1, std::memory_order_seq_cst) == 1)
        if (HANDLE idle = IdleEvent(t->audioState))
            SetEvent(idle);
}

CTrackRenderGuard::CTrackRenderGuard(tTRACK* track) : m_pTrack(nullptr)
{
    TrackRenderGuard_Enter(this, track);
}

CTrackRenderGuard::~CTrackRenderGuard()
{
    TrackRenderGuard_Leave(this);
}

namespace {

void Release(tTRACK* t)
{
    tTRACKAUDIOSTATE& a = t->audioState;
    if (a.nRenderUse.fetch_sub(1, std::memory_order_seq_cst) == 1 && a.nLive.load(std::memory_order_seq_cst) != 0)
        if (HANDLE idle = IdleEvent(a))
            SetEvent(idle);
}

} // namespace

CTrackRenderUse::CTrackRenderUse(tTRACK* t) : m_pTrack(nullptr)
{
    if (!t)
        return;
    t->audioState.nRenderUse.fetch_add(1, std::memory_order_seq_cst);
    if (t->audioState.nLive.load(std::memory_order_seq_cst) != 0) {
        // Held after the lookup: the holder may already have seen no pass.
        Release(t);
        return;
    }
    m_pTrack = t;
}

CTrackRenderUse::~CTrackRenderUse()
{
    if (m_pTrack)
        Release(m_pTrack);
}

void TrackRender_WaitIdle(tTRACK* t)
{
    if (!t)
        return;
    tTRACKAUDIOSTATE& a = t->audioState;
    if (a.nRenderUse.load(std::memory_order_seq_cst) == 0)
        return;   // no pass to wait for: the event is left as it is, which costs no system call
    HANDLE idle = MakeIdleEvent(a);
    while (a.nRenderUse.load(std::memory_order_seq_cst) > 0) {
        if (idle)
            ResetEvent(idle);
        if (a.nRenderUse.load(std::memory_order_seq_cst) == 0)
            break;
        // Woken by the last pass; the timeout only covers a pass that ended between the two reads.
        if (idle)
            WaitForSingleObject(idle, 5);
        else
            Sleep(1);
    }
    if (idle)
        SetEvent(idle);
}
