// Track motion in streams (project files, undo images, the keyframe clipboard), and what timeline
// edits, output-aspect changes and 2D/3D switches do to its keys.
#include "model/track_motion.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "include/track.h"
#include "model/event_motion.h"
#include "model/keyframe_lanes.h"
#include "model/pancrop_box.h"
#include "nklist.h"
#include "persist/persist.h"

namespace {

constexpr uint32_t kHeaderBytes = 36;
// The sum of the fields up to the first of the two smoothness values: 4 + 4 + 8 + 160 + 8. A
// shadow or glow record adds the second value and three more doubles: 184 + 32 = 216.
constexpr uint32_t kPositionBytes = 184;
constexpr uint32_t kEffectBytes = 216;
// Twenty doubles: four vectors of four and the orientation. FromDisk relies on this when it checks
// the box as a plain array.
constexpr uint32_t kBoxBytes = 160;
static_assert(sizeof(tBOUNDINGEDITBOX) == kBoxBytes, "the box is stored as it is held");

#pragma pack(push, 1)
// Packed, so the cursor follows the three 32-bit fields at offset 12; natural alignment would put
// it at 16 and change the stored layout. The leading size lets a shorter header be read.
struct tDISKHEADER {
    uint32_t size;
    uint32_t flags;
    uint32_t reserved;
    int64_t  cursor;
    double   aspect;
    uint32_t lists;
    int32_t  lane;
};
// One layout serves every lane. A Position record is simply its first 184 bytes, so fields may not
// be reordered or put in before that point.
struct tDISKKEY {
    uint32_t size;
    int32_t  type;
    int64_t  time;
    tBOUNDINGEDITBOX box;
    double   smoothnessOrColour[2];   // Position: smoothness; others: colour (four floats)
    double   blur;
    double   intensity;
    double   smoothness;
};
#pragma pack(pop)
static_assert(sizeof(tDISKHEADER) == kHeaderBytes, "header record");
static_assert(sizeof(tDISKKEY) == kEffectBytes, "shadow and glow record");

uint32_t RecordBytes(int32_t list) { return list == TRACKMOTION_POSITION ? kPositionBytes : kEffectBytes; }

// Values for the fields that a short record does not reach. TrackMotion_ReadKeys reads over them,
// so whatever the stream leaves out keeps what is set here.
void PresetKey(tDISKKEY* d, int32_t list)
{
    std::memset(d, 0, sizeof *d);
    d->box.SetToDefault();
    if (list == TRACKMOTION_POSITION) {
        d->smoothnessOrColour[0] = 1.0;
        return;
    }
    float colour[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    // Four floats fill exactly the 16 bytes of the two doubles; they are copied as bytes, not
    // converted.
    std::memcpy(d->smoothnessOrColour, colour, sizeof colour);
    d->blur = 0.05;
    d->smoothness = 1.0;
}

// Turns down infinities as well as NaN.
bool Finite(const double* v, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (!std::isfinite(v[i]))
            return false;
    return true;
}

// Clearing the record first keeps leftover stack bytes out of the stream. The key's flags have no
// place in the record, so marks such as TRKMOTIONKEY_STRIP do not survive a round trip.
void ToDisk(tDISKKEY* d, const tTRACKMOTIONKEY& k, int32_t list)
{
    std::memset(d, 0, sizeof *d);
    d->size = RecordBytes(list);
    d->type = k.nType;
    d->time = k.nTime;
    d->box = k.box;
    if (list == TRACKMOTION_POSITION) {
        d->smoothnessOrColour[0] = k.dSmoothness;
        return;
    }
    std::memcpy(d->smoothnessOrColour, k.afColor, sizeof k.afColor);
    d->blur = k.dBlur;
    d->intensity = k.dIntensity;
    d->smoothness = k.dSmoothness;
}

// A key from its record; refused when a coordinate is not a number.
NKRESULT FromDisk(tTRACKMOTIONKEY* k, const tDISKKEY& d, int32_t list)
{
    std::memset(k, 0, sizeof *k);
    k->nTime = d.time;
    // A curve type outside 0 to 5 does not refuse the key; it becomes 0.
    k->nType = d.type >= 0 && d.type <= 5 ? d.type : 0;
    k->box = d.box;
    if (list == TRACKMOTION_POSITION) {
        k->dSmoothness = d.smoothnessOrColour[0];
    } else {
        std::memcpy(k->afColor, d.smoothnessOrColour, sizeof k->afColor);
        k->dBlur = d.blur;
        k->dIntensity = d.intensity;
        k->dSmoothness = d.smoothness;
    }
    // The colour floats are widened to double so that one helper can check them with the rest.
    // Fields that the lane does not use are zero by now and pass.
    double scalars[] = {k->dSmoothness, k->dBlur, k->dIntensity, k->afColor[0], k->afColor[1], k->afColor[2],
                        k->afColor[3]};
    // Walks the box as 160 / 8 = 20 consecutive doubles.
    bool ok = Finite(reinterpret_cast<const double*>(&k->box), kBoxBytes / sizeof(double)) &&
              Finite(scalars, sizeof scalars / sizeof *scalars);
    return ok ? NK_S_OK : NK_E_BADDATA;
}

int32_t Count(const tNKLIST* list) { return list ? list->nCount : 0; }

bool ValidLane(int32_t list) { return list >= 0 && list < TRACKMOTION_LISTS; }

// Keys in time order, equal times one unit apart (the first kept).
void SortKeys(tNKLIST* list)
{
    tTRACKMOTIONKEY* keys = TrackMotion_Keys(list);
    int32_t n = Count(list);
    // The sort is stable, so among keys with equal times the one that stood first stays first and
    // keeps its time in the loop below.
    std::stable_sort(keys, keys + n, [](const tTRACKMOTIONKEY& a, const tTRACKMOTIONKEY& b) { return a.nTime < b.nTime; });
    // Comparing with the already adjusted neighbour carries a push onwards: times 5, 5, 6 become
    // 5, 6, 7. Times are strictly increasing afterwards.
    for (int32_t i = 1; i < n; ++i)
        if (keys[i].nTime <= keys[i - 1].nTime)
            keys[i].nTime = keys[i - 1].nTime + 1;
}

// Leaves an existing list alone, so TrackMotion_Load can call it again for lists that it has
// already read.
NKRESULT MakeList(tNKLIST** list)
{
    return *list ? NK_S_OK : NkList_CreateExZ(list, sizeof(tTRACKMOTIONKEY), 1, 4, 0, 0, nullptr, nullptr);
}

// Works on the pointers whatever the flags say, unlike TrackMotion_Clear, and nulls them so that a
// second call finds nothing to destroy twice.
void DestroyLists(tTRACKMOTION* block)
{
    for (tNKLIST*& l : block->apLists) {
        NkList_Destroy(l);
        l = nullptr;
    }
}

// A parent block follows the track's parent composite, any other block the track's own. The video
// data is looked at after the track type is checked; a block without an owner counts as 2D.
bool Is3D(const tTRACKMOTION* block)
{
    const tTRACK* t = block->pOwner;
    if (!t || t->nType != TRACKTYPE_VIDEO)
        return false;
    const tTRACKCOMPOSITE& c = block->dwFlags & TRKMOTION_PARENT ? t->block.video.parentComposite : t->block.video.composite;
    return c.nMode == COMPOSITE_3DSRCALPHA;
}

}  // namespace

NKRESULT TrackMotion_WriteKeys(IStream* stream, const tNKLIST* list, int32_t index, int32_t first, int32_t count)
{
    // A count of 0 is refused too, which is why TrackMotion_Save skips this call for an empty
    // list. A null list counts as 0 keys, so any range in it fails here.
    if (!stream || !ValidLane(index) || count <= 0 || first < 0 || first + count > Count(list))
        return NK_E_INVALIDARG;
    const tTRACKMOTIONKEY* keys = TrackMotion_Keys(list);
    NKRESULT hr = NK_S_OK;
    for (int32_t i = first; i < first + count && NK_SUCCEEDED(hr); ++i) {
        tDISKKEY d;
        ToDisk(&d, keys[i], index);
        // Writes as many bytes as the record states, so a Position key leaves out the tail of the
        // struct.
        hr = Stream_WriteExact(stream, &d, d.size);
    }
    return hr;
}

// Appends in stream order without sorting; the caller has to restore time order. Keys read before
// a failure stay in the list, so the caller also has to discard them, as TrackMotion_Load does
// with its whole temporary block.
NKRESULT TrackMotion_ReadKeys(tNKLIST* list, int32_t index, IStream* stream, uint32_t count)
{
    if (!list || !stream || !ValidLane(index))
        return NK_E_INVALIDARG;
    const uint32_t full = RecordBytes(index);
    // A count the stream cannot hold is refused before anything is made for it.
    NKRESULT hr = Stream_CheckLeft(stream, count, 8);
    for (uint32_t i = 0; i < count && NK_SUCCEEDED(hr); ++i) {
        tDISKKEY d;
        PresetKey(&d, index);
        uint32_t size = 0;
        hr = Stream_ReadExact(stream, &size, 4);
        // The size counts its own four bytes, so 4 is an empty record made of presets. Anything
        // above the lane's full size is refused; the upper limit also keeps the read below within
        // d.
        if (NK_SUCCEEDED(hr) && (size < 4 || size > full))
            hr = NK_E_BADDATA;
        if (NK_SUCCEEDED(hr) && size > 4)
            hr = Stream_ReadExact(stream, reinterpret_cast<uint8_t*>(&d) + 4, size - 4);
        if (NK_FAILED(hr))
            break;
        // A record cut inside this double, at 180 bytes for example, would mix four stored bytes
        // with four preset ones, so the whole value is set again.
        if (index == TRACKMOTION_POSITION && size < kPositionBytes)
            d.smoothnessOrColour[0] = 1.0;  // the record ended before its smoothness
        tTRACKMOTIONKEY key;
        hr = FromDisk(&key, d, index);
        if (NK_SUCCEEDED(hr))
            hr = NkList_InsertList(list, -1, &key, 1);
    }
    return hr;
}

// Writes the header, then for each lane a 4-byte count followed by that many records. The owner is
// not stored; TrackMotion_Load gets it from its caller.
NKRESULT TrackMotion_Save(const tTRACKMOTION* block, IStream* stream)
{
    if (!block || !stream)
        return NK_E_INVALIDARG;
    tDISKHEADER h = {kHeaderBytes, block->dwFlags, block->dwReserved, block->nCursorTime, block->dOutputAspect,
                     TRACKMOTION_LISTS, block->nSelectedLane};
    NKRESULT hr = Stream_WriteExact(stream, &h, sizeof h);
    for (int32_t i = 0; i < TRACKMOTION_LISTS && NK_SUCCEEDED(hr); ++i) {
        uint32_t n = static_cast<uint32_t>(Count(block->apLists[i]));
        hr = Stream_WriteExact(stream, &n, 4);
        if (NK_SUCCEEDED(hr) && n)
            hr = TrackMotion_WriteKeys(stream, block->apLists[i], i, 0, static_cast<int32_t>(n));
    }
    return hr;
}

NKRESULT TrackMotion_Load(IStream* stream, tTRACKMOTION* block, tTRACK* owner)
{
    if (!stream || !block)
        return NK_E_INVALIDARG;
    tDISKHEADER h = {};
    // Defaults for a header that ends early, since the read below replaces just the bytes that are
    // there.
    h.aspect = 1.0;
    h.lists = TRACKMOTION_LISTS;
    NKRESULT hr = Stream_ReadExact(stream, &h.size, 4);
    if (NK_FAILED(hr) || h.size < 4 || h.size > kHeaderBytes)
        return NK_E_BADDATA;
    if (h.size > 4) {
        hr = Stream_ReadExact(stream, reinterpret_cast<uint8_t*>(&h) + 4, h.size - 4);
        if (NK_FAILED(hr))
            return hr;
    }
    // More lanes than this code knows are refused, as they would run past apLists. Fewer are
    // accepted, and the rest are filled in below when the block is present.
    if (h.lists > TRACKMOTION_LISTS || !std::isfinite(h.aspect) || h.aspect <= 0.0)
        return NK_E_BADDATA;
    // Read aside: a damaged block leaves the track's motion as it was.
    tTRACKMOTION read = {};
    read.dwFlags = h.flags;
    // Set before any key is made, because a default key takes its display aspect from the owner's
    // project.
    read.pOwner = owner;
    read.dwReserved = h.reserved;
    read.nCursorTime = h.cursor;
    read.dOutputAspect = h.aspect;
    // A lane number outside the known lists falls back to the first one instead of failing the
    // load.
    read.nSelectedLane = h.lane >= 0 && h.lane < TRACKMOTION_LISTS ? h.lane : 0;
    for (uint32_t i = 0; i < h.lists && NK_SUCCEEDED(hr); ++i) {
        uint32_t n = 0;
        hr = Stream_ReadExact(stream, &n, 4);
        if (NK_SUCCEEDED(hr) && n) {
            hr = MakeList(&read.apLists[i]);
            if (NK_SUCCEEDED(hr))
                hr = TrackMotion_ReadKeys(read.apLists[i], static_cast<int32_t>(i), stream, n);
        }
    }
    // Gives a present block what TrackMotion_Init gives it: every list exists and has at least one
    // key. TrackMotion_CopyFrom reads each list without a null check and depends on this.
    if (NK_SUCCEEDED(hr) && (read.dwFlags & TRKMOTION_PRESENT)) {
        for (int32_t i = 0; i < TRACKMOTION_LISTS && NK_SUCCEEDED(hr); ++i) {
            hr = MakeList(&read.apLists[i]);
            if (NK_SUCCEEDED(hr) && !Count(read.apLists[i]) && TrackMotion_InsertKeyAt(&read, i, 0) < 0)
                hr = NK_E_OUTOFMEMORY;
            // The stream may hold keys in any order, but the searches and TrackMotion_Evaluate
            // stop at the first later key and need them sorted.
            if (NK_SUCCEEDED(hr))
                SortKeys(read.apLists[i]);
        }
    }
    if (NK_FAILED(hr)) {
        DestroyLists(&read);
        return hr;
    }
    // TrackMotion_Clear does nothing without TRKMOTION_PRESENT, so the lists of a block lacking
    // that flag are destroyed directly. The assignment then hands the lists of read over to block,
    // and read must not be destroyed after it.
    if (block->dwFlags & TRKMOTION_PRESENT)
        TrackMotion_Clear(block);
    else
        DestroyLists(block);
    *block = read;
    return NK_S_OK;
}

// Applies one edit to the keys of each lane, then restores what the rest of the code relies on: no
// lane stays empty, and a lane whose order may have changed is sorted.
NKRESULT TrackMotion_EditTimeRange(tTRACKMOTION* block, int64_t start, int64_t length, int32_t mode, int skip)
{
    if (!block || !(block->dwFlags & TRKMOTION_PRESENT))
        return NK_S_FALSE;
    bool changed = false;
    const int64_t end = start + length;
    // On a 3D track just lane 0 is edited; the keys in the other lanes stay where they are.
    const int32_t lanes = Is3D(block) ? 1 : TRACKMOTION_LISTS;
    for (int32_t lane = 0; lane < lanes; ++lane) {
        tNKLIST* list = block->apLists[lane];
        if (!list)
            continue;
        bool resort = mode == TRACKMOTION_EDIT_RIPPLE;
        // Runs from the end so that deleting key i does not move the keys still to be visited.
        for (int32_t i = Count(list) - 1; i >= 0; --i) {
            tTRACKMOTIONKEY& k = TrackMotion_Keys(list)[i];
            k.dwFlags &= ~TRKMOTIONKEY_RIPPLED;
            // A dragged key stays while its neighbours move, so the two can change places; the
            // lane has to be sorted afterwards. Its ripple mark has already been cleared by then.
            if (skip && (k.dwFlags & TRKMOTIONKEY_STRIP)) {
                resort = true;
                continue;
            }
            // Half open: with start 10 and length 5, a key at 14 is inside and one at 15 is not.
            // In close mode the key at 15 then moves to 10.
            const bool inside = k.nTime >= start && k.nTime < end;
            const int64_t was = k.nTime;
            const int32_t count = Count(list);
            switch (mode) {
            case TRACKMOTION_EDIT_DELETE:
                if (inside)
                    NkList_DeleteList(list, i, 1, 0);
                break;
            case TRACKMOTION_EDIT_CLOSE:
                if (inside)
                    NkList_DeleteList(list, i, 1, 0);
                else if (k.nTime >= end)
                    k.nTime -= length;
                break;
            case TRACKMOTION_EDIT_INSERT:
                if (k.nTime >= start)
                    k.nTime += length;
                break;
            // Moves keys just as an insert does, but this mode always sorts afterwards. That
            // matters for a negative length, which can carry keys past earlier ones.
            case TRACKMOTION_EDIT_RIPPLE:
                if (k.nTime >= start)
                    k.nTime += length;
                break;
            default:
                break;
            }
            // After a delete, index i may lie past the end of the list. The count comparison comes
            // first and cuts the test short, so the key is read again just when nothing was
            // removed. A length of 0 changes no time and does not count as a change.
            changed |= Count(list) != count || (Count(list) == count && TrackMotion_Keys(list)[i].nTime != was);
        }
        // A lane that lost its last key gets a default key at time 0, since a present block keeps
        // at least one key per lane.
        if (!Count(list) && TrackMotion_InsertKeyAt(block, lane, 0) < 0)
            return NK_E_OUTOFMEMORY;
        if (resort)
            SortKeys(list);
    }
    return changed ? NK_S_OK : NK_S_FALSE;
}

// Position values along x are in units that include the output aspect, so they grow with it: going
// from 1.0 to 1.5 turns a width of 1.0 into 1.5. Parent blocks are not tied to the aspect, and
// shadow and glow boxes are relative; neither is changed.
void TrackMotion_RescaleToOutput(tTRACKMOTION* block, double aspect)
{
    if (!block || !(block->dwFlags & TRKMOTION_PRESENT) || (block->dwFlags & TRKMOTION_PARENT))
        return;
    // Written as negated comparisons so that a NaN aspect is turned away as well.
    if (!(aspect > 0.0) || !(block->dOutputAspect > 0.0))
        return;
    const double f = aspect / block->dOutputAspect;
    tTRACKMOTIONKEY* keys = TrackMotion_Keys(block->apLists[TRACKMOTION_POSITION]);
    for (int32_t i = 0; i < Count(block->apLists[TRACKMOTION_POSITION]); ++i) {
        keys[i].box.pivot.x *= f;
        keys[i].box.centre.x *= f;
        keys[i].box.size.x *= f;
    }
    // Stored together with the new key values. TrackMotion_Evaluate and TrackMotion_HasEffect
    // divide by it, and a second call with the same aspect then scales by 1.
    block->dOutputAspect = aspect;
}

void TrackMotion_BoxFromLegacy(tBOUNDINGEDITBOX* out, const tPANCROPBOX* legacy, double W, double H)
{
    out->SetToDefault();
    // Set before the frame size is checked, so the angle survives even when the rest stays at the
    // default.
    out->rotation.z = legacy->angle;
    if (!(W > 0.0) || !(H > 0.0))
        return;
    // The unturned box: its centre, and the turn's centre from it.
    tPANCROPBOX upright;
    tPANCROPPOINT q;
    // Turning by the opposite angle takes the rotation out of the corners; it is kept in
    // rotation.z instead.
    PanCropBox_Rotate(&upright, legacy, -legacy->angle, nullptr);
    PanCropBox_GetCentre(&q, &upright);
    // Maps pixels to -1..1 around the frame's middle and turns y upwards. In a 720 x 480 frame a
    // centre at (540, 360) becomes x (540 - 360) / 360 = 0.5 and y -(360 - 240) / 240 = -0.5.
    out->centre.x = (q.x - W / 2) / (W / 2);
    out->centre.y = -(q.y - H / 2) / (H / 2);
    // An offset from the box's own centre, so the middle of the frame is not subtracted here.
    out->pivot.x = (upright.centre.x - q.x) / (W / 2);
    out->pivot.y = -(upright.centre.y - q.y) / (H / 2);
    const tPANCROPPOINT* c = upright.corner;
    // Corners 0 to 1 span the width and 0 to 3 the height; a box covering the frame gives 1 by 1.
    out->size.x = std::hypot(c[1].x - c[0].x, c[1].y - c[0].y) / W;
    out->size.y = std::hypot(c[3].x - c[0].x, c[3].y - c[0].y) / H;
    // A distance has no sign, so a mirrored box, whose corner 1 is not to the right of corner 0,
    // is marked by a negative size.
    if (!(c[0].x < c[1].x))
        out->size.x = -out->size.x;
    if (!(c[0].y < c[3].y))
        out->size.y = -out->size.y;
}

NKRESULT TrackMotion_ImportLegacyMotion(tTRACKMOTION* block, const tEVENTMOTION* legacy, tTRACK* owner)
{
    if (!block || !legacy || !(legacy->dwFlags & EMF_PRESENT) || !legacy->pLists)
        return NK_S_FALSE;
    const double W = PanCropBox_GetWidth(&legacy->baseBox), H = PanCropBox_GetHeight(&legacy->baseBox);
    // A pixel aspect that is missing or not positive counts as square pixels.
    const double PA = legacy->dPixelAspect > 0.0 ? legacy->dPixelAspect : 1.0;
    if (!(W > 0.0) || !(H > 0.0) || !std::isfinite(W) || !std::isfinite(H))
        return NK_S_FALSE;
    // The older positions are fractions of the frame: they are read at aspect 1 and then brought
    // to the aspect the block already has.
    const double aspect = (block->dwFlags & TRKMOTION_PRESENT) && block->dOutputAspect > 0.0 ? block->dOutputAspect : 1.0;
    if (!(block->dwFlags & TRKMOTION_PRESENT)) {
        const NKRESULT hr = TrackMotion_Init(block, owner, 1.0, 0, 0);
        if (NK_FAILED(hr))
            return hr;
    }
    // Declares the keys to be at aspect 1 while they are filled in, so that the rescaling at the
    // end multiplies by exactly the aspect remembered above.
    block->dOutputAspect = 1.0;
    NKRESULT result = NK_S_FALSE;
    // i numbers the older record's lists and this block's lanes alike, so both must keep the same
    // order.
    for (int32_t i = 0; i < EMLIST_COUNT; ++i) {
        const tNKLIST* keys = EventMotion_GetKeyList(legacy, i);
        for (int32_t j = 0; keys && j < keys->nCount; ++j) {
            const void* item = NkList_GetItemAddress(const_cast<tNKLIST*>(keys), j);
            const int64_t time = i == EMLIST_POSITION ? static_cast<const tEVENTMOTIONKEY*>(item)->nTime
                                                      : static_cast<const tEVENTMOTIONFXKEY*>(item)->nTime;
            int32_t at = TrackMotion_InsertKeyAt(block, i, time);
            if (at < 0)
                return NK_E_OUTOFMEMORY;
            // The default key a new list starts with gives way to the first key read.
            if (at != j) {
                // With the default key at 0 and a first key at 50, the insertion returns 1 while j
                // is 0, so key 0 goes and the index is looked up again. A first key at time 0
                // finds the default key itself, which is then simply overwritten.
                NkList_DeleteList(block->apLists[i], 0, 1, 0);
                at = TrackMotion_FindKeyAtTime(block->apLists[i], time);
                if (at < 0)
                    return NK_E_FAIL;
            }
            // Fetched after the insertion and the deletion, as both can move keys within the list.
            tTRACKMOTIONKEY& k = TrackMotion_Keys(block->apLists[i])[at];
            if (i == EMLIST_POSITION) {
                const auto* key = static_cast<const tEVENTMOTIONKEY*>(item);
                tPANCROPBOX box;
                EventMotion_GetKeyBox(key, &box);
                k.nType = key->nInterpolation;
                k.dSmoothness = key->fSmoothness;
                TrackMotion_BoxFromLegacy(&k.box, &box, W, H);
                continue;
            }
            const auto* key = static_cast<const tEVENTMOTIONFXKEY*>(item);
            const tEVENTMOTIONFX& fx = i == EMLIST_SHADOW ? key->shadow : key->glow;
            k.nType = key->nInterpolation;
            k.dSmoothness = 0;
            k.box.SetToDefault();
            // Shadow offsets are rescaled from frame fractions to this block's units: in a 720 x
            // 480 frame with square pixels, 0.05 becomes 2 * 0.05 * 720 / 480 = 0.15. Glow offsets
            // are taken as they are. Both turn y upwards.
            k.box.centre.x = i == EMLIST_SHADOW ? 2.0 * fx.fOffsetX * W * PA / H : fx.fOffsetX;
            k.box.centre.y = i == EMLIST_SHADOW ? -2.0 * fx.fOffsetY * W / H : -fx.fOffsetY;
            k.box.size.x = fx.fWidth;
            k.box.size.y = fx.fHeight;
            k.box.rotation.z = fx.fAngle;
            // Colours are held in the order blue, green, red, alpha.
            const float colour[4] = {fx.fBlue, fx.fGreen, fx.fRed, fx.fAlpha};
            std::memcpy(k.afColor, colour, sizeof colour);
            k.dBlur = fx.fFeather;
            k.dIntensity = fx.fIntensity;
            const uint32_t bit = i == EMLIST_SHADOW ? TRKMOTION_SHADOW : TRKMOTION_GLOW;
            const uint32_t off = i == EMLIST_SHADOW ? EMF_SHADOWOFF : EMF_GLOWOFF;
            // Switches the effect on unless the older record marks it as off. This happens per
            // key, so a lane without older keys leaves its flag as it was.
            block->dwFlags = (legacy->dwFlags & off) ? block->dwFlags & ~bit : block->dwFlags | bit;
        }
        if (keys && keys->nCount)
            result = NK_S_OK;
    }
    // Brings the positions from aspect 1 to the remembered aspect and records that aspect in the
    // block again.
    TrackMotion_RescaleToOutput(block, aspect);
    return result;
}
