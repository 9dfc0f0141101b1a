// The plug-in lists, names and the folder tree kept in the plug-in store.
#include <windows.h>
#include <dmoreg.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "nkmetric.h"
#include "nkplugin.h"
#include "plugins/catalog/plugin_catalog.h"
#include "plugins/catalog/plugin_tree.h"

namespace {

// The root, version and sub-key go unchanged to both NkMetric_Open and NkMetric_DeleteStore, so
// what a test deletes is the store it opened. Change one of them in one call only and a test would
// start on another test's leftovers.
const wchar_t kRoot[] = L"Tovin Tests";
const wchar_t kSub[] = L"Plug-In Catalog";
constexpr uint32_t kVersion = 0x5000086;
// The uninstalled plug-in test relies on no enumerated plug-in having this id. Were one registered
// under it, the entry would survive the reload.
const GUID kNotInstalled = {0x1D2C3B4A, 0x5E6F, 0x4071, {0x82, 0x93, 0xA4, 0xB5, 0xC6, 0xD7, 0xE8, 0xF9}};
const GUID kDmoAudioEffects = {0xF3602B3F, 0x0592, 0x48DF, {0xA4, 0xCD, 0x67, 0x47, 0x21, 0xE7, 0xEB, 0xEB}};

// Gives each test an emptied store and freshly enumerated lists. A test may close store_ and open
// it again, as the restart test does, but must leave an open handle in it, because TearDown closes
// whatever it holds.
class CatalogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A run that ended before TearDown leaves its store behind. Without this delete,
        // CreatePlugInTree could load that stored tree instead of building the default folders.
        NkMetric_DeleteStore(kRoot, kVersion, kSub);
        ASSERT_EQ(0, NkMetric_Open(&store_, kRoot, kVersion, kSub));
        PlugInStore_Set(store_);
        EnumeratePlugIns();
    }
    void TearDown() override
    {
        // Takes SetUp's steps back in reverse: the lists go first, then the plug-in code loses its
        // store pointer, and only then is the handle closed, so that code is not left holding a
        // closed store.
        FreePlugInLists();
        PlugInStore_Set(nullptr);
        NkMetric_Close(store_);
        NkMetric_DeleteStore(kRoot, kVersion, kSub);
    }
    // Children's names of a node, in order.
    static std::vector<std::wstring> Names(const tPLUGINNODE* node)
    {
        std::vector<std::wstring> out;
        for (int32_t i = 0; i < PlugInTree_GetChildCount(node); ++i)
            out.push_back(PlugInTree_GetChild(node, i)->info.szName);
        return out;
    }
    // Adds a folder as a user would make it: both flags are set and the rest of the record, the
    // GUID included, stays zero. The name is copied without a length, so it has to fit szName. The
    // returned node belongs to the tree and dies with PlugInTree_Free; null means it was not
    // added.
    static tPLUGINNODE* AddUserFolder(tPLUGINNODE* parent, const wchar_t* name)
    {
        tPLUGININFO info{};
        wcscpy(info.szName, name);
        info.dwFlags = PIF_FOLDER | PIF_ORGANISABLE;
        return PlugInTree_AddNumberedNode(parent, &info);
    }
    HNKMETRIC store_ = nullptr;
};

TEST_F(CatalogTest, FirstStartBuildsTheDefaultFoldersAndFilesEveryPlugIn)
{
    tPLUGINNODE* root = CreatePlugInTree(0);
    ASSERT_NE(nullptr, root);
    EXPECT_STREQ(L"Plug-Ins", root->info.szName);
    EXPECT_EQ((std::vector<std::wstring>{L"Audio", L"Video"}), Names(root));
    tPLUGINNODE* audio = PlugInTree_FindAudioFolder(root);
    ASSERT_NE(nullptr, audio);
    EXPECT_EQ(4096, audio->nId) << "ids start at 4096";
    EXPECT_EQ((std::vector<std::wstring>{L"FX Packages", L"5.1 FX", L"Track Optimized FX", L"Automatable",
                                         L"Third Party", L"Zarn", L"All"}),
              Names(audio));
    tPLUGINNODE* video = PlugInTree_FindVideoFolder(root);
    EXPECT_EQ((std::vector<std::wstring>{L"FX", L"Transitions", L"Media Generators", L"2 to 1 Transforms"}), Names(video));
    EXPECT_EQ((std::vector<std::wstring>{L"Filter Packages", L"Tovin Brightness"}),
              Names(PlugInTree_FindFolder(root, PLUGINFOLDER_VIDEOFX)));

    // Every enumerated audio plug-in is in All; the gain also in its category folders.
    tPLUGINNODE* all = PlugInTree_FindAllFolder(root);
    int listed = 0;
    // The look-ups show that nothing is missing from All, and the count gathered in the loop
    // header shows that nothing is there beyond the list. With 12 plug-ins listed, a doubled entry
    // would pass every look-up but make 13 children.
    for (const tNKPLUGINLISTNODE* n = PlugInLists_GetAudio(); n; n = n->pNext, ++listed)
        EXPECT_NE(nullptr, PlugInTree_FindNodeByGuid(all, n->clsid)) << n->szName;
    EXPECT_EQ(listed, PlugInTree_GetChildCount(all));
    for (EPLUGINFOLDER f : {PLUGINFOLDER_MAKER, PLUGINFOLDER_AUTOMATABLE, PLUGINFOLDER_TRACKOPTIMIZED})
        EXPECT_NE(nullptr, PlugInTree_FindNodeByGuid(PlugInTree_FindFolder(root, f), CLSID_NkGainPlugIn)) << f;
    // The program's own plug-ins are the maker's: none of them stands under Third Party.
    tPLUGINNODE* maker = PlugInTree_FindFolder(root, PLUGINFOLDER_MAKER);
    EXPECT_EQ((std::vector<std::wstring>{L"Tovin Gain", L"Tovin 3-Band EQ", L"Tovin Delay"}), Names(maker));
    for (const GUID& id : {CLSID_NkGainPlugIn, CLSID_NkEqPlugIn, CLSID_NkDelayPlugIn})
        EXPECT_EQ(nullptr, PlugInTree_FindNodeByGuid(PlugInTree_FindFolder(root, PLUGINFOLDER_THIRDPARTY), id));
    EXPECT_NE(nullptr, PlugInTree_FindNodeByGuid(PlugInTree_FindFolder(root, PLUGINFOLDER_TRANSITIONS), CLSID_NkDissolve));

    // SavePlugInTree has not been called here. The flag and version are in the store because
    // building the default tree also writes it, which is why the next CreatePlugInTree can load
    // instead of building again.
    EXPECT_TRUE(NkGetMetricBool(store_, PLUGINSTORE_TREEVALID, FALSE));
    EXPECT_EQ(14, NkGetMetric(store_, PLUGINSTORE_TREEVERSION));
    EXPECT_EQ(1, PlugInTree_IsStoredTreeCurrent());
    PlugInTree_Free(root);
}

TEST_F(CatalogTest, EveryRegisteredAudioEffectObjectThatCanBeMadeIsListed)
{
    CoInitialize(nullptr);
    IEnumDMO* e = nullptr;
    // With both type counts at zero the null type arrays are not read, so the enumeration is
    // limited by category alone.
    ASSERT_EQ(S_OK, DMOEnum(kDmoAudioEffects, 0, 0, nullptr, 0, nullptr, &e));
    CLSID clsid;
    WCHAR* name = nullptr;
    DWORD got = 0;
    int objects = 0;
    // Next is asked for one object at a time and returns something other than S_OK once none is
    // left, which ends the loop. Each name it hands out is the caller's to free, and that happens
    // last in the body because the messages still print it.
    while (e->Next(1, &clsid, &name, &got) == S_OK && got == 1) {
        // An object whose code cannot be made here (this system's resampler without its decoder
        // libraries) is not offered.
        IUnknown* made = nullptr;
        // Only whether the object can be made matters, so it is released at once. The outcome is
        // kept in a flag because it decides which of the two opposite expectations on the list
        // applies.
        const bool makes = SUCCEEDED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                                      reinterpret_cast<void**>(&made)));
        if (made)
            made->Release();
        tNKPLUGINNODE node;
        if (makes) {
            EXPECT_EQ(0, NkPlugIn_FindNode(NKPLUGINLIST_AUDIO, &clsid, &node)) << name;
            EXPECT_STREQ(name, node.szName);
            EXPECT_TRUE(node.dwFlags & NKPLUGINF_DMO);
            ++objects;
        } else {
            EXPECT_NE(0, NkPlugIn_FindNode(NKPLUGINLIST_AUDIO, &clsid, &node)) << name << " cannot be made";
        }
        std::printf("registered audio effect: %ls%s\n", name, makes ? "" : " (cannot be made: not listed)");
        CoTaskMemFree(name);
    }
    e->Release();
    // Built-ins and filters are counted from the list itself, the objects from the system's
    // registration. The sum holds only if each node is of exactly one kind: 3 built-ins, 8 objects
    // and 2 filters must give 13 nodes, and one flagged as two kinds would make the sum too large.
    int builtIns = 0, filters = 0;
    for (int32_t i = 0; i < NkPlugIn_GetCount(NKPLUGINLIST_AUDIO); ++i) {
        tNKPLUGINNODE node;
        ASSERT_EQ(0, NkPlugIn_GetNode(NKPLUGINLIST_AUDIO, i, &node));
        builtIns += (node.dwFlags & NKPLUGINF_BUILTIN) ? 1 : 0;
        filters += (node.dwFlags & NKPLUGINF_DSFILTER) ? 1 : 0;
    }
    EXPECT_EQ(3, builtIns) << "the gain, the equaliser and the delay";
    EXPECT_EQ(builtIns + objects + filters, NkPlugIn_GetCount(NKPLUGINLIST_AUDIO))
        << "and the registered objects that can be made, and the filters of their category";
    CoUninitialize();
}

TEST_F(CatalogTest, UserFoldersMovesAndRenamesSurviveARestart)
{
    tPLUGINNODE* root = CreatePlugInTree(0);
    tPLUGINNODE* audio = PlugInTree_FindAudioFolder(root);
    tPLUGINNODE* mine = AddUserFolder(audio, L"Mine");
    ASSERT_NE(nullptr, mine);
    // Nodes are remembered by id, since the pointers are dead once the tree is freed. The id is
    // what ties a stored node to the one loaded later.
    int32_t mineId = mine->nId;
    tPLUGINNODE* sub = AddUserFolder(mine, L"Sub");
    tPLUGINNODE* listed = PlugInTree_FindNodeByGuid(PlugInTree_FindFolder(root, PLUGINFOLDER_MAKER), CLSID_NkGainPlugIn);
    EXPECT_EQ(0, PlugInTree_CanMoveInto(root, mine, listed)) << "a default folder's entry is copied, not moved";
    // The destination comes first and the source second. The copy is an entry of a user folder, so
    // unlike its source it may be moved.
    ASSERT_EQ(NK_S_OK, PlugInTree_CopySubtree(sub, listed));
    tPLUGINNODE* gain = PlugInTree_GetChild(sub, 0);
    ASSERT_EQ(1, PlugInTree_CanMoveInto(root, mine, gain));
    // Taken before the move, so the comparison after the restart covers both the move and the
    // reload.
    int32_t gainId = gain->nId;
    ASSERT_EQ(NK_S_OK, PlugInTree_MoveNode(root, mine, gain));
    EXPECT_EQ(0, PlugInTree_GetChildCount(sub));
    ASSERT_EQ(NK_S_OK, PlugInTree_RenameNode(root, mine, L"My Chain FX"));
    ASSERT_EQ(NK_S_OK, SavePlugInTree(root));
    PlugInTree_Free(root);

    // A restart: the store is opened again and the plug-ins are enumerated anew.
    FreePlugInLists();
    NkMetric_Close(store_);
    ASSERT_EQ(0, NkMetric_Open(&store_, kRoot, kVersion, kSub));
    // Opening puts a new handle in store_, while the plug-in code still has the one just closed.
    // It must get the new one before the enumeration and the tree load.
    PlugInStore_Set(store_);
    EnumeratePlugInsAtStartup();
    root = CreatePlugInTree(0);
    // A clear flag means the stored tree was read to its end. A partial tree would make the checks
    // below meaningless, so the test stops here.
    ASSERT_FALSE(root->info.dwFlags & PIF_PARTIAL);
    mine = PlugInTree_FindNodeById(root, mineId);
    ASSERT_NE(nullptr, mine);
    EXPECT_STREQ(L"My Chain FX", mine->info.szName);
    ASSERT_EQ((std::vector<std::wstring>{L"Sub", L"Tovin Gain"}), Names(mine)) << "the plug-in's name comes from the list";
    // The moved node went in behind the folder that was already there, so Sub is child 0 and the
    // gain child 1, and that order is stored too.
    EXPECT_EQ(gainId, PlugInTree_GetChild(mine, 1)->nId);
    EXPECT_NE(nullptr, PlugInTree_FindNodeByGuid(PlugInTree_FindFolder(root, PLUGINFOLDER_MAKER), CLSID_NkGainPlugIn));
    PlugInTree_Free(root);
}

// Start-up asks for the lists without building them: the first read builds them, and lists freed
// before any read stay freed.
TEST_F(CatalogTest, ListsAskedForAtStartUpBuildOnTheirFirstRead)
{
    // SetUp has already built the lists. They have to be dropped first, or the read below would
    // find them built and prove nothing about the request.
    FreePlugInLists();
    PlugInLists_BuildOnFirstRead();
    ASSERT_NE(nullptr, PlugInLists_GetAudio());
    EXPECT_NE(nullptr, PlugInTree_FindEnumeratedPlugIn(CLSID_NkGainPlugIn, 0));
    const int32_t videoCount = PlugInLists_GetVideoCount();
    EXPECT_GT(videoCount, 0);

    // Each round frees the lists and asks again, so that a different call is the first read: here
    // the look-up, then the video count. The count from the first round is the measure for the
    // last.
    FreePlugInLists();
    PlugInLists_BuildOnFirstRead();
    EXPECT_NE(nullptr, PlugInTree_FindEnumeratedPlugIn(CLSID_NkGainPlugIn, 0)) << "a look-up is a read";
    FreePlugInLists();
    PlugInLists_BuildOnFirstRead();
    EXPECT_EQ(videoCount, PlugInLists_GetVideoCount()) << "a count is a read";

    FreePlugInLists();
    PlugInLists_BuildOnFirstRead();
    FreePlugInLists();
    // Freeing also cancels the pending request; otherwise this read would build the lists and
    // return a node.
    EXPECT_EQ(nullptr, PlugInLists_GetAudio());
    EXPECT_EQ(0, PlugInLists_GetVideoCount());

    // Built already: asking again changes nothing, and the start-up enumeration keeps what it has.
    EnumeratePlugInsAtStartup();
    // The head node's address stands for the list's identity: if either call below built the lists
    // anew, the pointer held here would no longer be the head.
    const tNKPLUGINLISTNODE* audio = PlugInLists_GetAudio();
    PlugInLists_BuildOnFirstRead();
    EnumeratePlugInsAtStartup();
    EXPECT_EQ(audio, PlugInLists_GetAudio());
}

TEST_F(CatalogTest, AStaleVersionOrInvalidFlagRebuildsFromTheDefaults)
{
    // 13 and 15 lie on either side of the current version 14, so an older and a newer tree are
    // both turned down. -1 is no version but selects the valid flag; by then the previous pass has
    // stored version 14 again, so the flag alone causes that rebuild.
    for (int variant : {13, 15, -1}) {
        tPLUGINNODE* root = CreatePlugInTree(0);
        ASSERT_NE(nullptr, AddUserFolder(PlugInTree_FindAudioFolder(root), L"Mine"));
        ASSERT_EQ(NK_S_OK, SavePlugInTree(root));
        PlugInTree_Free(root);
        if (variant < 0)
            NkSetMetricBool(store_, PLUGINSTORE_TREEVALID, FALSE);
        else
            NkSetMetric(store_, PLUGINSTORE_TREEVERSION, variant);
        root = CreatePlugInTree(0);
        EXPECT_EQ(nullptr, PlugInTree_FindNodeByName(root, L"Mine", 0)) << variant;
        // The missing folder shows that the defaults were used; this shows that they were also
        // written back with a valid flag and the current version.
        EXPECT_EQ(1, PlugInTree_IsStoredTreeCurrent()) << variant;
        PlugInTree_Free(root);
    }
}

TEST_F(CatalogTest, AnUninstalledPlugInVanishesButItsUserFolderStays)
{
    tPLUGINNODE* root = CreatePlugInTree(0);
    tPLUGINNODE* mine = AddUserFolder(PlugInTree_FindAudioFolder(root), L"Mine");
    // With no flags set the record is a plug-in entry, not a folder, and its GUID is in none of
    // the lists.
    tPLUGININFO gone{};
    gone.guid = kNotInstalled;
    wcscpy(gone.szName, L"Removed FX");
    ASSERT_NE(nullptr, PlugInTree_AddNumberedNode(mine, &gone));
    // Inner has to come after the missing plug-in. If the loader dropped that entry without
    // passing over its stored values, it would read Inner from the wrong place.
    ASSERT_NE(nullptr, AddUserFolder(mine, L"Inner"));
    ASSERT_EQ(NK_S_OK, SavePlugInTree(root));
    PlugInTree_Free(root);

    root = CreatePlugInTree(0);
    mine = PlugInTree_FindNodeByName(root, L"Mine", 0);
    ASSERT_NE(nullptr, mine);
    EXPECT_EQ((std::vector<std::wstring>{L"Inner"}), Names(mine)) << "the folder after the missing entry is read in step";
    EXPECT_EQ(nullptr, PlugInTree_FindNodeByGuid(root, kNotInstalled));
    PlugInTree_Free(root);
}

TEST_F(CatalogTest, ADamagedStoredTreeIsReadAsFarAsItGoesAndNeverWrittenBack)
{
    tPLUGINNODE* root = CreatePlugInTree(0);
    ASSERT_NE(nullptr, AddUserFolder(PlugInTree_FindAudioFolder(root), L"Mine"));
    ASSERT_EQ(NK_S_OK, SavePlugInTree(root));
    PlugInTree_Free(root);
    struct {
        const char* label;
        // Offset 0 holds the root's id and offset 1 its child count.
        int32_t metric;    // relative to the tree's first metric
        int32_t value;     // a child count; 0x7FFFFFFF deletes the value
    } cases[] = {
        {"a child count far too large", 1, 1000000},
        {"a negative child count", 1, -5},
        {"the root's id missing", 0, 0x7FFFFFFF},
    };
    for (const auto& c : cases) {
        int32_t n = PLUGINSTORE_TREEFIRST + c.metric;
        // Both forms are saved before the damage, because the id is a 4-byte binary value and the
        // count a plain number. Only the one matching the case is written back; the other is not
        // used.
        int32_t saved = NkGetMetric(store_, n);
        int32_t savedId = 0;
        NkGetMetricBinary(store_, PLUGINSTORE_TREEFIRST, &savedId, 4);
        if (c.value == 0x7FFFFFFF)
            NkDeleteMetric(store_, n, NKMETRIC_ANY);
        else
            NkSetMetric(store_, n, c.value);
        root = CreatePlugInTree(0);
        ASSERT_NE(nullptr, root) << c.label;
        EXPECT_TRUE(root->info.dwFlags & PIF_PARTIAL) << c.label;
        // The refusal is what protects the user's folders: writing a partly read tree would
        // replace the full one in the store. The reload after the repair finds Mine only because
        // nothing was written here.
        EXPECT_NE(NK_S_OK, SavePlugInTree(root)) << c.label;
        PlugInTree_Free(root);
        // Repair what the case broke; the user's folder is still in the store.
        if (c.value == 0x7FFFFFFF)
            NkSetMetricBinary(store_, PLUGINSTORE_TREEFIRST, &savedId, 4);
        else
            NkSetMetric(store_, n, saved);
        root = CreatePlugInTree(0);
        EXPECT_NE(nullptr, PlugInTree_FindNodeByName(root, L"Mine", 0)) << c.label;
        PlugInTree_Free(root);
    }
}

TEST_F(CatalogTest, AStoredTreeNestedBeyondTheCapStopsTheLoad)
{
    tPLUGINNODE* root = CreatePlugInTree(0);
    tPLUGINNODE* n = PlugInTree_FindAudioFolder(root);
    // Each new folder goes under the one before, so the last lies 40 levels below Audio. The save
    // accepts this depth; it is the load that stops and marks the tree partial.
    for (int i = 0; i < 40; ++i)
        n = AddUserFolder(n, L"Deeper");
    ASSERT_EQ(NK_S_OK, SavePlugInTree(root));
    PlugInTree_Free(root);
    root = CreatePlugInTree(0);
    EXPECT_TRUE(root->info.dwFlags & PIF_PARTIAL);
    PlugInTree_Free(root);
}

TEST_F(CatalogTest, MovesThatWouldBreakTheTreeOrMixFamiliesAreRefused)
{
    tPLUGINNODE* root = CreatePlugInTree(0);
    tPLUGINNODE* audio = PlugInTree_FindAudioFolder(root);
    tPLUGINNODE* outer = AddUserFolder(audio, L"Outer");
    tPLUGINNODE* inner = AddUserFolder(outer, L"Inner");
    tPLUGINNODE* dissolve = PlugInTree_FindNodeByGuid(root, CLSID_NkDissolve);
    tPLUGINNODE* all = PlugInTree_FindAllFolder(root);
    // The arguments are the root, the target, then the node to move. Putting Outer into Inner
    // would make each the other's parent and cut both off from the root.
    EXPECT_EQ(0, PlugInTree_CanMoveInto(root, inner, outer)) << "into its own child";
    EXPECT_NE(NK_S_OK, PlugInTree_MoveNode(root, inner, outer));
    // A refused move must leave the tree as it was, so the parent is checked as well as the
    // result.
    EXPECT_EQ(outer, PlugInTree_FindParent(root, inner));
    EXPECT_EQ(0, PlugInTree_CanMoveInto(root, outer, dissolve)) << "video into audio";
    EXPECT_EQ(0, PlugInTree_CanMoveInto(root, audio, outer)) << "into its present parent";
    EXPECT_EQ(0, PlugInTree_CanMoveInto(root, outer, all)) << "a fixed folder";
    // A folder holding only other folders may be deleted. The same call is refused below once a
    // plug-in has been copied in.
    EXPECT_EQ(1, PlugInTree_CanDeleteFolder(outer));
    EXPECT_EQ(0, PlugInTree_CanMoveInto(root, inner, PlugInTree_GetChild(all, 0))) << "a default folder's entry";
    ASSERT_EQ(NK_S_OK, PlugInTree_CopySubtree(outer, PlugInTree_GetChild(all, 0)));
    // Child 0 is Inner and child 1 the copied plug-in. The same plug-in was refused as an entry of
    // All; as a user folder's entry it may move.
    EXPECT_EQ(1, PlugInTree_CanMoveInto(root, inner, PlugInTree_GetChild(outer, 1)));
    EXPECT_EQ(0, PlugInTree_CanDeleteFolder(outer)) << "it holds a plug-in now";
    EXPECT_EQ(0, PlugInTree_CanDeleteFolder(all));
    // The two codes are the values of E_INVALIDARG, here for a name of nothing but white space,
    // and E_FAIL, for removing the root.
    EXPECT_EQ(static_cast<NKRESULT>(0x80070057), PlugInTree_RenameNode(root, outer, L"   \t"));
    EXPECT_EQ(static_cast<NKRESULT>(0x80004005), PlugInTree_RemoveNode(root, root));
    EXPECT_EQ(nullptr, PlugInTree_GetChild(outer, PlugInTree_GetChildCount(outer)));
    PlugInTree_Free(root);
}

TEST_F(CatalogTest, DisplayNamesDropTheBrandAndShortenWithAnEllipsis)
{
    const wchar_t* rest = nullptr;
    // 0 means that the brand was taken off, together with all three spaces after it; 1 means that
    // the text is passed on whole. The match is case-sensitive, so ZARN is not the brand.
    EXPECT_EQ(0, PlugInName_StripBrand(L"Zarn   Reverb", &rest));
    EXPECT_STREQ(L"Reverb", rest);
    EXPECT_EQ(1, PlugInName_StripBrand(L"ZARN Reverb", &rest));
    EXPECT_STREQ(L"ZARN Reverb", rest);
    EXPECT_EQ(1, PlugInName_StripBrand(L"Zarn", &rest)) << "the brand alone keeps it";
    // n counts the terminator. Ten characters do not fit in 10, so six are kept, and with three
    // dots and the terminator that makes 10; nine fit exactly. At n = 4 the text is cut to three
    // characters without dots, and the result is 0.
    struct {
        const wchar_t* text;
        int n;
        const wchar_t* expected;
        int shortened;
    } cases[] = {
        {L"0123456789", 10, L"012345...", 1},
        {L"012345678", 10, L"012345678", 0},
        {L"0123456789", 4, L"012", 0},
        {L"abc", 0, L"", 0},
    };
    for (const auto& c : cases) {
        wchar_t buffer[32] = L"untouched";
        EXPECT_EQ(c.shortened, Str_CopyWithEllipsis(c.text, buffer, c.n)) << c.text << " " << c.n;
        // With n = 0 there is no room even for a terminator, so only the return value is checked.
        if (c.n > 0) {
            EXPECT_STREQ(c.expected, buffer) << c.text << " " << c.n;
        }
    }
    wchar_t shown[32];
    PlugInName_GetDisplayName(L"Zarn Graphic EQ", shown, 32);
    EXPECT_STREQ(L"Graphic EQ", shown);
}

TEST_F(CatalogTest, RenamingAPlugInRenamesItEverywhere)
{
    tPLUGINNODE* root = CreatePlugInTree(0);
    tPLUGINNODE* gain = PlugInTree_FindNodeByGuid(PlugInTree_FindAllFolder(root), CLSID_NkGainPlugIn);
    ASSERT_EQ(NK_S_OK, PlugInTree_RenameNode(root, gain, L"Level"));
    EXPECT_STREQ(L"Level", PlugInTree_FindNodeByGuid(PlugInTree_FindFolder(root, PLUGINFOLDER_AUTOMATABLE), CLSID_NkGainPlugIn)->info.szName);
    wchar_t name[64];
    // This call takes no tree, so the new name must also be known outside the nodes of root.
    ASSERT_EQ(1, PlugInTree_GetAudioPlugInName(name, CLSID_NkGainPlugIn, 64));
    EXPECT_STREQ(L"Level", name);
    // Puts back the name that other tests compare against, since the rename reaches further than
    // this tree.
    ASSERT_EQ(NK_S_OK, PlugInTree_RenameNode(root, gain, L"Tovin Gain"));
    PlugInTree_Free(root);
}

} // namespace
