/*
 * Turns a project's flat track list into a tree by nesting depth, then sorts its 3D nodes into
 * numbered groups. Building runs in a fixed order: the levels are filled first, the parent kind
 * bits are marked from the finished shape, and group ids are given out last because they read
 * those bits. Nodes are plain structs without a destructor, so copying one copies only its
 * pointers, and a tree has to be released through the free functions. The project holds one such
 * tree behind an untyped pointer, which is replaced as a whole on a rebuild.
 */
#include "video/composite_tree.h"

#include "model/project.h"
#include "model/track.h"
#include "nklist.h"
#include "video/video_engine.h"

#include <string.h>

#include <new>

namespace {

tTRACK* TrackAt(tNKLIST* list, int32_t i)
{
    return static_cast<tTRACK**>(list->pItems)[i];
}

bool HasChildrenOrGroup(const tCOMPOSITENODE* n)
{
    return (n->children && !n->children->empty()) || (n->flags & CNODEF_GROUP);
}

// Adds the video tracks at depth d from the cursor to node; true when the track list ended.
NKRESULT AddLevel(tCOMPOSITENODE* node, tNKLIST* list, int32_t* cursor, int32_t depth, bool* end)
{
    const int32_t count = list ? list->nCount : 0;
    for (;;) {
        // Other track types are passed over before any depth is read, so they neither open nor end
        // a nesting level.
        while (*cursor < count && TrackAt(list, *cursor)->nType != TRACKTYPE_VIDEO)
            ++*cursor;
        if (*cursor >= count) {
            *end = true;
            return NK_S_OK;
        }
        tTRACK* t = TrackAt(list, *cursor);
        // Negative depths count as 0, so no track is shallower than level 0 and the outermost call
        // returns only at the list's end or on a failure.
        const int32_t D = t->nNestingDepth > 0 ? t->nNestingDepth : 0;
        // A track deeper than a level without a track to hang from (never after normalising)
        // joins that level.
        if (D == depth || (D > depth && node->children->empty())) {
            tCOMPOSITENODE child;
            NKRESULT hr = CompositeTree_Init(&child, static_cast<int32_t>(t->dwId),
                                             t->block.video.composite.nMode == COMPOSITEMODE_3D ? CNODEKIND_OWN3D
                                                                                                 : CNODEKIND_OWN2D);
            if (NK_FAILED(hr))
                return hr;
            // The insertion copies the struct, and the child vector then belongs to the copy in
            // the tree. The local node is therefore freed only when the insertion fails.
            hr = CompositeTree_InsertChild(node->children, -1, &child);
            if (NK_FAILED(hr)) {
                CompositeTree_FreeNode(&child, nullptr);
                return hr;
            }
            ++*cursor;
        } else if (D > depth) {
            bool deeperEnd = false;
            // The reference to the last child stays valid because this level's vector does not
            // grow while the deeper call runs.
            NKRESULT hr = AddLevel(&node->children->back(), list, cursor, D, &deeperEnd);
            if (NK_FAILED(hr))
                return hr;
            if (deeperEnd) {
                *end = true;
                return NK_S_OK;
            }
        } else {
            *end = false;
            return NK_S_OK;
        }
    }
}

struct tMARKCTX {
    tPROJECT* project;
};

int32_t MarkGroupKinds(tCOMPOSITENODE* n, void* context, intptr_t)
{
    auto* ctx = static_cast<tMARKCTX*>(context);
    // Old parent bits are cleared first, so a node that has lost its children in pruning does not
    // keep them. The own bits stay as they were set when the node was built.
    n->kind &= ~(CNODEKIND_PARENT2D | CNODEKIND_PARENT3D);
    if (HasChildrenOrGroup(n)) {
        tTRACK* t = Project_FindTrackById(ctx->project, static_cast<uint32_t>(n->trackId));
        if (t)
            n->kind |= t->block.video.parentComposite.nMode == COMPOSITEMODE_3D ? CNODEKIND_PARENT3D
                                                                                  : CNODEKIND_PARENT2D;
    }
    return 0;
}

// Gives each unbroken run of 3D siblings one id. With leaf children 3D, 3D, 2D, 3D under the root
// and the counter at -1, the groups are 0, 0, -1, 1, and the first and last nodes carry a closing
// flag.
void AssignGroups(tCOMPOSITENODE* n, int32_t* counter)
{
    int32_t current = *counter;
    // A group that goes down in 2D but whose own picture is 3D opens a group for itself, replacing
    // the id its parent's loop gave it.
    if (HasChildrenOrGroup(n) && (n->kind & CNODEKIND_OWN3D) && !(n->kind & CNODEKIND_PARENT3D)) {
        n->group = ++*counter;
        n->flags = (n->flags | CNODEF_CLOSESOWN) & ~CNODEF_CLOSESGROUP;
        current = n->group;
    }
    // Starting from the node's own bits lets a 3D first child of a 3D node continue the current
    // group instead of opening another.
    uint32_t previous = n->kind & 0xC;
    int32_t twoD = 0;
    if (!n->children)
        return;
    for (tCOMPOSITENODE& c : *n->children) {
        c.flags &= ~(CNODEF_CLOSESOWN | CNODEF_CLOSESGROUP);
        c.group = -1;
        // A leaf is judged by its own mode, a node with children by its parent mode, since that is
        // how the whole group goes down.
        const uint32_t r = CompositeNode_IsLeaf(&c) ? (c.kind & 0xC) : (c.kind & 0x3);
        const bool is3D = (r & (CNODEKIND_PARENT3D | CNODEKIND_OWN3D)) != 0;
        if (is3D) {
            if (!(previous & (CNODEKIND_PARENT3D | CNODEKIND_OWN3D))) {
                current = ++*counter;
                // The top node of a run closes it: in a walk from last to first it is met after
                // the others.
                c.flags |= (r & CNODEKIND_PARENT3D) ? CNODEF_CLOSESGROUP : CNODEF_CLOSESOWN;
            }
            c.group = current;
        } else {
            // Only the first 2D child of a 3D node joins that node's group; later ones keep -1.
            if (twoD == 0 && (n->kind & CNODEKIND_OWN3D))
                c.group = n->group;
            ++twoD;
        }
        AssignGroups(&c, counter);
        previous = r;
    }
}

} // namespace

// Overwrites the node without freeing anything, so it must not hold a tree. If memory runs out,
// children is null.
NKRESULT CompositeTree_Init(tCOMPOSITENODE* node, int32_t trackId, uint32_t kind)
{
    if (!node)
        return NK_E_POINTER;
    memset(node, 0, sizeof(*node));
    node->trackId = trackId;
    node->kind = kind;
    node->group = -1;
    node->children = new (std::nothrow) std::vector<tCOMPOSITENODE>();
    return node->children ? NK_S_OK : NK_E_OUTOFMEMORY;
}

// Releases what the node owns but not the struct itself, which belongs to the parent's vector or
// the root's holder. Without a callback the cooked pointer is merely dropped. The node needs a new
// Init before it can take children.
void CompositeTree_FreeNode(tCOMPOSITENODE* node, PFNCOOKEDFREE callback)
{
    if (!node)
        return;
    if (node->children) {
        for (size_t i = node->children->size(); i-- > 0;)
            CompositeTree_FreeNode(&(*node->children)[i], callback);
        delete node->children;
        node->children = nullptr;
    }
    if (callback && node->cooked)
        callback(node->cooked);
    node->cooked = nullptr;
}

// A negative position, or one at or past the end, appends.
NKRESULT CompositeTree_InsertChild(std::vector<tCOMPOSITENODE>* children, int32_t position, const tCOMPOSITENODE* node)
{
    if (!children || !node)
        return NK_E_POINTER;
    try {
        if (position < 0 || position >= static_cast<int32_t>(children->size()))
            children->push_back(*node);
        else
            children->insert(children->begin() + position, *node);
    } catch (const std::bad_alloc&) {
        return NK_E_OUTOFMEMORY;
    }
    return NK_S_OK;
}

NKRESULT CompositeTree_Clone(tCOMPOSITENODE* out, const tCOMPOSITENODE* node)
{
    if (!out || !node)
        return NK_E_POINTER;
    NKRESULT hr = CompositeTree_Init(out, node->trackId, node->kind);
    if (NK_FAILED(hr))
        return hr;
    out->group = node->group;
    out->flags = node->flags;
    out->visit = node->visit;
    if (!node->children)
        return NK_S_OK;
    for (const tCOMPOSITENODE& c : *node->children) {
        tCOMPOSITENODE copy;
        hr = CompositeTree_Clone(&copy, &c);
        if (NK_SUCCEEDED(hr)) {
            hr = CompositeTree_InsertChild(out->children, -1, &copy);
            if (NK_FAILED(hr))
                CompositeTree_FreeNode(&copy, nullptr);
        }
        if (NK_FAILED(hr))
            return hr;   // the caller frees the partial copy
    }
    return NK_S_OK;
}

// A nonzero result from the callback stops the walk and is returned. A skipped root takes no
// number, and a null callback just numbers the nodes.
int32_t CompositeTree_VisitPostOrder(tCOMPOSITENODE* node, PFNCOMPOSITEVISIT callback, void* context, intptr_t user,
                                     int skipRoot, int32_t* counter)
{
    if (!node)
        return 0;
    if (node->children) {
        for (size_t i = node->children->size(); i-- > 0;) {
            int32_t r = CompositeTree_VisitPostOrder(&(*node->children)[i], callback, context, user, 0, counter);
            if (r)
                return r;
        }
    }
    if (skipRoot)
        return 0;
    if (counter)
        node->visit = (*counter)++;
    return callback ? callback(node, context, user) : 0;
}

tCOMPOSITENODE* CompositeTree_FindPreOrder(tCOMPOSITENODE* node, PFNCOMPOSITEMATCH match, intptr_t value, int32_t id)
{
    if (!node || !match)
        return nullptr;
    if (match(node, value, id))
        return node;
    if (node->children)
        for (tCOMPOSITENODE& c : *node->children)
            if (tCOMPOSITENODE* found = CompositeTree_FindPreOrder(&c, match, value, id))
                return found;
    return nullptr;
}

// The node itself is not counted: a root with two tracks, one of which has a child, gives 3.
int32_t CompositeTree_CountNodes(const tCOMPOSITENODE* node)
{
    if (!node || !node->children)
        return 0;
    int32_t n = 0;
    for (const tCOMPOSITENODE& c : *node->children)
        n += 1 + CompositeTree_CountNodes(&c);
    return n;
}

bool CompositeNode_IsLeaf(const tCOMPOSITENODE* node)
{
    return node && (!node->children || node->children->empty()) && !(node->flags & CNODEF_GROUP);
}

bool CompositeNode_IsGroupOwner(const tCOMPOSITENODE* node, int32_t group)
{
    return node && (node->flags & (CNODEF_CLOSESOWN | CNODEF_CLOSESGROUP)) && node->group == group;
}

NKRESULT CompositeTree_RemarkGroups(tCOMPOSITENODE* root, tPROJECT* project)
{
    if (!root)
        return NK_E_POINTER;
    tMARKCTX ctx{project};
    CompositeTree_VisitPostOrder(root, MarkGroupKinds, &ctx, 0, 1, nullptr);
    // The root's group is -1, so the first id given out is 0 and repeating the call starts from
    // the same number.
    int32_t counter = root->group;
    AssignGroups(root, &counter);
    return NK_S_OK;
}

// Any earlier tree in root must be freed beforehand, because Init overwrites it. A null project
// gives a root without children.
NKRESULT CompositeTree_BuildForProject(tCOMPOSITENODE* root, tPROJECT* project)
{
    if (!root)
        return NK_E_POINTER;
    NKRESULT hr = CompositeTree_Init(root, -1, 0);
    if (NK_SUCCEEDED(hr)) {
        int32_t cursor = 0;
        bool end = false;
        tNKLIST* list = project ? Project_GetTracks(project) : nullptr;
        while (NK_SUCCEEDED(hr) && !end)
            hr = AddLevel(root, list, &cursor, 0, &end);
    }
    if (NK_SUCCEEDED(hr))
        hr = CompositeTree_RemarkGroups(root, project);
    if (NK_FAILED(hr)) {
        CompositeTree_FreeNode(root, nullptr);
        memset(root, 0, sizeof(*root));
    }
    return hr;
}

void CompositeTree_RebuildForProject(tCOMPOSITENODE* root, tPROJECT* project)
{
    CompositeTree_FreeNode(root, nullptr);
    CompositeTree_BuildForProject(root, project);
}

void CompositeTree_Free(void** tree, void* callback)
{
    if (!tree)
        return;
    // The holder is cleared before the tree is torn down. The root must come from new, as it is
    // deleted here.
    auto* root = static_cast<tCOMPOSITENODE*>(*tree);
    *tree = nullptr;
    if (!root)
        return;
    CompositeTree_FreeNode(root, reinterpret_cast<PFNCOOKEDFREE>(callback));
    delete root;
}

void CompositeTree_RebuildProjectTree(tPROJECT* project)
{
    if (!project)
        return;
    // The old tree goes first, so a failed rebuild leaves the project with a null tree rather than
    // an outdated one.
    CompositeTree_Free(&project->pCompositor, nullptr);
    auto* root = new (std::nothrow) tCOMPOSITENODE();
    if (!root)
        return;
    if (NK_FAILED(CompositeTree_BuildForProject(root, project))) {
        // The failed build has already released the children, so only the struct remains.
        delete root;
        return;
    }
    project->pCompositor = root;
}

// The pointer is borrowed and ends with the next rebuild.
const tCOMPOSITENODE* CompositeTree_GetProjectTree(tPROJECT* project)
{
    return project ? static_cast<const tCOMPOSITENODE*>(project->pCompositor) : nullptr;
}
