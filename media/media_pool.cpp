// Media pools: red-black trees of media records keyed by path (compared without case), with
// node use counts that add up to each record's media use count.
#include "media/media.h"
#include "media/known_media.h"

#include "framework/mem.h"
#include "model/app_state.h"
#include "nksync.h"

#include <string.h>
#include <wchar.h>

#include <mutex>
#include <string>
#include <vector>

namespace {

// The one application pool. MediaPool_GetAppPool makes it on first need, MediaPool_CloseAppPool
// sets it back to null. A record used by projects has a node here as well as in each project's
// pool, so comparing a pool with this pointer decides which rules for uses and erasing apply.
tMEDIAPOOL* g_AppPool;

// Bits of bFlags. A node with neither bit set is a real red node, which is what the allocator's
// memset yields, so a new node enters the tree red without further work.
const uint8_t kBlack = 0x1;
const uint8_t kNil = 0x2;
const UINT kMsgBuildProxies = 1638;

inline bool IsNil(const tMEDIAPOOLNODE* n)
{
    return (n->bFlags & kNil) != 0;
}
inline bool IsBlack(const tMEDIAPOOLNODE* n)
{
    return (n->bFlags & kBlack) != 0;
}
inline void SetBlack(tMEDIAPOOLNODE* n)
{
    n->bFlags |= kBlack;
}
inline void SetRed(tMEDIAPOOLNODE* n)
{
    n->bFlags &= static_cast<uint8_t>(~kBlack);
}

// Only a pool with an owner reports changes. MediaPool_InitTree sets no owner, so the application
// pool passes through here without effect.
void RaiseChange(const tMEDIAPOOL* pool)
{
    if (pool->pOwner)
        App_OrChanges(&g_PendingChanges, CHG_MEDIAPOOL);
}

// ---- node allocator ----

tMEDIAPOOLNODE* Block_TakeNode(tMEDIAPOOLBLOCK* block)
{
    // Four words of 32 bits stand for 128 nodes, a set bit meaning taken. With word 0 full and
    // word 1 holding 0x5, the lowest clear bit is 1, so node 1 * 32 + 1 = 33 is handed out.
    for (int w = 0; w < 4; ++w) {
        uint32_t free = ~block->adwUsed[w];
        if (!free)
            continue;
        int bit = __builtin_ctz(free);
        block->adwUsed[w] |= 1u << bit;
        return &block->nodes[w * 32 + bit];
    }
    return nullptr;
}

// Tries the current block first, then the others, and allocates a new block only when all are
// full. The returned node is cleared and linked to the sentinel; null means out of memory, with
// the pool unchanged.
tMEDIAPOOLNODE* Pool_AllocNode(tMEDIAPOOL* pool)
{
    tMEDIAPOOLNODE* node = nullptr;
    if (pool->pCurrentBlock)
        node = Block_TakeNode(pool->pCurrentBlock);
    if (!node) {
        for (tMEDIAPOOLBLOCK* b = pool->pFirstBlock; b && !node; b = b->pNext) {
            if (b == pool->pCurrentBlock)
                continue;
            node = Block_TakeNode(b);
            if (node)
                pool->pCurrentBlock = b;
        }
    }
    if (!node) {
        // The used bits are not set up here, so the block has to arrive zeroed from Mem_Alloc.
        tMEDIAPOOLBLOCK* b = static_cast<tMEDIAPOOLBLOCK*>(Mem_Alloc(sizeof(tMEDIAPOOLBLOCK)));
        if (!b)
            return nullptr;
        b->pNext = pool->pFirstBlock;
        pool->pFirstBlock = b;
        pool->pCurrentBlock = b;
        node = Block_TakeNode(b);
    }
    memset(node, 0, sizeof(*node));
    // While the sentinel itself is being allocated pNil is still null; MediaPool_InitTree then
    // points its links at itself.
    node->pParent = node->pLeft = node->pRight = pool->pNil;
    return node;
}

// The node's block is found by address range, since a node doesn't record which block it belongs
// to. A node that lies in no block of this pool is ignored.
void Pool_FreeNode(tMEDIAPOOL* pool, tMEDIAPOOLNODE* node)
{
    // link trails the walk by one, so that an emptied block can be unhooked from the singly linked
    // list without a second search.
    tMEDIAPOOLBLOCK** link = &pool->pFirstBlock;
    for (tMEDIAPOOLBLOCK* b = pool->pFirstBlock; b; link = &b->pNext, b = b->pNext) {
        if (node < b->nodes || node >= b->nodes + MEDIAPOOL_BLOCKNODES)
            continue;
        // The reverse of the sum in Block_TakeNode: node 70 is bit 6 of word 2.
        int i = static_cast<int>(node - b->nodes);
        memset(node, 0, sizeof(*node));
        b->adwUsed[i / 32] &= ~(1u << (i % 32));
        // The block now has a free slot, so the next allocation looks here first.
        pool->pCurrentBlock = b;
        // The last node of a block takes the block with it. The current block must be dropped too,
        // or the next allocation would read freed memory. The sentinel occupies a slot, so its
        // block stays as long as the tree does.
        if (!(b->adwUsed[0] | b->adwUsed[1] | b->adwUsed[2] | b->adwUsed[3])) {
            *link = b->pNext;
            pool->pCurrentBlock = nullptr;
            Mem_Free(b);
        }
        return;
    }
}

// ---- tree ----

int CompareKeys(const wchar_t* a, const wchar_t* b)
{
    return Media_ComparePath(a, b);
}

// A node's child on one side (0 left, 1 right): the repairs below are written once and mirrored
// through the side.
tMEDIAPOOLNODE*& Child(tMEDIAPOOLNODE* n, int side)
{
    return side ? n->pRight : n->pLeft;
}

// Rotates x down towards side; its child on the other side takes its place (side 0 is the left
// rotation).
void Rotate(tMEDIAPOOL* pool, tMEDIAPOOLNODE* x, int side)
{
    tMEDIAPOOLNODE* y = Child(x, !side);
    Child(x, !side) = Child(y, side);
    // The sentinel's parent link must not be written here: while EraseFixup runs, it may hold the
    // place in the tree where a black node is missing.
    if (!IsNil(Child(y, side)))
        Child(y, side)->pParent = x;
    y->pParent = x->pParent;
    if (IsNil(x->pParent))
        pool->pRoot = y;
    else if (x == x->pParent->pLeft)
        x->pParent->pLeft = y;
    else
        x->pParent->pRight = y;
    Child(y, side) = x;
    x->pParent = y;
}

// Adds a node for the record unless its path is already a key, in which case nothing changes and
// NK_E_KEYPRESENT comes back. Only the node's count is set; a caller that passes a nonzero
// useCount has to add the same to the record's count.
NKRESULT InsertBalanced(tMEDIAPOOL* pool, tMEDIA* media, int32_t useCount, tMEDIAPOOLNODE** out)
{
    if (!pool->bTree)
        return NK_E_FAIL;
    // The walk remembers the last real node and the side taken, because the sentinel reached at
    // the end can't tell where it was reached from.
    tMEDIAPOOLNODE* parent = pool->pNil;
    tMEDIAPOOLNODE* cur = pool->pRoot;
    bool left = false;
    while (!IsNil(cur)) {
        int c = CompareKeys(media->szPath, cur->pszKey);
        if (c == 0)
            return NK_E_KEYPRESENT;
        parent = cur;
        left = c < 0;
        cur = left ? cur->pLeft : cur->pRight;
    }
    tMEDIAPOOLNODE* z = Pool_AllocNode(pool);
    if (!z)
        return NK_E_OUTOFMEMORY;
    // The key is the record's own path text, not a copy. The path must not change while the node
    // is in the tree, and the node must be removed before the record is destroyed.
    z->pszKey = media->szPath;
    z->pMedia = media;
    z->nUseCount = useCount;
    z->pParent = parent;
    if (IsNil(parent))
        pool->pRoot = z;
    else if (left)
        parent->pLeft = z;
    else
        parent->pRight = z;
    ++pool->nCount;
    // The repair below moves z upwards, so the new node is kept aside for the caller.
    tMEDIAPOOLNODE* created = z;
    // Classic repair: recolour under a red uncle, else rotate once or twice.
    while (!IsBlack(z->pParent)) {
        // A red parent can't be the root, which is kept black, so there is a real grandparent. The
        // loop also ends at the root, because the sentinel above it counts as black.
        tMEDIAPOOLNODE* gp = z->pParent->pParent;
        int side = z->pParent == gp->pLeft ? 0 : 1;   // the parent's side below the grandparent
        tMEDIAPOOLNODE* uncle = Child(gp, !side);
        if (!IsBlack(uncle)) {
            SetBlack(z->pParent);
            SetBlack(uncle);
            SetRed(gp);
            // The recoloured grandparent may now clash with a red parent of its own, so the check
            // goes on from there.
            z = gp;
        } else {
            // An inner grandchild is first turned outwards. With grandparent 30, left child 10 and
            // new node 20 on its right, turning 10 left gives 30, 20, 10 in a line; the steps
            // below then make 20 black and 30 red and turn 30 right, leaving 20 above 10 and 30.
            if (z == Child(z->pParent, !side)) {
                z = z->pParent;
                Rotate(pool, z, side);
            }
            SetBlack(z->pParent);
            SetRed(z->pParent->pParent);
            Rotate(pool, z->pParent->pParent, !side);
        }
    }
    // Recolouring may have reached the root, and a new node in an empty tree is red too.
    SetBlack(pool->pRoot);
    // Rotations relink nodes but never move entries between them.
    if (out)
        *out = created;
    return NK_S_OK;
}

// Hangs the subtree v where u hung. The links of u and the children of v are left alone, so the
// caller must still deal with those.
void Transplant(tMEDIAPOOL* pool, tMEDIAPOOLNODE* u, tMEDIAPOOLNODE* v)
{
    if (IsNil(u->pParent))
        pool->pRoot = v;
    else if (u == u->pParent->pLeft)
        u->pParent->pLeft = v;
    else
        u->pParent->pRight = v;
    // Written even when v is the sentinel: EraseFixup starts from this parent link to learn where
    // the gap is.
    v->pParent = u->pParent;
}

// The leftmost node below n. n must be a real node, since the sentinel's left link leads back to
// itself.
tMEDIAPOOLNODE* Minimum(const tMEDIAPOOL* pool, tMEDIAPOOLNODE* n)
{
    while (!IsNil(n->pLeft))
        n = n->pLeft;
    (void)pool;
    return n;
}

// Restores equal black counts after a black node has left: every path through x is one black
// short. The loop either moves the shortage up or settles it by rotating; a red x or the root
// simply becomes black.
void EraseFixup(tMEDIAPOOL* pool, tMEDIAPOOLNODE* x)
{
    while (x != pool->pRoot && IsBlack(x)) {
        int side = x == x->pParent->pLeft ? 0 : 1;
        // The sibling is a real node here: x's side lacks a black, so the other side must contain
        // at least one.
        tMEDIAPOOLNODE* w = Child(x->pParent, !side);
        // A red sibling is rotated above the parent, so that the new sibling is black and the
        // cases below apply.
        if (!IsBlack(w)) {
            SetBlack(w);
            SetRed(x->pParent);
            Rotate(pool, x->pParent, side);
            w = Child(x->pParent, !side);
        }
        // With two black children the sibling can turn red. Both sides of the parent are then
        // equally short, and the shortage passes to the parent.
        if (IsBlack(w->pLeft) && IsBlack(w->pRight)) {
            SetRed(w);
            x = x->pParent;
        } else {
            // The red child is on the side nearer to x; this turn moves it to the far side, where
            // the last rotation needs it.
            if (IsBlack(Child(w, !side))) {
                SetBlack(Child(w, side));
                SetRed(w);
                Rotate(pool, w, !side);
                w = Child(x->pParent, !side);
            }
            // The sibling takes over the parent's colour along with its place, so the tree above
            // sees no difference. The far child turns black to make up for the black that its side
            // loses.
            w->bFlags = static_cast<uint8_t>((w->bFlags & ~kBlack) | (x->pParent->bFlags & kBlack));
            SetBlack(x->pParent);
            SetBlack(Child(w, !side));
            Rotate(pool, x->pParent, side);
            // Nothing is left to repair, and the root ends the loop.
            x = pool->pRoot;
        }
    }
    SetBlack(x);
}

// Unlinks a node; the successor node itself takes the removed node's place, so every other
// entry keeps its node.
void RemoveNode(tMEDIAPOOL* pool, tMEDIAPOOLNODE* z)
{
    tMEDIAPOOLNODE* nil = pool->pNil;
    tMEDIAPOOLNODE* y = z;
    // What matters is the colour lost at the place that really becomes vacant: that of z with at
    // most one child, otherwise that of its successor.
    bool yBlack = IsBlack(y);
    tMEDIAPOOLNODE* x;
    if (IsNil(z->pLeft)) {
        x = z->pRight;
        Transplant(pool, z, z->pRight);
    } else if (IsNil(z->pRight)) {
        x = z->pLeft;
        Transplant(pool, z, z->pLeft);
    } else {
        y = Minimum(pool, z->pRight);
        yBlack = IsBlack(y);
        x = y->pRight;
        if (y->pParent == z) {
            // x may be the sentinel, whose parent link is then stale; the repair needs it to name
            // y, below which x hangs.
            x->pParent = y;
        } else {
            Transplant(pool, y, y->pRight);
            y->pRight = z->pRight;
            y->pRight->pParent = y;
        }
        Transplant(pool, z, y);
        y->pLeft = z->pLeft;
        y->pLeft->pParent = y;
        // The successor takes the colour of z as well as its place, so a black can be missing only
        // where the successor stood before.
        y->bFlags = static_cast<uint8_t>((y->bFlags & ~kBlack) | (z->bFlags & kBlack));
    }
    if (yBlack)
        EraseFixup(pool, x);
    // The sentinel's links are scratch during the repair; they point at itself again.
    nil->pParent = nil->pLeft = nil->pRight = nil;
    SetBlack(nil);
    if (IsNil(pool->pRoot))
        pool->pRoot = nil;
    Pool_FreeNode(pool, z);
    --pool->nCount;
}

// Frees the nodes from the leaves up; the records they point to are not touched.
void FreeSubtree(tMEDIAPOOL* pool, tMEDIAPOOLNODE* n)
{
    // Iterative, so that no tree depth can exhaust the stack.
    while (!IsNil(n)) {
        if (!IsNil(n->pLeft)) {
            n = n->pLeft;
            continue;
        }
        if (!IsNil(n->pRight)) {
            n = n->pRight;
            continue;
        }
        tMEDIAPOOLNODE* parent = n->pParent;
        // The parent forgets the freed child, so on return to it the walk goes on to the other
        // side or finds a leaf.
        if (!IsNil(parent)) {
            if (parent->pLeft == n)
                parent->pLeft = pool->pNil;
            else
                parent->pRight = pool->pNil;
        }
        Pool_FreeNode(pool, n);
        n = parent;
    }
}

// The application's record of a file goes: what it knows of the file stays known.
void LetGo(tMEDIA* media)
{
    KnownMedia_Note(media);
    Media_Destroy(media);
}

// Finds the node through the path but accepts it only if it holds this very record, since another
// record may stand under the same path. Gives null, never the sentinel.
tMEDIAPOOLNODE* NodeOf(const tMEDIAPOOL* pool, const tMEDIA* media)
{
    if (!pool->bTree || !media)
        return nullptr;
    tMEDIAPOOLNODE* n = MediaPool_FindNode(pool, media->szPath);
    if (IsNil(n) || n->pMedia != media)
        return nullptr;
    return n;
}

// The one place where a node's count and its record's count move together. delta is negative for a
// release; the caller checks the range beforehand.
void ChangeUse(tMEDIAPOOL* pool, tMEDIAPOOLNODE* node, int32_t delta)
{
    node->nUseCount += delta;
    node->pMedia->nUseCount += delta;
    node->pMedia->dwFlags |= MEDIAF_CHANGED;
    RaiseChange(pool);
}

// The parent path of a SubClip media's META path into buffer; false when it has none.
bool SubclipParentPath(const tMEDIA* media, tMETADESC* desc)
{
    if (!(media->dwFlags & MEDIAF_SUBCLIP))
        return false;
    // The path has to parse, be of the subclip kind and name a parent; an empty payload counts as
    // having none.
    return MetaPath_Parse(media->szPath, desc) == NK_S_OK && desc->nKind == METAKIND_SUBCLIP && desc->szPayload[0];
}

bool IsSubclipOf(const tMEDIA* media, const wchar_t* prefix, size_t prefixLength)
{
    return Media_ComparePathPrefix(media->szPath, prefix, prefixLength) == 0;
}

// Calls visit(media) for the SubClip media of a parent in key order (their paths share the
// parent's subclip prefix, so they stand together in the tree) until it returns nonzero, and
// returns that value; 0 when every one was visited or there is none.
template <class F>
int VisitSubclips(const tMEDIAPOOL* pool, const wchar_t* parentPath, F&& visit)
{
    wchar_t prefix[MEDIA_PATH_CHARS];
    // A prefix that can't be formatted gives 0, the same answer as a parent without subclips.
    if (NK_FAILED(MetaPath_FormatSubclipPrefix(prefix, MEDIA_PATH_CHARS, parentPath)))
        return 0;
    size_t len = wcslen(prefix);
    tMEDIAPOOLNODE* n;
    if (NK_FAILED(MediaPool_FindFirstWithPrefix(pool, prefix, &n)))
        return 0;
    // The step to the next node starts from the current one after visit returns, so visit must not
    // erase the node it is called for.
    for (; !IsNil(n) && IsSubclipOf(n->pMedia, prefix, len); n = MediaPoolIter_Next(pool, n))
        if (int r = visit(n->pMedia))
            return r;
    return 0;
}

} // namespace

// ---- pools ----

NKRESULT MediaPool_InitTree(tMEDIAPOOL* pool)
{
    if (!pool)
        return NK_E_POINTER;
    if (pool->bTree)
        return NK_S_OK;
    pool->pNil = nullptr;
    tMEDIAPOOLNODE* nil = Pool_AllocNode(pool);
    if (!nil)
        return NK_E_OUTOFMEMORY;
    nil->pParent = nil->pLeft = nil->pRight = nil;
    // A black sentinel in place of null links lets the colour tests work at the edge of the tree
    // without checks for null.
    nil->bFlags = kBlack | kNil;
    pool->pNil = nil;
    pool->pRoot = nil;
    pool->nCount = 0;
    pool->bTree = 1;
    return NK_S_OK;
}

// The owner is set only once the tree exists; from then on changes to the pool are reported.
NKRESULT MediaPool_InitForProject(tMEDIAPOOL* pool, tPROJECT* project)
{
    NKRESULT hr = MediaPool_InitTree(pool);
    if (NK_SUCCEEDED(hr))
        pool->pOwner = project;
    return hr;
}

// Clears the record without freeing anything, so it is meant for raw memory: on a pool in use it
// would lose the blocks.
void MediaPool_Construct(tMEDIAPOOL* pool)
{
    if (pool)
        memset(pool, 0, sizeof(*pool));
}

// Frees nodes and blocks but no media, and takes no uses off the records. Afterwards the pool is
// empty and MediaPool_InitTree can set it up again.
void MediaPool_Destruct(tMEDIAPOOL* pool)
{
    if (!pool)
        return;
    if (pool->bTree) {
        FreeSubtree(pool, pool->pRoot);
        // The sentinel goes last, because FreeSubtree tests its flags to find the edges of the
        // tree.
        Pool_FreeNode(pool, pool->pNil);
    }
    // Any block still listed (there should be none) goes too.
    while (pool->pFirstBlock) {
        tMEDIAPOOLBLOCK* next = pool->pFirstBlock->pNext;
        Mem_Free(pool->pFirstBlock);
        pool->pFirstBlock = next;
    }
    pool->pCurrentBlock = nullptr;
    pool->pRoot = pool->pNil = nullptr;
    pool->nCount = 0;
    pool->bTree = 0;
}

void MediaPool_Destroy(tMEDIAPOOL* pool, int freeRecord)
{
    if (!pool)
        return;
    MediaPool_Destruct(pool);
    if (freeRecord)
        Mem_Free(pool);
}

// Returns null when memory runs out and keeps nothing of the attempt, so a later call tries again.
tMEDIAPOOL* MediaPool_GetAppPool()
{
    if (g_AppPool)
        return g_AppPool;
    tMEDIAPOOL* pool = static_cast<tMEDIAPOOL*>(Mem_Alloc(sizeof(tMEDIAPOOL)));
    if (!pool)
        return nullptr;
    if (NK_FAILED(MediaPool_InitTree(pool))) {
        MediaPool_Destroy(pool, 1);
        return nullptr;
    }
    g_AppPool = pool;
    return pool;
}

void MediaPool_CloseAppPool()
{
    if (!g_AppPool)
        return;
    // Unused records are let go while g_AppPool is still set, since MediaPool_EraseNode asks for
    // the application pool. Destroying the pool alone would free the nodes and leave the records.
    MediaPool_RemoveUnused(g_AppPool);
    MediaPool_Destroy(g_AppPool, 1);
    g_AppPool = nullptr;
}

// ---- lookup ----

tMEDIAPOOLNODE* MediaPool_FindNode(const tMEDIAPOOL* pool, const wchar_t* path)
{
    if (!pool || !pool->bTree)
        return nullptr;
    tMEDIAPOOLNODE* cur = pool->pRoot;
    if (!path)
        return pool->pNil;
    // Every key between the nearest smaller and larger keys passed shares with the path the
    // shorter of their common parts, so each comparison starts there (paths of one pool share
    // long folder prefixes).
    size_t below = 0, above = 0;
    while (!IsNil(cur)) {
        size_t common = 0;
        // If the path abcd5 has passed abcd1 and abcd9, both common parts are 4 long and the
        // comparison starts at the fifth character. Until a key has been passed on each side the
        // smaller value is 0, and the whole path is compared.
        int c = Media_ComparePathFrom(path, cur->pszKey, below < above ? below : above, &common);
        if (c == 0)
            return cur;
        if (c < 0) {
            above = common;
            cur = cur->pLeft;
        } else {
            below = common;
            cur = cur->pRight;
        }
    }
    return pool->pNil;
}

// Turns the sentinel of MediaPool_FindNode into NK_E_NOTFOUND, so callers never receive it. node
// may be null when only the answer matters.
NKRESULT MediaPool_FindPath(const tMEDIAPOOL* pool, const wchar_t* path, tMEDIAPOOLNODE** node)
{
    if (node)
        *node = nullptr;
    if (!pool || !pool->bTree)
        return NK_E_FAIL;
    tMEDIAPOOLNODE* n = MediaPool_FindNode(pool, path);
    if (IsNil(n))
        return NK_E_NOTFOUND;
    if (node)
        *node = n;
    return NK_S_OK;
}

NKRESULT MediaPool_Find(const tMEDIAPOOL* pool, const wchar_t* path, tMEDIA** media)
{
    if (media)
        *media = nullptr;
    tMEDIAPOOLNODE* n;
    NKRESULT hr = MediaPool_FindPath(pool, path, &n);
    if (NK_SUCCEEDED(hr) && media)
        *media = n->pMedia;
    return hr;
}

// An empty tree gives the sentinel, the same as MediaPool_End, but a pool without a tree gives
// null. The loops here therefore check bTree before they test the result with IsNil.
tMEDIAPOOLNODE* MediaPool_First(const tMEDIAPOOL* pool)
{
    if (!pool || !pool->bTree)
        return nullptr;
    tMEDIAPOOLNODE* n = pool->pRoot;
    if (IsNil(n))
        return n;
    return Minimum(pool, n);
}

tMEDIAPOOLNODE* MediaPool_Begin(const tMEDIAPOOL* pool)
{
    return MediaPool_First(pool);
}

tMEDIAPOOLNODE* MediaPool_End(const tMEDIAPOOL* pool)
{
    return pool && pool->bTree ? pool->pNil : nullptr;
}

tMEDIAPOOLNODE* MediaPool_EndNode(const tMEDIAPOOL* pool)
{
    return MediaPool_End(pool);
}

// The next node in key order. Past the last one it gives the sentinel, and from the sentinel it
// stays there.
tMEDIAPOOLNODE* MediaPoolIter_Next(const tMEDIAPOOL* pool, tMEDIAPOOLNODE* node)
{
    if (!pool || !pool->bTree || !node || IsNil(node))
        return MediaPool_End(pool);
    if (!IsNil(node->pRight))
        return Minimum(pool, node->pRight);
    // Without a right subtree the next key is the first ancestor reached from its left. With root
    // 20, left child 10 and its right child 15, the walk from 15 passes 10 and returns 20.
    tMEDIAPOOLNODE* p = node->pParent;
    while (!IsNil(p) && node == p->pRight) {
        node = p;
        p = p->pParent;
    }
    return p;
}

void MediaPoolIter_Advance(const tMEDIAPOOL* pool, tMEDIAPOOLNODE** node)
{
    if (node)
        *node = MediaPoolIter_Next(pool, *node);
}

// -1 says that this pool doesn't hold the record; 0 says that it does, without a use.
int32_t MediaPool_GetUseCount(const tMEDIAPOOL* pool, const tMEDIA* media)
{
    tMEDIAPOOLNODE* n = pool ? NodeOf(pool, media) : nullptr;
    return n ? n->nUseCount : -1;
}

int32_t MediaPoolNode_GetUseCount(const tMEDIAPOOLNODE* node)
{
    return node ? node->nUseCount : -1;
}

// The tree is ordered by path, so an id has to be looked for node by node.
NKRESULT MediaPool_FindById(const tMEDIAPOOL* pool, int32_t mediaId, tMEDIA** media)
{
    if (media)
        *media = nullptr;
    if (!pool || !pool->bTree)
        return NK_E_FAIL;
    for (tMEDIAPOOLNODE* n = MediaPool_First(pool); !IsNil(n); n = MediaPoolIter_Next(pool, n)) {
        if (n->pMedia->nMediaId == mediaId) {
            if (media)
                *media = n->pMedia;
            return NK_S_OK;
        }
    }
    return NK_E_NOTFOUND;
}

// The callback answers 0 for a match, a positive value to go on and a negative one to stop, which
// is then returned. MediaPool_ForEachSubclip differs: there 0 goes on and any other value stops.
NKRESULT MediaPool_FindIf(const tMEDIAPOOL* pool, PFNMEDIAPOOLFIND callback, void* data, tMEDIA** media)
{
    if (media)
        *media = nullptr;
    if (!pool || !pool->bTree)
        return NK_E_FAIL;
    if (!callback)
        return NK_E_INVALIDARG;
    for (tMEDIAPOOLNODE* n = MediaPool_First(pool); !IsNil(n); n = MediaPoolIter_Next(pool, n)) {
        int r = callback(n->pMedia, data);
        if (r == 0) {
            if (media)
                *media = n->pMedia;
            return NK_S_OK;
        }
        if (r < 0)
            return r;
    }
    return NK_E_NOTFOUND;
}

NKRESULT MediaPool_FindFirstWithPrefix(const tMEDIAPOOL* pool, const wchar_t* prefix, tMEDIAPOOLNODE** node)
{
    if (node)
        *node = nullptr;
    if (!pool || !pool->bTree)
        return NK_E_FAIL;
    if (!prefix)
        return NK_E_INVALIDARG;
    size_t len = wcslen(prefix);
    // Descend: keys that begin with the prefix form one run in key order.
    tMEDIAPOOLNODE* best = nullptr;
    tMEDIAPOOLNODE* cur = pool->pRoot;
    while (!IsNil(cur)) {
        int c = Media_ComparePathPrefix(cur->pszKey, prefix, len);
        if (c == 0) {
            // A hit may not be the first of the run, so it is noted and the search goes on to the
            // left. With b2 above b1 above a1 and prefix b, b2 and then b1 are noted, a1 is too
            // small, and b1 is the answer.
            best = cur;
            cur = cur->pLeft;
        } else if (c < 0) {
            cur = cur->pRight;
        } else {
            cur = cur->pLeft;
        }
    }
    if (!best)
        return NK_E_NOTFOUND;
    if (node)
        *node = best;
    return NK_S_OK;
}

// Returns the first subclip in key order that passes the tests asked for. Bit 1 must accompany any
// other flag, bit 2 compares start and length, bit 4 compares the direction; with 1 alone the
// first subclip is taken.
NKRESULT MediaPool_FindSubclip(const tMEDIAPOOL* pool, const wchar_t* parentPath, int64_t start, int64_t length,
                               int64_t tolerance, int32_t reversed, tMEDIA** media, uint32_t flags)
{
    if (media)
        *media = nullptr;
    if (flags && !(flags & 1))
        return NK_E_NOTIMPL;
    if (!pool || !pool->bTree)
        return NK_E_FAIL;
    if (!flags)
        return NK_E_NOTFOUND;
    tMEDIA* found = nullptr;
    VisitSubclips(pool, parentPath, [&](tMEDIA* m) {
        if (flags & 2) {
            int64_t ds = m->tSubclipStart - start;
            int64_t dl = m->tSubclipLength - length;
            // The tolerance is inclusive and applies to start and length separately: with start
            // 100 and tolerance 2, starts from 98 to 102 pass.
            if (ds < -tolerance || ds > tolerance || dl < -tolerance || dl > tolerance)
                return 0;
        }
        if ((flags & 4) && (m->bReversed != 0) != (reversed != 0))
            return 0;
        found = m;
        return 1;
    });
    if (!found)
        return NK_E_NOTFOUND;
    if (media)
        *media = found;
    return NK_S_OK;
}

// Appends the parent's subclips to the list, with unique skipping records that it already
// contains. On a failed insertion the walk stops and the entries added so far remain.
NKRESULT MediaPool_ListSubclips(const tMEDIAPOOL* pool, tNKLIST* list, const wchar_t* parentPath, int unique)
{
    if (!pool || !pool->bTree)
        return NK_E_FAIL;
    if (!list)
        return NK_E_INVALIDARG;
    NKRESULT hr = NK_S_OK;
    VisitSubclips(pool, parentPath, [&](tMEDIA* m) {
        if (unique && NkList_FindSpecificItemRange(list, 0, -1, m) >= 0)
            return 0;
        hr = NkList_InsertList(list, -1, &m, 1);
        return NK_FAILED(hr) ? 1 : 0;
    });
    return NK_FAILED(hr) ? hr : NK_S_OK;
}

int MediaPool_ForEachSubclip(const tMEDIAPOOL* pool, const wchar_t* parentPath, PFNMEDIAPOOLFIND callback,
                             void* data)
{
    if (!pool || !pool->bTree || !callback)
        return 0;
    return VisitSubclips(pool, parentPath, [&](tMEDIA* m) { return callback(m, data); });
}

void MediaPool_MarkSubclipsChanged(tMEDIAPOOL* pool, const tMEDIA* media)
{
    if (media)
        MediaPool_ForEachSubclip(pool, media->szPath, [](tMEDIA* m, void*) {
            // The 0 returned below keeps the walk going, so each subclip of the media is marked.
            m->dwFlags |= MEDIAF_CONTENTCHANGED;
            return 0;
        }, nullptr);
}

// ---- adding ----

namespace {

// The files read in part that the user was told of while the program runs, by path (lower case)
// and last-write time: a record made again for one (an undo, a redo, a second project) is not
// told again, the file written anew is.
struct tTOLDFILE {
    std::wstring path;
    FILETIME written;
};
// Guards g_Told, which FirstToTell both searches and extends under one hold, so that two threads
// can't both be first for the same file.
CSrwLock g_ToldLock;
std::vector<tTOLDFILE> g_Told;

// True the first time for a file.
bool FirstToTell(const tMEDIA* m)
{
    std::wstring path = m->szPath;
    for (wchar_t& c : path)
        c = static_cast<wchar_t>(towlower(c));
    std::lock_guard<CSrwLock> hold(g_ToldLock);
    for (const tTOLDFILE& f : g_Told)
        if (f.path == path && CompareFileTime(&f.written, &m->ftFile) == 0)
            return false;
    try {
        // If there is no memory to note the file, the user is still told now; the cost is that the
        // same file may be told again later.
        g_Told.push_back({path, m->ftFile});
    } catch (...) {
    }
    return true;
}

// A media read only in part that comes into a project's pool: the user is told once.
void TellReadInPart(const tMEDIAPOOL* pool, tMEDIA* m)
{
    // The three flags are tested in one comparison: only a record that was read in part, not yet
    // told and not offline gets past. The application pool never tells.
    if (pool == g_AppPool || (m->dwFlags & (MEDIAF_READINPART | MEDIAF_TOLDINPART | MEDIAF_OFFLINE)) !=
                                              MEDIAF_READINPART)
        return;
    const tMEDIASERVICES* sv = Media_GetServices();
    // Checked before the record is marked as told, so that without a way to post it can still be
    // told later.
    if (!sv->pfnPostToMainFrame)
        return;
    m->dwFlags |= MEDIAF_TOLDINPART;
    if (!FirstToTell(m))
        return;
    // The text goes with the message: the record may have changed (its id, even its life) by then.
    const int32_t chars = MEDIA_PATH_CHARS + 200;
    wchar_t* text = static_cast<wchar_t*>(LocalAlloc(LMEM_FIXED, chars * sizeof(wchar_t)));
    if (!text || NK_FAILED(Media_DescribeReadInPart(m, text, chars))) {
        // text may be null here, which LocalFree accepts.
        LocalFree(text);
        return;
    }
    // From here on the block belongs to whoever receives the message; it isn't freed in this file
    // after posting.
    sv->pfnPostToMainFrame(MEDIA_MSG_READINPART, 0, reinterpret_cast<LPARAM>(text));
}

} // namespace

// Adds the record without a use. A path already present also gives NK_S_OK, even if a different
// record stands there, so success doesn't prove that this record is in the pool.
NKRESULT MediaPool_Insert(tMEDIAPOOL* pool, tMEDIA* media)
{
    if (!pool || !media)
        return NK_E_POINTER;
    NKRESULT hr = InsertBalanced(pool, media, 0, nullptr);
    if (hr == NK_E_KEYPRESENT)
        return NK_S_OK;
    if (NK_FAILED(hr))
        return hr;
    media->dwFlags |= MEDIAF_CHANGED;
    TellReadInPart(pool, media);
    RaiseChange(pool);
    return NK_S_OK;
}

// Shares the records rather than copying them, and carries over no use counts. After a failure the
// ones already inserted stay.
NKRESULT MediaPool_InsertAll(tMEDIAPOOL* pool, const tMEDIAPOOL* other)
{
    if (!pool || !other || !other->bTree)
        return NK_E_FAIL;
    for (tMEDIAPOOLNODE* n = MediaPool_First(other); !IsNil(n); n = MediaPoolIter_Next(other, n)) {
        NKRESULT hr = MediaPool_Insert(pool, n->pMedia);
        if (NK_FAILED(hr))
            return hr;
    }
    return NK_S_OK;
}

// Looks in the pool, then in the application pool, and opens the file only if neither has it. A
// media new to a project pool starts with one use; one already there gets none, so added tells the
// caller whether a use was taken. added is written only when it becomes 1.
NKRESULT MediaPool_FindOrOpen(tMEDIAPOOL* pool, const wchar_t* path, tMEDIA** media, uint32_t flags,
                              int32_t* added)
{
    if (media)
        *media = nullptr;
    if (!pool || !path)
        return NK_E_POINTER;
    if (!pool->bTree)
        return NK_E_FAIL;
    const bool keepOffline = (flags & MEDIAPOOL_FINDOPEN_KEEPOFFLINE) != 0;
    const bool reopen = (flags & MEDIAPOOL_FINDOPEN_NOREOPEN) == 0;

    tMEDIAPOOLNODE* node = MediaPool_FindNode(pool, path);
    if (!IsNil(node)) {
        tMEDIA* m = node->pMedia;
        NKRESULT hr = NK_S_OK;
        if ((m->dwFlags & MEDIAF_OFFLINE) && reopen) {
            hr = Media_Reopen(m, 0);
            // The caller accepts an offline record, so a failed reopening counts as success here.
            if (NK_FAILED(hr) && keepOffline)
                hr = NK_S_OK;
        }
        if (media && (NK_SUCCEEDED(hr) || keepOffline))
            *media = m;
        return hr;
    }

    tMEDIAPOOL* app = MediaPool_GetAppPool();
    if (!app)
        return NK_E_OUTOFMEMORY;
    int32_t wasAdded = 0;
    tMEDIA* m = nullptr;
    NKRESULT result = NK_S_OK;

    // For the application pool itself the search above has already answered.
    tMEDIAPOOLNODE* appNode = pool != app ? MediaPool_FindNode(app, path) : nullptr;
    if (appNode && !IsNil(appNode)) {
        m = appNode->pMedia;
        tMEDIAPOOLNODE* mine = nullptr;
        NKRESULT hr = InsertBalanced(pool, m, 1, &mine);
        if (NK_FAILED(hr))
            return hr;
        // Matches the 1 given to the new node, so that the counts of the nodes still add up to the
        // record's.
        m->nUseCount += 1;
        m->dwFlags |= MEDIAF_CHANGED;
        RaiseChange(pool);
        wasAdded = 1;
        if ((m->dwFlags & MEDIAF_OFFLINE) && reopen) {
            hr = Media_Reopen(m, 0);
            if (NK_FAILED(hr)) {
                if (!keepOffline)
                    return hr;
                hr = NK_S_OK;
            }
        }
        result = hr;
    } else {
        NKRESULT hr = Media_Open(path, &m, pool);
        if (NK_FAILED(hr)) {
            // A failed opening may still yield a record. With keepOffline it goes into the pools
            // and out through media, while the result keeps the failure code.
            if (!m)
                return hr;
            if (!keepOffline) {
                NKRESULT stored = hr;
                // The record's own error is read before the record goes, and is preferred if it is
                // a failure.
                Media_GetError(m, &stored, nullptr, 0);
                Media_Destroy(m);
                return NK_FAILED(stored) ? stored : hr;
            }
        }
        result = hr;
        const bool project = pool != app;
        tMEDIAPOOLNODE* mine = nullptr;
        NKRESULT ins = InsertBalanced(pool, m, project ? 1 : 0, &mine);
        if (NK_FAILED(ins)) {
            // No pool has the record yet, so it can be destroyed directly.
            Media_Destroy(m);
            return ins;
        }
        m->dwFlags |= MEDIAF_CHANGED;
        if (!project) {
            // Media opened only in the application pool are read without proxies.
            for (int32_t i = 0; i < Media_GetStreamCount(m); ++i) {
                tMEDIASTREAM* s = Media_GetStream(m, i);
                if ((s->dwFlags & (STREAMF_PROXYNEEDED | STREAMF_PROXYOPTIONAL)) && !(s->dwFlags & STREAMF_FAILED))
                    s->dwFlags &= ~(STREAMF_UNUSABLE | STREAMF_FAILED);
            }
        } else {
            m->nUseCount += 1;
            // The application pool's node starts at 0: the project's use shows in the record's
            // count, not in this node.
            ins = InsertBalanced(app, m, 0, nullptr);
            if (NK_FAILED(ins)) {
                m->nUseCount -= 1;
                // The node leaves the project's tree before the record is destroyed, because its
                // key is the record's path.
                RemoveNode(pool, mine);
                Media_Destroy(m);
                return ins;
            }
            wasAdded = 1;
        }
        RaiseChange(pool);
    }

    if (media)
        *media = m;
    if (NK_SUCCEEDED(result) && m && !(m->dwFlags & MEDIAF_OFFLINE))
        TellReadInPart(pool, m);
    if (NK_SUCCEEDED(result) && wasAdded) {
        if (added)
            *added = 1;
        const tMEDIASERVICES* sv = Media_GetServices();
        // The message is posted only from the user interface thread, and carries the media's id
        // instead of a pointer.
        if (App_IsUIThread() && sv->pfnPostToMainFrame)
            sv->pfnPostToMainFrame(kMsgBuildProxies, 0, static_cast<LPARAM>(m->nMediaId));
    }
    return result;
}

// ---- uses ----

int32_t MediaPool_AddRefNode(tMEDIAPOOL* pool, tMEDIAPOOLNODE* node, int withParent)
{
    return MediaPool_AddRefNodeBy(pool, node, 1, withParent);
}

// Adds uses to the node and, for a subclip in a project pool, the same number to its parent, on up
// the chain: 3 uses of a subclip also give its parent 3. Returns this node's new count, or -1 if
// nothing was done.
int32_t MediaPool_AddRefNodeBy(tMEDIAPOOL* pool, tMEDIAPOOLNODE* node, int32_t uses, int withParent)
{
    if (!pool || !node || IsNil(node) || uses < 1)
        return -1;
    ChangeUse(pool, node, uses);
    int32_t count = node->nUseCount;
    if (withParent && pool != g_AppPool) {
        tMETADESC desc;
        if (SubclipParentPath(node->pMedia, &desc)) {
            tMEDIAPOOLNODE* parent = MediaPool_FindNode(pool, desc.szPayload);
            // A parent that isn't in the pool is passed over, and a path that names itself can't
            // cause endless recursion.
            if (parent && !IsNil(parent) && parent != node)
                MediaPool_AddRefNodeBy(pool, parent, uses, 1);
        }
    }
    return count;
}

int32_t MediaPool_AddRef(tMEDIAPOOL* pool, tMEDIA* media, int withParent)
{
    tMEDIAPOOLNODE* n = pool ? NodeOf(pool, media) : nullptr;
    if (!n)
        return -1;
    return MediaPool_AddRefNode(pool, n, withParent);
}

NKRESULT MediaPool_ReleaseNode(tMEDIAPOOL* pool, tMEDIAPOOLNODE* node, int erase, int32_t* count, int withParent)
{
    return MediaPool_ReleaseNodeBy(pool, node, 1, erase, count, withParent);
}

// Gives back uses and lets go of what no longer has any. In a project pool the node goes with its
// last use whatever erase says; in the application pool erase decides between erasing the record
// and only closing its file.
NKRESULT MediaPool_ReleaseNodeBy(tMEDIAPOOL* pool, tMEDIAPOOLNODE* node, int32_t uses, int erase, int32_t* count,
                                 int withParent)
{
    if (count)
        *count = -1;
    tMEDIAPOOL* app = MediaPool_GetAppPool();
    if (!app)
        return NK_E_OUTOFMEMORY;
    if (!pool || !node || IsNil(node))
        return NK_E_NOTFOUND;
    // A use that was never taken cannot be given back: counts never go below zero.
    if (uses < 1 || node->nUseCount < uses)
        return NK_E_FAIL;
    ChangeUse(pool, node, -uses);
    if (node->pMedia->nUseCount < 0)
        node->pMedia->nUseCount = 0;
    // Reported before the erasing below, which may free the node.
    if (count)
        *count = node->nUseCount;
    // The parent is released first, while the record is sure to exist: its path names the parent,
    // and erasing the node may destroy it.
    if (withParent && pool != app) {
        tMETADESC desc;
        if (SubclipParentPath(node->pMedia, &desc)) {
            tMEDIAPOOLNODE* parent = MediaPool_FindNode(pool, desc.szPayload);
            if (parent && !IsNil(parent) && parent != node)
                for (int32_t i = 0; i < uses; ++i)
                    if (NK_FAILED(MediaPool_ReleaseNode(pool, parent, 0, nullptr, 1)))
                        break;
        }
    }
    if (node->nUseCount != 0)
        return NK_S_OK;
    if (pool != app)
        return MediaPool_EraseNode(pool, node);
    // Projects count their uses on the record and in their own nodes, so a count of 0 in this node
    // doesn't mean that the media is unused.
    if (node->pMedia->nUseCount != 0)
        return NK_S_OK;
    if (!erase) {
        // The record stays listed with its file closed.
        Media_CloseFile(node->pMedia, 0);
        return NK_S_OK;
    }
    return MediaPool_EraseNode(pool, node);
}

NKRESULT MediaPool_Release(tMEDIAPOOL* pool, tMEDIA* media, int erase, int32_t* count, int withParent)
{
    if (count)
        *count = -1;
    if (!MediaPool_GetAppPool())
        return NK_E_OUTOFMEMORY;
    tMEDIAPOOLNODE* n = pool ? NodeOf(pool, media) : nullptr;
    if (!n)
        return NK_E_NOTFOUND;
    return MediaPool_ReleaseNode(pool, n, erase, count, withParent);
}

NKRESULT MediaPool_ReleaseByPath(tMEDIAPOOL* pool, const wchar_t* path, int erase, int32_t* count, int withParent)
{
    if (count)
        *count = -1;
    if (!MediaPool_GetAppPool())
        return NK_E_OUTOFMEMORY;
    tMEDIAPOOLNODE* n = MediaPool_FindNode(pool, path);
    if (!n || IsNil(n))
        return NK_E_NOTFOUND;
    return MediaPool_ReleaseNode(pool, n, erase, count, withParent);
}

// Removes a node without uses, and destroys its record once neither the record's count nor the
// application pool keeps it. In the application pool a record that projects still use stays, and
// the call still succeeds.
NKRESULT MediaPool_EraseNode(tMEDIAPOOL* pool, tMEDIAPOOLNODE* node)
{
    tMEDIAPOOL* app = MediaPool_GetAppPool();
    if (!app)
        return NK_E_OUTOFMEMORY;
    if (!pool || !pool->bTree || !node || IsNil(node))
        return NK_E_NOTFOUND;
    if (node->nUseCount != 0)
        return NK_E_FAIL;
    tMEDIA* media = node->pMedia;
    if (pool == app) {
        if (media->nUseCount != 0)
            return NK_S_OK;
        // Node first, record second: the tree compares through the record's path.
        RemoveNode(pool, node);
        LetGo(media);
        return NK_S_OK;
    }
    RemoveNode(pool, node);
    if (media->nUseCount == 0) {
        // The application pool may have this record, another one under the same path, or none. Its
        // node for this record has to go before the record does; another record found there is
        // left alone.
        tMEDIAPOOLNODE* a = MediaPool_FindNode(app, media->szPath);
        if (!a || IsNil(a)) {
            Media_Destroy(media);
        } else if (a->pMedia == media) {
            if (a->nUseCount == 0) {
                RemoveNode(app, a);
                LetGo(media);
            }
        } else {
            Media_Destroy(media);
        }
    }
    RaiseChange(pool);
    return NK_S_OK;
}

NKRESULT MediaPool_EraseByPath(tMEDIAPOOL* pool, const wchar_t* path)
{
    tMEDIAPOOLNODE* n = MediaPool_FindNode(pool, path);
    if (!n)
        return NK_E_FAIL;
    if (IsNil(n))
        return NK_E_NOTFOUND;
    return MediaPool_EraseNode(pool, n);
}

// Erases each node without uses and stops at the first failure. Run on the application pool, it
// leaves records that projects still use.
NKRESULT MediaPool_RemoveUnused(tMEDIAPOOL* pool)
{
    if (!pool || !pool->bTree)
        return NK_E_FAIL;
    tMEDIAPOOLNODE* n = MediaPool_First(pool);
    while (!IsNil(n)) {
        // The successor keeps its node when this one is erased.
        tMEDIAPOOLNODE* next = MediaPoolIter_Next(pool, n);
        if (n->nUseCount == 0) {
            NKRESULT hr = MediaPool_EraseNode(pool, n);
            if (NK_FAILED(hr))
                return hr;
        }
        n = next;
    }
    return NK_S_OK;
}

// ---- whole-pool operations ----

NKRESULT MediaPool_ReopenOffline(tMEDIAPOOL* pool)
{
    if (!pool || !pool->bTree)
        return NK_E_FAIL;
    const tMEDIASERVICES* sv = Media_GetServices();
    bool anyFailed = false, someStreams = false;
    for (tMEDIAPOOLNODE* n = MediaPool_First(pool); !IsNil(n); n = MediaPoolIter_Next(pool, n)) {
        tMEDIA* m = n->pMedia;
        if (!(m->dwFlags & MEDIAF_OFFLINE) || m->nUseCount <= 0)
            continue;
        // Read before the reopening, which works on the same record.
        const bool leftOffline = (m->dwFlags & MEDIAF_LEFTOFFLINE) != 0;
        NKRESULT hr = Media_Reopen(m, 0);
        if (hr == NK_S_SOMESTREAMS)
            someStreams = true;
        else if (NK_FAILED(hr) && hr != NK_E_RECORDING && !leftOffline)
            anyFailed = true;
        // Done whether or not the reopening succeeded, as long as the media has an audio stream.
        tMEDIASTREAM* audio = Media_FindStream(m, MEDIASTREAM_AUDIO);
        if (audio && sv->pfnAudioEngineReleaseMedia)
            sv->pfnAudioEngineReleaseMedia(audio);
    }
    RaiseChange(pool);
    if (someStreams && sv->pfnErrorBox)
        sv->pfnErrorBox(4, NK_S_SOMESTREAMS);
    return anyFailed ? NK_S_NEXTSTEP : NK_S_OK;
}

NKRESULT MediaPool_CloseAllFiles(tMEDIAPOOL* pool)
{
    if (!pool || !pool->bTree)
        return NK_E_FAIL;
    for (tMEDIAPOOLNODE* n = MediaPool_First(pool); !IsNil(n); n = MediaPoolIter_Next(pool, n)) {
        tMEDIA* m = n->pMedia;
        // Taken before closing, so that a media that was already offline isn't marked as released.
        const bool online = !(m->dwFlags & MEDIAF_OFFLINE);
        // Let go of, not missing: the file is still where it was and opens again on return.
        if (NK_SUCCEEDED(Media_CloseFile(m, 0)) && online && (m->dwFlags & MEDIAF_OFFLINE))
            m->dwFlags |= MEDIAF_RELEASED;
    }
    RaiseChange(pool);
    return NK_S_OK;
}

void MediaPool_ClearChangeMarks(tMEDIAPOOL* pool)
{
    if (!pool || !pool->bTree)
        return;
    for (tMEDIAPOOLNODE* n = MediaPool_First(pool); !IsNil(n); n = MediaPoolIter_Next(pool, n))
        n->pMedia->dwFlags &= ~(MEDIAF_CHANGED | MEDIAF_CONTENTCHANGED);
}

void MediaPool_InvalidateGenerated(tMEDIAPOOL* pool)
{
    if (!pool || !pool->bTree)
        return;
    for (tMEDIAPOOLNODE* n = MediaPool_First(pool); !IsNil(n); n = MediaPoolIter_Next(pool, n)) {
        tMEDIA* m = n->pMedia;
        if (!(m->dwFlags & MEDIAF_GENERATED))
            continue;
        m->dwFlags |= MEDIAF_CONTENTCHANGED;
        // A raised change counter makes the generator render its frames again.
        if (m->pGenChangeCounter)
            ++*m->pGenChangeCounter;
    }
}

void MediaPool_FreeStreamRanges(tMEDIAPOOL* pool)
{
    if (!pool || !pool->bTree)
        return;
    for (tMEDIAPOOLNODE* n = MediaPool_First(pool); !IsNil(n); n = MediaPoolIter_Next(pool, n)) {
        for (int32_t i = 0; i < Media_GetStreamCount(n->pMedia); ++i)
            Stream_FreeRanges(Media_GetStream(n->pMedia, i));
    }
}

// Asks the records, not this pool's nodes, because uses by projects appear only in the record's
// count. Without an application pool there is nothing in use, so the answer is 1.
int AppPool_AllUnused()
{
    if (!g_AppPool || !g_AppPool->bTree)
        return 1;
    for (tMEDIAPOOLNODE* n = MediaPool_First(g_AppPool); !IsNil(n); n = MediaPoolIter_Next(g_AppPool, n)) {
        if (n->pMedia->nUseCount)
            return 0;
    }
    return 1;
}
