// Bins edited through the bin tree survive the project file and undo: a tree saved and read back
// shows the same bins and media, removing media from a bin and importing a dragged bin are undone
// and redone byte for byte, and a replaced media's bin entries follow it and come back with undo.
#include "undo_harness.h"

#include "model/app_state.h"
#include "model/bin_tree.h"
#include "model/media_bin.h"
#include "model/project_media.h"
#include "persist/undo_ids.h"

#include <string>
#include <vector>

using namespace undotest;

namespace {

// Holds one project with two media in its pool, and one bin tree built from that project. Items
// returned by the helpers belong to the current tree and are invalid once Tree() has run again, so
// tests fetch them anew by position instead of keeping them.
class BinTreeEditsTest : public UndoTest {
protected:
    void SetUp() override
    {
        UndoTest::SetUp();
        project = NewProject();
        ASSERT_NE(nullptr, project);
        g_CurrentProject = project;
        ASSERT_TRUE(NK_SUCCEEDED(MediaPool_Find(&project->mediaPool, m_wavA.c_str(), &a)));
        ASSERT_TRUE(NK_SUCCEEDED(MediaPool_Find(&project->mediaPool, m_wavB.c_str(), &b)));
    }
    void TearDown() override
    {
        // The tree goes before the project whose bins it was built from.
        BinTree_Destroy(tree);
        g_CurrentProject = nullptr;
        Project_Destroy(project);
        UndoTest::TearDown();
    }
    // The tree again from the bins (undo makes the bins anew: items never outlive it).
    tBINTREEITEM* Tree(tPROJECT* p = nullptr)
    {
        BinTree_Destroy(tree);
        // Cleared before the build, so a failed build can't leave TearDown a tree that is already
        // destroyed.
        tree = nullptr;
        EXPECT_EQ(NK_S_OK, BinTree_Build(&tree, p ? p : project));
        return tree;
    }
    // Reads the tree as last built, so after an undo Tree() has to run first.
    tBINTREEITEM* Bins() { return BinTreeItem_FindMediaBinsChild(tree); }
    tBINTREEITEM* Child(tBINTREEITEM* item, int32_t i) { return BinTreeItem_GetChild(item, i); }
    // Bins by name, entries by their media's file name.
    static std::wstring Layout(tPROJECT* p, const tBINTREEITEM* item)
    {
        // Walks the children in order and calls itself for bins. The bins of MakeBins give
        // "Music(Inner(b),a,b)", with file names in place of a and b. An entry whose media id
        // isn't in the pool shows as "?", so a lost link is visible in a comparison.
        std::wstring out;
        for (int32_t i = 0; i < BinTreeItem_GetChildCount(item); ++i) {
            const tBINTREEITEM* child = BinTreeItem_GetChild(item, i);
            if (!out.empty())
                out += L",";
            if (const tMEDIABINENTRY* e = BinTreeItem_GetEntry(child)) {
                tMEDIA* m = nullptr;
                const bool found = NK_SUCCEEDED(MediaPool_FindById(&p->mediaPool, e->nMediaId, &m)) && m;
                const wchar_t* slash = found ? wcsrchr(m->szPath, L'\\') : nullptr;
                out += found ? std::wstring(slash ? slash + 1 : m->szPath) : L"?";
            } else {
                // The inner parentheses are needed: szName and a literal can't be added to each
                // other, so the std::wstring from Layout has to come into the sum first.
                out += child->szName + (L"(" + Layout(p, child) + L")");
            }
        }
        return out;
    }
    // "Music" holding a and b, with "Inner" holding b.
    void MakeBins()
    {
        Tree();
        tBINTREEITEM *music = nullptr, *inner = nullptr;
        ASSERT_EQ(NK_S_OK, BinTreeItem_NewBin(&music, Bins(), L"Music"));
        ASSERT_EQ(NK_S_OK, BinTreeItem_NewBin(&inner, music, L"Inner"));
        ASSERT_EQ(NK_S_OK, BinTreeItem_AddMediaPaths(music, {m_wavA, m_wavB}));
        ASSERT_EQ(NK_S_OK, BinTreeItem_AddMedia(inner, b->nMediaId));
        // Drops the steps made while building, so a test's undo can't reach back into its own
        // preparation.
        UndoBuffer_Clear(Project_GetUndoManager(project));
    }
    // Without a backslash find_last_of gives npos, and npos + 1 wraps to 0, so the whole string is
    // returned.
    std::wstring FileName(const std::wstring& path) { return path.substr(path.find_last_of(L'\\') + 1); }

    tPROJECT* project = nullptr;
    tMEDIA *a = nullptr, *b = nullptr;
    tBINTREEITEM* tree = nullptr;
};

TEST_F(BinTreeEditsTest, BinsMadeThroughTheTreeAreSavedAndReadWithTheProject)
{
    MakeBins();
    const std::wstring expected =
        L"Music(Inner(" + FileName(m_wavB) + L")," + FileName(m_wavA) + L"," + FileName(m_wavB) + L")";
    // Compared on a freshly built tree, which shows what the project's bins hold and not what the
    // items used to make them hold.
    EXPECT_EQ(expected, Layout(project, BinTreeItem_FindMediaBinsChild(Tree())));
    const std::wstring path = dir.Path(L"bins.tov");
    ASSERT_EQ(NK_S_OK, Save(project, path));
    tPROJECT* loaded = nullptr;
    ASSERT_EQ(NK_S_OK, Load(path, &loaded));
    // Kept apart from the fixture's tree, which belongs to the other project, and destroyed here
    // before the project it was built from.
    tBINTREEITEM* read = nullptr;
    ASSERT_EQ(NK_S_OK, BinTree_Build(&read, loaded));
    EXPECT_EQ(expected, Layout(loaded, BinTreeItem_FindMediaBinsChild(read)));
    BinTree_Destroy(read);
    Project_Destroy(loaded);
}

TEST_F(BinTreeEditsTest, RemovingMediaFromABinIsOneStep)
{
    MakeBins();
    UndoCase c = {"remove from a bin", EDITKIND_MEDIABINS, [&](tPROJECT*) {
                      tBINTREEITEM* music = Child(Bins(), 0);
                      // The file is in both bins, but removal reaches only the bin it is called
                      // on: Inner keeps its entry and Music keeps a.
                      EXPECT_EQ(NK_S_OK, BinTreeItem_RemoveMediaPaths(music, {m_wavB}));
                      EXPECT_EQ(L"Inner(" + FileName(m_wavB) + L")," + FileName(m_wavA), Layout(project, music));
                  }};
    c.ownTransaction = true;
    ExpectUndoRedo(project, c);
    // An entry item is no target: nothing happens, no step.
    Tree();
    // ExpectUndoRedo leaves the removal done, so Music now holds Inner at 0 and the entry of a at
    // 1. The call below is made on that entry. NK_S_FALSE is compared exactly, and an equal record
    // count shows that no step was added.
    const uint32_t records = UndoStack_GetRecordCount(UndoBuffer_GetUndoStack(Project_GetUndoManager(project)));
    EXPECT_EQ(NK_S_FALSE, BinTreeItem_RemoveMedia(Child(Child(Bins(), 0), 1), {a->nMediaId}));
    EXPECT_EQ(records, UndoStack_GetRecordCount(UndoBuffer_GetUndoStack(Project_GetUndoManager(project))));
}

TEST_F(BinTreeEditsTest, ADroppedBinOpensItsMediaAndIsUndoneWithThem)
{
    MakeBins();
    // A bin from elsewhere: a file this project lacks, a file it has, and one the sender lacked.
    tPROJECT* other = persisttest::NewEmptyProject();
    ASSERT_NE(nullptr, other);
    // A copy has the same sound under a path that this project's pool doesn't know, so the import
    // has to open it.
    const std::wstring extra = dir.Path(L"extra.wav");
    ASSERT_TRUE(CopyFileW(m_wavA.c_str(), extra.c_str(), FALSE));
    tMEDIA* e = OpenMedia(other, extra);
    tMEDIA* oa = OpenMedia(other, m_wavA);
    ASSERT_TRUE(e && oa);
    tBINTREEITEM* there = nullptr;
    ASSERT_EQ(NK_S_OK, BinTree_Build(&there, other));
    tBINTREEITEM* sent = nullptr;
    ASSERT_EQ(NK_S_OK, BinTreeItem_NewBin(&sent, BinTreeItem_FindMediaBinsChild(there), L"Music"));
    ASSERT_EQ(NK_S_OK, BinTreeItem_AddMedia(sent, e->nMediaId));
    ASSERT_EQ(NK_S_OK, BinTreeItem_AddMedia(sent, oa->nMediaId));
    // No media was opened under id 9999, so this entry plays the file the sender lacked. It is
    // added directly to the bin, past the tree.
    ASSERT_EQ(NK_S_OK, MediaBin_AddEntry(other, nullptr, BinTreeItem_GetBin(sent), -1, 9999));
    std::vector<uint8_t> block;
    // The block is plain bytes and outlives the tree and the project it came from; both are
    // destroyed before the import reads it.
    ASSERT_TRUE(BinTreeItem_Serialize(sent, &block));
    BinTree_Destroy(there);
    Project_Destroy(other);

    UndoCase c = {"a bin dropped", EDITKIND_MEDIABINS, [&](tPROJECT* p) {
                      // The bins are saved for undo before the import changes them; saved
                      // afterwards, undo would bring back the changed state.
                      EXPECT_EQ(NK_S_OK, EditTx_SaveProjectPart(p, nullptr, UNDOSAVE_MEDIABINS, 0));
                      tBINTREEITEM* made = nullptr;
                      EXPECT_EQ(NK_S_OK, BinTreeItem_Import(Bins(), block.data(), block.size(), &made, nullptr));
                      ASSERT_NE(nullptr, made);
                      // Music is already taken among this project's bins, so the new bin gets a
                      // numbered name.
                      EXPECT_STREQ(L"Music (1)", made->szName);
                      // Three entries were sent and two arrive: the one with the unknown id is
                      // dropped.
                      EXPECT_EQ(FileName(extra) + L"," + FileName(m_wavA), Layout(p, made));
                  }};
    ExpectUndoRedo(project, c);
    tMEDIA* opened = nullptr;
    EXPECT_TRUE(NK_SUCCEEDED(MediaPool_Find(&project->mediaPool, extra.c_str(), &opened))) << "redone";
    // ExpectUndoRedo ends with the import redone, so one more undo must take back both the bin and
    // the media it opened.
    ASSERT_EQ(NK_S_OK, Undo(project));
    EXPECT_TRUE(NK_FAILED(MediaPool_Find(&project->mediaPool, extra.c_str(), &opened))) << "the opened file left";
    // Tree() sits in the condition so that the rebuild is done before Bins() reads it. The one
    // child left is the first Music.
    EXPECT_EQ(1, BinTreeItem_GetChildCount(Tree() ? Bins() : nullptr));
}

TEST_F(BinTreeEditsTest, AReplacedMediaTakesItsBinEntriesAlongAndUndoBringsThemBack)
{
    MakeBins();
    const std::wstring moved = dir.Path(L"moved_b.wav");
    ASSERT_TRUE(CopyFileW(m_wavB.c_str(), moved.c_str(), FALSE));
    UndoCase c = {"replace media", EDITKIND_REPLACEMEDIA, [&](tPROJECT* p) {
                      EXPECT_EQ(NK_S_OK, Cmd_ReplaceMediaWithPath(p, moved.c_str(), b, 1));
                  }};
    c.ownTransaction = true;
    ExpectUndoRedo(project, c);
    // Both entries of b, in Music and in Inner, now name the new file at their old places, and the
    // entry of a is untouched.
    EXPECT_EQ(L"Music(Inner(" + FileName(moved) + L")," + FileName(m_wavA) + L"," + FileName(moved) + L")",
              Layout(project, BinTreeItem_FindMediaBinsChild(Tree())));
    ASSERT_EQ(NK_S_OK, Undo(project));
    EXPECT_EQ(L"Music(Inner(" + FileName(m_wavB) + L")," + FileName(m_wavA) + L"," + FileName(m_wavB) + L")",
              Layout(project, BinTreeItem_FindMediaBinsChild(Tree())));
}

} // namespace
