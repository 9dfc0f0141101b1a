// Media bins: names unique among siblings, ids unique in the tree, whole subtrees destroyed, media
// ids replaced, and the tree written as records and read back (damaged records add nothing).
#include "model_fixture.h"

#include "model/media_bin.h"

#include <string>

namespace {

class MediaBinTest : public ModelTest {
protected:
    tMEDIABIN* Root() { return Project_GetMediaBinRoot(project); }
    // EXPECT is used because ASSERT cannot stand in a function that returns a value. After a
    // failure the caller gets null.
    tMEDIABIN* NewBin(tMEDIABIN* parent, const wchar_t* name)
    {
        tMEDIABIN* bin = nullptr;
        EXPECT_EQ(NK_S_OK, MediaBin_Create(project, &bin, parent, name));
        return bin;
    }
    // An index of -1 adds the entry at the end, 0 puts it in front of what the bin holds.
    tMEDIABINENTRY* NewEntry(tMEDIABIN* parent, int32_t mediaId, int32_t index = -1)
    {
        tMEDIABINENTRY* entry = nullptr;
        EXPECT_EQ(NK_S_OK, MediaBin_AddEntry(project, &entry, parent, index, mediaId));
        return entry;
    }
    // The names of a bin's items, entries as "#media id".
    std::wstring Layout(const tMEDIABIN* bin)
    {
        std::wstring out;
        for (int32_t i = 0; i < MediaBin_GetItemCount(bin); i++) {
            const void* item = MediaBin_GetItem(bin, i);
            if (!out.empty())
                out += L",";
            // A bin's items are of two types behind untyped pointers, so the kind is asked before
            // the cast. Bins recurse, which gives "Music(Music())" for a bin inside one of the
            // same name.
            if (MediaBin_ItemKind(item) == MEDIABIN_KIND_BIN)
                out += static_cast<const tMEDIABIN*>(item)->pszName + (L"(" + Layout(static_cast<const tMEDIABIN*>(item)) + L")");
            else
                out += L"#" + std::to_wstring(static_cast<const tMEDIABINENTRY*>(item)->nMediaId);
        }
        return out;
    }
};

TEST_F(MediaBinTest, AProjectHasARootAndSiblingNamesAreUniqueIgnoringCase)
{
    ASSERT_NE(nullptr, Root());
    EXPECT_STREQ(L"Media Bins", Root()->pszName);
    EXPECT_EQ(nullptr, Root()->pParent);
    tMEDIABIN* music = NewBin(Root(), L"Music");
    ASSERT_NE(nullptr, music);
    struct Row {
        const char* label;
        tMEDIABIN* parent;
        std::wstring name;
        NKRESULT hr;
    } rows[] = {
        {"same name, other case", Root(), L"MUSIC", MEDIABIN_E_NAMEUSED},
        {"same name below another bin", music, L"Music", NK_S_OK},
        {"empty", Root(), L"", NK_E_INVALIDARG},
        {"only blanks", Root(), L"   ", NK_E_INVALIDARG},
        {"too long", Root(), std::wstring(300, L'n'), NK_E_INVALIDARG},
    };
    for (const Row& r : rows) {
        tMEDIABIN* bin = nullptr;
        // The pointer starts null in each row, and a refused create has to leave it so. The second
        // row succeeds because names need to differ among siblings, not between levels.
        EXPECT_EQ(r.hr, MediaBin_Create(project, &bin, r.parent, r.name.c_str())) << r.label;
        EXPECT_EQ(r.hr == NK_S_OK, bin != nullptr) << r.label;
    }
    tMEDIABIN* video = NewBin(Root(), L"Video");
    EXPECT_EQ(MEDIABIN_E_NAMEUSED, MediaBin_SetName(project, video, L"music"));
    // Blanks at both ends are cut off before the name is stored.
    EXPECT_EQ(NK_S_OK, MediaBin_SetName(project, video, L"  Clips "));
    EXPECT_STREQ(L"Clips", video->pszName);
    EXPECT_EQ(NK_S_OK, MediaBin_SetName(project, video, L"clips")) << "a bin may change the case of its own name";
    EXPECT_EQ(L"Music(Music()),clips()", Layout(Root()));
    // The spelling differs from the stored "Music" in case alone: with a last argument of 0 the
    // bin is found, with 1 it is not.
    EXPECT_EQ(music, MediaBin_FindChildBin(project, Root(), L"MUSIC", 0));
    EXPECT_EQ(nullptr, MediaBin_FindChildBin(project, Root(), L"MUSIC", 1));
    EXPECT_TRUE(project->nOwnChanges & PRJCHG_MEDIABINS);
}

TEST_F(MediaBinTest, IdsAreUniqueInTheTreeAndSearchesReachNestedItems)
{
    tMEDIABIN* a = NewBin(Root(), L"A");
    tMEDIABIN* b = NewBin(a, L"B");
    tMEDIABINENTRY* deep = NewEntry(b, 7);
    // Added after B but at index 0, so it comes before B in the layout.
    tMEDIABINENTRY* first = NewEntry(a, 5, 0);
    EXPECT_EQ(L"A(#5,B(#7))", Layout(Root()));
    EXPECT_NE(a->dwId, b->dwId);
    EXPECT_NE(deep->dwId, first->dwId);
    EXPECT_EQ(b, MediaBin_FindBinById(project, Root(), b->dwId));
    EXPECT_EQ(nullptr, MediaBin_FindBinById(project, b, a->dwId)) << "the search goes down, never up";
    EXPECT_EQ(deep, MediaBin_FindEntryById(project, Root(), deep->dwId));
    EXPECT_EQ(nullptr, MediaBin_FindBinById(project, Root(), 0));
    // A new item never takes an id the tree uses, whatever the counter says.
    tMEDIABIN* c = NewBin(Root(), L"C");
    for (uint32_t used : {a->dwId, b->dwId, Root()->dwId})
        EXPECT_NE(used, c->dwId);
    // The two calls change one entry each and touch different ids, so the sum is 2 whichever of
    // them the compiler runs first.
    EXPECT_EQ(2, MediaBin_ReplaceMediaId(project, Root(), 7, 9) + MediaBin_ReplaceMediaId(project, Root(), 5, 9));
    EXPECT_EQ(0, MediaBin_ReplaceMediaId(project, Root(), 1234, 9));
    EXPECT_EQ(L"A(#9,B(#9)),C()", Layout(Root()));
    // Destroying a bin takes every bin and entry below it; nothing leaks (the fixture counts).
    const uint32_t deepId = deep->dwId;
    ASSERT_EQ(NK_S_OK, MediaBin_Destroy(project, a));
    EXPECT_EQ(L"C()", Layout(Root()));
    EXPECT_EQ(nullptr, MediaBin_FindEntryById(project, Root(), deepId));
    ASSERT_EQ(NK_S_OK, MediaBin_DeleteEntry(project, NewEntry(c, 3)));
    EXPECT_EQ(L"C()", Layout(Root()));
}

TEST_F(MediaBinTest, TheTreeRoundTripsAsRecordsAndDamagedRecordsAddNothing)
{
    tMEDIABIN* a = NewBin(Root(), L"Takes");
    NewEntry(a, 3);
    tMEDIABIN* b = NewBin(a, L"Rejects");
    NewEntry(b, 4);
    NewEntry(Root(), 8);
    const std::wstring layout = Layout(Root());
    const uint32_t aId = a->dwId;
    std::vector<uint8_t> records;
    MediaBin_WriteTree(Root(), &records);
    // Root 28 + 22 bytes of name, Takes 28 + 12, an entry 28, Rejects 28 + 16, two entries.
    EXPECT_EQ(28u * 6 + 22 + 12 + 16, records.size());

    ASSERT_EQ(NK_S_OK, MediaBin_Destroy(project, a));
    // Entry 8 is still under the root when the records are read back. The layout matches the first
    // one, with that entry once, so the restore replaces the children instead of adding to them.
    ASSERT_EQ(NK_S_OK, MediaBin_RestoreChildren(project, Root(), records.data(), (uint32_t)records.size()));
    EXPECT_EQ(layout, Layout(Root()));
    EXPECT_NE(nullptr, MediaBin_FindBinById(project, Root(), aId)) << "ids come back as stored";

    // A larger record is read as its first 28 bytes.
    std::vector<uint8_t> wide = {40, 0, 0, 0, 0, 0, 0, 0, 77, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0};
    wide.resize(40, 0xEE);
    uint32_t used = 0;
    ASSERT_EQ(NK_S_OK, MediaBin_ReadTree(project, b, wide.data(), (uint32_t)wide.size(), &used));
    EXPECT_EQ(40u, used);
    EXPECT_EQ(77u, static_cast<tMEDIABINENTRY*>(MediaBin_GetItem(b, 1))->dwId);

    // The "Takes" subtree follows the root's record: 28 + 12, an entry, 28 + 16 and an entry.
    const size_t at = 28 + 22, takes = 28 + 12 + 28 + 28 + 16 + 28;
    // Each row damages a copy of the Takes subtree, 140 bytes long. The first keeps 130, so the
    // last record has 18 of its 28 bytes; the second keeps 3, less than the size field at the
    // front of a record.
    struct Damaged {
        const char* label;
        size_t keep;        // bytes kept of the subtree
        bool nameless;      // its bin record's name size set to 0
        NKRESULT hr;
    } damaged[] = {
        {"cut inside the last record", takes - 10, false, (NKRESULT)0x8004E008},
        {"cut inside a header", 3, false, (NKRESULT)0x8004E008},
        {"a bin without a name", takes, true, (NKRESULT)0x8004E00B},
    };
    for (const Damaged& d : damaged) {
        std::vector<uint8_t> bad(records.begin() + at, records.begin() + at + d.keep);
        // Bytes 4 to 7 of a bin's record hold its name size. Nothing is cut off in this row, so
        // the refusal comes from the empty name, under a code of its own.
        if (d.nameless)
            bad[4] = bad[5] = bad[6] = bad[7] = 0;
        // A new bin in each row makes a count of 0 mean that nothing was added, not even the sound
        // records that come before the damage. It is destroyed at the end of the row, as a second
        // "Fresh" beside it would be refused.
        tMEDIABIN* fresh = NewBin(Root(), L"Fresh");
        EXPECT_EQ(d.hr, MediaBin_ReadTree(project, fresh, bad.data(), (uint32_t)bad.size(), &used)) << d.label;
        EXPECT_EQ(0, MediaBin_GetItemCount(fresh)) << d.label;
        MediaBin_Destroy(project, fresh);
    }
}

}  // namespace
