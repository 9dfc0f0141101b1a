// Track cooking: the events that show on a track at a time with their fade gains, the transition
// between them, the track's effects, levels, fade to colour and composite records, and the render
// key contributions of everything cooked.
#include "video/cooked.h"
#include "model/keyframe_lanes.h"
#include "model/mask_shape.h"

#include "framework/helpers.h"
#include "framework/mem.h"
#include "include/event.h"
#include "include/segment.h"
#include "model/param_set.h"
#include "model/segments.h"
#include "model/track.h"
#include "model/track_motion.h"
#include "nkvideofx.h"

#include <string.h>

#include <algorithm>
#include <utility>
#include <cmath>

namespace {

// A time up to this many units before a boundary belongs to the next segment.
const int64_t kSegmentSlack = 30;

// The keyframed value at the time, or the caller's fallback when there is no set or the parameter
// is not automated.
float ParamAt(CParamSet* set, int32_t type, int64_t time, float unautomated)
{
    if (!set || !ParamSet_IsAutomated(set, type, 0))
        return unautomated;
    return ParamSet_GetValueAt(set, type, 0, time);
}

// The sign of amount picks the colour and its size the strength: -0.25 gives second at 0.25. The
// colour comes out multiplied by its alpha, in blue, green, red, alpha order. With no fade it
// stays all zero, so the render key, which takes in the colour regardless, does not change with a
// colour that is not in use.
void CookFade(float amount, const tMODELCOLOR& first, const tMODELCOLOR& second, float* outAmount, float colour[4])
{
    memset(colour, 0, 4 * sizeof(float));
    *outAmount = 0;
    if (amount == 0)
        return;
    const tMODELCOLOR& c = amount > 0 ? first : second;
    *outAmount = std::fabs(amount);
    colour[0] = c.b * c.a;
    colour[1] = c.g * c.a;
    colour[2] = c.r * c.a;
    colour[3] = c.a;
}

// The whole output frame, 18.14 fixed point.
RECT WholeFrame(const tRENDERSETTINGS* s)
{
    // 1920 pixels become 31457280; a side must stay below 131072 pixels to fit a 32-bit LONG.
    return RECT{0, 0, static_cast<LONG>(s->format.nEffWidth) << 14, static_cast<LONG>(s->format.nEffHeight) << 14};
}

// A record places the track's frame by the track motion's Position box at the time: a rectangle
// when the box neither turns nor mirrors, else its quad; mode 12 goes to its 3D group whole.
int PlaceRecord(tCOMPOSITEREC* rec, const tRENDERSETTINGS* s, int32_t postCount, const tTRACKMOTION* motion,
                int parent, int64_t time)
{
    // Returns 1 when the picture is placed anywhere but over the whole frame, which TrackCook_Cook
    // turns into field sensitivity. The record's mode and level must be set before the call, since
    // both decide the flags.
    const SIZE out = {s->format.nEffWidth, s->format.nEffHeight};
    const double pixelAspect = s->format.timing.dPixelAspect > 0 ? s->format.timing.dPixelAspect : 1.0;
    // Frame width in units of its height: 1920 x 1080 with square pixels gives 1.778. A parent box
    // measures in frames and gets 0 here.
    const double aspect = parent || out.cy <= 0 ? 0.0 : out.cx * pixelAspect / out.cy;
    tBOUNDINGEDITBOX box;
    if (motion && (motion->dwFlags & TRKMOTION_PRESENT)) {
        TrackMotion_GetBoxAt(&box, motion, parent, TRACKMOTION_POSITION, time, 1, aspect);
    } else {
        box.SetToDefault();
        if (!parent)
            box.size.x = aspect > 0 ? aspect : 1.0;
    }
    static_assert(sizeof(rec->box) >= sizeof(box), "the record holds a motion box");
    memcpy(rec->box, &box, sizeof(box));
    // The whole frame stands unless a plain rectangle replaces it below, so a record drawn by its
    // quad keeps this value.
    rec->rect = WholeFrame(s);
    MotionBox_GetQuad(rec->quad, &box, parent, out, pixelAspect);
    if (rec->mode == 12) {
        // A 3D track: its picture seen in perspective, placed by the whole 3D box.
        MotionBox_GetProjectedQuad(rec->quad, &box, parent, out, pixelAspect);
        rec->flags |= COMPRECF_QUAD | COMPRECF_NEEDED | COMPRECF_PERSPECTIVE;
        return 1;
    }
    // MotionBox_GetRect keeps only two opposite corners, which cannot describe a turned or
    // mirrored picture, so such a box goes by its quad.
    if (box.HasRotation() || box.HasInversion()) {
        rec->flags |= COMPRECF_QUAD | COMPRECF_NEEDED;
        return 1;
    }
    RECT r;
    MotionBox_GetRect(&r, &box, parent, out, pixelAspect);
    const RECT whole = WholeFrame(s);
    // Three units of 1/16384 pixel absorb the rounding of the matrices, so a box that fills the
    // frame is recognised as such. Its rect then stays the exact whole frame.
    constexpr LONG kNear = 3;
    if (std::abs(r.left - whole.left) <= kNear && std::abs(r.top - whole.top) <= kNear &&
        std::abs(r.right - whole.right) <= kNear && std::abs(r.bottom - whole.bottom) <= kNear) {
        // A picture over the whole frame still needs its record when its level, its mode or an
        // effect after it changes the result; otherwise the flag stays off.
        if (rec->level != 1.0f || rec->mode != 4 || postCount > 0)
            rec->flags |= COMPRECF_NEEDED;
        return 0;
    }
    rec->rect = r;
    rec->flags |= COMPRECF_NEEDED;
    return 1;
}

uint32_t AddRect(uint32_t key, const RECT& r)
{
    const int32_t v[4] = {r.left, r.top, r.right, r.bottom};
    return RenderKey_Add(key, v, sizeof(v));
}

// Takes in whatever decides how the record draws. The flags set by PlaceRecord are left out, as
// they follow from the mode, level, placement and post effect count, which reach the key by
// themselves. A new field that changes the picture has to be added here, or two different pictures
// could share a key.
uint32_t AddCompositeRec(const tCOMPOSITEREC* r, uint32_t key)
{
    key = RenderKey_AddValue(key, r->mode);
    key = RenderKey_AddValue(key, r->level);
    key = RenderKey_Add(key, r->box, sizeof(r->box));
    key = AddRect(key, r->rect);
    if (r->mode == -1)
        key = RenderKey_AddValue(key, r->clsid);
    if (r->custom)
        key = RenderKey_AddFilterState(r->custom, key);
    // The count goes in even when it is zero, so a record without effects and one with them differ
    // from this point on.
    const int32_t shadows = r->shadowGlow ? r->shadowGlow->count : 0;
    key = RenderKey_AddValue(key, shadows);
    for (int32_t i = 0; i < shadows; ++i)
        key = RenderKey_AddValue(key, r->shadowGlow->items[i]);
    return RenderKey_Add(key, r->quad, sizeof(r->quad));
}

// The flags go first because they decide which of the later values are added: a generator state or
// a source frame, and the fraction only under rate conversion. A value that its flag leaves out
// cannot change the key.
uint32_t AddEventLayer(const tCOOKEDEVENT* l, uint32_t key)
{
    key = RenderKey_AddValue(key, l->flags);
    key = RenderKey_AddValue(key, l->keyWord);
    if (l->flags & LAYERF_GENSTATE)
        key = RenderKey_AddValue(key, l->genState);
    else
        key = RenderKey_AddValue(key, l->sourceFrame);
    key = RenderKey_AddValue(key, l->frameCount);
    if (l->flags & LAYERF_RATECONVERT)
        key = RenderKey_AddValue(key, l->fraction);
    key = RenderKey_AddValue(key, l->speed);
    key = AddRect(key, l->srcRect);
    key = AddRect(key, l->dstRect);
    key = RenderKey_Add(key, &l->poly, sizeof(l->poly));
    key = AddRect(key, l->clip);
    key = RenderKey_AddFilters(&l->pre, key);
    key = RenderKey_AddFilters(&l->post, key);
    key = RenderKey_AddFilters(&l->media, key);
    key = RenderKey_AddValue(key, l->gain);
    key = RenderKey_AddValue(key, l->peak);
    key = RenderKey_Add(key, &l->desc, sizeof(l->desc));
    key = RenderKey_AddValue(key, l->options);
    return l->mask ? MaskShape_HashInto(static_cast<const CMaskShape*>(l->mask), key) : key;
}

} // namespace

namespace {

// The unit picture's corners placed by a box's matrix (a parent box measures its sizes in frames:
// the unit picture is widened to the frame first), then through the clip space of the field of
// view (0: flat) and the device matrix into output pixels. With a field of view the camera looks
// along +z from where the plane z = 0 just fills the frame.
void BoxCorners(tNKVECTORDP out[4], const tNKMATRIXDP& place, int parent, SIZE output, double pixelAspect,
                double fieldOfView)
{
    const double w = output.cx, h = output.cy > 0 ? output.cy : 1;
    const double aspect = pixelAspect > 0 ? pixelAspect : 1.0;
    tNKMATRIXDP m;
    NkMatrixDP_Identity(&m);
    // Matrices are appended in the order they act on a point: widening, the box, the camera, clip
    // space, then the device. Changing the order would, for example, turn the picture before it
    // has its proper shape.
    if (parent)
        NkMatrixDP_AppendScale(&m, aspect * w / h, 1, 1);
    NkMatrixDP_Append(&m, &place);
    if (fieldOfView > 0) {
        tCAMERASETTINGS camera;
        NkCamera_Init(&camera, fieldOfView, w * aspect / h);
        tNKMATRIXDP view;
        NkCamera_GetMatrix(&camera, &view, 0);
        NkMatrixDP_Append(&m, &view);
    }
    tNKMATRIXDP clip, device;
    Nk3D_CreateClipspaceMatrix(&clip, w, h, aspect, fieldOfView);
    Nk3D_CreateDeviceMatrix(&device, w, h);
    NkMatrixDP_Append(&m, &clip);
    NkMatrixDP_Append(&m, &device);
    // Top left, top right, bottom right, bottom left, with y pointing up. MotionBox_GetRect relies
    // on this order when it takes corners 0 and 2.
    const double unit[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
    for (int i = 0; i < 4; ++i) {
        const tNKVECTORDP v = {unit[i][0], unit[i][1], 0.0, 1.0};
        // The result is left homogeneous; a caller that uses a field of view has to divide by w
        // itself.
        NkVectorDP_Transform(&out[i], &m, &v);
    }
}

} // namespace

// The flat placement: only the box's 2D matrix is used and no camera is applied.
void MotionBox_GetCorners(tNKVECTORDP out[4], const tBOUNDINGEDITBOX* box, int parent, SIZE output, double pixelAspect)
{
    double b[9];
    box->Get2DMatrix(b);
    tNKMATRIXDP place;
    NkMatrixDP_Identity(&place);
    // The first two rows of the 3x3 matrix are spread over the 4x4 one. The slots m[2] and m[6]
    // are skipped and stay zero from the identity, so nothing mixes with z.
    place.m[0] = b[0];
    place.m[1] = b[1];
    place.m[3] = b[2];
    place.m[4] = b[3];
    place.m[5] = b[4];
    place.m[7] = b[5];
    BoxCorners(out, place, parent, output, pixelAspect, 0);
}

// Corners go out with their w beside them and no division, since the placement is flat.
void MotionBox_GetQuad(float out[4][4], const tBOUNDINGEDITBOX* box, int parent, SIZE output, double pixelAspect)
{
    tNKVECTORDP c[4];
    MotionBox_GetCorners(c, box, parent, output, pixelAspect);
    for (int i = 0; i < 4; ++i) {
        out[i][0] = static_cast<float>(c[i].x);
        out[i][1] = static_cast<float>(c[i].y);
        out[i][2] = static_cast<float>(c[i].z);
        out[i][3] = static_cast<float>(c[i].w);
    }
}

// Uses the box's full 3D matrix and the camera, so a corner's w varies with its depth.
void MotionBox_GetProjectedQuad(float out[4][4], const tBOUNDINGEDITBOX* box, int parent, SIZE output,
                                double pixelAspect)
{
    tNKMATRIXDP place;
    NkBox_GetMatrix(box, &place);
    tNKVECTORDP c[4];
    BoxCorners(c, place, parent, output, pixelAspect, kFieldOfView3D);
    for (int i = 0; i < 4; ++i) {
        // Behind the eye a corner is pushed far out rather than flipped.
        const double k = c[i].w > 1e-6 ? 1.0 / c[i].w : 1e6;
        // Position is divided by w, but w itself is kept in the fourth element. With x = 500 and w
        // = 2 the corner lands at 250; with x = 3 and w = -0.5 it goes to 3000000, where a plain
        // division would give -6, on the other side.
        out[i][0] = static_cast<float>(c[i].x * k);
        out[i][1] = static_cast<float>(c[i].y * k);
        out[i][2] = static_cast<float>(c[i].z * k);
        out[i][3] = static_cast<float>(c[i].w);
    }
}

// Holds only for a box that neither turns nor mirrors: corner 0 is then the left and top, corner 2
// the right and bottom. Output pixels become 18.14 fixed point, so 100.25 gives 1642496.
void MotionBox_GetRect(RECT* out, const tBOUNDINGEDITBOX* box, int parent, SIZE output, double pixelAspect)
{
    tNKVECTORDP c[4];
    MotionBox_GetCorners(c, box, parent, output, pixelAspect);
    *out = RECT{static_cast<LONG>(c[0].x * 16384 + 0.5), static_cast<LONG>(c[0].y * 16384 + 0.5),
                static_cast<LONG>(c[2].x * 16384 + 0.5), static_cast<LONG>(c[2].y * 16384 + 0.5)};
}

// The running key both seeds the checksum and is added to it, so the same values in another order
// give another key. Every caller must therefore add its values in a fixed order.
uint32_t RenderKey_Add(uint32_t key, const void* bytes, uint32_t count)
{
    return key + Crc32_Update(key, bytes, count);
}

// Each block's size precedes its bytes, so the bytes of one block cannot pass for those of the
// other, and an empty block's pointer is not touched.
uint32_t RenderKey_AddFilterState(const tCOOKEDFILTER* f, uint32_t key)
{
    key = RenderKey_AddValue(key, f->clsid);
    key = RenderKey_AddValue(key, f->block1Bytes);
    if (f->block1Bytes)
        key = RenderKey_Add(key, f->block1, f->block1Bytes);
    key = RenderKey_AddValue(key, f->block2Bytes);
    if (f->block2Bytes)
        key = RenderKey_Add(key, f->block2, f->block2Bytes);
    // True when there is a second block and it is not the same as the first: 16 bytes against none
    // is false, 16 against 8 is true, and 16 against 16 depends on the contents. Only then does
    // the value between them enter the key.
    const bool differ = (f->block1Bytes != f->block2Bytes && f->block2Bytes) ||
                        (f->block1Bytes == f->block2Bytes && f->block1Bytes &&
                         memcmp(f->block1, f->block2, f->block1Bytes) != 0);
    if (differ)
        key = RenderKey_AddValue(key, f->value);
    key = RenderKey_AddValue(key, f->progress);
    key = RenderKey_AddValue(key, f->flags);
    // A filter that does not vary with time leaves its offset out, so the passing of time alone
    // does not change its key.
    if (f->flags & COOKEDFILTERF_TIMEVARYING)
        key = RenderKey_AddValue(key, f->timeOffset);
    return key;
}

// The leading count keeps neighbouring chains apart: moving a filter from the pre chain to the
// post chain changes the key even though the same filters are added.
uint32_t RenderKey_AddFilters(const tCOOKEDFILTERS* filters, uint32_t key)
{
    key = RenderKey_AddValue(key, filters->count);
    for (int32_t i = 0; i < filters->count; ++i)
        key = RenderKey_AddFilterState(&filters->items[i], key);
    return key;
}

uint32_t RenderKey_AddCookedTrack(const tCOOKEDTRACK* t, uint32_t key)
{
    // A track that is absent, hidden or marked in this way adds nothing, so changes inside it
    // leave the key as it was.
    if (!t || (t->last & 1) || (t->flags & COOKEDF_HIDDEN))
        return key;
    key = RenderKey_AddValue(key, t->flags);
    key = RenderKey_AddValue(key, t->layerCount);
    for (int32_t i = 0; i < t->layerCount; ++i)
        key = AddEventLayer(&t->layers[i], key);
    if (t->transition)
        key = RenderKey_AddFilterState(t->transition, key);
    key = RenderKey_AddFilters(&t->pre, key);
    key = RenderKey_AddFilters(&t->post, key);
    key = RenderKey_AddValue(key, t->fadeAmount);
    key = RenderKey_Add(key, t->fadeColour, sizeof(t->fadeColour));
    key = AddCompositeRec(&t->own, key);
    key = AddCompositeRec(&t->parent, key);
    return RenderKey_AddValue(key, t->depth);
}

// The level x units into a ramp from g0 to g1. Times before the ramp count as its start and times
// after it as its end. A quarter of the way from 0 to 1, curves 1 and -1 give 0.25, 2 gives
// 0.4375, -2 gives 0.0625, 4 gives 0.15625 and -4 gives 0.4375.
float FadeCurve_Evaluate(int64_t x, int64_t length, int32_t c, float g0, float g1)
{
    // An empty ramp is already at its end; this also keeps the division below from a zero length.
    if (length <= 0)
        return g1;
    if (x > length)
        x = length;
    const double h = x < 0 ? 0.0 : static_cast<double>(x) / static_cast<double>(length);
    const double d = g1 - g0;
    switch (c) {
    case 1:
    case -1: return static_cast<float>(g0 + h * d);
    // Curve 2 starts fast and settles, and -2 is its reverse, starting slowly.
    case 2: return static_cast<float>(g1 - (1 - h) * (1 - h) * d);
    case -2: return static_cast<float>(g0 + h * h * d);
    // Curve 4 is flat at both ends and steepest in the middle; -4 is steep at both ends and flat
    // in the middle.
    case 4: return static_cast<float>(g0 + (3 * h * h - 2 * h * h * h) * d);
    case -4: return static_cast<float>(g0 + (3 * h - 6 * h * h + 4 * h * h * h) * d);
    // Any other curve number, 0 included, holds the end level for the whole ramp, even before it
    // starts.
    default: return g1;
    }
}

// Gives back what one cooked filter owns: its two references and its two blocks. The struct itself
// stays with the caller, zeroed, so that clearing it again finds no references to release.
void FrameSource_Clear(tCOOKEDFILTER* f)
{
    if (!f)
        return;
    if (f->plugin)
        f->plugin->Release();
    if (f->instance)
        f->instance->Release();
    Mem_Free(f->block1);
    Mem_Free(f->block2);
    memset(f, 0, sizeof(*f));
}

// Clears the filters before the array that holds them is freed. The count returns to zero, so a
// second call finds no items to clear.
void FilterArray_Free(tCOOKEDFILTERS* filters)
{
    if (!filters)
        return;
    for (int32_t i = 0; i < filters->count; ++i)
        FrameSource_Clear(&filters->items[i]);
    Mem_Free(filters->items);
    filters->items = nullptr;
    filters->count = 0;
}

// Packs the chain's active filters, with their parameter values at the time, into a new array and
// returns how many there are. The caller frees it with FilterArray_Free. The output is emptied
// first, so it may come in uninitialised and is valid on every return.
int32_t FilterArray_Cook(tCOOKEDFILTERS* out, int32_t* fieldSensitive, tNKLIST* chain, int64_t time, int64_t start,
                         int64_t length, double progress, int noEffects, int32_t selection)
{
    out->count = 0;
    out->items = nullptr;
    if (noEffects || !chain || chain->nCount <= 0)
        return 0;
    // Room for the whole chain; filters skipped below just leave the tail unfilled, as n counts
    // only those kept.
    auto* items = static_cast<tCOOKEDFILTER*>(Mem_Alloc(sizeof(tCOOKEDFILTER) * static_cast<size_t>(chain->nCount)));
    if (!items)
        return 0;   // nothing applied
    int32_t n = 0;
    for (int32_t j = 0; j < chain->nCount; ++j) {
        tNKVIDEOFILTERCACHE* c = NkVideoPlugin_GetCache(chain, j);
        if (!c || (c->dwFlags & NKVFC_BYPASSED) || !c->pPlugin)
            continue;
        const bool pre = (c->dwFlags & NKVFC_PRE) != 0, post = (c->dwFlags & NKVFC_POST) != 0;
        // Selection 1 keeps filters marked pre and 2 the others; 4 keeps those marked post and 3
        // the others; 0 keeps both kinds. Cooking one chain with 3 and then 4 therefore puts each
        // active filter in exactly one of the two arrays.
        if ((selection == 1 && !pre) || (selection == 2 && pre) || (selection == 3 && post) || (selection == 4 && !post))
            continue;
        tCOOKEDFILTER& f = items[n];
        // The cooked filter takes references of its own, so it can outlast the chain entry;
        // FrameSource_Clear gives them back.
        f.plugin = c->pPlugin;
        f.plugin->AddRef();
        f.instance = c->pHostAware;
        if (f.instance)
            f.instance->AddRef();
        f.clsid = c->ident;
        f.entry[0] = static_cast<uint32_t>(c->nCookie);
        f.entry[1] = static_cast<uint32_t>(c->nKind);
        f.entry[2] = c->dwFlags;
        f.entry[3] = static_cast<uint32_t>(c->nChangeCount);
        // The parameter values at the time stand for the plug-in's state.
        INkVideoPlugIn* plugin = nullptr;
        // Stays zero when the plug-in lacks the interface, in which case no values are read and
        // the filter is still cooked.
        DWORD params = 0;
        if (SUCCEEDED(c->pPlugin->QueryInterface(IID_INkVideoPlugIn, reinterpret_cast<void**>(&plugin))) && plugin) {
            plugin->GetParamCount(&params);
            plugin->Release();
        }
        // At most 256 values are taken, which bounds the block at 1024 bytes.
        params = std::min<DWORD>(params, 256);
        if (params) {
            auto* values = static_cast<float*>(Mem_Alloc(params * sizeof(float)));
            if (values) {
                // Keyframe times count from start. A parameter that cannot be read becomes 0, so
                // no unset bytes reach the render key.
                for (DWORD p = 0; p < params; ++p)
                    if (NkVideoKeyframe_GetParamAt(c, p, time - start, &values[p]) < 0)
                        values[p] = 0;
                f.block1 = values;
                f.block1Bytes = params * sizeof(float);
            }
        }
        f.progress = progress;
        f.timeOffset = time - start;
        (void)length;
        ++n;
    }
    (void)fieldSensitive;
    // Every filter was bypassed or deselected: the array goes at once, and the output keeps the
    // empty state set at the top.
    if (!n) {
        Mem_Free(items);
        return 0;
    }
    out->items = items;
    out->count = n;
    return n;
}

// The record's 2D shadow and glow that are on at the time (none: no list), each placed by its own
// box, which is relative to the Position box.
NKRESULT CookShadowGlow(tCOMPOSITEREC* rec, const tRENDERSETTINGS* s, const tTRACKMOTION* motion, int parent,
                        int64_t time)
{
    // Built on the stack and copied to the heap only if an effect is on, so a record without any
    // keeps a null pointer.
    tSHADOWGLOWLIST list = {};
    const SIZE out = {s->format.nEffWidth, s->format.nEffHeight};
    const double pixelAspect = s->format.timing.dPixelAspect > 0 ? s->format.timing.dPixelAspect : 1.0;
    const double aspect = parent || out.cy <= 0 ? 0.0 : out.cx * pixelAspect / out.cy;
    // The fixed order puts the shadow ahead of the glow in the list.
    for (int32_t kind : {TRACKMOTION_SHADOW, TRACKMOTION_GLOW}) {
        if (!TrackMotion_IsEffectEnabled(motion, kind))
            continue;
        tTRACKMOTIONFX fx = {};
        TrackMotion_GetEffectParamsAt(&fx, motion, kind, time);
        tSHADOWGLOWREC& r = list.items[list.count++];
        memcpy(r.params.colour, fx.afColor, sizeof(r.params.colour));
        r.params.blur = fx.dBlur;
        r.params.intensity = fx.dIntensity;
        r.params.kind = kind == TRACKMOTION_SHADOW ? SHADOWGLOW_SHADOW : SHADOWGLOW_GLOW;
        tBOUNDINGEDITBOX box;
        if (!TrackMotion_Evaluate(&box, nullptr, motion, parent, kind, time, 1, aspect)) {
            // No key of its own: the default offset, still relative to the Position box.
            tBOUNDINGEDITBOX position, relative;
            // The default box is relative, so the position at this time is fetched and the two are
            // merged.
            TrackMotion_GetBoxAt(&position, motion, parent, TRACKMOTION_POSITION, time, 0, aspect);
            TrackMotion_DefaultBox(&relative, nullptr, parent, kind);
            box = position;
            box.Merge(position, relative);
        }
        MotionBox_GetQuad(r.quad, &box, parent, out, pixelAspect);
        // The rectangle below is filled either way; this tells whether the box needs its quad
        // instead.
        r.byQuad = box.HasRotation() || box.HasInversion() ? 1 : 0;
        RECT fixed;
        MotionBox_GetRect(&fixed, &box, parent, out, pixelAspect);
        // Adding 8192, half a pixel, before the shift rounds to the nearest whole pixel: 100.5 is
        // 1646592 and becomes 101.
        r.rect = RECT{(fixed.left + 8192) >> 14, (fixed.top + 8192) >> 14, (fixed.right + 8192) >> 14,
                      (fixed.bottom + 8192) >> 14};
    }
    if (!list.count)
        return NK_S_OK;
    // One flat block with nothing of its own to release, so TrackCook_Free simply frees it. On
    // failure the pointer is left null and the error goes back.
    rec->shadowGlow = static_cast<tSHADOWGLOWLIST*>(Mem_Alloc(sizeof(tSHADOWGLOWLIST)));
    if (!rec->shadowGlow)
        return NK_E_OUTOFMEMORY;
    *rec->shadowGlow = list;
    return NK_S_OK;
}

// The cooked track must come in zeroed: several members, such as the transition, are written only
// in some cases, and TrackCook_Free frees whatever is set. After an error the parts cooked so far
// are still owned by it, so TrackCook_Free is needed then too.
NKRESULT TrackCook_Cook(tCOOKEDTRACK* ct, tPROJECT* project, tTRACK* track, const tRENDERSETTINGS* s, int64_t t,
                        int64_t frameTime, int32_t fieldMode, int noEffects)
{
    CParamSet* params = track->pParamSet;
    const tVIDEOTRACKBLOCK& vb = track->block.video;
    // Segment and layers.
    const int32_t si = Track_FindSegmentAt(track, t + kSegmentSlack);
    // No segment at the time means no layers and no transition; the track's effects, levels and
    // records are cooked all the same.
    const tSEGMENT* seg = si >= 0 ? Track_GetSegment(track, si) : nullptr;
    const tSEGMENT* next = seg ? Track_GetSegment(track, si + 1) : nullptr;
    // A segment ends where the next one starts, so the last one shows no events. With a boundary
    // at 1000, time 970 already belongs to the segment starting there, while 969 does not.
    if (seg && next && seg->nStart <= t + kSegmentSlack && t + kSegmentSlack < next->nStart) {
        const int64_t start = seg->nStart, end = next->nStart;
        const bool fadeOut = (seg->dwLayer & SEGLAYER_FADEOUT) != 0;
        tEVENT* a = seg->pA;
        tEVENT* b = seg->pB;
        const bool aShows = a && !(a->dwFlags & EVF_MUTE);
        const bool bShows = b && !(b->dwFlags & EVF_MUTE);
        float ga = 0, pa = 0, gb = 0, pb = 0;
        if (a) {
            // The slack counts here as well, so the ramp is measured from the same shifted time
            // that chose the segment.
            ga = FadeCurve_Evaluate(t + kSegmentSlack - start, end - start, seg->pSlotA->nCurve, seg->pSlotA->fStartLevel,
                                    seg->pSlotA->fEndLevel);
            pa = std::max(seg->pSlotA->fStartLevel, seg->pSlotA->fEndLevel);
        }
        if (b) {
            // An event that ends inside the segment finishes its ramp at its own end, and later
            // times hold the end level, which is kept from going below zero.
            const int64_t bEnd = std::min(end, b->nStart + b->nLength);
            gb = std::max(0.0f, FadeCurve_Evaluate(t + kSegmentSlack - start, bEnd - start, seg->pSlotB->nCurve,
                                                   seg->pSlotB->fStartLevel, seg->pSlotB->fEndLevel));
            pb = std::max(seg->pSlotB->fStartLevel, seg->pSlotB->fEndLevel);
        }
        struct {
            tEVENT* e;
            float g, p;
            bool fadeOutFlag;
        } order[2];
        int32_t count = 0;
        // An event showing alone carries the fade-out mark when a is leaving, or when b is the one
        // left on a fade-in stretch. With both showing, neither is marked.
        if (aShows && !bShows) {
            order[count++] = {a, ga, pa, fadeOut};
        } else if (!aShows && bShows) {
            order[count++] = {b, gb, pb, !fadeOut};
        } else if (aShows && bShows) {
            // The layer order follows the direction: a comes first on a fade-out stretch, b first
            // otherwise.
            if (fadeOut) {
                order[count++] = {a, ga, pa, false};
                order[count++] = {b, gb, pb, false};
            } else {
                order[count++] = {b, gb, pb, false};
                order[count++] = {a, ga, pa, false};
            }
        }
        for (int32_t i = 0; i < count; ++i) {
            tCOOKEDEVENT& l = ct->layers[i];
            // An event at zero gain also passes a peak of zero, so its ramp's highest level does
            // not reach the cooked layer.
            NKRESULT hr = EventCook_Cook(&l, &ct->fieldSensitive, s, project, order[i].e, order[i].g,
                                         order[i].g > 0 ? order[i].p : 0.0f, t, frameTime, noEffects, fieldMode);
            if (NK_FAILED(hr))
                return hr;
            if (count == 1 && order[i].fadeOutFlag)
                l.flags |= LAYERF_FADEOUT;
            // Raised only after a layer has cooked, so TrackCook_Free goes over finished layers
            // only.
            ct->layerCount = i + 1;
        }
        // The transition of the stretch: a's fade-out chain on a fade-out stretch, else its fade-in.
        tEVENT* te = count == 2 ? a : (count == 1 ? order[0].e : nullptr);
        // With two events showing, a's transition applies whatever the curve; an event on its own
        // needs a curve other than 0 in slot A.
        if (te && te->props.pVideo && (count == 2 || seg->pSlotA->nCurve != 0)) {
            tNKLIST* chain = fadeOut ? te->props.pVideo->pFadeOutTransition : te->props.pVideo->pFadeInTransition;
            const double progress = end > start ? static_cast<double>(t - start) / static_cast<double>(end - start) : 0;
            tCOOKEDFILTERS tr;
            if (FilterArray_Cook(&tr, &ct->fieldSensitive, chain, t, start, end - start, progress, noEffects, 0) > 0) {
                // One transition: the first of the chain; the rest are not drawn here.
                ct->transition = static_cast<tCOOKEDFILTER*>(Mem_Alloc(sizeof(tCOOKEDFILTER)));
                if (ct->transition) {
                    *ct->transition = tr.items[0];
                    // The filter's references and blocks now belong to the copy. Zeroing the
                    // source keeps FilterArray_Free from releasing them a second time while it
                    // clears the rest of the chain. If the allocation failed, the first filter is
                    // released there too and the track has no transition.
                    memset(&tr.items[0], 0, sizeof(tr.items[0]));
                }
                FilterArray_Free(&tr);
                // The slack can choose a segment up to 30 units before it starts, so the elapsed
                // time is held at zero.
                ct->transitionTime = std::max<int64_t>(0, t - start);
            }
        }
    }
    // Effects, levels, fade, modes.
    FilterArray_Cook(&ct->pre, &ct->fieldSensitive, vb.pFxChain, t, 0, -1, 0, noEffects, 3);
    FilterArray_Cook(&ct->post, &ct->fieldSensitive, vb.pFxChain, t, 0, -1, 0, noEffects, 4);
    // Automation multiplies the track's fixed level: 0.5 on a level of 0.8 gives 0.4. The parent
    // level has no automation here.
    ct->own.level = ParamAt(params, PARAM_COMPOSITE, t, 1.0f) * vb.composite.fLevel;
    ct->parent.level = vb.parentComposite.fLevel;
    CookFade(ParamAt(params, PARAM_FADETOCOLOR, t, 0.0f), vb.fadeTop, vb.fadeBottom, &ct->fadeAmount, ct->fadeColour);
    // Modes and levels have to be in place before PlaceRecord reads them further down.
    ct->own.mode = vb.composite.nMode;
    ct->parent.mode = vb.parentComposite.nMode;
    if (ct->own.mode == -1)
        ct->own.clsid = vb.composite.clsidCompositor;
    if (ct->parent.mode == -1)
        ct->parent.clsid = vb.parentComposite.clsidCompositor;
    // A custom compositor: the first effect of the record's compositor chain.
    for (auto [rec, chain] : {std::pair<tCOMPOSITEREC*, tNKLIST*>{&ct->own, vb.composite.pCompositorChain},
                              std::pair<tCOMPOSITEREC*, tNKLIST*>{&ct->parent, vb.parentComposite.pCompositorChain}}) {
        if (rec->mode != COMPOSITE_CUSTOM || !chain)
            continue;
        tCOOKEDFILTERS custom;
        if (FilterArray_Cook(&custom, &ct->fieldSensitive, chain, t, 0, -1, 0, noEffects, 0) > 0) {
            rec->custom = static_cast<tCOOKEDFILTER*>(Mem_Alloc(sizeof(tCOOKEDFILTER)));
            if (rec->custom) {
                *rec->custom = custom.items[0];
                // Ownership moves to the record as it does for the transition above, and the
                // zeroed slot is then harmless to free.
                memset(&custom.items[0], 0, sizeof(custom.items[0]));
            }
            FilterArray_Free(&custom);
        }
    }
    ct->depth = track->nNestingDepth;
    // The single | is deliberate in effect: both calls must run, and || would leave the parent
    // record unplaced whenever the track's own record returns 1. The post chain must already be
    // cooked, as its count decides whether a whole-frame record is needed.
    if (PlaceRecord(&ct->own, s, ct->post.count, &vb.motion, 0, t) | PlaceRecord(&ct->parent, s, 0, &vb.parentMotion, 1, t))
        ct->fieldSensitive = 1;
    ct->own.effectWidth = ct->parent.effectWidth = s->format.nEffWidth;
    ct->own.effectHeight = ct->parent.effectHeight = s->format.nEffHeight;
    // The parent's effects are cooked only if the track's own succeeded, and the first error is
    // what the caller gets.
    NKRESULT hr = CookShadowGlow(&ct->own, s, &vb.motion, 0, t);
    if (NK_SUCCEEDED(hr))
        hr = CookShadowGlow(&ct->parent, s, &vb.parentMotion, 1, t);
    return hr;
}

// Releases everything the cooked track owns but not the struct itself. Pointers and counts are
// reset on the way, so a repeated call finds none of the layers, filters or records to release
// again.
void TrackCook_Free(tCOOKEDTRACK* ct)
{
    if (!ct)
        return;
    for (int32_t i = 0; i < ct->layerCount; ++i)
        EventCook_Free(&ct->layers[i]);
    ct->layerCount = 0;
    if (ct->transition) {
        // The filter's references and blocks go first, since freeing the struct alone would leak
        // them.
        FrameSource_Clear(ct->transition);
        Mem_Free(ct->transition);
        ct->transition = nullptr;
    }
    FilterArray_Free(&ct->pre);
    FilterArray_Free(&ct->post);
    for (tCOMPOSITEREC* r : {&ct->own, &ct->parent}) {
        Mem_Free(r->shadowGlow);
        r->shadowGlow = nullptr;
        if (r->custom) {
            FrameSource_Clear(r->custom);
            Mem_Free(r->custom);
            r->custom = nullptr;
        }
    }
}
