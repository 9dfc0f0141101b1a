// The bin tree: items mirror the bins, new bins are numbered, media join a bin once, move between
// bins by path, search results own entries outside the bins, and bins travel as transfer blocks.
#include "model_fixture.h"

#include "model/bin_transfer.h"
#include "model/bin_tree.h"
#include "model/media_bin.h"

#include <string>
#include <vector>

namespace {

// Adds three audio media and at most one bin tree to the base fixture. No test starts with a tree:
// bins can be laid out in the model first, and Build then makes the items from them.
class BinTreeTest : public ModelTest {
protected:
    void SetUp() override
    {
        // The base part runs first because MakeMedia inserts each record into the pool of the
        // project created there.
        ModelTest::SetUp();
        a = MakeMedia(project, L"C:\\m\\a.wav", MEDIASTREAM_AUDIO, 1000);
        b = MakeMedia(project, L"C:\\m\\b.wav", MEDIASTREAM_AUDIO, 1000);
        c = MakeMedia(project, L"C:\\m\\c.wav", MEDIASTREAM_AUDIO, 1000);
        // A fatal failure here skips the test body, but TearDown still runs.
        ASSERT_TRUE(a && b && c);
    }
    void TearDown() override
    {
        // The tree goes before the base TearDown, which destroys the project and then compares the
        // live record count; items still alive at that point would count as leaked.
        BinTree_Destroy(tree);
        tree = nullptr;
        ModelTest::TearDown();
    }
    tMEDIABIN* Root() { return Project_GetMediaBinRoot(project); }
    // Changes the model only. A tree that is already built does not show the new bin until Build
    // or BinTree_RefreshBins runs. The check is an EXPECT because gtest's ASSERT macros cannot be
    // used in a function that returns a value.
    tMEDIABIN* NewBin(tMEDIABIN* parent, const wchar_t* name)
    {
        tMEDIABIN* bin = nullptr;
        EXPECT_EQ(NK_S_OK, MediaBin_Create(project, &bin, parent, name));
        return bin;
    }
    // Replaces the whole tree, so item pointers a test took from the old one must not be used
    // afterwards. The member is cleared between the two calls so that a failed build leaves no
    // stale pointer for TearDown to destroy again.
    void Build()
    {
        BinTree_Destroy(tree);
        tree = nullptr;
        ASSERT_EQ(NK_S_OK, BinTree_Build(&tree, project));
    }
    // Looked up on each call rather than kept, so it stays right after Build has replaced the
    // tree.
    tBINTREEITEM* Bins() { return BinTreeItem_FindMediaBinsChild(tree); }
    // An item's children: bins by name with their children in brackets, entries as "#media id".
    static std::wstring Layout(const tBINTREEITEM* item)
    {
        std::wstring out;
        // An item without a children list reports -1, so the loop does not run and the text is
        // empty, as for an empty list.
        for (int32_t i = 0; i < BinTreeItem_GetChildCount(item); ++i) {
            const tBINTREEITEM* child = BinTreeItem_GetChild(item, i);
            if (!out.empty())
                out += L",";
            // Entries are told apart before names are used, since an entry's own name says nothing
            // about its media. An empty bin still prints its brackets, as in "Video()".
            if (const tMEDIABINENTRY* e = BinTreeItem_GetEntry(child))
                out += L"#" + std::to_wstring(e->nMediaId);
            else
                out += child->szName + (L"(" + Layout(child) + L")");
        }
        return out;
    }
    // The same form Layout gives an entry, so expected texts can be put together without knowing
    // which ids the media were given.
    std::wstring Id(const tMEDIA* m) { return L"#" + std::to_wstring(m->nMediaId); }

    tMEDIA *a = nullptr, *b = nullptr, *c = nullptr;
    tBINTREEITEM* tree = nullptr;
};

TEST_F(BinTreeTest, TheTreeMirrorsTheBinsInTheirOrder)
{
    tMEDIABIN* music = NewBin(Root(), L"Music");
    tMEDIABIN* drums = NewBin(music, L"Drums");
    // Drums is filled before Music, yet what counts is the order within each parent: Music holds
    // Drums first and then a.
    ASSERT_EQ(NK_S_OK, MediaBin_AddEntry(project, nullptr, drums, -1, b->nMediaId));
    ASSERT_EQ(NK_S_OK, MediaBin_AddEntry(project, nullptr, music, -1, a->nMediaId));
    NewBin(Root(), L"Video");
    Build();
    EXPECT_STREQ(L"Created Tree A", tree->szName);
    EXPECT_EQ(BINITEM_TOP, BinTreeItem_GetKind(tree));
    ASSERT_EQ(2, BinTreeItem_GetChildCount(tree));
    EXPECT_EQ(BINITEM_ALLMEDIA, BinTreeItem_GetKind(BinTreeItem_GetChild(tree, 0)));
    EXPECT_STREQ(L"All Media", BinTreeItem_GetChild(tree, 0)->szName);
    EXPECT_EQ(-1, BinTreeItem_GetChildCount(BinTreeItem_GetChild(tree, 0))) << "no children list yet";
    ASSERT_EQ(BinTreeItem_GetChild(tree, 1), Bins());
    EXPECT_STREQ(L"Media Bins", Bins()->szName);
    EXPECT_EQ(Root(), BinTreeItem_GetBin(Bins()));
    EXPECT_EQ(L"Music(Drums(" + Id(b) + L")," + Id(a) + L"),Video()", Layout(Bins()));
    // The count includes the item it starts from: the top, All Media, Media Bins, Music, Drums,
    // Video and the two entries make 8.
    EXPECT_EQ(8, BinTreeItem_CountItems(tree));
    tBINTREEITEM* drumsItem = BinTreeItem_FindBinItem(tree, drums);
    ASSERT_NE(nullptr, drumsItem);
    EXPECT_EQ(BINITEM_BIN, BinTreeItem_GetKind(drumsItem));
    EXPECT_TRUE(BinTreeItem_IsWithin(drumsItem, Bins()));
    // An item counts as within itself.
    EXPECT_TRUE(BinTreeItem_IsWithin(drumsItem, drumsItem));
    EXPECT_FALSE(BinTreeItem_IsWithin(Bins(), drumsItem));
    EXPECT_EQ(Bins(), BinTreeItem_FindMediaBins(BinTreeItem_GetChild(drumsItem, 0)));
    EXPECT_EQ(nullptr, BinTreeItem_GetChild(drumsItem, 1));
    EXPECT_EQ(nullptr, BinTreeItem_GetChild(drumsItem, -1));
    std::vector<tMEDIABINENTRY*> entries;
    // Only the bin's direct entries are listed: Music gives a, while b inside Drums is left out.
    EXPECT_EQ(NK_S_OK, BinTreeItem_ListEntries(BinTreeItem_GetParent(drumsItem), &entries));
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ(a->nMediaId, entries[0]->nMediaId);
    // The vector still holds a's entry from the call above, so finding it empty also shows that
    // the call drops earlier contents.
    EXPECT_EQ(NK_S_OK, BinTreeItem_ListEntries(BinTreeItem_GetChild(tree, 0), &entries));
    EXPECT_TRUE(entries.empty()) << "All Media lists no entries";
    EXPECT_EQ(NK_S_FALSE, BinTreeItem_ListEntries(BinTreeItem_GetChild(drumsItem, 0), &entries));
}

TEST_F(BinTreeTest, NewBinsAreNumberedUntilTheirNameIsFree)
{
    Build();
    // The rows build on each other, because each bin stays under the root. An empty name works
    // like none at all. Names are compared ignoring case but kept as asked: "music" meets "Music"
    // and becomes "music (1)", and the last "Music" then finds both the plain name and (1) taken
    // and gets (2).
    struct Row {
        const wchar_t* asked;
        const wchar_t* made;
    } rows[] = {
        {nullptr, L"New Media Bin"}, {nullptr, L"New Media Bin (1)"}, {L"", L"New Media Bin (2)"},
        {L"Music", L"Music"},        {L"music", L"music (1)"},        {L"Music", L"Music (2)"},
    };
    for (const Row& r : rows) {
        tBINTREEITEM* item = nullptr;
        ASSERT_EQ(NK_S_OK, BinTreeItem_NewBin(&item, Bins(), r.asked));
        ASSERT_NE(nullptr, item);
        EXPECT_STREQ(r.made, item->szName);
        // Item and bin each hold the name, so both are compared.
        EXPECT_STREQ(r.made, BinTreeItem_GetBin(item)->pszName);
        EXPECT_EQ(Root(), BinTreeItem_GetBin(item)->pParent);
    }
    EXPECT_EQ(6, MediaBin_GetItemCount(Root()));
    tBINTREEITEM* none = nullptr;
    EXPECT_EQ(NK_E_INVALIDARG, BinTreeItem_NewBin(&none, BinTreeItem_GetChild(tree, 0), nullptr))
        << "All Media holds no bins";
}

TEST_F(BinTreeTest, MediaJoinABinOnceAndMoveBetweenBinsByPath)
{
    Build();
    tBINTREEITEM *one = nullptr, *two = nullptr;
    ASSERT_EQ(NK_S_OK, BinTreeItem_NewBin(&one, Bins(), L"One"));
    ASSERT_EQ(NK_S_OK, BinTreeItem_NewBin(&two, Bins(), L"Two"));
    EXPECT_EQ(NK_S_OK, BinTreeItem_AddMedia(one, a->nMediaId));
    EXPECT_EQ(NK_S_FALSE, BinTreeItem_AddMedia(one, a->nMediaId)) << "the bin lists it already";
    EXPECT_STREQ(L"New Ref", BinTreeItem_GetChild(one, 0)->szName);
    EXPECT_EQ(NK_S_OK, BinTreeItem_AddMediaPaths(one, {L"c:\\M\\B.WAV"})) << "paths compare ignoring case";
    // A path has to belong to a media of the project; an unknown one adds nothing, as the layout
    // below shows.
    EXPECT_EQ(NK_E_NOTFOUND, BinTreeItem_AddMediaPath(one, L"C:\\m\\absent.wav"));
    EXPECT_EQ(Id(a) + L"," + Id(b), Layout(one));
    EXPECT_EQ(2, MediaBin_GetItemCount(BinTreeItem_GetBin(one)));

    // The destination comes first and the source second.
    EXPECT_EQ(NK_S_OK, BinTreeItem_MoveMediaPath(two, one, a->szPath));
    EXPECT_EQ(Id(b), Layout(one));
    EXPECT_EQ(Id(a), Layout(two));
    EXPECT_EQ(NK_S_FALSE, BinTreeItem_MoveMediaPath(two, one, c->szPath)) << "the source had none: only added";
    EXPECT_EQ(Id(a) + L"," + Id(c), Layout(two));
    // Moved media are appended in the order of the list: One holds b, then gains a and c.
    EXPECT_EQ(NK_S_OK, BinTreeItem_MoveMediaPaths(one, two, {a->szPath, c->szPath}));
    EXPECT_EQ(L"", Layout(two));
    EXPECT_EQ(Id(b) + L"," + Id(a) + L"," + Id(c), Layout(one));
    EXPECT_EQ(0, MediaBin_GetItemCount(BinTreeItem_GetBin(two)));
    // The model behind the items says the same.
    Build();
    EXPECT_EQ(L"One(" + Id(b) + L"," + Id(a) + L"," + Id(c) + L"),Two()", Layout(Bins()));
}

TEST_F(BinTreeTest, DeletingAnItemDeletesWhatItStandsFor)
{
    tMEDIABIN* music = NewBin(Root(), L"Music");
    NewBin(music, L"Inner");
    ASSERT_EQ(NK_S_OK, MediaBin_AddEntry(project, nullptr, Root(), -1, a->nMediaId));
    Build();
    int told = 0;
    auto tell = [](void* data, int phase) { *static_cast<int*>(data) += phase; };
    EXPECT_EQ(0, BinTreeItem_Delete(BinTreeItem_GetChild(tree, 0), tell, &told)) << "All Media stays";
    EXPECT_EQ(0, BinTreeItem_Delete(Bins(), tell, &told)) << "Media Bins stays";
    EXPECT_EQ(2, told) << "told before each answer";
    EXPECT_EQ(2, BinTreeItem_GetChildCount(tree));
    // The search goes down from the item given, and the entry found sits directly under the root
    // bin.
    EXPECT_EQ(1, BinTreeItem_Delete(BinTreeItem_FindEntryItem(Bins(), a->nMediaId), nullptr, nullptr));
    // Deleting Music takes Inner along, so this one call leaves the root empty.
    EXPECT_EQ(1, BinTreeItem_Delete(BinTreeItem_FindBinItem(tree, music), nullptr, nullptr));
    EXPECT_EQ(0, MediaBin_GetItemCount(Root()));
    EXPECT_EQ(0, BinTreeItem_GetChildCount(Bins()));
}

TEST_F(BinTreeTest, ASearchResultListsTheLastFoundFirstAndSavesInFoundOrder)
{
    // Takes the default name, so the bin saved from the search below has to be numbered.
    NewBin(Root(), L"New Media Bin");
    Build();
    tBINTREEITEM* search = nullptr;
    ASSERT_EQ(NK_S_OK, BinTreeItem_AddSearchResults(&search, tree, {a->nMediaId, b->nMediaId, c->nMediaId}, L"wav"));
    ASSERT_NE(nullptr, search);
    EXPECT_EQ(BINITEM_SEARCH, BinTreeItem_GetKind(search));
    EXPECT_STREQ(L"Search Results: wav", search->szName);
    EXPECT_EQ(nullptr, BinTreeItem_GetBin(search));
    EXPECT_EQ(Id(c) + L"," + Id(b) + L"," + Id(a), Layout(search));
    EXPECT_EQ(nullptr, BinTreeItem_GetEntry(BinTreeItem_GetChild(search, 0))->pParent) << "in no bin";
    std::vector<tMEDIABINENTRY*> entries;
    EXPECT_EQ(NK_S_OK, BinTreeItem_ListEntries(search, &entries));
    EXPECT_EQ(3u, entries.size());
    EXPECT_EQ(1, MediaBin_GetItemCount(Root())) << "the bins did not change";

    tBINTREEITEM* saved = BinTreeItem_SaveSearchAsBin(search);
    ASSERT_NE(nullptr, saved);
    EXPECT_STREQ(L"New Media Bin (1)", saved->szName);
    EXPECT_EQ(Bins(), BinTreeItem_GetParent(saved));
    // The search lists its items in reverse, and saving turns them round again into the order of
    // the ids passed in.
    EXPECT_EQ(Id(a) + L"," + Id(b) + L"," + Id(c), Layout(saved));
    EXPECT_EQ(nullptr, BinTreeItem_SaveSearchAsBin(saved)) << "only a search result";
    // A long search text is cut to the item's name.
    tBINTREEITEM* longer = nullptr;
    // The prefix shares the room: "Search Results: " takes 16 of the 259 characters, which leaves
    // 243 of the 400 letters.
    ASSERT_EQ(NK_S_OK, BinTreeItem_AddSearchResults(&longer, tree, {a->nMediaId}, std::wstring(400, L'x').c_str()));
    EXPECT_EQ(259u, wcslen(longer->szName));
    // Deleting one result frees its entries; the tree frees the other's (the leak check sees both).
    EXPECT_EQ(1, BinTreeItem_Delete(longer, nullptr, nullptr));
}

TEST_F(BinTreeTest, RefreshingMakesTheBinsItemsAgainAndKeepsTheSearches)
{
    tMEDIABIN* music = NewBin(Root(), L"Music");
    Build();
    tBINTREEITEM* search = nullptr;
    ASSERT_EQ(NK_S_OK, BinTreeItem_AddSearchResults(&search, tree, {b->nMediaId}, L"b"));
    tBINTREEITEM* all = BinTreeItem_GetChild(tree, 0);
    // The bins change beside the tree, as an undo changes them.
    ASSERT_EQ(NK_S_OK, MediaBin_AddEntry(project, nullptr, music, -1, a->nMediaId));
    NewBin(Root(), L"Video");
    ASSERT_EQ(NK_S_OK, MediaBin_SetName(project, music, L"Songs"));
    EXPECT_EQ(L"Music()", Layout(Bins())) << "the items still show what they were made from";
    ASSERT_EQ(NK_S_OK, BinTree_RefreshBins(tree));
    EXPECT_EQ(L"Songs(" + Id(a) + L"),Video()", Layout(Bins()));
    ASSERT_EQ(3, BinTreeItem_GetChildCount(tree));
    // This pointer and the search's were taken before the refresh, so equality means the same
    // items survived, not equal copies.
    EXPECT_EQ(all, BinTreeItem_GetChild(tree, 0));
    EXPECT_EQ(Bins(), BinTreeItem_GetChild(tree, 1));
    EXPECT_EQ(search, BinTreeItem_GetChild(tree, 2));
    EXPECT_EQ(Id(b), Layout(search));
    // A tree let go of its project frees its searches' entries without the project.
    BinTree_Detach(tree);
    EXPECT_EQ(nullptr, BinTree_GetProject(search));
    BinTree_Destroy(tree);
    // Cleared because TearDown destroys whatever this member points to.
    tree = nullptr;
}

TEST_F(BinTreeTest, ABinTravelsAsATransferBlockAndComesBackUnderAnotherBin)
{
    tMEDIABIN* music = NewBin(Root(), L"Music");
    tMEDIABIN* inner = NewBin(music, L"Inner");
    ASSERT_EQ(NK_S_OK, MediaBin_AddEntry(project, nullptr, music, -1, a->nMediaId));
    ASSERT_EQ(NK_S_OK, MediaBin_AddEntry(project, nullptr, inner, -1, b->nMediaId));
    ASSERT_EQ(NK_S_OK, MediaBin_AddEntry(project, nullptr, inner, -1, 9999));   // a media that left
    Build();
    std::vector<uint8_t> block;
    ASSERT_TRUE(BinTreeItem_Serialize(BinTreeItem_FindBinItem(tree, music), &block));
    // One record for each bin and entry: Music, Inner, a, b and the entry with id 9999.
    ASSERT_EQ(5u * BINXFER_RECORD_BYTES, block.size());
    EXPECT_FALSE(BinTreeItem_Serialize(BinTreeItem_GetChild(tree, 0), &block)) << "All Media is no bin";
    // Packed again so that the import does not depend on what the refused call left in the block.
    ASSERT_TRUE(BinTreeItem_Serialize(BinTreeItem_FindBinItem(tree, music), &block));

    tBINTREEITEM* made = nullptr;
    size_t used = 0;
    ASSERT_EQ(NK_S_OK, BinTreeItem_Import(Bins(), block.data(), block.size(), &made, &used));
    EXPECT_EQ(block.size(), used);
    ASSERT_NE(nullptr, made);
    EXPECT_STREQ(L"Music (1)", made->szName) << "a sibling had the name";
    EXPECT_EQ(L"Inner(" + Id(b) + L")," + Id(a), Layout(made)) << "the missing media is skipped";
    Build();
    // Only the import drops the missing media; the bin it was packed from still lists #9999.
    EXPECT_EQ(L"Music(Inner(" + Id(b) + L",#9999)," + Id(a) + L"),Music (1)(Inner(" + Id(b) + L")," + Id(a) + L")",
              Layout(Bins()));

    // A search result travels as a folder of its media.
    tBINTREEITEM* search = nullptr;
    ASSERT_EQ(NK_S_OK, BinTreeItem_AddSearchResults(&search, tree, {c->nMediaId}, L"c"));
    ASSERT_TRUE(BinTreeItem_Serialize(search, &block));
    // One record for the folder and one for c.
    ASSERT_EQ(2u * BINXFER_RECORD_BYTES, block.size());
    ASSERT_EQ(NK_S_OK, BinTreeItem_Import(BinTreeItem_FindBinItem(tree, inner), block.data(), block.size(), &made, nullptr));
    EXPECT_STREQ(L"Search Results: c", made->szName);
    EXPECT_EQ(Id(c), Layout(made));

    block[0] = 0;   // the mark of the first record
    EXPECT_EQ(static_cast<NKRESULT>(0x80070057), BinTreeItem_Import(Bins(), block.data(), block.size(), &made, nullptr));
    // The pointer still held the bin of the import before, so null here shows that a failed import
    // resets it.
    EXPECT_EQ(nullptr, made);
}

TEST_F(BinTreeTest, ReplacedMediaTakeTheirBinEntriesAlong)
{
    tMEDIABIN* music = NewBin(Root(), L"Music");
    ASSERT_EQ(NK_S_OK, MediaBin_AddEntry(project, nullptr, music, -1, a->nMediaId));
    ASSERT_EQ(NK_S_OK, MediaBin_AddEntry(project, nullptr, Root(), -1, a->nMediaId));
    // Clears the marks left by the set-up, so the flag checked below comes from the replacement
    // alone.
    ClearChanges();
    // Zero means that entries were changed. One call reaches both the entry in Music and the one
    // directly in the root.
    EXPECT_EQ(0, MediaBin_ReplaceMediaRefs(a, c, project));
    EXPECT_NE(0, OwnChanges() & PRJCHG_MEDIABINS);
    Build();
    EXPECT_EQ(L"Music(" + Id(c) + L")," + Id(c), Layout(Bins()));
    EXPECT_NE(0, MediaBin_ReplaceMediaRefs(a, b, project)) << "no entry named the media any more";
    // Without a project the current one's bins follow.
    g_CurrentProject = project;
    EXPECT_EQ(0, MediaBin_ReplaceMediaRefs(c, b, nullptr));
    // Cleared for the next check, and because the fixture itself does not reset this global
    // between tests.
    g_CurrentProject = nullptr;
    EXPECT_NE(0, MediaBin_ReplaceMediaRefs(b, a, nullptr)) << "no current project";
    Build();
    EXPECT_EQ(L"Music(" + Id(b) + L")," + Id(b), Layout(Bins()));
}

TEST(MediaBinText, ATextIsAFieldOfItsSizeAndReadsBack)
{
    // Sizes are in bytes, two to a character: "Drums" and its NUL need 12, 20 leaves 8 bytes of
    // padding, and 6 has room for "Dr" and the NUL.
    struct Row {
        const char* label;
        const wchar_t* text;
        uint32_t size;
        std::wstring back;
    } rows[] = {
        {"the text with its NUL", L"Drums", 12, L"Drums"},
        {"a wider field is padded", L"Drums", 20, L"Drums"},
        {"a narrower field cuts the text", L"Drums", 6, L"Dr"},
        {"an empty text", L"", 2, L""},
    };
    for (const Row& r : rows) {
        // The byte already there shows that the text is appended, and it shifts the field by one:
        // for size 12 the last two bytes are at 11 and 12.
        std::vector<uint8_t> out = {0xAA};
        MediaBin_WriteText(&out, r.text, r.size);
        ASSERT_EQ(1u + r.size, out.size()) << r.label;
        EXPECT_EQ(0, out[r.size] | out[r.size - 1]) << r.label << ": ends with a NUL";
        // Filled beforehand so that the empty row proves the old text is replaced.
        std::wstring back = L"old";
        EXPECT_EQ(NK_S_OK, MediaBin_ReadText(out.data() + 1, r.size, &back, r.size)) << r.label;
        EXPECT_EQ(r.back, back) << r.label;
    }
    std::vector<uint8_t> out;
    MediaBin_WriteText(&out, L"Drums", 12);
    std::wstring back;
    // The field claims 12 bytes while only 10 are said to be available.
    EXPECT_EQ(static_cast<NKRESULT>(0x8004E008), MediaBin_ReadText(out.data(), 10, &back, 12)) << "runs past the data";
}

} // namespace
