// The slice builder: the project's output stage, a copy of its compositing tree with every track
// cooked, pruned of what cannot be seen; and the render key of a slice.
#include "video/render_slice.h"

#include "nkfileio.h"

#include "include/media.h"
#include "media/media.h"
#include "video/prerender_cache.h"
#include "video/scene3d.h"
#include "include/prefs.h"

#include <algorithm>

#include "model/param_set.h"
#include "model/project.h"
#include "model/project_lock.h"
#include "include/event.h"
#include "model/event_groups.h"
#include "model/track.h"

#include <string.h>

#include <cmath>
#include <new>

namespace {

// Adds a half and truncates toward zero, so it rounds to nearest for values from zero up: at 30
// frames a second frame 1 starts at 333333.33 units of 100 ns and becomes 333333.
int64_t Nearest(double v)
{
    return static_cast<int64_t>(v + 0.5);
}

// What CookNode needs at each node of the walk. RenderSlice_Build ignores the walk's own result
// and reads hr afterwards, so CookNode has to store a failure here as well as return it.
struct tCOOKCTX {
    tPROJECT* project;
    const tRENDERSETTINGS* settings;
    int64_t start;
    int64_t frameTime;
    int32_t fieldMode;
    int bypass;
    NKRESULT hr;
};

// The one way a cooked track is destroyed, also handed to CompositeTree_FreeNode as its callback.
// The 3D objects and the cooked contents go first, because they are reached through fields of the
// record that delete takes away.
void FreeCooked(tCOOKEDTRACK* ct)
{
    RenderSlice_FreeCooked3D(ct);
    TrackCook_Free(ct);
    delete ct;
}

// Gives a node its cooked record. A track that is missing, not video or muted still gets one,
// flagged hidden, and stays in the tree until CompositeTree_PruneInvisible removes it, so the walk
// itself never changes the tree's shape.
int32_t CookNode(tCOMPOSITENODE* node, void* context, intptr_t)
{
    auto* c = static_cast<tCOOKCTX*>(context);
    auto* ct = new (std::nothrow) tCOOKEDTRACK();
    if (!ct)
        return c->hr = NK_E_OUTOFMEMORY;
    // From here the tree owns the record, and the early returns below need no cleanup of their
    // own.
    node->cooked = ct;
    if (node->trackId == -1) {
        ct->last |= 1;
        return 0;
    }
    tTRACK* t = Project_FindTrackById(c->project, static_cast<uint32_t>(node->trackId));
    if (!t || t->nType != TRACKTYPE_VIDEO) {
        ct->flags |= COOKEDF_HIDDEN;
        return 0;
    }
    // Mute is either the track's own flag or an automated parameter. The automation is read at
    // frameTime, not at the slice's start, and any value but 0 mutes.
    const bool muted = (t->dwFlags & TRKF_EFFECTIVEMUTE) ||
                       (t->pParamSet && ParamSet_IsAutomated(t->pParamSet, PARAM_MUTE, 0) &&
                        ParamSet_GetValueAt(t->pParamSet, PARAM_MUTE, 0, c->frameTime) != 0);
    if (muted) {
        ct->flags |= COOKEDF_HIDDEN;
        return 0;
    }
    NKRESULT hr = TrackCook_Cook(ct, c->project, t, c->settings, c->start, c->frameTime, c->fieldMode, c->bypass);
    if (NK_FAILED(hr)) {
        // The record is freed and also detached. Left on the node, it would be freed a second time
        // when the caller frees the slice after the failure.
        FreeCooked(ct);
        node->cooked = nullptr;
        return c->hr = hr;
    }
    return 0;
}

// Chains the node's cooked record into the running key. The result depends on what was added
// before, so the order of the walk is part of the key.
int32_t KeyNode(tCOMPOSITENODE* node, void* context, intptr_t)
{
    auto* key = static_cast<uint32_t*>(context);
    *key = RenderKey_AddCookedTrack(node->cooked, *key);
    return 0;
}

// Counts into the int32_t that the context points to and does not reset it; the caller supplies a
// zeroed counter.
int32_t CountSensitive(tCOMPOSITENODE* node, void* context, intptr_t)
{
    if (node->cooked && node->cooked->fieldSensitive)
        ++*static_cast<int32_t*>(context);
    return 0;
}

// A pre-order walk (parent, then children top first) for the key.
void WalkPreOrder(tCOMPOSITENODE* node, uint32_t* key)
{
    KeyNode(node, key, 0);
    if (node->children)
        for (tCOMPOSITENODE& c : *node->children)
            WalkPreOrder(&c, key);
}

// Tells whether a cooked track adds nothing to the picture. Only the listed modes qualify: with
// another mode a track counts as visible even at level 0 or without layers. A track without layers
// still shows if it has a fade amount and a fade colour with alpha.
bool Invisible(const tCOOKEDTRACK* t)
{
    const int32_t m = t->own.mode;
    if (m != 0 && m != 1 && m != 2 && m != 4 && m != 12)
        return false;
    const bool fade = t->fadeAmount > 0 && t->fadeColour[3] != 0;
    return t->own.level == 0 || (t->layerCount == 0 && !fade);
}

// Frees the child's whole subtree before erasing its entry, since erasing the entry does not run
// FreeCooked. The erase shifts later siblings down by one, so callers go through the indexes from
// the end. The parent is flagged as a group, which HandDown reads to treat a parent that has lost
// its children as a group still.
void RemoveChild(tCOMPOSITENODE* parent, size_t i)
{
    tCOMPOSITENODE& c = (*parent->children)[i];
    CompositeTree_FreeNode(&c, FreeCooked);
    parent->children->erase(parent->children->begin() + static_cast<std::ptrdiff_t>(i));
    parent->flags |= CNODEF_GROUP;
}

// Tells whether a node hides all that lies under it in a frame of W by H pixels. The test leans to
// false: a wrong true would delete visible tracks, while a wrong false only costs rendering time.
// Nodes placed in 3D never qualify, as their layer rectangles do not say where the picture lands.
bool CoversOpaquely(const tCOMPOSITENODE& n, int32_t W, int32_t H)
{
    const tCOOKEDTRACK* t = n.cooked;
    if (!t || (n.kind & (CNODEKIND_PARENT3D | CNODEKIND_OWN3D)) || t->layerCount == 0)
        return false;
    // In a transition each layer has to be opaque by itself. Otherwise the opacities are added up,
    // so layers of 0.6 and 0.4 reach the limit together while 0.6 and 0.3 do not.
    float sum = 0;
    for (int32_t i = 0; i < t->layerCount; ++i) {
        const float o = EventLayer_GetOpacity(&t->layers[i]);
        if (t->transition && o < 0.99999f)
            return false;
        sum += o;
    }
    if (!t->transition && sum < 0.99999f)
        return false;
    if ((t->own.mode != 0 && t->own.mode != 4) || t->own.level < 0.99999f)
        return false;
    // A node with children is also composited through its parent record and its post filters, and
    // either can let the background through.
    if (!CompositeNode_IsLeaf(&n)) {
        if (t->parent.mode != 0 && t->parent.mode != 4)
            return false;
        for (int32_t i = 0; i < t->post.count; ++i)
            if (t->post.items[i].flags & COOKEDFILTERF_TRANSPARENT)
                return false;
    }
    // Every layer's destination covers the frame's corners inset by 0.02 pixel.
    const double inset = 0.02 * 16384;
    for (int32_t i = 0; i < t->layerCount; ++i) {
        const RECT& d = t->layers[i].dstRect;
        if (d.left > inset || d.top > inset || d.right < W * 16384.0 - inset || d.bottom < H * 16384.0 - inset)
            return false;
    }
    return true;
}

} // namespace

bool CompositeTree_PruneInvisible(tCOMPOSITENODE* node)
{
    bool removed = false;
    // The flag is rebuilt by each call: cleared here and set again by RemoveChild only if this
    // node loses a child.
    node->flags &= ~CNODEF_GROUP;
    if (!node->children)
        return false;
    // Goes from the last child to the first, so that an erase moves only entries already handled.
    // A child is judged before its own children are pruned, so a group that is emptied during this
    // call stays in the tree.
    for (size_t i = node->children->size(); i-- > 0;) {
        tCOMPOSITENODE& c = (*node->children)[i];
        const tCOOKEDTRACK* t = c.cooked;
        if (!t || (t->flags & COOKEDF_HIDDEN) || (c.children->empty() && Invisible(t))) {
            RemoveChild(node, i);
            removed = true;
        } else {
            removed |= CompositeTree_PruneInvisible(&c);
        }
    }
    return removed;
}

bool CompositeTree_PruneBelowOpaque(tCOMPOSITENODE* root, int32_t width, int32_t height)
{
    if (!root->children || root->children->size() < 2)
        return false;
    // Children are stored top first, so the first one that covers the frame hides every later one.
    // With children A, B and C and B covering, C goes and A and B stay. Only direct children of
    // the root are tested.
    for (size_t i = 0; i < root->children->size(); ++i) {
        if (!CoversOpaquely((*root->children)[i], width, height))
            continue;
        bool removed = false;
        // RemoveChild sets the group flag on the root, so its earlier state is kept to be restored
        // below.
        const bool hadGroup = (root->flags & CNODEF_GROUP) != 0;
        for (size_t k = root->children->size(); k-- > i + 1;) {
            RemoveChild(root, k);
            removed = true;
        }
        if (!hadGroup)
            root->flags &= ~CNODEF_GROUP;   // the root composites anyway
        return removed;
    }
    return false;
}

namespace {

// The slice shows one frame of the prerendered file that covers its start: false (the slice as it
// was) when there is none or its video cannot be read.
bool BuildPrerendered(tRENDERSLICE* slice, tPROJECT* project, const tRENDERSETTINGS* s, int64_t start)
{
    // The caller holds the project lock, which this lookup and the reads of the media's stream
    // rely on.
    tPRERENDERFILE* e = PrerenderCache_Lookup(project, start);
    tMEDIA* media = e ? e->pMedia : nullptr;
    tMEDIASTREAM* stream = media && !(media->dwFlags & MEDIAF_OFFLINE) ? Media_FindStream(media, MEDIASTREAM_VIDEO)
                                                                       : nullptr;
    INkVideoStream* reader = nullptr;
    if (!stream || NK_FAILED(Stream_GetVideoInterface(stream, &reader)) || !reader)
        return false;
    const double rate = stream->video.desc.dFrameRate > 0 ? stream->video.desc.dFrameRate : 25.0;
    // The 30 units (3 microseconds) make up for the start having been rounded. At 30 frames a
    // second frame 1 starts at 333333, which gives 0.999999 and would truncate to frame 0; 333363
    // gives 1.00009 and frame 1. The result is then kept inside the stream.
    int64_t d = std::max<int64_t>(0, start - e->nStart + 30);
    if (stream->tLength > 0)
        d = std::min<int64_t>(d, stream->tLength - 1);
    // Smaller reads in the preview qualities, as the event layers read.
    int32_t g = 1;
    if (s->format.bPreviewMode) {
        // The divisor stays between 1 and 8, and draft doubles it. At preview quality and below it
        // can grow further with the picture's height: a source 1080 high for an effective height
        // of 270 is read at a quarter.
        g = std::clamp(s->format.nDivisorX * (s->format.nEffQuality == VIDEOQUALITY_DRAFT ? 2 : 1), 1, 8);
        const BITMAPINFO* f = stream->video.pFormat;
        const int32_t h = f ? std::abs(f->bmiHeader.biHeight) : 0;
        if (s->format.nEffQuality <= VIDEOQUALITY_PREVIEW && s->format.nEffHeight > 0)
            g = std::min(8, std::max(g, h / s->format.nEffHeight));
    }
    // A reader that does not take the reduced scale is put back to full size. The format is asked
    // for only afterwards, because the slice has to record the size that is really delivered.
    if (reader->SetPreviewScale(1.0 / g) != S_OK)
        reader->SetPreviewScale(1.0);
    BITMAPINFOHEADER delivered = {};
    uint32_t size = 0, size2 = 0;
    reader->GetFormat(&delivered, sizeof(delivered), &size, nullptr, 0, &size2);
    slice->sourceReader = reader;   // the interface's own reference
    // The time in the file, in 100 ns units, becomes a frame index by truncation, at the file's
    // own rate and not the project's.
    slice->sourceFrame = static_cast<int64_t>(static_cast<double>(d) * 1e-7 * rate);
    slice->sourceFormat = stream->video.desc;
    slice->sourceWidth = delivered.biWidth;
    slice->sourceHeight = std::abs(delivered.biHeight);
    slice->flags |= SLICEF_SINGLESOURCE;
    slice->outputWidth = s->format.nEffWidth;
    slice->outputHeight = s->format.nEffHeight;
    return true;
}

} // namespace

NKRESULT RenderSlice_Build(tRENDERSLICE* slice, tPROJECT* project, const tRENDERSETTINGS* s, int64_t sliceFrame,
                           int64_t frame, int32_t fieldMode, int halfFrameShift, int allowPrerender,
                           int fullProcessing)
{
    // Zeroing first makes the slice fit for RenderSlice_Free at each of the failure returns below,
    // and starts the counters and flags at 0.
    memset(slice, 0, sizeof(*slice));
    const double r = s->format.timing.dFrameRate > 0 ? s->format.timing.dFrameRate : 25.0;
    tCOOKCTX c = {};
    c.project = project;
    c.settings = s;
    c.start = Nearest(static_cast<double>(sliceFrame) / r * 1e7);
    c.frameTime = Nearest(static_cast<double>(frame) / r * 1e7);
    // Kept for sampleIndex, so that both fields of a frame get the same index.
    const int64_t unshifted = c.start;
    if (halfFrameShift) {
        // Half a frame in 100 ns units: at 25 frames a second that is 200000, or 20 ms. Both times
        // move together, so their distance stays the same.
        c.start += static_cast<int64_t>(5000000.0 / r);
        c.frameTime += static_cast<int64_t>(5000000.0 / r);
    }
    c.fieldMode = fieldMode;
    c.bypass = !fullProcessing;
    slice->fieldMode = fieldMode;
    slice->startTime = c.start;
    // Held until the function returns. The slice must then be complete in itself, as it is
    // rendered without the lock.
    CProjectLock lock(project, 0);
    // A prerendered slice ends here with no cooked tree, camera, output effects or fade; fieldMode
    // and startTime are already set above.
    if (allowPrerender && BuildPrerendered(slice, project, s, c.start))
        return NK_S_OK;
    // The output stage.
    static_assert(sizeof(slice->camera) == sizeof(tCAMERASETTINGS), "the slice holds the camera");
    memcpy(slice->camera, &project->camera, sizeof(slice->camera));
    // The small addition keeps the rounded start from truncating to the frame before: at 30 frames
    // a second 333333 gives 0.999999, and with it 1.000009, so index 1.
    slice->sampleIndex = static_cast<int64_t>(static_cast<double>(unshifted) * 1e-7 * r + 0.00001);
    const bool bypassed = (s->format.dwOptionsB & VIDEOOPT_SWITCH) != 0;
    // While another track type is soloed the output's effects and fade are left out; its size is
    // still the frame's, or nothing below would be drawn.
    const bool soloElsewhere = g_Prefs.typeSolo != 0 && g_Prefs.typeSolo != 3;
    if (!bypassed && fullProcessing && !soloElsewhere) {
        int32_t sensitive = 0;
        FilterArray_Cook(&slice->outputFx, &sensitive, project->pOutputFx, c.start, 0, -1, 0, 0, 0);
    }
    slice->outputWidth = s->format.nEffWidth;
    slice->outputHeight = s->format.nEffHeight;
    if (!bypassed && !soloElsewhere) {
        CParamSet* ps = Project_GetParamSet(project);
        const float v = ps && ParamSet_IsAutomated(ps, PARAM_FADETOCOLOR, 0)
                            ? ParamSet_GetValueAt(ps, PARAM_FADETOCOLOR, 0, c.start)
                            : 0.0f;
        // The sign picks the colour and the magnitude the strength: -0.25 fades a quarter of the
        // way to fadeBottom. The colour is stored blue first and already multiplied by its alpha.
        if (v != 0) {
            const tMODELCOLOR& col = v < 0 ? s->format.fadeBottom : s->format.fadeTop;
            slice->fadeAmount = std::fabs(v);
            slice->fadeColour[0] = col.b * col.a;
            slice->fadeColour[1] = col.g * col.a;
            slice->fadeColour[2] = col.r * col.a;
            slice->fadeColour[3] = col.a;
        }
    }
    // The tree: a copy of the project's, or built from the tracks when it has none yet.
    const tCOMPOSITENODE* own = CompositeTree_GetProjectTree(project);
    NKRESULT hr = own ? CompositeTree_Clone(&slice->tree, own) : CompositeTree_BuildForProject(&slice->tree, project);
    if (NK_FAILED(hr))
        return hr;
    c.hr = NK_S_OK;
    // Cooking has to come before pruning, since both prune steps judge a node by its cooked
    // record.
    CompositeTree_VisitPostOrder(&slice->tree, CookNode, &c, 0, 0, nullptr);
    if (NK_FAILED(c.hr))
        return c.hr;
    const bool a = CompositeTree_PruneInvisible(&slice->tree);
    const bool b = CompositeTree_PruneBelowOpaque(&slice->tree, slice->outputWidth, slice->outputHeight);
    if (a || b)
        CompositeTree_RemarkGroups(&slice->tree, project);
    // These walks come after pruning, so removed tracks are not counted. Prepare3D follows for the
    // same reason: it then makes samplers and scenes only for nodes that are left.
    int32_t counter = 0;
    CompositeTree_VisitPostOrder(&slice->tree, nullptr, nullptr, 0, 0, &counter);
    CompositeTree_VisitPostOrder(&slice->tree, CountSensitive, &slice->fieldSensitiveNodes, 0, 0, nullptr);
    hr = RenderSlice_Prepare3D(slice);
    if (NK_FAILED(hr))
        return hr;
    // The images effects sample by slot, linearised for the rasteriser's gamma at Good and Best.
    CTextureSource* textures = nullptr;
    hr = CTextureSource::Create(slice, g_Prefs.applyGammaCorrectionIn3DRasterizer && s->format.nEffQuality >= 3,
                                &textures);
    if (NK_FAILED(hr))
        return hr;
    slice->textureSource = textures;
    return NK_S_OK;
}

NKRESULT RenderSlice_BuildClipboardImage(const tRENDERSETTINGS* s, tRENDERSLICELIST* list, INkVideoStream* source)
{
    // Every clipboard slice is new: the clipboard may have changed under the same frame.
    static std::atomic<int64_t> s_Serial{0};
    // The old slices go first, so every failure below leaves the list empty or with one slice that
    // RenderSliceList_Free can take.
    RenderSliceList_Free(list);
    if (!source)
        return NK_E_POINTER;
    try {
        list->emplace_back();
    } catch (const std::bad_alloc&) {
        return NK_E_OUTOFMEMORY;
    }
    tRENDERSLICE& slice = list->back();
    memset(&slice, 0, sizeof(slice));
    BITMAPINFOHEADER header = {};
    uint32_t size = 0, formatSize = 0;
    const HRESULT hr = source->GetFormat(&header, sizeof(header), &size, &slice.sourceFormat, sizeof(slice.sourceFormat),
                                         &formatSize);
    if (FAILED(hr))
        return hr;
    // The slice holds its own reference, which RenderSlice_Free gives back only when
    // SLICEF_SINGLESOURCE is set. Reader and flag are therefore set together, and only after
    // GetFormat has succeeded.
    source->AddRef();
    slice.sourceReader = source;
    slice.flags = SLICEF_SINGLESOURCE | SLICEF_CLIPBOARD;
    // The serial goes into the render key as the frame number, so two clipboard slices differ even
    // with the same reader and size.
    slice.sourceFrame = ++s_Serial;
    slice.sourceWidth = header.biWidth;
    // A DIB header has a negative height when its rows run top down; the slice stores the plain
    // size.
    slice.sourceHeight = header.biHeight < 0 ? -header.biHeight : header.biHeight;
    slice.outputWidth = s->format.nEffWidth;
    slice.outputHeight = s->format.nEffHeight;
    return NK_S_OK;
}

NKRESULT RenderSlice_BuildEditPreview(tPROJECT* project, const tRENDERSETTINGS* s, tRENDERSLICELIST* list,
                                      int64_t firstId, int32_t firstEdge, int64_t secondId, int32_t secondEdge)
{
    RenderSliceList_Free(list);
    CProjectLock lock(project, 0);
    tEVENT* events[2] = {EventGroup_FindEventById(project, nullptr, static_cast<uint64_t>(firstId)), nullptr};
    if (!events[0])
        return NK_S_FALSE;
    // The upper half of the id is negative for any negative id, such as -1, and that means there
    // is no second event. An id that is not found also leaves one event, shown over the whole
    // frame.
    if ((secondId >> 32) >= 0)
        events[1] = EventGroup_FindEventById(project, nullptr, static_cast<uint64_t>(secondId));
    const int32_t edges[2] = {firstEdge, secondEdge};
    const int32_t count = events[1] ? 2 : 1;
    const double r = s->format.timing.dFrameRate > 0 ? s->format.timing.dFrameRate : 25.0;
    const int32_t W = s->format.nEffWidth, H = s->format.nEffHeight;
    try {
        list->emplace_back();
    } catch (const std::bad_alloc&) {
        return NK_E_OUTOFMEMORY;
    }
    tRENDERSLICE* slice = &list->back();
    memset(slice, 0, sizeof(*slice));
    slice->outputWidth = W;
    slice->outputHeight = H;
    if (NK_FAILED(CompositeTree_Init(&slice->tree, -1, 0)))
        return NK_E_OUTOFMEMORY;
    auto* root = new (std::nothrow) tCOOKEDTRACK();
    slice->tree.cooked = root;
    if (!root)
        return NK_E_OUTOFMEMORY;
    root->last |= 1;
    // Frame size in 1/16384 pixel, the unit of the layer rectangles: 1920 becomes 31457280. A LONG
    // has 32 bits here, so sizes must stay below 131072 pixels.
    const LONG fw = static_cast<LONG>(W) << 14, fh = static_cast<LONG>(H) << 14;
    for (int32_t i = 0; i < count; ++i) {
        tEVENT* e = events[i];
        // Just inside the edge shown.
        const int64_t time = edges[i] == 0 ? e->nStart + 90 : e->nStart + e->nLength - 90;
        const int64_t index = static_cast<int64_t>(static_cast<double>(time) * 1e-7 * r + 0.00001);
        const int64_t start = Nearest(static_cast<double>(index) / r * 1e7);
        // The slice has a single time, and the first event supplies it; the second event is cooked
        // at its own time.
        if (i == 0) {
            slice->sampleIndex = index;
            slice->startTime = start;
        }
        auto* ct = new (std::nothrow) tCOOKEDTRACK();
        if (!ct)
            return NK_E_OUTOFMEMORY;
        tCOMPOSITENODE node;
        if (NK_FAILED(CompositeTree_Init(&node, static_cast<int32_t>(e->pTrack ? e->pTrack->dwId : 0), 0))) {
            FreeCooked(ct);
            return NK_E_OUTOFMEMORY;
        }
        node.cooked = ct;
        try {
            // The entry is a copy that takes over the children list and the cooked record. If the
            // push fails, nothing else owns these two, so they are freed by hand; once it has
            // succeeded, the tree frees them.
            slice->tree.children->push_back(node);
        } catch (const std::bad_alloc&) {
            delete node.children;
            FreeCooked(ct);
            return NK_E_OUTOFMEMORY;
        }
        NKRESULT hr = EventCook_Cook(&ct->layers[0], &ct->fieldSensitive, s, project, e, 1.0f, 1.0f, start, start, 0, 0);
        if (NK_FAILED(hr))
            return hr;
        // Set only after the layer has been cooked, so a failed cook leaves the record with no
        // layers.
        ct->layerCount = 1;
        const RECT part = count == 1 ? RECT{0, 0, fw, fh}
                                     : (i == 0 ? RECT{0, 0, fw / 2, fh} : RECT{fw / 2, 0, fw, fh});
        // The track frame is placed into its part by its record.
        for (tCOMPOSITEREC* rec : {&ct->own, &ct->parent}) {
            rec->mode = 0;
            rec->level = 1.0f;
            rec->flags = COMPRECF_NEEDED;
            rec->rect = part;
            rec->effectWidth = W;
            rec->effectHeight = H;
        }
    }
    return NK_S_OK;
}

void RenderSlice_Free(tRENDERSLICE* slice)
{
    if (!slice)
        return;
    CompositeTree_FreeNode(&slice->tree, FreeCooked);
    FilterArray_Free(&slice->outputFx);
    if ((slice->flags & SLICEF_SINGLESOURCE) && slice->sourceReader)
        reinterpret_cast<IUnknown*>(slice->sourceReader)->Release();
    if (slice->pluginHost)
        slice->pluginHost->Release();
    if (slice->textureSource)
        static_cast<CTextureSource*>(slice->textureSource)->Release();
    // Clears the pointers and flags, so that a second call does not release the same references
    // again.
    memset(slice, 0, sizeof(*slice));
}

uint32_t RenderSlice_GetKey(tRENDERSLICE* slice)
{
    // The key is computed once and then kept, so the slice must be complete before the first call;
    // later changes do not alter the key.
    if (slice->flags & SLICEF_KEYED)
        return slice->key;
    uint32_t key = 0;
    // The flags are hashed before SLICEF_KEYED is added below. The slice's times and field mode
    // are left out of the values added here, so two instants with equal contents can share a key.
    key = RenderKey_AddValue(key, slice->flags);
    if (slice->flags & SLICEF_SINGLESOURCE) {
        const uintptr_t reader = reinterpret_cast<uintptr_t>(slice->sourceReader);
        key = RenderKey_AddValue(key, reader);
        key = RenderKey_AddValue(key, slice->sourceFrame);
        key = RenderKey_AddValue(key, slice->sourceFormat);
        key = RenderKey_AddValue(key, slice->sourceWidth);
        key = RenderKey_AddValue(key, slice->sourceHeight);
    }
    key = RenderKey_AddValue(key, slice->outputWidth);
    key = RenderKey_AddValue(key, slice->outputHeight);
    WalkPreOrder(&slice->tree, &key);
    key = RenderKey_AddFilters(&slice->outputFx, key);
    key = RenderKey_AddValue(key, slice->fadeAmount);
    key = RenderKey_Add(key, slice->fadeColour, sizeof(slice->fadeColour));
    key = RenderKey_Add(key, slice->camera, sizeof(slice->camera));
    slice->key = key;
    slice->flags |= SLICEF_KEYED;
    return key;
}

uint32_t RenderSliceList_GetKey(tRENDERSLICELIST* list)
{
    uint32_t sum = 0;
    if (list)
        for (tRENDERSLICE& s : *list)
            sum += RenderSlice_GetKey(&s);
    return sum;
}

void RenderSliceList_Free(tRENDERSLICELIST* list)
{
    if (!list)
        return;
    // Each slice is freed by hand, because clear() would drop its raw pointers without releasing
    // the reader, the plugin host or the texture source.
    for (tRENDERSLICE& s : *list)
        RenderSlice_Free(&s);
    list->clear();
}
