#include "motion/motion_lanes.h"

#include <algorithm>
#include <utility>

#include "include/track.h"
#include "include/trackmotion.h"
#include "model/keyframe_lanes.h"
#include "model/track_motion.h"
#include "motion/motion.h"
#include "motion/motion_keys.h"
#include "motion/track_motion_wnd.h"
#include "nklist.h"

namespace {

// Shadow and glow change the picture only while on; a position list only when it moves the box.
constexpr uint32_t kEffectMask = 0x2 | 0x4 | 0x8;
// Lane flags the provider keeps: selected, and moved (the motion key's strip-drag bit).
constexpr uint32_t kLaneFlags = 0x1 | 0x2;
constexpr uint32_t kAnyProjectChange = 0x1;

tTRACKMOTION* BlockOf(tTRACK* t, int parent)
{
    if (!t || t->nType != TRACKTYPE_VIDEO)
        return nullptr;
    return parent ? &t->block.video.parentMotion : &t->block.video.motion;
}

tTRACKMOTIONKEYS SourceOf(tTRACK* t, int parent)
{
    tTRACKMOTIONKEYS s;
    TrackMotionKeys_Init(&s, t, parent);
    return s;
}

// The source clamps a lane to those it offers: an item past them is no lane at all.
bool HasItem(tTRACKMOTIONKEYS* s, int32_t item)
{
    return item >= 0 && item < s->ops.GetRowCount(s) && s->ops.IsRowEnabled(s, item);
}

bool HasEffect(tTRACK* t, int parent)
{
    return TrackMotion_HasEffect(BlockOf(t, parent), kEffectMask) != 0;
}

int32_t Count(tTRACK* t, int parent, int32_t item)
{
    tTRACKMOTIONKEYS s = SourceOf(t, parent);
    return HasItem(&s, item) ? s.ops.GetKeyframeCount(&s, item) : 0;
}

bool Get(tTRACK* t, int parent, int32_t item, int32_t key, tLANEKEY* out)
{
    tTRACKMOTIONKEYS s = SourceOf(t, parent);
    tKEYFRAMEREC r;
    if (!out || !HasItem(&s, item) || NK_FAILED(s.ops.GetKeyframe(&s, &r, item, key)))
        return false;
    *out = {r.type, r.time, r.anchorTime, r.flags & kLaneFlags};
    return true;
}

bool Set(tTRACK* t, int parent, int32_t item, int32_t key, const tLANEKEY* in)
{
    tTRACKMOTIONKEYS s = SourceOf(t, parent);
    tKEYFRAMEREC was;
    if (!in || !HasItem(&s, item) || NK_FAILED(s.ops.GetKeyframe(&s, &was, item, key)))
        return false;
    tKEYFRAMEREC r = {std::max<int64_t>(0, in->nTime), in->nSavedTime, in->nInterpolation,
                      (was.flags & ~kLaneFlags) | (in->dwFlags & kLaneFlags)};
    // Keys of a list never share a time (a time finds one key): a key dropped onto another lands
    // just after it, as a pasted key does. Keys moving with events may meet for a moment: the
    // shift parks what they land on and sorts the list.
    const tNKLIST* list = BlockOf(t, parent)->apLists[item];
    for (int32_t at = TrackMotion_FindKeyAtTime(list, r.time); !(t->dwFlags & TRKF_LANESHIFT) && at >= 0 && at != key;
         at = TrackMotion_FindKeyAtTime(list, r.time))
        ++r.time;
    if (NK_FAILED(s.ops.SetKeyframe(&s, &r, item, key)))
        return false;
    tKEYFRAMEREC now;
    // Only a new time or curve changes the picture; a selection is the lanes' own business.
    if (NK_SUCCEEDED(s.ops.GetKeyframe(&s, &now, item, key)) && (now.time != was.time || now.type != was.type))
        s.ops.NotifyChanged(&s);
    return true;
}

bool Insert(tTRACK* t, int parent, int32_t item, int64_t time)
{
    tTRACKMOTIONKEYS s = SourceOf(t, parent);
    if (!HasItem(&s, item))
        return false;
    const int32_t before = s.ops.GetKeyframeCount(&s, item);
    if (s.ops.InsertKeyframe(&s, item, time) < 0)
        return false;
    if (s.ops.GetKeyframeCount(&s, item) == before)
        return false;   // a key was there already
    s.ops.NotifyChanged(&s);
    return true;
}

bool Delete(tTRACK* t, int parent, int32_t item, int32_t key)
{
    tTRACKMOTIONKEYS s = SourceOf(t, parent);
    // A list of a block always keeps one key: the box it shows when nothing is keyed.
    const int32_t n = HasItem(&s, item) ? s.ops.GetKeyframeCount(&s, item) : 0;
    if (n < 2 || key < 0 || key >= n)
        return false;
    s.ops.DeleteKeyframe(&s, item, key);
    s.ops.NotifyChanged(&s);
    return true;
}

bool Swap(tTRACK* t, int parent, int32_t item, int32_t a, int32_t b)
{
    tTRACKMOTIONKEYS s = SourceOf(t, parent);
    tTRACKMOTION* block = BlockOf(t, parent);
    if (!HasItem(&s, item) || !block)
        return false;
    tNKLIST* list = block->apLists[item];
    if (!list || a < 0 || b < 0 || a >= list->nCount || b >= list->nCount)
        return false;
    std::swap(TrackMotion_Keys(list)[a], TrackMotion_Keys(list)[b]);
    return true;
}

bool ItemEnabled(tTRACK* t, int parent, int32_t item)
{
    tTRACKMOTIONKEYS s = SourceOf(t, parent);
    if (!HasItem(&s, item))
        return false;
    return s.ops.GetRowButtonKind(&s, item) == KFBUTTON_NONE || s.ops.GetRowButtonState(&s, item) == KFSTATE_CHECKED;
}

void WndTrackChanged(tTRACK* t)
{
    // The window re-reads 2D or 3D, its strip and its views when its own track changed.
    if (t && TrackMotionWnd_GetTarget() == t)
        TrackMotionWnd_OnChange(0, kAnyProjectChange);
}

void WndShow(tTRACK* t, int parent, const RECT* from)
{
    (void)TrackMotionWnd_Show(parent ? TRACKMOTIONKEYS_PARENT : TRACKMOTIONKEYS_OWN, t, -1, from);
}

} // namespace

void MotionLanes_Install()
{
    tLANEHOOKS hooks = {};
    hooks.pfnMotionHasEffect = HasEffect;
    hooks.pfnMotionCount = Count;
    hooks.pfnMotionGet = Get;
    hooks.pfnMotionSet = Set;
    hooks.pfnMotionInsert = Insert;
    hooks.pfnMotionDelete = Delete;
    hooks.pfnMotionSwap = Swap;
    hooks.pfnMotionItemEnabled = ItemEnabled;
    hooks.pfnMotionWndTrackChanged = WndTrackChanged;
    hooks.pfnMotionWndShow = WndShow;
    KeyframeLanes_SetHooks(&hooks);
}
