// Track motion and pan/crop set on a project come back from its file and from undo: the frames a
// project renders after it was saved, closed and opened again, or after an edit was undone and
// redone, are the frames it rendered before.
#include "video_engine_fixture.h"

#include <cstring>
#include <functional>

#include "include/project.h"
#include "model/model_util.h"
#include "persist/persist.h"
#include "persist/undo_buffer.h"
#include "persist/undo_ids.h"

namespace {

// Renders a small two-track project at five fixed frames, takes the project through a save and
// reopen or through an edit, undo and redo, and compares the pixels byte for byte. Build makes the
// project, Frames samples it, and SaveAs and Reopen write the file and load it into a fresh
// project. Changes to motion or pan/crop go straight into the model, and Touch then rebuilds the
// segments. The fixture's pointers to tracks and events hold only until the project or its tracks
// are replaced, so later lookups start again from the project's track list.
class MotionFilesTest : public VideoEnginePathsTest {
protected:
    // A track moved to the top-left quarter at frame 0 and the bottom-right one at frame 40, its
    // event panned onto a corner of its source and masked, over a plain track.
    void Build(int64_t lowerOffset = 30)
    {
        // The helpers turn frame numbers into times with 25.0, so the rate configured here has to
        // stay the same for keys to land on the frames that are rendered.
        Configure(25.0);
        tMEDIA* clip = Clip(L"motion.avi", 25, 1, 60);
        top = AddTrack(TRACKTYPE_VIDEO);
        panned = Place(top, clip, 0, 60);
        below = AddTrack(TRACKTYPE_VIDEO);
        Place(below, clip, 0, 60, lowerOffset);
        ASSERT_NE(nullptr, panned);
        for (tTRACK* t : {top, below}) {
            t->block.video.composite.nMode = COMPOSITE_SRCALPHA;
            t->block.video.composite.fLevel = 1.0f;
        }
        // The two keys are the same size and mirror each other through the origin, so frames 10
        // and 20 fall between them and frame 50 comes after the last.
        const double aspect = double(kW) / kH;
        for (auto [frame, cx, cy] : {std::tuple{0, -aspect / 2, 0.5}, std::tuple{40, aspect / 2, -0.5}})
            MoveTop(frame, cx, cy, aspect / 2, 0.5);
        PanAndMask(panned);
    }

    // Pans the event onto a turned corner of its source at frame 20 and masks it.
    void PanAndMask(tEVENT* event)
    {
        tPANCROP* r = Event_GetPanCrop(event, 1);
        ASSERT_NE(nullptr, r);
        tPANCROPKEY k;
        PanCropKey_Init(&k, r->nSourceWidth, r->nSourceHeight, TimeOf(20, 25.0));
        k.dWidth = 64;
        // Before the turn, 64 by 36 around (80, 30) covers x from 48 to 112 and y from 12 to 48.
        k.dHeight = 36;
        // The centre of rotation moves with the centre, so the angle turns the rectangle about its
        // own middle.
        k.dCentreX = k.dRotCentreX = 80;
        k.dCentreY = k.dRotCentreY = 30;
        k.dAngle = 0.3;
        // The time is read back from the key, so the place it is set at and the time it carries
        // cannot differ.
        const tPANCROPSETKEY q = {PANCROPLIST_POSITION, k.h.nTime, &k, nullptr};
        ASSERT_EQ(NK_S_OK, PanCrop_SetKey(&q, r));
        tPANCROPMASKKEY m;
        PanCropMaskKey_Init(&m, 0);
        m.pShape = MaskShape_Create(nullptr);
        CMaskPath* path = MaskShape_AddPath(m.pShape, 0, 0);
        const int32_t pi = m.pShape->IndexOf(path);
        for (tMASKXY p : {tMASKXY{10, 10}, tMASKXY{110, 12}, tMASKXY{60, 66}})
            MaskPath_AppendPoint(m.pShape->Path(pi), static_cast<int32_t>(p.x), 0, p, p, p, MASKPOINT_CORNER, 0);
        // Closing joins the third point to the first, which makes the mask a triangle.
        MaskPath_Close(m.pShape->Path(pi));
        const tPANCROPSETKEY mq = {PANCROPLIST_MASK, 0, &m, nullptr};
        ASSERT_EQ(NK_S_OK, PanCrop_SetKey(&mq, r));
        // The mask key alone is not enough: this flag switches the mask, and the undo test clears
        // it to change the picture.
        r->dwFlags |= PCF_MASKENABLED;
    }

    // Puts a position key on the top track. The box in force at that time is read first and only
    // its size and centre are replaced, so its other values, rotation among them, carry over into
    // the key.
    void MoveTop(int64_t frame, double cx, double cy, double w, double h)
    {
        tTRACKMOTION* motion = &top->block.video.motion;
        tBOUNDINGEDITBOX box;
        TrackMotion_GetBoxAt(&box, motion, 0, TRACKMOTION_POSITION, TimeOf(frame, 25.0), 0, 0);
        box.size.x = w;
        box.size.y = h;
        box.centre.x = cx;
        box.centre.y = cy;
        TrackMotion_SetBoxAt(motion, TRACKMOTION_POSITION, TimeOf(frame, 25.0), &box, 0);
        Touch(top);
    }

    // What an edit of the windows does after changing a track's motion or pan/crop.
    static void Touch(tTRACK* track)
    {
        track->nChangeCount = Model_BumpCounter(track->nChangeCount, 1);
        Project_OrChanges(track->pProject, PRJCHG_EVENT);
        Track_BuildSegments(track, 1);
    }

    // The results are indexed by position, not by frame number: 0 to 4 stand for frames 0, 10, 20,
    // 40 and 50, so frames[3] is frame 40. A failed render is reported but still adds an entry,
    // which keeps the indices in step.
    std::vector<std::vector<uint8_t>> Frames()
    {
        std::vector<std::vector<uint8_t>> frames;
        for (int64_t n : {0, 10, 20, 40, 50}) {
            tRENDERED r = Render(n);
            EXPECT_EQ(NK_S_OK, r.hr) << "frame " << n;
            frames.push_back(r.pixels);
        }
        return frames;
    }

    NKRESULT SaveAs(const std::wstring& path)
    {
        HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return NK_E_OPENFAILED;
        CFileHandleStream* stream = FileStream_Construct(nullptr);
        FileStream_SetHandle(stream, h);
        NKRESULT hr = ProjectFile_Write(h, FileStream_AsIStream(stream), project, 0, nullptr);
        // The stream works on the handle, so it is released before the handle is closed. The
        // write's result is kept until both are gone.
        FileStream_AsIStream(stream)->Release();
        CloseHandle(h);
        return hr;
    }

    // Closes the project and opens the file in its place.
    NKRESULT Reopen(const std::wstring& path)
    {
        // From here on top, below and panned point into a project that no longer exists. Callers
        // go through FirstEvent or the track list instead.
        Project_Destroy(project);
        project = Project_Create();
        if (!project)
            return NK_E_OUTOFMEMORY;
        // A new project may come with tracks of its own. They are taken out from the front until
        // none is left, so the tracks read from the file start at index 0.
        while (project->pTracks && project->pTracks->nCount)
            Track_Remove(project, *static_cast<tTRACK**>(NkList_GetItemAddress(project->pTracks, 0)), 1);
        Project_DestroyRemovedTracks(project);
        Project_SetPathName(project, path.c_str());
        HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return NK_E_OPENFAILED;
        CFileHandleStream* stream = FileStream_Construct(nullptr);
        FileStream_SetHandle(stream, h);
        NKRESULT hr = ProjectFile_Read(h, FileStream_AsIStream(stream), project, nullptr, nullptr, nullptr);
        FileStream_AsIStream(stream)->Release();
        CloseHandle(h);
        // Segments are built only after a successful read. The result goes back unchanged, so a
        // caller can tell NK_S_OK from NK_S_FEATURESDROPPED.
        for (int32_t i = 0; NK_SUCCEEDED(hr) && i < project->pTracks->nCount; ++i)
            Track_BuildSegments(*static_cast<tTRACK**>(NkList_GetItemAddress(project->pTracks, i)), 1);
        return hr;
    }

    // Walks the project's list and not top and below, because undo and redo replace the tracks
    // those two point to.
    void RebuildAll()
    {
        for (int32_t i = 0; i < project->pTracks->nCount; ++i)
            Track_BuildSegments(*static_cast<tTRACK**>(NkList_GetItemAddress(project->pTracks, i)), 1);
    }

    tEVENT* FirstEvent(int32_t track)
    {
        return Track_GetEvent(*static_cast<tTRACK**>(NkList_GetItemAddress(project->pTracks, track)), 0);
    }

    // Set by Build and null before it. The undo test looks them up again after each case.
    tTRACK* top = nullptr;
    tTRACK* below = nullptr;
    tEVENT* panned = nullptr;
};

TEST_F(MotionFilesTest, APanCropShowsOnTheLowerTrackAsOnTheTopOne)
{
    Build(0);   // both tracks show the same source frames
    tEVENT* lower = Track_GetEvent(below, 0);
    ASSERT_NE(nullptr, lower);
    const auto before = Frames();
    PanAndMask(lower);
    Touch(below);
    const auto after = Frames();
    // Indices 0 to 2 are frames 0, 10 and 20; frames 40 and 50 are not required to change.
    for (size_t i : {0, 1, 2})
        EXPECT_NE(before[i], after[i]) << "frame #" << i;
    const std::wstring path = dir.Path(L"both.tov");
    ASSERT_EQ(NK_S_OK, SaveAs(path));
    ASSERT_EQ(NK_S_OK, Reopen(path));
    EXPECT_EQ(after, Frames());
}

TEST_F(MotionFilesTest, AReopenedProjectRendersTheSameFrames)
{
    Build();
    const auto frames = Frames();
    // The motion shows: frame 0 and frame 40 place the track apart.
    ASSERT_NE(frames[0], frames[3]);
    const std::wstring path = dir.Path(L"motion.tov");
    ASSERT_EQ(NK_S_OK, SaveAs(path));
    ASSERT_EQ(NK_S_OK, Reopen(path));
    EXPECT_EQ(0u, project->dwUnkept);
    const auto again = Frames();
    ASSERT_EQ(frames.size(), again.size());
    for (size_t i = 0; i < frames.size(); ++i)
        EXPECT_EQ(frames[i], again[i]) << "frame #" << i;
    tPANCROP* r = Event_GetPanCrop(FirstEvent(0), 0);
    ASSERT_NE(nullptr, r);
    // One key is the one PanAndMask set at frame 20; the other was there without being set by the
    // test.
    EXPECT_EQ(2, PanCrop_GetKeyCount(r, PANCROPLIST_POSITION));
    EXPECT_TRUE(r->dwFlags & PCF_MASKENABLED);
}

TEST_F(MotionFilesTest, ADamagedPanCropRecordIsRefusedAndTheRestOfTheProjectOpens)
{
    Build();
    const auto frames = Frames();
    const std::wstring path = dir.Path(L"damaged.tov");
    ASSERT_EQ(NK_S_OK, SaveAs(path));
    // The pan/crop list claims more bytes than its chunk holds.
    std::vector<uint8_t> bytes = fixtures::ReadBytes(path);
    size_t at = std::string::npos;
    // The search starts at 8 so that the look back for LIST stays inside the buffer. A list is
    // laid out as LIST, a four-byte size, then its type, so the size sits at at - 4. With several
    // matches the last one is kept.
    for (size_t i = 8; i + 4 <= bytes.size(); ++i)
        if (std::memcmp(&bytes[i], "EPCP", 4) == 0 && std::memcmp(&bytes[i - 8], "LIST", 4) == 0)
            at = i;
    ASSERT_NE(std::string::npos, at);
    const uint32_t huge = 0x00FFFFF0;
    std::memcpy(&bytes[at - 4], &huge, 4);
    fixtures::WriteBytes(path, bytes);
    ASSERT_EQ(NK_S_FEATURESDROPPED, Reopen(path)) << "the open says something was not kept";
    EXPECT_TRUE(project->dwUnkept & PRJUNKEPT_MOTION) << "and the warning names motion";
    ASSERT_EQ(2, project->pTracks->nCount);
    EXPECT_EQ(0, PanCrop_IsModified(static_cast<tPANCROP*>(FirstEvent(0)->props.pVideo->pPanCrop)));
    // The track's motion is all there: the moved track renders as before over the plain event.
    ASSERT_EQ(NK_S_OK, Render(0).hr);
    // Index 2 is frame 20, the frame that carries the pan/crop key.
    EXPECT_NE(frames[2], Render(20).pixels) << "the pan/crop is gone";
    EXPECT_NE(frames[0], frames[3]);
    // The two keys are the ones Build set at frames 0 and 40.
    EXPECT_EQ(2, static_cast<tTRACK*>(*static_cast<tTRACK**>(NkList_GetItemAddress(project->pTracks, 0)))
                     ->block.video.motion.apLists[TRACKMOTION_POSITION]->nCount);
}

TEST_F(MotionFilesTest, UndoAndRedoOfMotionEditsGiveBackTheirFrames)
{
    Build();
    struct Case {
        const char* what;
        int32_t kind;
        std::function<void()> edit;
    };
    const double aspect = double(kW) / kH;
    // Every edit saves the state it is about to change before changing it, inside the open
    // transaction, so that undo has something to put back. The lambdas capture by reference and so
    // see the pointers renewed after each case.
    const Case cases[] = {
        {"a pan/crop position key", EDITKIND_PANCROPPOSITIONKEY,
         [&] {
             ASSERT_TRUE(NK_SUCCEEDED(EditTx_SaveEventPanCrop(project, panned, UNDOSAVE_EVENTPANCROP,
                                                             PANCROP_PART_POSITION | PANCROP_PART_STATE, 0)));
             tPANCROP* r = Event_GetPanCrop(panned, 0);
             ASSERT_EQ(NK_S_OK, PanCrop_MoveKeyBy(r, 0, 20, 10));
             Touch(top);
         }},
        {"a pan/crop position key on the lower track", EDITKIND_PANCROPPOSITIONKEY,
         [&] {
             tEVENT* lower = Track_GetEvent(below, 0);
             ASSERT_TRUE(NK_SUCCEEDED(EditTx_SaveEventPanCrop(project, lower, UNDOSAVE_EVENTPANCROP,
                                                             PANCROP_PART_POSITION | PANCROP_PART_STATE, 0)));
             tPANCROP* r = Event_GetPanCrop(lower, 1);
             ASSERT_EQ(NK_S_OK, PanCrop_MoveKeyBy(r, 0, 20, 10));
             Touch(below);
         }},
        {"a mask switched off", EDITKIND_PANCROPMASKDISABLE,
         [&] {
             // Only the flags change here, so the state part is saved without the position keys.
             ASSERT_TRUE(NK_SUCCEEDED(EditTx_SaveEventPanCrop(project, panned, UNDOSAVE_EVENTPANCROP,
                                                             PANCROP_PART_STATE, 0)));
             Event_GetPanCrop(panned, 0)->dwFlags &= ~PCF_MASKENABLED;
             Touch(top);
         }},
        {"a track motion key", EDITKIND_TRACKMOTIONKEYFRAME,
         [&] {
             ASSERT_TRUE(NK_SUCCEEDED(EditTx_SaveTrack(project, top, UNDOSAVE_VIDEOBLOCK, 0)));
             // Adds a third key midway between frames 0 and 40 at half their box size. MoveTop
             // calls Touch itself.
             MoveTop(20, 0, 0, aspect / 4, 0.25);
         }},
        {"a track motion change", EDITKIND_TRACKMOTIONCHANGE,
         [&] {
             ASSERT_TRUE(NK_SUCCEEDED(EditTx_SaveTrack(project, top, UNDOSAVE_VIDEOBLOCK, 0)));
             // Writes into the first key directly, so nothing else marks the track as changed and
             // Touch has to follow.
             TrackMotion_Keys(top->block.video.motion.apLists[0])[0].box.rotation.z = 0.5;
             Touch(top);
         }},
    };
    // The cases build on one another: each ends with its edit redone, and the next takes its
    // starting frames from that state.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto before = Frames();
        ASSERT_EQ(NK_S_OK, EditTx_Begin(project, c.kind, nullptr));
        c.edit();
        EditTx_MarkDirty(project);
        ASSERT_EQ(NK_S_OK, EditTx_End(project, 0));
        const auto after = Frames();
        // Without a visible change the undo and redo comparisons below would pass even if neither
        // did anything.
        ASSERT_NE(before, after) << "the edit shows";
        ASSERT_EQ(NK_S_OK, UndoHistory_Run(project, UNDOCMD_UNDO, 1, nullptr, nullptr, nullptr, nullptr));
        RebuildAll();
        EXPECT_EQ(before, Frames()) << "undo";
        ASSERT_EQ(NK_S_OK, UndoHistory_Run(project, UNDOCMD_REDO, 1, nullptr, nullptr, nullptr, nullptr));
        RebuildAll();
        EXPECT_EQ(after, Frames()) << "redo";
        // The tracks and events were made anew by the restore: find them again.
        top = *static_cast<tTRACK**>(NkList_GetItemAddress(project->pTracks, 0));
        below = *static_cast<tTRACK**>(NkList_GetItemAddress(project->pTracks, 1));
        panned = Track_GetEvent(top, 0);
    }
}

} // namespace
