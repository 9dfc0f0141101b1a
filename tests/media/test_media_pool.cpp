// Media pools: the tree, the node allocator, use counts and the erase rules between pools.
#include "media_fixtures.h"
#include "media_test_env.h"

#include <algorithm>
#include <random>
#include <set>
#include <string>

using namespace mediatest;

namespace {

// Checks the red-black properties and the key order; returns the black height.
int CheckSubtree(const tMEDIAPOOL* pool, const tMEDIAPOOLNODE* n, int* count)
{
    // The sentinel stands for a missing child and counts as one black leaf, so an empty subtree
    // returns height 1 and leaves the count alone. The recursion ends here, which is why children
    // are compared with pNil and not with null.
    if (n == pool->pNil)
        return 1;
    ++*count;
    // Bit 0 of bFlags set means black, clear means red. The sentinel has to carry the bit too,
    // because a red node without children reads the flag through pNil.
    if (!(n->bFlags & 1)) {
        EXPECT_TRUE(n->pLeft->bFlags & 1) << "red node with a red child";
        EXPECT_TRUE(n->pRight->bFlags & 1) << "red node with a red child";
    }
    // Parent links are checked only for real children, since all empty places share the one
    // sentinel and it cannot point back to each of them. The key test compares a child with its
    // direct parent; the in-order walk in the random test covers the order across levels.
    if (n->pLeft != pool->pNil) {
        EXPECT_EQ(n->pLeft->pParent, n);
        EXPECT_LT(Media_ComparePath(n->pLeft->pszKey, n->pszKey), 0);
    }
    if (n->pRight != pool->pNil) {
        EXPECT_EQ(n->pRight->pParent, n);
        EXPECT_GT(Media_ComparePath(n->pRight->pszKey, n->pszKey), 0);
    }
    int l = CheckSubtree(pool, n->pLeft, count);
    int r = CheckSubtree(pool, n->pRight, count);
    EXPECT_EQ(l, r) << "black heights differ";
    // Only a black node raises the height. A black root with two red children that have none of
    // their own gets 1 from each side and returns 2.
    return l + ((n->bFlags & 1) ? 1 : 0);
}

// Checks a whole pool from its root. ASSERT_TRUE leaves only this function, so a calling test goes
// on after a pool without a tree; CheckSubtree returns a value and can therefore use only the
// EXPECT forms.
void CheckTree(const tMEDIAPOOL* pool)
{
    ASSERT_TRUE(pool->bTree);
    EXPECT_TRUE(pool->pRoot->bFlags & 1) << "the root is black";
    // The sentinel's parent link must point back to itself, also between erases, where the random
    // test calls this function.
    EXPECT_EQ(pool->pNil->pParent, pool->pNil);
    int count = 0;
    CheckSubtree(pool, pool->pRoot, &count);
    // nCount counts entries and not the sentinel, so an empty tree must show 0.
    EXPECT_EQ(count, pool->nCount);
}

// The number is padded to five digits so that text order equals number order: 7 gives
// clip00007.wav, which sorts before clip00010.wav. The in-order test relies on this when it
// matches the iteration with a plain counter.
std::wstring PathOf(int i)
{
    wchar_t buf[64];
    swprintf(buf, 64, L"C:\\media\\clip%05d.wav", i);
    return buf;
}

class MediaPoolTest : public MediaTest {
protected:
    // The pool is constructed before it is initialised, and the live count is taken last, so that
    // blocks allocated by the set-up belong to the baseline. Tests that compare with m_liveAtStart
    // then measure only what they added themselves.
    void SetUp() override
    {
        MediaTest::SetUp();
        MediaPool_Construct(&project);
        ASSERT_EQ(MediaPool_InitForProject(&project, FakeProject()), NK_S_OK);
        ASSERT_NE(MediaPool_GetAppPool(), nullptr);
        m_liveAtStart = Mem_GetLiveCount();
    }
    // Undoes SetUp in reverse: the project pool goes before the base fixture is torn down.
    void TearDown() override
    {
        MediaPool_Destruct(&project);
        MediaTest::TearDown();
    }
    tMEDIAPOOL project;
};

TEST_F(MediaPoolTest, EmptyPoolIteratesNothingAndLookupsFail)
{
    EXPECT_EQ(MediaPool_Begin(&project), MediaPool_End(&project));
    // Starts as a non-null value so that the check below proves a failed search stores null.
    tMEDIA* m = reinterpret_cast<tMEDIA*>(1);
    EXPECT_EQ(MediaPool_Find(&project, L"C:\\x.wav", &m), NK_E_NOTFOUND);
    EXPECT_EQ(m, nullptr);
    // -1 means the pool has no entry for the media, as opposed to 0, which an entry without uses
    // gives.
    EXPECT_EQ(MediaPool_GetUseCount(&project, nullptr), -1);
    // Stepping on from the end stays at the end.
    EXPECT_EQ(MediaPoolIter_Next(&project, MediaPool_End(&project)), MediaPool_End(&project));

    // A pool that was constructed but never given a tree answers differently from an empty one:
    // the search fails with NK_E_FAIL instead of NK_E_NOTFOUND, and the end is null instead of the
    // sentinel.
    tMEDIAPOOL none;
    MediaPool_Construct(&none);
    EXPECT_EQ(MediaPool_Find(&none, L"C:\\x.wav", &m), NK_E_FAIL);
    EXPECT_EQ(MediaPool_End(&none), nullptr);
}

TEST_F(MediaPoolTest, PathsDifferingOnlyInCaseAreOneKey)
{
    tMEDIA* a = MakeRecord(L"C:\\Media\\Take 1.wav");
    tMEDIA* b = MakeRecord(L"c:\\MEDIA\\take 1.WAV");
    ASSERT_EQ(MediaPool_Insert(&project, a), NK_S_OK);
    // Inserting a path that is already there reports success but adds nothing, so the caller
    // cannot tell from the result that the pool did not take the record. Here b stays with the
    // test, which destroys it below, while a goes with its erased node.
    EXPECT_EQ(MediaPool_Insert(&project, b), NK_S_OK);
    EXPECT_EQ(project.nCount, 1);
    tMEDIA* found = nullptr;
    EXPECT_EQ(MediaPool_Find(&project, L"C:\\MEDIA\\TAKE 1.wav", &found), NK_S_OK);
    EXPECT_EQ(found, a);
    // Inserting into a project's pool also notes the change in g_PendingChanges.
    EXPECT_TRUE(g_PendingChanges & CHG_MEDIAPOOL);
    MediaPool_EraseByPath(&project, a->szPath);
    Media_Destroy(b);
    EXPECT_EQ(Mem_GetLiveCount(), m_liveAtStart) << "no block left behind";
}

TEST_F(MediaPoolTest, TreeStaysBalancedThroughRandomInsertsAndErases)
{
    // A fixed seed makes a failing order repeatable with the same standard library.
    std::mt19937 rng(12345);
    std::vector<int> keys(700);
    for (int i = 0; i < 700; ++i)
        keys[i] = i;
    std::shuffle(keys.begin(), keys.end(), rng);
    tMEDIAPOOL app;
    MediaPool_Construct(&app);
    ASSERT_EQ(MediaPool_InitTree(&app), NK_S_OK);
    for (int k : keys)
        ASSERT_EQ(MediaPool_Insert(&app, MakeRecord(PathOf(k).c_str())), NK_S_OK);
    CheckTree(&app);
    EXPECT_EQ(app.nCount, 700);

    // In-order iteration is the key order.
    int expect = 0;
    // The counter must reach 700 afterwards as well, because a walk that ended early would pass
    // each comparison made inside the loop.
    for (tMEDIAPOOLNODE* n = MediaPool_Begin(&app); n != MediaPool_End(&app); n = MediaPoolIter_Next(&app, n))
        EXPECT_EQ(std::wstring(n->pszKey), PathOf(expect++));
    EXPECT_EQ(expect, 700);

    // Node addresses stay stable for the entries that remain.
    std::shuffle(keys.begin(), keys.end(), rng);
    // Taken after the second shuffle, when keys[699] is settled; the loop below stops at keys[649]
    // and so never erases it. An erase that moved entries between nodes instead of relinking them
    // could leave this pointer on another key or on a freed node.
    tMEDIAPOOLNODE* keeper = MediaPool_FindNode(&app, PathOf(keys[699]).c_str());
    for (int i = 0; i < 650; ++i) {
        tMEDIAPOOLNODE* n = MediaPool_FindNode(&app, PathOf(keys[i]).c_str());
        ASSERT_NE(n, app.pNil);
        tMEDIA* m = n->pMedia;
        // The application pool erases a record nobody uses and destroys it.
        ASSERT_EQ(MediaPool_EraseNode(&app, n), NK_S_OK);
        // A null result pointer is allowed when only the presence of the key matters.
        EXPECT_EQ(MediaPool_Find(&app, PathOf(keys[i]).c_str(), nullptr), NK_E_NOTFOUND);
        (void)m;
        // The full walk runs after every fiftieth erase, from i = 0 to i = 600, which makes 13
        // checks on a shrinking tree.
        if (i % 50 == 0)
            CheckTree(&app);
    }
    CheckTree(&app);
    EXPECT_EQ(MediaPool_FindNode(&app, PathOf(keys[699]).c_str()), keeper);
    EXPECT_EQ(app.nCount, 50);
    // No use was ever taken on the 50 remaining entries, so they all go, and their records with
    // them.
    MediaPool_RemoveUnused(&app);
    EXPECT_EQ(app.nCount, 0);
    MediaPool_Destruct(&app);
    EXPECT_EQ(Mem_GetLiveCount(), m_liveAtStart);
}

TEST_F(MediaPoolTest, SearchFindsKeysSharingPrefixesWhateverTheirCase)
{
    // Keys that share long folder prefixes, that are prefixes of one another, and that differ
    // only in case from the key searched for.
    const wchar_t* const stored[] = {
        L"C:\\Media\\a", L"C:\\Media\\ab", L"C:\\Media\\abc.wav", L"C:\\Media\\abd.wav",
        L"C:\\Media\\Sub\\x.wav", L"C:\\Media\\Sub\\y.wav", L"C:\\Media\\Sub2\\x.wav", L"C:\\Medi",
        L"C:\\Media2\\a.wav", L"D:\\Media\\a", L"C:\\Media\\\u00C4rger.wav", L"C:\\Media\\Z.wav"};
    std::vector<std::wstring> keys(std::begin(stored), std::end(stored));
    // Adds 43 clips, numbers 0 to 294 in steps of 7. Their folder is spelled "media" where the
    // keys above have "Media", so even the shared prefix matches only when case is ignored.
    for (int i = 0; i < 300; i += 7)
        keys.push_back(PathOf(i));
    tMEDIAPOOL app;
    MediaPool_Construct(&app);
    ASSERT_EQ(MediaPool_InitTree(&app), NK_S_OK);
    std::mt19937 rng(7);
    std::vector<std::wstring> order = keys;
    std::shuffle(order.begin(), order.end(), rng);
    for (const std::wstring& k : order)
        ASSERT_EQ(MediaPool_Insert(&app, MakeRecord(k.c_str())), NK_S_OK);
    CheckTree(&app);
    // Takes its text by value, so the key in the list keeps its own spelling.
    auto flip = [](std::wstring t) {
        for (wchar_t& c : t)
            c = iswupper(c) ? towlower(c) : towupper(c);
        return t;
    };
    for (const std::wstring& k : keys) {
        for (const std::wstring& asked : {k, flip(k)}) {
            tMEDIAPOOLNODE* n = MediaPool_FindNode(&app, asked.c_str());
            ASSERT_NE(n, app.pNil) << std::string(asked.begin(), asked.end());
            // The node holds the spelling it was stored with and not the one asked for, so the two
            // are compared with the pool's own path comparison instead of wcscmp.
            EXPECT_EQ(Media_ComparePath(n->pszKey, k.c_str()), 0);
        }
    }
    // Neighbours of stored keys that are not stored themselves.
    const wchar_t* const absent[] = {L"C:\\Media\\", L"C:\\Media\\abc", L"C:\\Media\\abc.wavx",
                                     L"C:\\Media\\Sub\\", L"C:\\Med", L"C:\\media\\clip00001.wav",
                                     L"C:\\media\\clip00007.wa", L"", L"E:\\"};
    // Each search must end at the sentinel and not at the closest key. Among the near misses are a
    // stored name cut short (clip00007.wa), one made longer (abc.wavx), a number between two
    // stored ones (clip00001) and a drive behind the last key (E:\).
    for (const wchar_t* k : absent)
        EXPECT_EQ(MediaPool_FindNode(&app, k), app.pNil) << std::string(k, k + wcslen(k));
    MediaPool_RemoveUnused(&app);
    MediaPool_Destruct(&app);
    EXPECT_EQ(Mem_GetLiveCount(), m_liveAtStart);
}

TEST_F(MediaPoolTest, NodeBlocksAreSharedAndFreedWhenEmpty)
{
    // Taken before this test's own pool exists, so that the sentinel's block can be counted too.
    int32_t before = Mem_GetLiveCount();
    tMEDIAPOOL app;
    MediaPool_Construct(&app);
    ASSERT_EQ(MediaPool_InitTree(&app), NK_S_OK);
    EXPECT_EQ(Mem_GetLiveCount(), before + 1) << "the sentinel takes the first block";
    std::vector<tMEDIA*> records;
    for (int i = 0; i < 300; ++i) {
        // Each record adds one live block of its own, which is why 300 records and three node
        // blocks together make 303 further down.
        records.push_back(MakeRecord(PathOf(i).c_str()));
        ASSERT_EQ(MediaPool_Insert(&app, records.back()), NK_S_OK);
    }
    // 301 nodes need three blocks of 128.
    EXPECT_EQ(Mem_GetLiveCount(), before + 3 + 300);
    // None of the records has a use, so all 300 nodes and records go. The two node blocks that
    // become empty are given back at once, while the one with the sentinel stays until
    // MediaPool_Destruct.
    MediaPool_RemoveUnused(&app);
    EXPECT_EQ(Mem_GetLiveCount(), before + 1);
    MediaPool_Destruct(&app);
    EXPECT_EQ(Mem_GetLiveCount(), before);
}

TEST_F(MediaPoolTest, OutOfMemoryLeavesThePoolUnchanged)
{
    // Made before allocations are set to fail, so that the refused allocation is the pool's and
    // not this record's.
    tMEDIA* m = MakeRecord(L"C:\\a.wav");
    // Fill the first block so that the next insertion needs a new one.
    std::vector<tMEDIA*> records;
    // 127 entries and the sentinel fill the 128 places of the first block.
    for (int i = 0; i < 127; ++i) {
        records.push_back(MakeRecord(PathOf(i).c_str()));
        ASSERT_EQ(MediaPool_Insert(&project, records.back()), NK_S_OK);
    }
    // 0 lets no further allocation succeed; -1 below lifts the limit again.
    Mem_SetFailAfter(0);
    EXPECT_EQ(MediaPool_Insert(&project, m), NK_E_OUTOFMEMORY);
    Mem_SetFailAfter(-1);
    EXPECT_EQ(project.nCount, 127);
    CheckTree(&project);
    // A refused insertion leaves the record with the caller, who has to destroy it.
    Media_Destroy(m);
    for (tMEDIA* r : records)
        MediaPool_EraseByPath(&project, r->szPath);
}

TEST_F(MediaPoolTest, ReleasingTheLastProjectUseDestroysAnUnsharedRecord)
{
    fixtures::TempDir dir;
    fixtures::WriteWav(dir.Path(L"a.wav"), {});
    // Counted once the file is written but before it is opened, so the final comparison covers the
    // record, its streams and the nodes of both pools.
    int32_t live = Mem_GetLiveCount();
    tMEDIA* m = nullptr;
    int32_t added = 0;
    ASSERT_EQ(MediaPool_FindOrOpen(&project, dir.Path(L"a.wav").c_str(), &m, 0, &added), NK_S_OK);
    EXPECT_EQ(added, 1);
    ASSERT_EQ(g_Posted.size(), 1u);
    EXPECT_EQ(g_Posted[0].message, 1638u);
    EXPECT_EQ(g_Posted[0].lParam, m->nMediaId);
    tMEDIAPOOL* app = MediaPool_GetAppPool();
    EXPECT_EQ(MediaPool_GetUseCount(&project, m), 1);
    // Opening through the project puts the record into both pools but takes a use only in the
    // project's. m->nUseCount is the record's own total.
    EXPECT_EQ(MediaPool_GetUseCount(app, m), 0);
    EXPECT_EQ(m->nUseCount, 1);

    // A take's use, then both uses go.
    EXPECT_EQ(MediaPool_AddRef(&project, m, 1), 2);
    // A node with uses cannot be erased; the two uses have to be released first.
    EXPECT_EQ(MediaPool_EraseNode(&project, MediaPool_FindNode(&project, m->szPath)), NK_E_FAIL);
    // Starts at a value no release reports, so the checks below show that the count is really
    // stored.
    int32_t count = -5;
    EXPECT_EQ(MediaPool_Release(&project, m, 0, &count, 1), NK_S_OK);
    EXPECT_EQ(count, 1);
    // The last project use removes the project's node, then the application's, which has no uses,
    // and destroys the record. From here m must not be read, so the searches below go by the
    // file's path.
    EXPECT_EQ(MediaPool_Release(&project, m, 0, &count, 1), NK_S_OK);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(MediaPool_Find(&project, dir.Path(L"a.wav").c_str(), nullptr), NK_E_NOTFOUND);
    EXPECT_EQ(MediaPool_Find(app, dir.Path(L"a.wav").c_str(), nullptr), NK_E_NOTFOUND);
    EXPECT_EQ(Mem_GetLiveCount(), live) << "record, streams and nodes freed";
}

TEST_F(MediaPoolTest, LastApplicationUseClosesTheFileAndFindOrOpenReopensIt)
{
    fixtures::TempDir dir;
    fixtures::WriteWav(dir.Path(L"a.wav"), {});
    tMEDIAPOOL* app = MediaPool_GetAppPool();
    tMEDIA* m = nullptr;
    ASSERT_EQ(MediaPool_FindOrOpen(app, dir.Path(L"a.wav").c_str(), &m, 0, nullptr), NK_S_OK);
    // Unlike a project's pool, the application pool takes no use for the caller when it opens a
    // file.
    EXPECT_EQ(MediaPool_GetUseCount(app, m), 0);
    EXPECT_TRUE(g_Posted.empty()) << "media opened only in the application pool start no proxies";
    EXPECT_EQ(MediaPool_AddRef(app, m, 0), 1);
    // In the application pool the last release closes the file but keeps node and record, so m
    // stays valid. In a project's pool the same step would remove the node.
    EXPECT_EQ(MediaPool_Release(app, m, 0, nullptr, 0), NK_S_OK);
    EXPECT_TRUE(m->dwFlags & MEDIAF_OFFLINE);
    EXPECT_EQ(MediaPool_Find(app, dir.Path(L"a.wav").c_str(), nullptr), NK_S_OK) << "the record stays";
    tMEDIA* again = nullptr;
    // The path differs in case from the stored one and still finds the same record, which is
    // opened again because it was offline.
    EXPECT_EQ(MediaPool_FindOrOpen(app, dir.Path(L"A.WAV").c_str(), &again, 0, nullptr), NK_S_OK);
    EXPECT_EQ(again, m);
    EXPECT_FALSE(m->dwFlags & MEDIAF_OFFLINE);
    // Releasing a use that was never taken changes nothing.
    EXPECT_EQ(MediaPool_Release(app, m, 0, nullptr, 0), NK_E_FAIL);
    // FindOrOpen took no use, so the count was already 0, and the refused release must not carry
    // it to -1.
    EXPECT_EQ(m->nUseCount, 0);
}

TEST_F(MediaPoolTest, MissingFileWithAndWithoutKeepOffline)
{
    fixtures::TempDir dir;
    std::wstring path = dir.Path(L"missing.wav");
    tMEDIA* m = reinterpret_cast<tMEDIA*>(1);
    int32_t added = 0;
    // Without the keep flag a failed open leaves no entry in either pool and stores null in place
    // of the old pointer.
    EXPECT_EQ(MediaPool_FindOrOpen(&project, path.c_str(), &m, 0, &added), NK_E_NOTFOUND);
    EXPECT_EQ(m, nullptr);
    EXPECT_EQ(added, 0);
    EXPECT_EQ(project.nCount, 0);
    EXPECT_EQ(MediaPool_GetAppPool()->nCount, 0);

    // With the keep flag the result is still the failure, but an offline record comes back and
    // holds a project use. The caller therefore has to release m even though the call failed.
    EXPECT_EQ(MediaPool_FindOrOpen(&project, path.c_str(), &m, MEDIAPOOL_FINDOPEN_KEEPOFFLINE, &added),
              NK_E_NOTFOUND);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(added, 0) << "added is stored only for a success";
    EXPECT_TRUE(m->dwFlags & MEDIAF_OFFLINE);
    EXPECT_EQ(MediaPool_GetUseCount(&project, m), 1);
    EXPECT_EQ(MediaPool_GetUseCount(MediaPool_GetAppPool(), m), 0);
    EXPECT_TRUE(g_Posted.empty());
    wchar_t text[256];
    NKRESULT code = 0;
    Media_GetError(m, &code, text, 256);
    EXPECT_EQ(code, NK_E_NOTFOUND);
    EXPECT_STREQ(text, L"The media file could not be located.");

    // Found again: the offline record is handed out with flag 1, the failure without it.
    tMEDIA* again = nullptr;
    EXPECT_EQ(MediaPool_FindOrOpen(&project, path.c_str(), &again, MEDIAPOOL_FINDOPEN_KEEPOFFLINE, nullptr), NK_S_OK);
    EXPECT_EQ(again, m);
    // Without a flag the missing file is reported again, although the record is in the pool; with
    // the no-reopen flag below, the same record counts as a success.
    EXPECT_EQ(MediaPool_FindOrOpen(&project, path.c_str(), &again, 0, nullptr), NK_E_NOTFOUND);
    EXPECT_EQ(MediaPool_FindOrOpen(&project, path.c_str(), &again, MEDIAPOOL_FINDOPEN_NOREOPEN, nullptr), NK_S_OK);
    // One release empties both pools despite the repeated finds above, so finding an entry the
    // project already holds takes no further use.
    MediaPool_Release(&project, m, 0, nullptr, 1);
    EXPECT_EQ(MediaPool_GetAppPool()->nCount, 0);
}

TEST_F(MediaPoolTest, UnknownFileTypeReportsNoReader)
{
    fixtures::TempDir dir;
    fixtures::WriteBytes(dir.Path(L"notes.txt"), {'h', 'e', 'l', 'l', 'o'});
    tMEDIA* m = nullptr;
    EXPECT_EQ(MediaPool_FindOrOpen(&project, dir.Path(L"notes.txt").c_str(), &m, 0, nullptr), NK_E_NOREADER);
    EXPECT_EQ(m, nullptr);
    // Without the keep flag the caller got the exact reason, NK_E_NOREADER; with it the result is
    // the general NK_E_OPENFAILED, and there is a record to release.
    EXPECT_EQ(MediaPool_FindOrOpen(&project, dir.Path(L"notes.txt").c_str(), &m, MEDIAPOOL_FINDOPEN_KEEPOFFLINE,
                                   nullptr),
              NK_E_OPENFAILED);
    ASSERT_NE(m, nullptr);
    MediaPool_Release(&project, m, 0, nullptr, 1);
}

TEST_F(MediaPoolTest, ProjectPoolTakesTheApplicationRecordOfAPath)
{
    fixtures::TempDir dir;
    fixtures::WriteWav(dir.Path(L"a.wav"), {});
    tMEDIAPOOL* app = MediaPool_GetAppPool();
    tMEDIA* first = nullptr;
    ASSERT_EQ(MediaPool_FindOrOpen(app, dir.Path(L"a.wav").c_str(), &first, 0, nullptr), NK_S_OK);
    tMEDIA* m = nullptr;
    int32_t added = 0;
    // The project adopts the record the application pool already has instead of making a second
    // one. It still counts as added, because the entry is new to the project.
    ASSERT_EQ(MediaPool_FindOrOpen(&project, dir.Path(L"a.wav").c_str(), &m, 0, &added), NK_S_OK);
    EXPECT_EQ(m, first);
    EXPECT_EQ(added, 1);
    EXPECT_EQ(m->nUseCount, 1);
    // The one message comes from the project's open, as an open in the application pool alone
    // posts none.
    EXPECT_EQ(g_Posted.size(), 1u);
    // The application pool took no use of its own, so the project's last release removes its entry
    // too.
    MediaPool_Release(&project, m, 0, nullptr, 1);
    EXPECT_EQ(app->nCount, 0);
}

TEST_F(MediaPoolTest, SubclipUsesCountOnTheParentToo)
{
    tMEDIA* parent = MakeRecord(L"C:\\a.avi");
    // A subclip's path holds its parent's path in braces, followed by its number, start, length
    // and a reversed mark. The third record nests this once more, which gives a chain of three.
    tMEDIA* sub = MakeRecord(L"META:\\SubClip\\{C:\\a.avi} (1)[0][10000000][0]");
    tMEDIA* subsub = MakeRecord(L"META:\\SubClip\\{META:\\SubClip\\{C:\\a.avi} (1)[0][10000000][0]} (1)[0][5][0]");
    // The flag and the length are set by hand to agree with the path.
    sub->dwFlags |= MEDIAF_SUBCLIP;
    sub->tSubclipLength = 10000000;
    subsub->dwFlags |= MEDIAF_SUBCLIP;
    for (tMEDIA* m : {parent, sub, subsub})
        ASSERT_EQ(MediaPool_Insert(&project, m), NK_S_OK);
    // With 1 as the last argument a use is counted up the whole chain: subsub, sub and parent each
    // go from 0 to 1.
    EXPECT_EQ(MediaPool_AddRef(&project, subsub, 1), 1);
    EXPECT_EQ(MediaPool_GetUseCount(&project, sub), 1);
    EXPECT_EQ(MediaPool_GetUseCount(&project, parent), 1) << "the grandparent counts too";
    // With 0 only the named record counts, so sub reaches 2 while parent stays at 1.
    EXPECT_EQ(MediaPool_AddRef(&project, sub, 0), 2);
    EXPECT_EQ(MediaPool_GetUseCount(&project, parent), 1) << "without parent counting";

    tMEDIA* found = nullptr;
    EXPECT_EQ(MediaPool_FindSubclip(&project, L"c:\\A.AVI", 0, 10000000, 100, 0, &found, 1 | 2 | 4), NK_S_OK);
    EXPECT_EQ(found, sub);
    // The stored subclip has start 0, length 10000000 and is not reversed. A start of 300 misses
    // with 1 | 2, and a reversed value of 1 misses with 1 | 4. Without bit 1, a mask of 2 is not
    // implemented and a mask of 0 finds nothing.
    EXPECT_EQ(MediaPool_FindSubclip(&project, L"C:\\a.avi", 300, 10000000, 100, 0, &found, 1 | 2), NK_E_NOTFOUND);
    EXPECT_EQ(MediaPool_FindSubclip(&project, L"C:\\a.avi", 0, 10000000, 100, 1, &found, 1 | 4), NK_E_NOTFOUND);
    EXPECT_EQ(MediaPool_FindSubclip(&project, L"C:\\a.avi", 0, 0, 0, 0, &found, 2), NK_E_NOTIMPL);
    EXPECT_EQ(MediaPool_FindSubclip(&project, L"C:\\a.avi", 0, 0, 0, 0, &found, 0), NK_E_NOTFOUND);

    // Releasing the take's use drops both; the nodes go with their last use.
    EXPECT_EQ(MediaPool_Release(&project, subsub, 0, nullptr, 1), NK_S_OK);
    EXPECT_EQ(MediaPool_Find(&project, subsub->szPath, nullptr), NK_E_NOTFOUND);
    // The release went up the chain as the AddRef had: sub falls from 2 to 1 and parent from 1 to
    // 0. So a parent's node can go while a subclip made from it is still in the pool.
    EXPECT_EQ(MediaPool_GetUseCount(&project, sub), 1);
    EXPECT_EQ(MediaPool_Find(&project, L"C:\\a.avi", nullptr), NK_E_NOTFOUND) << "parent use count fell to 0";
    // This use was taken without counting the parent and is given back the same way.
    MediaPool_Release(&project, sub, 0, nullptr, 0);
    EXPECT_EQ(project.nCount, 0);
    EXPECT_EQ(Mem_GetLiveCount(), m_liveAtStart);
}

TEST_F(MediaPoolTest, ManyUsesGoAtOnceAsTheyWouldOneByOne)
{
    tMEDIA* parent = MakeRecord(L"C:\\b.avi");
    tMEDIA* sub = MakeRecord(L"META:\\SubClip\\{C:\\b.avi} (1)[0][10000000][0]");
    sub->dwFlags |= MEDIAF_SUBCLIP;
    sub->tSubclipLength = 10000000;
    for (tMEDIA* m : {parent, sub})
        ASSERT_EQ(MediaPool_Insert(&project, m), NK_S_OK);
    tMEDIAPOOLNODE* node = MediaPool_FindNode(&project, sub->szPath);
    ASSERT_EQ(MediaPool_AddRefNodeBy(&project, node, 5, 1), 5);
    EXPECT_EQ(MediaPool_GetUseCount(&project, parent), 5);

    int32_t count = -5;
    // A release must ask for at least one use and at most as many as the node holds. With 5 held,
    // both 6 and 0 are refused as a whole, and nothing is taken off the parent either.
    EXPECT_EQ(MediaPool_ReleaseNodeBy(&project, node, 6, 0, &count, 1), NK_E_FAIL) << "more than it holds";
    EXPECT_EQ(MediaPool_ReleaseNodeBy(&project, node, 0, 0, &count, 1), NK_E_FAIL);
    EXPECT_EQ(MediaPool_GetUseCount(&project, sub), 5) << "a refused release gives nothing back";
    // 5 less 3 leaves 2, on the subclip's node, on the record's own total and on the parent.
    EXPECT_EQ(MediaPool_ReleaseNodeBy(&project, node, 3, 0, &count, 1), NK_S_OK);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(sub->nUseCount, 2);
    EXPECT_EQ(MediaPool_GetUseCount(&project, parent), 2) << "the parent gives as many back";
    // The node pointer is good up to this call; with the count at 0, node and record are gone.
    EXPECT_EQ(MediaPool_ReleaseNodeBy(&project, node, 2, 0, &count, 1), NK_S_OK);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(project.nCount, 0) << "both nodes went with their last use";
    EXPECT_EQ(Mem_GetLiveCount(), m_liveAtStart);
}

TEST_F(MediaPoolTest, RemoveUnusedKeepsUsedNodes)
{
    tMEDIA* a = MakeRecord(L"C:\\a.wav");
    tMEDIA* b = MakeRecord(L"C:\\b.wav");
    MediaPool_Insert(&project, a);
    MediaPool_Insert(&project, b);
    MediaPool_AddRef(&project, a, 0);
    MediaPool_AddRef(&project, b, 0);
    EXPECT_EQ(MediaPool_RemoveUnused(&project), NK_S_OK);
    EXPECT_EQ(project.nCount, 2);
    // The last release in a project's pool removes the node by itself, so no second
    // MediaPool_RemoveUnused is needed to reach 0.
    MediaPool_Release(&project, a, 0, nullptr, 0);
    MediaPool_Release(&project, b, 0, nullptr, 0);
    EXPECT_EQ(project.nCount, 0);
}

TEST_F(MediaPoolTest, FindByIdAndFindIf)
{
    tMEDIA* a = MakeRecord(L"C:\\a.wav");
    tMEDIA* b = MakeRecord(L"C:\\b.wav");
    MediaPool_Insert(&project, a);
    MediaPool_Insert(&project, b);
    tMEDIA* found = nullptr;
    EXPECT_EQ(MediaPool_FindById(&project, b->nMediaId, &found), NK_S_OK);
    EXPECT_EQ(found, b);
    EXPECT_EQ(MediaPool_FindById(&project, -7, &found), NK_E_NOTFOUND);
    // The callback returns 0 for a match and a positive value to go on. Index 3 is the first
    // letter after "C:\", so a.wav gives 1 and b.wav gives 0.
    auto second = [](tMEDIA* m, void*) { return m->szPath[3] == L'b' ? 0 : 1; };
    EXPECT_EQ(MediaPool_FindIf(&project, second, nullptr, &found), NK_S_OK);
    EXPECT_EQ(found, b);
    // A negative value ends the search, and MediaPool_FindIf returns it unchanged, which lets a
    // callback pass its own failure out.
    auto stop = [](tMEDIA*, void*) { return -42; };
    EXPECT_EQ(MediaPool_FindIf(&project, stop, nullptr, &found), -42);
    MediaPool_EraseByPath(&project, a->szPath);
    MediaPool_EraseByPath(&project, b->szPath);
}

} // namespace
