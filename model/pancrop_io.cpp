// An event's pan/crop in streams: one list "EPCP" of four-character chunks, used by project files,
// undo images, the event-attributes record and the keyframe clipboard. The list is built in memory
// and written in one piece; reading takes the whole list in first and refuses it whole when it is
// damaged, so the record never holds half of a list.
#include "model/pancrop.h"

#include <cmath>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "include/event.h"
#include "include/prefs.h"
#include "model/mask_shape.h"
#include "model/pancrop_internal.h"
#include "nklist.h"
#include "persist/persist.h"

namespace {

// The first character goes into the lowest byte, so on a little-endian machine the word lies in
// the stream as readable text: "LIST" is 0x5453494C.
constexpr uint32_t FourCC(const char (&id)[5])
{
    return uint32_t(uint8_t(id[0])) | uint32_t(uint8_t(id[1])) << 8 | uint32_t(uint8_t(id[2])) << 16 |
           uint32_t(uint8_t(id[3])) << 24;
}

constexpr uint32_t kList = FourCC("LIST"), kEpcp = FourCC("EPCP"), kEpcs = FourCC("EPCS"), kKfrs = FourCC("KFRS"),
                   kPosl = FourCC("POSL"), kPosk = FourCC("POSK"), kMskl = FourCC("MSKL"), kMskk = FourCC("MSKK"),
                   kMskb = FourCC("MSKB"), kPthl = FourCC("PTHL"), kPath = FourCC("PATH"), kPthb = FourCC("PTHB"),
                   kAncl = FourCC("ANCL"), kAncp = FourCC("ANCP");

// The largest list a read takes in: far above any real record, low enough for the address space.
constexpr uint32_t kMaxListBytes = 64u << 20;

#pragma pack(push, 1)
// These packed records are copied to and from the stream byte for byte, so field order and size
// are the format. A new field can only go at the end, where Take leaves it at its preset when an
// older, shorter chunk is read.
struct tSETTINGS {
    // Bit 0 is keep-aspect, bit 1 is stretch.
    uint32_t flags;
    double   zoom, offsetX, offsetY;
    int32_t  grid;
    uint64_t nextPathId;
    int32_t  revision;
    // The source size the keys were saved for; PanCrop_Load compares it with the record's size to
    // decide on rescaling.
    int32_t  width, height;
};
struct tKEYSTATE {
    uint32_t maskEnabled;
    int32_t  currentList;
};
struct tPOSK {
    int64_t  time;
    uint32_t reserved[2];
    int32_t  type;
    double   width, height, centreX, centreY, angle, rotX, rotY, smoothness;
};
struct tMSKB {
    int64_t  time;
    uint32_t reserved[2];
    int32_t  type;
};
struct tPTHB {
    uint64_t id;
    uint64_t nextPoint;
    double   feather;
    // Bit 0 is closed and bit 1 is antialiased. Bit 2 is only read: it marks a negative path in
    // chunks that have no mode field.
    uint32_t bits;
    int32_t  featherType;
    double   opacity;
    int32_t  mode;
};
struct tANCP {
    uint64_t id;
    double   ax, ay, ix, iy, ox, oy;
    int32_t  kind;
    uint32_t selected;
};
#pragma pack(pop)
// Catches a lost packing or a changed field at build time: tSETTINGS is 4 + 24 + 4 + 8 + 4 + 8 =
// 52 bytes, with no gap before its doubles.
static_assert(sizeof(tSETTINGS) == 52 && sizeof(tKEYSTATE) == 8 && sizeof(tPOSK) == 84, "chunk sizes");
static_assert(sizeof(tMSKB) == 20 && sizeof(tPTHB) == 44 && sizeof(tANCP) == 64, "chunk sizes");

// ---- writing ----

class CWriter {
public:
    std::vector<uint8_t> bytes;
    // Once an allocation fails this stays false, so callers can write everything and test it a
    // single time before the bytes go to the stream.
    bool ok = true;

    void Put(const void* data, size_t n)
    {
        try {
            bytes.insert(bytes.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + n);
        } catch (...) {
            ok = false;
        }
    }
    void Word(uint32_t v) { Put(&v, 4); }
    // No padding is written. The records here are all multiples of four bytes long, as Walk
    // expects when it rounds sizes up; a record of another length would need filler bytes.
    void Chunk(uint32_t id, const void* data, uint32_t n)
    {
        Word(id);
        Word(n);
        Put(data, n);
    }
    // Writes a size of 0 and returns the place of that word for EndList. It is an offset and not a
    // pointer because the buffer may move as it grows. Lists nest, so each BeginList needs its
    // EndList, the inner one first.
    size_t BeginList(uint32_t type)
    {
        Word(kList);
        size_t at = bytes.size();
        Word(0);
        Word(type);
        return at;
    }
    void EndList(size_t at)
    {
        // After a failed Put the size word may not be in the buffer at all.
        if (!ok)
            return;
        // The size counts everything after the size word, the type word included. An empty list
        // starting at byte 0 has at 4 and 12 bytes in all, which gives 4, the smallest size the
        // reader accepts.
        uint32_t size = static_cast<uint32_t>(bytes.size() - at - 4);
        std::memcpy(&bytes[at], &size, 4);
    }
};

uint64_t PathId(const CMaskPath* p)
{
    // Each half passes through uint32_t first, otherwise a negative low half would be
    // sign-extended over the high one. High 1 and low 2 give 4294967298.
    return uint64_t(uint32_t(p->links.idHigh)) << 32 | uint32_t(p->links.idLow);
}
uint64_t PointId(const CMaskPoint* p)
{
    return uint64_t(uint32_t(p->links.idHigh)) << 32 | uint32_t(p->links.idLow);
}

void WritePositionList(CWriter& w, const tNKLIST* keys)
{
    size_t list = w.BeginList(kPosl);
    for (int32_t i = 0; i < keys->nCount; ++i) {
        const tPANCROPKEY& k = PanCrop_PositionKeys(keys)[i];
        tPOSK d = {k.h.nTime, {k.h.dwReserved[0], k.h.dwReserved[1]}, k.h.nInterpolation, k.dWidth, k.dHeight,
                   k.dCentreX, k.dCentreY, k.dAngle, k.dRotCentreX, k.dRotCentreY, k.dSmoothness};
        w.Chunk(kPosk, &d, sizeof d);
    }
    w.EndList(list);
}

void WriteMaskKey(CWriter& w, const tPANCROPMASKKEY& k)
{
    // Nesting is MSKK holding MSKB and PTHL, PTHL holding one PATH per path, and PATH holding PTHB
    // and ANCL with its ANCP points. PTHB has to precede ANCL because ReadPath creates the path
    // from it.
    size_t key = w.BeginList(kMskk);
    tMSKB b = {k.h.nTime, {k.h.dwReserved[0], k.h.dwReserved[1]}, k.h.nInterpolation};
    w.Chunk(kMskb, &b, sizeof b);
    CMaskShape* shape = k.pShape;
    // A shape without paths is written like a key without a shape, so the difference does not
    // survive a save and load.
    if (shape && shape->paths.count > 0) {
        size_t paths = w.BeginList(kPthl);
        for (CMaskPath* p = MaskShape_FirstPath(shape); p; p = MaskShape_NextPath(p)) {
            size_t path = w.BeginList(kPath);
            tPTHB h = {PathId(p), uint64_t(p->nNextPointId), p->feather,
                       (MaskPath_IsClosed(p) ? 1u : 0u) | (p->antiAlias ? 2u : 0u), p->featherType, p->opacity, p->mode};
            w.Chunk(kPthb, &h, sizeof h);
            if (p->points.count > 0) {
                size_t anchors = w.BeginList(kAncl);
                int32_t n = p->points.count;
                // The point count also ends this loop, so each point is written once even if the
                // links of a closed path lead back to the first.
                for (CMaskPoint* q = MaskPath_FirstPoint(p); q && n-- > 0; q = MaskPoint_Next(q)) {
                    tANCP a = {PointId(q), q->anchor.x, q->anchor.y, q->in.x, q->in.y, q->out.x, q->out.y, q->kind,
                               q->links.selected ? 1u : 0u};
                    w.Chunk(kAncp, &a, sizeof a);
                }
                w.EndList(anchors);
            }
            w.EndList(path);
        }
        w.EndList(paths);
    }
    w.EndList(key);
}

uint32_t KeepAspectBit(const tPANCROP* r)
{
    // An event with video properties holds this switch itself, and the record's flag counts only
    // without one. PanCrop_Load makes the same choice when it stores the bit, so the two must
    // change together.
    const tEVENT* e = r->pOwner;
    if (e && e->props.pVideo)
        return (e->props.pVideo->dwSwitches & EVVIDEO_KEEPASPECT) ? 1u : 0u;
    return (r->dwFlags & PCF_KEEPASPECT) ? 1u : 0u;
}

// ---- reading ----

struct tSPAN {
    // Points into a buffer owned elsewhere, which has to outlive the span and must not be resized
    // meanwhile.
    const uint8_t* at;
    uint32_t size;
};

// Calls f(id, type, body) for each chunk of a list body; sizes round up to four bytes. A chunk
// that runs past its list is damage.
template <class F>
NKRESULT Walk(tSPAN list, F&& f)
{
    uint32_t pos = 0;
    // pos never passes list.size, so the unsigned subtraction cannot wrap. Fewer than 8 bytes left
    // over cannot hold a chunk header and are ignored.
    while (list.size - pos >= 8) {
        uint32_t id, size;
        std::memcpy(&id, list.at + pos, 4);
        std::memcpy(&size, list.at + pos + 4, 4);
        pos += 8;
        // Done in 64 bits, because rounding up a size near the 32-bit limit would wrap to 0. A
        // size of 5 becomes 8.
        uint64_t padded = (uint64_t(size) + 3) & ~uint64_t(3);
        // The unrounded size is tested, so the last chunk of a list may lack its padding; the step
        // at the end of the loop then stops at the list's end.
        if (size > list.size - pos)
            return NK_E_BADDATA;
        uint32_t type = 0;
        tSPAN body = {list.at + pos, size};
        if (id == kList) {
            if (size < 4)
                return NK_E_BADDATA;
            std::memcpy(&type, body.at, 4);
            // The type word counts towards a list's size but not towards the body that f sees.
            body = {body.at + 4, size - 4};
        }
        // f also gets ids it does not know. The readers here return success for them, so unknown
        // chunks are skipped rather than refused.
        NKRESULT hr = f(id, type, body);
        if (NK_FAILED(hr))
            return hr;
        pos = padded > list.size - pos ? list.size : pos + static_cast<uint32_t>(padded);
    }
    return NK_S_OK;
}

// Up to sizeof(T) bytes of a chunk over a preset record: longer chunks are cut, shorter ones keep
// the preset tail.
template <class T>
void Take(T* out, tSPAN body)
{
    // Needs a preset target: a chunk of 32 bytes over the 44-byte tPTHB sets everything up to
    // featherType and leaves opacity and mode as they were.
    std::memcpy(out, body.at, body.size < sizeof(T) ? body.size : sizeof(T));
}

// One NaN or infinity in a key would spread into each frame blended from it, so the readers treat
// such values as damage.
bool Finite(std::initializer_list<double> values)
{
    for (double v : values)
        if (!std::isfinite(v))
            return false;
    return true;
}

// Holds what has been read until the record takes it over. Whoever takes a list sets the pointer
// here to null; anything still held on an early return is freed by the destructor, mask shapes
// before the list that points to them.
struct tLOAD {
    tNKLIST*  positions = nullptr;
    tNKLIST*  masks = nullptr;
    tSETTINGS settings = {};
    tKEYSTATE state = {};
    bool      haveSettings = false, haveState = false;

    ~tLOAD()
    {
        NkList_Destroy(positions);
        if (masks) {
            for (int32_t i = 0; i < masks->nCount; ++i)
                PanCropMaskKey_Release(&static_cast<tPANCROPMASKKEY*>(masks->pItems)[i]);
            NkList_Destroy(masks);
        }
    }
};

NKRESULT NewList(tNKLIST** list, int32_t itemSize)
{
    // An existing list is kept, so a second list chunk of the same type adds its keys to the
    // first.
    return *list ? NK_S_OK : NkList_CreateExZ(list, itemSize, 4, 8, 0, 0, nullptr, nullptr);
}

NKRESULT ReadPositionKeys(tSPAN list, tNKLIST* keys)
{
    return Walk(list, [&](uint32_t id, uint32_t, tSPAN body) -> NKRESULT {
        if (id != kPosk)
            return NK_S_OK;
        tPOSK d = {};
        Take(&d, body);
        if (!Finite({d.width, d.height, d.centreX, d.centreY, d.angle, d.rotX, d.rotY, d.smoothness}))
            return NK_E_BADDATA;
        tPANCROPKEY k = {};
        k.h = {d.time, {d.reserved[0], d.reserved[1]}, d.type, 0};
        k.dWidth = d.width;
        k.dHeight = d.height;
        k.dCentreX = d.centreX;
        k.dCentreY = d.centreY;
        k.dAngle = d.angle;
        k.dRotCentreX = d.rotX;
        k.dRotCentreY = d.rotY;
        k.dSmoothness = d.smoothness;
        // Keys go in as they come from the stream; their order is put right by SortKeys in
        // PanCrop_Load.
        return NkList_InsertList(keys, -1, &k, 1);
    });
}

NKRESULT ReadPath(tSPAN list, CMaskShape* shape)
{
    CMaskPath* path = nullptr;
    tPTHB h = {};
    NKRESULT hr = Walk(list, [&](uint32_t id, uint32_t type, tSPAN body) -> NKRESULT {
        // Only the first PTHB creates the path. A later one falls through to the test below and is
        // skipped.
        if (id == kPthb && !path) {
            h = {};
            // -1 marks a field that the chunk was too short to hold. A missing opacity then
            // becomes 1.0, and a missing mode or feather type is worked out from the bits and from
            // the sign of the feather.
            h.opacity = -1.0;
            h.featherType = -1;
            h.mode = -1;
            Take(&h, body);
            if (!Finite({h.feather, h.opacity}))
                return NK_E_BADDATA;
            path = MaskShape_AddPath(shape, int32_t(uint32_t(h.id)), int32_t(uint32_t(h.id >> 32)));
            if (!path)
                return NK_E_OUTOFMEMORY;
            path->mode = h.mode >= 0 ? h.mode : (h.bits & 4) ? MASKMODE_NEGATIVE : MASKMODE_POSITIVE;
            // Without a feather type, the sign of the feather gives the direction, so it is read
            // from h before fabs drops it. A feather of -0.8 becomes MASKFEATHER_IN with a width
            // of 0.5, the upper limit.
            path->featherType = h.featherType >= 0 ? h.featherType : h.feather < 0 ? MASKFEATHER_IN : MASKFEATHER_OUT;
            double opacity = h.opacity < 0 ? 1.0 : h.opacity;
            double feather = std::fabs(h.feather);
            path->antiAlias = (h.bits & 2) ? 1 : 0;
            path->opacity = opacity > 1.0 ? 1.0 : opacity;
            path->feather = feather > 0.5 ? 0.5 : feather;
            return NK_S_OK;
        }
        if (id != kList || type != kAncl)
            return NK_S_OK;
        // Anchors before the path's own PTHB have nothing to be appended to, so the whole read
        // fails.
        if (!path)
            return NK_E_UNEXPECTED;
        return Walk(body, [&](uint32_t pid, uint32_t, tSPAN p) -> NKRESULT {
            if (pid != kAncp)
                return NK_S_OK;
            tANCP a = {};
            Take(&a, p);
            if (!Finite({a.ax, a.ay, a.ix, a.iy, a.ox, a.oy}))
                return NK_E_BADDATA;
            // An unknown point kind becomes a corner instead of failing the read.
            int32_t kind = a.kind >= MASKPOINT_CORNER && a.kind <= MASKPOINT_MIRRORED ? a.kind : MASKPOINT_CORNER;
            CMaskPoint* point = MaskPath_AppendPoint(path, int32_t(uint32_t(a.id)), int32_t(uint32_t(a.id >> 32)),
                                                     tMASKXY{a.ax, a.ay}, tMASKXY{a.ix, a.iy}, tMASKXY{a.ox, a.oy},
                                                     kind, 0);
            if (!point)
                return NK_E_OUTOFMEMORY;
            if (a.selected)
                MaskPath_SelectPoint(path, point);
            return NK_S_OK;
        });
    });
    // A list without a PTHB is no error and adds no path. After a failure, a half-built path stays
    // in the shape and goes when ReadMaskKeys releases the key.
    if (NK_FAILED(hr) || !path)
        return hr;
    // Set after the anchors are in, so the stored counter stands whatever appending them did to
    // it. h is declared outside the walk so that it is still at hand here.
    path->nNextPointId = int64_t(h.nextPoint);
    if (h.bits & 1)
        MaskPath_Close(path);
    if (path->points.selectedCount > 0)
        MaskShape_SelectPath(shape, path);
    return NK_S_OK;
}

NKRESULT ReadMaskKey(tSPAN list, tPANCROPMASKKEY* key)
{
    return Walk(list, [&](uint32_t id, uint32_t type, tSPAN body) -> NKRESULT {
        if (id == kMskb) {
            tMSKB b = {};
            Take(&b, body);
            key->h = {b.time, {b.reserved[0], b.reserved[1]}, b.type, 0};
            return NK_S_OK;
        }
        if (id != kList || type != kPthl)
            return NK_S_OK;
        // The shape is made when the first path list turns up, so a key without one keeps a null
        // shape. A second path list adds to the same shape.
        if (!key->pShape && !(key->pShape = MaskShape_Create(nullptr)))
            return NK_E_OUTOFMEMORY;
        return Walk(body, [&](uint32_t pid, uint32_t ptype, tSPAN p) -> NKRESULT {
            return pid == kList && ptype == kPath ? ReadPath(p, key->pShape) : NK_S_OK;
        });
    });
}

NKRESULT ReadMaskKeys(tSPAN list, tNKLIST* keys)
{
    return Walk(list, [&](uint32_t id, uint32_t type, tSPAN body) -> NKRESULT {
        if (id != kList || type != kMskk)
            return NK_S_OK;
        tPANCROPMASKKEY key;
        PanCropMaskKey_Init(&key, 0);
        // Stands only for a key without an MSKB chunk, because reading that chunk replaces the
        // whole header.
        key.h.nInterpolation = g_Prefs.defVideoKeyframeType;
        NKRESULT hr = ReadMaskKey(body, &key);
        if (NK_SUCCEEDED(hr))
            hr = NkList_InsertList(keys, -1, &key, 1);
        // A successful insert hands the shape to the list. If reading or inserting fails, the key
        // is still the only owner and has to release it here.
        if (NK_FAILED(hr))
            PanCropMaskKey_Release(&key);
        return hr;
    });
}

NKRESULT ReadEpcp(tSPAN list, tLOAD& c)
{
    return Walk(list, [&](uint32_t id, uint32_t type, tSPAN body) -> NKRESULT {
        if (id == kEpcs) {
            // The chunks may come in any order and each may be missing; the two flags tell
            // PanCrop_Load which were there. The settings start zeroed, so a short chunk without
            // width and height leads to no rescaling.
            Take(&c.settings, body);
            if (!Finite({c.settings.zoom, c.settings.offsetX, c.settings.offsetY}))
                return NK_E_BADDATA;
            c.haveSettings = true;
            return NK_S_OK;
        }
        if (id == kKfrs) {
            Take(&c.state, body);
            c.haveState = true;
            return NK_S_OK;
        }
        if (id != kList)
            return NK_S_OK;
        if (type == kPosl) {
            NKRESULT hr = NewList(&c.positions, sizeof(tPANCROPKEY));
            return NK_FAILED(hr) ? hr : ReadPositionKeys(body, c.positions);
        }
        if (type == kMskl) {
            NKRESULT hr = NewList(&c.masks, sizeof(tPANCROPMASKKEY));
            return NK_FAILED(hr) ? hr : ReadMaskKeys(body, c.masks);
        }
        return NK_S_OK;
    });
}

// The list header and body of a list "EPCP"; S_FALSE when the stream is already at its end.
NKRESULT ReadWholeList(IStream* stream, std::vector<uint8_t>* body)
{
    uint32_t head[3] = {};
    ULONG got = 0;
    HRESULT h = stream->Read(head, sizeof head, &got);
    if (got == 0 && (h == S_OK || h == S_FALSE))
        return NK_S_FALSE;
    if (FAILED(h) || got != sizeof head)
        return NK_E_BADDATA;
    // A list of another type gets a different code from a damaged one, which lets
    // PanCropKeys_ReadKeys tell foreign data from broken data.
    if (head[0] != kList || head[2] != kEpcp || head[1] < 4)
        return NK_E_UNEXPECTED;
    uint32_t size = head[1] - 4;
    // Both tests come before the allocation, so a damaged size word cannot ask for a huge buffer
    // that the stream could never fill.
    if (size > kMaxListBytes || NK_FAILED(Stream_CheckLeft(stream, size, 1)))
        return NK_E_BADDATA;
    try {
        body->resize(size);
    } catch (...) {
        return NK_E_OUTOFMEMORY;
    }
    NKRESULT hr = size ? Stream_ReadExact(stream, body->data(), size) : NK_S_OK;
    // size leaves out the four-byte type word, which does not change the remainder. For 5 bytes, 3
    // more are skipped, so that the stream stands at whatever follows the list.
    if (NK_SUCCEEDED(hr) && (size & 3))
        (void)Stream_Skip(stream, 4 - (size & 3));   // the padding may be cut off at a stream's end
    return hr;
}

// Keys read out of order are put in order; equal times move one unit apart.
template <class K>
void SortKeys(tNKLIST* keys)
{
    K* k = static_cast<K*>(keys->pItems);
    const int32_t n = keys->nCount;
    // An insertion sort, quick for keys that are already in order. The strict comparison keeps
    // equal times in stream order, and swapping whole keys takes each mask shape along with its
    // key.
    for (int32_t i = 1; i < n; ++i)
        for (int32_t j = i; j > 0 && k[j].h.nTime < k[j - 1].h.nTime; --j)
            std::swap(k[j], k[j - 1]);
    // Each key is compared with its already corrected neighbour, so a run of equal times spreads
    // out: 5, 5, 6 becomes 5, 6, 7.
    for (int32_t i = 1; i < n; ++i)
        if (k[i].h.nTime <= k[i - 1].h.nTime)
            k[i].h.nTime = k[i - 1].h.nTime + 1;
}

}  // namespace

NKRESULT PanCrop_Save(const tPANCROP* r, IStream* stream, uint32_t parts)
{
    if (!r || !stream)
        return NK_E_INVALIDARG;
    CWriter w;
    size_t list = w.BeginList(kEpcp);
    // A record that is not initialised is written as an empty list of 12 bytes, which PanCrop_Load
    // accepts without changing any setting or key.
    if (r->dwFlags & PCF_INITIALISED) {
        if (parts & PANCROP_PART_SETTINGS) {
            tSETTINGS s = {KeepAspectBit(r) | ((r->dwFlags & PCF_STRETCH) ? 2u : 0u), r->dZoom, r->dOffsetX, r->dOffsetY,
                           r->nGrid, r->nNextPathId, r->nRevision, r->nSourceWidth, r->nSourceHeight};
            w.Chunk(kEpcs, &s, sizeof s);
        }
        if (parts & PANCROP_PART_STATE) {
            tKEYSTATE k = {(r->dwFlags & PCF_MASKENABLED) ? 1u : 0u, r->nCurrentList};
            w.Chunk(kKfrs, &k, sizeof k);
        }
        // An empty list leaves no chunk behind, and PanCrop_Load replaces only the lists it finds.
        if ((parts & PANCROP_PART_POSITION) && r->pPositionKeys && r->pPositionKeys->nCount > 0)
            WritePositionList(w, r->pPositionKeys);
        if ((parts & PANCROP_PART_MASK) && r->pMaskKeys && r->pMaskKeys->nCount > 0) {
            size_t masks = w.BeginList(kMskl);
            for (int32_t i = 0; i < r->pMaskKeys->nCount; ++i)
                WriteMaskKey(w, static_cast<const tPANCROPMASKKEY*>(r->pMaskKeys->pItems)[i]);
            w.EndList(masks);
        }
    }
    w.EndList(list);
    if (!w.ok)
        return NK_E_OUTOFMEMORY;
    return Stream_WriteExact(stream, w.bytes.data(), static_cast<uint32_t>(w.bytes.size()));
}

NKRESULT PanCrop_Load(tPANCROP* r, IStream* stream, tEVENT* owner)
{
    if (!r || !stream)
        return NK_E_INVALIDARG;
    // Done before the stream is touched, so a stream already at its end still gives success and a
    // record set up for its event.
    NKRESULT hr = PanCrop_InitForEvent(r, owner ? owner : r->pOwner);
    if (NK_FAILED(hr))
        return hr;
    std::vector<uint8_t> body;
    hr = ReadWholeList(stream, &body);
    if (hr == NK_S_FALSE)
        return NK_S_OK;
    if (NK_FAILED(hr))
        return hr;
    tLOAD c;
    hr = ReadEpcp(tSPAN{body.data(), static_cast<uint32_t>(body.size())}, c);
    if (NK_FAILED(hr))
        return hr;
    // Everything read: only now does the record change.
    if (c.haveSettings) {
        const tSETTINGS& s = c.settings;
        if (r->pOwner && r->pOwner->props.pVideo) {
            uint32_t& sw = r->pOwner->props.pVideo->dwSwitches;
            sw = (s.flags & 1) ? (sw | EVVIDEO_KEEPASPECT) : (sw & ~uint32_t(EVVIDEO_KEEPASPECT));
        } else {
            r->dwFlags = (s.flags & 1) ? (r->dwFlags | PCF_KEEPASPECT) : (r->dwFlags & ~PCF_KEEPASPECT);
        }
        r->dwFlags = (s.flags & 2) ? (r->dwFlags | PCF_STRETCH) : (r->dwFlags & ~PCF_STRETCH);
        // A zoom of zero or less, also from a chunk too short to hold one, becomes 1.0.
        r->dZoom = s.zoom > 0.0 ? s.zoom : 1.0;
        r->dOffsetX = s.offsetX;
        r->dOffsetY = s.offsetY;
        r->nGrid = s.grid;
        r->nNextPathId = s.nextPathId;
        r->nRevision = s.revision < 1 ? 1 : s.revision;
    }
    if (c.haveState) {
        r->dwFlags = (c.state.maskEnabled & 1) ? (r->dwFlags | PCF_MASKENABLED) : (r->dwFlags & ~PCF_MASKENABLED);
        r->nCurrentList = c.state.currentList == PANCROPLIST_MASK ? PANCROPLIST_MASK : PANCROPLIST_POSITION;
    }
    if (c.positions) {
        SortKeys<tPANCROPKEY>(c.positions);
        // The old keys go only now that their replacement is complete and sorted. Setting
        // c.positions to null afterwards keeps the destructor of c from freeing the list the
        // record now owns.
        PanCrop_ClearList(nullptr, PANCROPLIST_POSITION, r);
        r->pPositionKeys = c.positions;
        c.positions = nullptr;
    }
    if (c.masks) {
        SortKeys<tPANCROPMASKKEY>(c.masks);
        PanCrop_ClearList(nullptr, PANCROPLIST_MASK, r);
        r->pMaskKeys = c.masks;
        c.masks = nullptr;
        // The old path ids belonged to the shapes just cleared; the list is dropped and filled
        // again from the loaded shapes.
        NkList_Destroy(r->pPathIds);
        r->pPathIds = nullptr;
        for (int32_t i = 0; i < r->pMaskKeys->nCount && NK_SUCCEEDED(hr); ++i)
            if (CMaskShape* shape = static_cast<tPANCROPMASKKEY*>(r->pMaskKeys->pItems)[i].pShape) {
                hr = PanCrop_RegisterShapePaths(r, shape);
                // Keeps the next path id above each id in use, so a new path cannot get a number
                // already taken: with a stored counter of 5 and a loaded path 7 it becomes 8.
                for (CMaskPath* p = MaskShape_FirstPath(shape); p; p = MaskShape_NextPath(p))
                    if (PathId(p) + 1 > r->nNextPathId && c.haveSettings)
                        r->nNextPathId = PathId(p) + 1;
            }
    }
    if (c.haveSettings && c.settings.width > 0 && c.settings.height > 0 &&
        (c.settings.width != r->nSourceWidth || c.settings.height != r->nSourceHeight)) {
        // The loaded keys fit the saved size, not the current one. The saved size is put in first
        // and PanCrop_RescaleToMediaSize then goes from it to the current size: saved at 1920 by
        // 1080 with media now 960 by 540, the keys are halved. If the follow flag was off, it is
        // set and the saved size stays, so a later call with the media's size does the scaling.
        const SIZE now = {r->nSourceWidth, r->nSourceHeight};
        r->nSourceWidth = c.settings.width;
        r->nSourceHeight = c.settings.height;
        if (!(r->dwFlags & PCF_FOLLOWMEDIA))
            r->dwFlags |= PCF_FOLLOWMEDIA;
        else
            PanCrop_RescaleToMediaSize(r, &now, 0.0);
    }
    return hr;
}

// ---- the keyframe clipboard: one list "EPCP" holding the copied keys' "POSL" or "MSKL" ----

NKRESULT PanCropKeys_WriteKeys(IStream* stream, const tNKLIST* keys, int32_t list)
{
    if (!stream || !keys || keys->nCount <= 0 || (list != PANCROPLIST_POSITION && list != PANCROPLIST_MASK))
        return NK_E_INVALIDARG;
    const int32_t need = list == PANCROPLIST_MASK ? sizeof(tPANCROPMASKKEY) : sizeof(tPANCROPKEY);
    // Items may be larger than a key but must begin with one.
    if (keys->nItemSize < need)
        return NK_E_INVALIDARG;
    CWriter w;
    size_t outer = w.BeginList(kEpcp);
    if (list == PANCROPLIST_POSITION) {
        // The clip list's items may be larger than a key: copy them out to a list of keys.
        size_t inner = w.BeginList(kPosl);
        for (int32_t i = 0; i < keys->nCount; ++i) {
            // Goes by the list's own item size; indexing the items as an array of keys would step
            // by the key's size and miss the next item when the items are larger.
            const auto& k = *static_cast<const tPANCROPKEY*>(NkList_GetItemAddress(keys, i));
            tPOSK d = {k.h.nTime, {k.h.dwReserved[0], k.h.dwReserved[1]}, k.h.nInterpolation, k.dWidth, k.dHeight,
                       k.dCentreX, k.dCentreY, k.dAngle, k.dRotCentreX, k.dRotCentreY, k.dSmoothness};
            w.Chunk(kPosk, &d, sizeof d);
        }
        w.EndList(inner);
    } else {
        size_t inner = w.BeginList(kMskl);
        for (int32_t i = 0; i < keys->nCount; ++i)
            WriteMaskKey(w, *static_cast<const tPANCROPMASKKEY*>(NkList_GetItemAddress(keys, i)));
        w.EndList(inner);
    }
    w.EndList(outer);
    if (!w.ok)
        return NK_E_OUTOFMEMORY;
    return Stream_WriteExact(stream, w.bytes.data(), static_cast<uint32_t>(w.bytes.size()));
}

NKRESULT PanCropKeys_ReadKeys(tNKLIST* keys, int32_t list, IStream* stream)
{
    if (!keys || !stream || (list != PANCROPLIST_POSITION && list != PANCROPLIST_MASK))
        return NK_E_INVALIDARG;
    const int32_t need = list == PANCROPLIST_MASK ? sizeof(tPANCROPMASKKEY) : sizeof(tPANCROPKEY);
    if (keys->nItemSize < need)
        return NK_E_INVALIDARG;
    std::vector<uint8_t> body;
    NKRESULT hr = ReadWholeList(stream, &body);
    // An empty stream or a list of another type is reported as a wrong argument; damage keeps its
    // own code.
    if (hr == NK_S_FALSE || hr == NK_E_UNEXPECTED)
        return NK_E_INVALIDARG;
    if (NK_FAILED(hr))
        return hr;
    // The first chunk of the body must be the list of the row pasted into.
    if (body.size() < 12)
        return NK_E_INVALIDARG;
    uint32_t head[3];
    std::memcpy(head, body.data(), sizeof head);
    const uint32_t want = list == PANCROPLIST_POSITION ? kPosl : kMskl;
    // The body holds at least 12 bytes here, so the subtraction cannot wrap. The size is counted
    // from byte 8, where the type word stands, and the keys begin at byte 12.
    if (head[0] != kList || head[2] != want || head[1] < 4 || head[1] > body.size() - 8)
        return NK_E_INVALIDARG;
    const tSPAN inner = {body.data() + 12, head[1] - 4};
    tLOAD c;
    hr = NewList(list == PANCROPLIST_POSITION ? &c.positions : &c.masks, need);
    if (NK_SUCCEEDED(hr))
        hr = list == PANCROPLIST_POSITION ? ReadPositionKeys(inner, c.positions) : ReadMaskKeys(inner, c.masks);
    if (NK_FAILED(hr))
        return hr;
    // Everything read: the keys go over to the caller's list, shapes and all.
    tNKLIST* from = list == PANCROPLIST_POSITION ? c.positions : c.masks;
    // One item of the caller's size: the key fills the front and the rest is zero, so the caller's
    // extra fields start out cleared.
    std::vector<uint8_t> item(static_cast<size_t>(keys->nItemSize));
    int32_t moved = 0;
    // The keys are appended in stream order and are not sorted here. If an insert fails, the ones
    // already moved stay in the caller's list, and moved tells which shapes went with them.
    for (; moved < from->nCount; ++moved) {
        std::memset(item.data(), 0, item.size());
        std::memcpy(item.data(), NkList_GetItemAddress(from, moved), static_cast<size_t>(need));
        if (NK_FAILED(hr = NkList_InsertList(keys, -1, item.data(), 1)))
            break;
    }
    if (list == PANCROPLIST_MASK) {
        // Shapes handed over belong to the caller now; those not handed over stay with c.
        auto* k = static_cast<tPANCROPMASKKEY*>(from->pItems);
        for (int32_t i = 0; i < moved; ++i)
            k[i].pShape = nullptr;
    }
    return NK_FAILED(hr) ? hr : NK_S_OK;
}
