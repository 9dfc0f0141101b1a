// The compositing tree of a project's video tracks: a track deeper than the track above it is a
// compositing child of that track. Tracks in 3D Source Alpha mode are gathered into 3D groups that
// are drawn as one scene. The project keeps one tree, rebuilt when nesting or modes change; every
// render slice works on its own copy whose nodes carry the cooked tracks.
#pragma once

#include <stdint.h>

#include <vector>

#include "result.h"

struct tPROJECT;
struct tCOOKEDTRACK;

// Node kind bits.
enum : uint32_t {
    CNODEKIND_PARENT2D = 0x1,   // parent composite mode is 2D (a node with children)
    CNODEKIND_PARENT3D = 0x2,
    CNODEKIND_OWN2D    = 0x4,
    CNODEKIND_OWN3D    = 0x8,
};

// Node flags.
enum : uint32_t {
    CNODEF_CLOSESOWN   = 0x1,   // closes its 3D group when its own frame is merged
    CNODEF_CLOSESGROUP = 0x2,   // closes its 3D group when merged as a group
    CNODEF_GROUP       = 0x4,   // composited as a group even without children (children pruned)
};

// The composite mode that makes a track a quad of a 3D group.
#define COMPOSITEMODE_3D 12

struct tCOMPOSITENODE {
    std::vector<tCOMPOSITENODE>* children;   // top track first; every node has one
    int32_t       trackId;                   // -1 for the root
    tCOOKEDTRACK* cooked;                    // only in a slice's copy
    uint32_t      kind;                      // CNODEKIND_*
    int32_t       group;                     // 3D group id, -1 none
    int32_t       visit;                     // post-order number
    uint32_t      flags;                     // CNODEF_*
};

typedef int32_t (*PFNCOMPOSITEVISIT)(tCOMPOSITENODE* node, void* context, intptr_t user);
typedef bool (*PFNCOMPOSITEMATCH)(const tCOMPOSITENODE* node, intptr_t value, int32_t id);
typedef void (*PFNCOOKEDFREE)(tCOOKEDTRACK* cooked);

NKRESULT CompositeTree_Init(tCOMPOSITENODE* node, int32_t trackId, uint32_t kind);
// Frees the children last to first, then hands the node's cooked track to the callback.
void CompositeTree_FreeNode(tCOMPOSITENODE* node, PFNCOOKEDFREE callback);
NKRESULT CompositeTree_InsertChild(std::vector<tCOMPOSITENODE>* children, int32_t position, const tCOMPOSITENODE* node);
// A deep copy of ids, kinds, flags and groups, without cooked tracks.
NKRESULT CompositeTree_Clone(tCOMPOSITENODE* out, const tCOMPOSITENODE* node);
// Children last to first, then the node (unless skipRoot); a counter numbers the visits.
int32_t CompositeTree_VisitPostOrder(tCOMPOSITENODE* node, PFNCOMPOSITEVISIT callback, void* context, intptr_t user,
                                     int skipRoot, int32_t* counter);
tCOMPOSITENODE* CompositeTree_FindPreOrder(tCOMPOSITENODE* node, PFNCOMPOSITEMATCH match, intptr_t value, int32_t id);
int32_t CompositeTree_CountNodes(const tCOMPOSITENODE* node);
bool CompositeNode_IsLeaf(const tCOMPOSITENODE* node);
bool CompositeNode_IsGroupOwner(const tCOMPOSITENODE* node, int32_t group);
// Builds the project's tree under the caller's lock (shared is enough); on failure the root is
// left empty and zero-filled.
NKRESULT CompositeTree_BuildForProject(tCOMPOSITENODE* root, tPROJECT* project);
void CompositeTree_RebuildForProject(tCOMPOSITENODE* root, tPROJECT* project);
// Kind bits and 3D groups of an existing tree again (after pruning).
NKRESULT CompositeTree_RemarkGroups(tCOMPOSITENODE* root, tPROJECT* project);

// The project's own tree, rebuilt by the model when nesting changes (under its exclusive lock).
// Null until built: a slice then builds its copy straight from the tracks.
// (CompositeTree_Free of a project's tree is in video_engine.h: the model calls it.)
void CompositeTree_RebuildProjectTree(tPROJECT* project);
const tCOMPOSITENODE* CompositeTree_GetProjectTree(tPROJECT* project);
