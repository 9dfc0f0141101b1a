// The header commands on envelope kinds and effect envelopes: an insert/remove item acts on the
// selected tracks as one undo step (or on an unselected track alone), shows a hidden kind first,
// takes the whole surround pan group in a 5.1 project; the effect envelope filter steps and
// chooses on a track and on a bus row, whose header menu offers it.
#include "bus_rows_fixture.h"

#include <cstring>
#include <string>
#include <vector>

#include "editing/event_menu.h"
#include "editing/main_timeline.h"
#include "editing/tools.h"
#include "include/envelope.h"
#include "include/prefs.h"
#include "include/track.h"
#include "model/envelope_kinds.h"
#include "model/envelope_set.h"
#include "model/fx_envelope_filter.h"
#include "model/project_lock.h"
#include "model/track.h"
#include "persist/undo_buffer.h"
#include "persist/undo_ids.h"
#include "model/output_fx.h"
#include "model/param_set.h"
#include "model/video_ctx.h"
#include "resources/framework_res.h"
#include "resources/command_ids.h"
#include "test_app.h"
#include "thread_dialog.h"
#include "timeline/displaylist.h"
#include "tracks/header_colors.h"
#include "tracks/header_menus.h"
#include "tracks/track_envelopes.h"

namespace {

// The FX automation item of the last header menu: greyed or not, and its submenu's ids.
struct tFXITEM {
    // Stays false when the menu carries no such item, so a test can tell a missing item from one
    // that is there and enabled.
    bool seen = false, greyed = false;
    // In menu order with separators left out, so a test can compare the whole vector with the
    // exact list it expects.
    std::vector<UINT> ids, checked;
} s_Fx;
// The command ReadFxItem hands back as the user's choice. 0 stands for a menu closed without
// choosing, as TrackPopupMenu reports it with TPM_RETURNCMD.
UINT s_MenuAnswer;

// Every item of the last menu (submenus too) and the names of its popups.
struct tALLITEMS {
    std::vector<UINT> ids, checked;
    // A popup's name goes in before the names of the popups inside it, so back() is the last popup
    // met on a walk from top to bottom.
    std::vector<std::wstring> popups;
} s_All;

// Walks the menu depth first and appends to s_All without clearing it, since it calls itself for
// submenus. The caller empties s_All before the outermost call.
void Collect(HMENU menu)
{
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        if (HMENU sub = GetSubMenu(menu, i)) {
            wchar_t text[64] = {};
            GetMenuStringW(menu, (UINT)i, text, 64, MF_BYPOSITION);
            s_All.popups.push_back(text);
            Collect(sub);
            continue;
        }
        // GetMenuItemID gives 0 for a separator and -1 for an item that opens a submenu; neither
        // is a command to record.
        const UINT id = GetMenuItemID(menu, i);
        if (id == 0 || id == (UINT)-1)
            continue;
        s_All.ids.push_back(id);
        if (GetMenuState(menu, (UINT)i, MF_BYPOSITION) & MF_CHECKED)
            s_All.checked.push_back(id);
    }
}

bool Has(const std::vector<UINT>& ids, UINT id)
{
    for (UINT i : ids)
        if (i == id)
            return true;
    return false;
}

// Takes the place of the real popup call through g_TrackViewTrackPopup. It copies what the tests
// need while the menu handle is still valid and then returns the prepared answer, so no modal menu
// loop ever waits for a user. The menu is read before the answer is carried out, so the recorded
// check marks show the state before the choice.
UINT ReadFxItem(HMENU menu, UINT, int, int, HWND)
{
    s_All = tALLITEMS{};
    Collect(menu);
    s_Fx = tFXITEM{};
    MENUITEMINFOW mi = {};
    mi.cbSize = sizeof(mi);
    mi.fMask = MIIM_SUBMENU | MIIM_STATE;
    // Looked up by command id, which also finds an item that opens a submenu. Collect cannot
    // report this one, because it steps into submenus without noting the id of the item that owns
    // them.
    if (GetMenuItemInfoW(menu, ID_TRACK_FX_AUTOMATION, FALSE, &mi)) {
        s_Fx.seen = true;
        s_Fx.greyed = (mi.fState & MFS_GRAYED) != 0;
        // An item without a submenu gives a null hSubMenu; the loop then does not run and both
        // lists stay empty.
        for (int i = 0; mi.hSubMenu && i < GetMenuItemCount(mi.hSubMenu); ++i) {
            const UINT id = GetMenuItemID(mi.hSubMenu, i);
            if (id == 0 || id == (UINT)-1)
                continue;
            s_Fx.ids.push_back(id);
            if (GetMenuState(mi.hSubMenu, id, MF_BYCOMMAND) & MF_CHECKED)
                s_Fx.checked.push_back(id);
        }
    }
    return s_MenuAnswer;
}

// The effect envelope tests use K and K + 1 as the kinds of two different effect envelopes.
const int32_t K = ENVKIND_PLUGIN_FIRST;

// Gives every test three audio tracks A, B and C, held in audio_ in that order, and one video
// track, with the header's popup call replaced by ReadFxItem.
class HeaderCommands : public BusRowsFrame {
protected:
    void SetUp() override
    {
        BusRowsFrame::SetUp();
        for (const wchar_t* name : {L"A", L"B", L"C"}) {
            tTRACK* t = nullptr;
            ASSERT_EQ(NK_S_OK, Track_Create(&t, project_, TRACKTYPE_AUDIO, -1, name));
            audio_.push_back(t);
        }
        ASSERT_EQ(NK_S_OK, Track_Create(&video_, project_, TRACKTYPE_VIDEO, -1, L"V"));
        for (tTRACK* t : {audio_[0], audio_[1], audio_[2], video_})
            t->nHeight = 40;
        // Run before a test starts, so that the new tracks and their heights have been taken up by
        // the view before list indices or header positions are used.
        Flush();
        saved_ = g_TrackViewTrackPopup;
        g_TrackViewTrackPopup = ReadFxItem;
        s_MenuAnswer = 0;
    }

    void TearDown() override
    {
        // Put back before the base class tears down, so that later tests in the same process do
        // not run with this fixture's popup function.
        g_TrackViewTrackPopup = saved_;
        BusRowsFrame::TearDown();
    }

    // Replaces the selection among the four fixture tracks by writing the flag directly; an empty
    // list leaves none of them selected.
    void Select(std::initializer_list<tTRACK*> tracks)
    {
        for (tTRACK* t : {audio_[0], audio_[1], audio_[2], video_})
            t->dwFlags &= ~TRKF_SELECTED;
        for (tTRACK* t : tracks)
            t->dwFlags |= TRKF_SELECTED;
    }

    // Runs a command as if it had been aimed at the given track. A null track gives index -1 and
    // no track in the target, which leaves the command to find its own track, as with a key.
    void Command(tTRACK* track, int id)
    {
        const tTVHIT target = {track ? track->nListIndex : -1, track, -1, nullptr};
        TrackView_RunCommand(View(), View()->panes[TVP_TRACKAREA], id, &target);
        Flush();
    }

    // Puts an envelope straight into a set, under the project lock, to prepare a test without
    // running the commands being tested. It has a single point of value 0.5 at time 0. The effect
    // index is written afterwards, and its default of -1 ties the envelope to no effect.
    void Insert(tENVELOPESET* set, int32_t kind, int32_t effect = -1)
    {
        CProjectLock hold(project_, 1);
        const tNKENVELOPE_PT point = {0, 0.5f, 1, {}, 0, 0};
        ASSERT_EQ(NK_S_OK, EnvelopeSet_CreateEnvelope(set, 0, ENVSET_SPAN_TRACK, 0.0f, 1.0f, 0.5f, kind, 1, &point));
        // The assertion above leaves the function on failure, so the lookup here is reached only
        // after the envelope was created.
        EnvelopeSet_Find(set, kind)->nEffectId = effect;
    }

    // Undo rebuilds the tracks: find them again by name.
    void Undo()
    {
        ASSERT_EQ(NK_S_OK, UndoHistory_Run(project_, UNDOCMD_UNDO, 1, nullptr, nullptr, nullptr, nullptr));
        Flush();
        tNKLIST* tracks = Project_GetTracks(project_);
        for (int i = 0; tracks && i < tracks->nCount; ++i) {
            tTRACK* t = static_cast<tTRACK**>(tracks->pItems)[i];
            // The first letter gives the slot: 'A' is 0, 'B' is 1, 'C' is 2. A test that calls
            // Undo must therefore keep its audio tracks named with these letters, or the index
            // leaves audio_.
            if (t->nType == TRACKTYPE_AUDIO && t->pszName)
                audio_[(size_t)(t->pszName[0] - L'A')] = t;
        }
    }

    // Tests take this count before an action and compare the difference, so steps recorded during
    // preparation do not matter.
    uint32_t UndoCount() { return UndoStack_GetRecordCount(UndoBuffer_GetUndoStack(Project_GetUndoManager(project_))); }
    int32_t TopKind()
    {
        // Remains 0 when the stack writes no kind.
        int32_t kind = 0;
        UndoStack_GetTopEditKind(UndoBuffer_GetUndoStack(Project_GetUndoManager(project_)), &kind);
        return kind;
    }

    static bool HasKind(const tTRACK* t, int32_t kind) { return EnvelopeSet_Find(&t->envelopes, kind) != nullptr; }

    // A right click on a track's header; the menu's choice is the answer.
    void RightClick(tTRACK* track, UINT answer = 0)
    {
        s_MenuAnswer = answer;
        RightClickHeader(track);
        // Cleared again so that a menu opened later in the test chooses nothing by accident.
        s_MenuAnswer = 0;
    }

    std::vector<tTRACK*> audio_;
    tTRACK* video_ = nullptr;
    UINT (*saved_)(HMENU, UINT, int, int, HWND) = nullptr;
};

TEST_F(HeaderCommands, AnEnvelopeItemActsOnEverySelectedTrackAsOneStep)
{
    Insert(&audio_[0]->envelopes, ENVKIND_VOLUME);
    // One track that has the envelope, one that lacks it and one whose type cannot take it, which
    // covers the three ways a selected track can be treated.
    Select({audio_[0], audio_[1], video_});
    const uint32_t undo = UndoCount();
    // One of the two selected audio tracks has it: the other gets it; the video track cannot.
    Command(audio_[0], ID_INSERT_ENVELOPE_TRACK_VOLUME);
    EXPECT_TRUE(HasKind(audio_[1], ENVKIND_VOLUME));
    EXPECT_FALSE(HasKind(audio_[2], ENVKIND_VOLUME)) << "not selected";
    EXPECT_FALSE(HasKind(video_, ENVKIND_VOLUME));
    EXPECT_EQ(undo + 1, UndoCount());
    // The kind for several tracks. It goes with a command on a selected track; the unselected
    // track further down records the singular kind.
    EXPECT_EQ(EDITKIND_INSERTTRACKENVELOPES, TopKind());
    // Both have it now: both lose it in one step.
    Command(audio_[1], ID_INSERT_ENVELOPE_TRACK_VOLUME);
    EXPECT_FALSE(HasKind(audio_[0], ENVKIND_VOLUME));
    EXPECT_FALSE(HasKind(audio_[1], ENVKIND_VOLUME));
    EXPECT_EQ(undo + 2, UndoCount());
    EXPECT_EQ(EDITKIND_DELETETRACKENVELOPES, TopKind());
    Undo();
    EXPECT_TRUE(HasKind(audio_[0], ENVKIND_VOLUME));
    EXPECT_TRUE(HasKind(audio_[1], ENVKIND_VOLUME));
    // An unselected track is toggled alone.
    Command(audio_[2], ID_INSERT_ENVELOPE_TRACK_VOLUME);
    EXPECT_TRUE(HasKind(audio_[2], ENVKIND_VOLUME));
    EXPECT_EQ(EDITKIND_INSERTTRACKENVELOPE, TopKind());
    // Composite level on a mixed selection lands on the video track only.
    Command(video_, ID_INSERT_ENVELOPE_TRACK_COMPOSITE_LEVEL);
    EXPECT_TRUE(HasKind(video_, ENVKIND_COMPOSITELEVEL));
    EXPECT_FALSE(HasKind(audio_[0], ENVKIND_COMPOSITELEVEL));
    // Still the plural kind although one track alone received the envelope: the selection decides
    // the kind, not the number of tracks changed.
    EXPECT_EQ(EDITKIND_INSERTTRACKENVELOPES, TopKind());
}

TEST_F(HeaderCommands, AHiddenKindIsShownBeforeAnythingIsInsertedOrRemoved)
{
    Insert(&audio_[0]->envelopes, ENVKIND_MUTE);
    Select({});
    struct Case {
        // Passed on to TrackEnvelope_Toggle. With 0 a visible kind is inserted or removed;
        // TRACKENV_HIDE hides a present one instead of removing it, and TRACKENV_NEVERINSERT keeps
        // an absent one from being added.
        uint32_t flags;
        bool has;        // the track has the kind before
        bool hidden;     // the kind is hidden before
        bool hasAfter, shownAfter;
        NKRESULT result;
    } cases[] = {
        {0, true, true, true, true, NK_S_OK},                        // only shown again
        {0, true, false, false, true, NK_S_OK},                      // removed
        {TRACKENV_HIDE, true, false, true, false, NK_S_OK},          // hidden instead
        {TRACKENV_NEVERINSERT, false, false, false, true, NK_S_FALSE},  // nothing
        {TRACKENV_NEVERINSERT, false, true, false, true, NK_S_OK},   // only shown
        {0, false, true, true, true, NK_S_OK},                       // shown and inserted
    };
    int n = 0;
    for (const Case& c : cases) {
        // The rows run on the same track, so each first brings the envelope to its own starting
        // state. The visibility is set after that, so that it holds whatever inserting or removing
        // did to it.
        if (c.has && !HasKind(audio_[0], ENVKIND_MUTE)) {
            ASSERT_EQ(NK_S_OK, TrackEnvelope_Insert(project_, audio_[0], ENVKIND_MUTE)) << n;
        }
        if (!c.has && HasKind(audio_[0], ENVKIND_MUTE)) {
            ASSERT_EQ(NK_S_OK, TrackEnvelope_Remove(project_, audio_[0], ENVKIND_MUTE)) << n;
        }
        TrackEnvelope_SetKindShown(project_, ENVKIND_MUTE, c.hidden ? 0 : 1);
        // Turned off for every row, so a value of 1 after the toggle can only come from the toggle
        // itself.
        g_Prefs.showTrackEnvelopes = 0;
        EXPECT_EQ(c.result, TrackEnvelope_Toggle(project_, audio_[0], ENVKIND_MUTE, c.flags)) << n;
        EXPECT_EQ(c.hasAfter, HasKind(audio_[0], ENVKIND_MUTE)) << n;
        EXPECT_EQ(c.shownAfter, TrackEnvelope_IsKindShown(ENVKIND_MUTE, nullptr)) << n;
        if (c.hidden) {
            EXPECT_EQ(1u, g_Prefs.showTrackEnvelopes) << n << ": showing turns the lanes on";
        }
        // Rows that end without the envelope have no lane to look at and skip this. In the third
        // row the envelope remains but is hidden, so its flag must be set.
        if (const tENVELOPE* e = EnvelopeSet_Find(&audio_[0]->envelopes, ENVKIND_MUTE)) {
            EXPECT_EQ(!c.shownAfter, (e->dwFlags & ENVF_NOTSHOWN) != 0) << n << ": the lane follows the mask";
        }
        ++n;
    }
    // Effect envelopes have no mask bit: their own flag answers.
    Insert(&audio_[0]->envelopes, K, 0);
    EXPECT_FALSE(TrackEnvelope_IsKindShown(K, nullptr));
    EXPECT_TRUE(TrackEnvelope_IsKindShown(K, EnvelopeSet_Find(&audio_[0]->envelopes, K)));
}

TEST_F(HeaderCommands, PanInA51ProjectTakesTheWholeSurroundGroup)
{
    // The group is chosen by the master mode at the time of the call; setting it back to stereo
    // below changes what the same insert does.
    project_->audio.nMasterMode = NKMIXER_51;
    Select({});
    const int32_t group[] = {ENVKIND_PAN, ENVKIND_SURROUNDPAN, ENVKIND_SMOOTHNESS, ENVKIND_CENTER};
    EXPECT_EQ(NK_S_OK, TrackEnvelope_Insert(project_, audio_[0], ENVKIND_PAN));
    for (int32_t k : group)
        EXPECT_TRUE(HasKind(audio_[0], k)) << k;
    // Removal names a different member than the insert did, to show that any of these two leads to
    // the whole group.
    EXPECT_EQ(NK_S_OK, TrackEnvelope_Remove(project_, audio_[0], ENVKIND_SURROUNDPAN));
    for (int32_t k : group)
        EXPECT_FALSE(HasKind(audio_[0], k)) << k;
    EXPECT_EQ(NK_S_FALSE, TrackEnvelope_Remove(project_, audio_[0], ENVKIND_PAN)) << "nothing left to remove";
    project_->audio.nMasterMode = NKMIXER_STEREO;
    EXPECT_EQ(NK_S_OK, TrackEnvelope_Insert(project_, audio_[0], ENVKIND_PAN));
    EXPECT_TRUE(HasKind(audio_[0], ENVKIND_PAN));
    EXPECT_FALSE(HasKind(audio_[0], ENVKIND_SURROUNDPAN)) << "a stereo project pans alone";
}

TEST_F(HeaderCommands, TheEffectEnvelopeFilterStepsOnTheFocusedTrack)
{
    Insert(&audio_[1]->envelopes, K, 0);
    Insert(&audio_[1]->envelopes, K + 1, 1);
    // The commands below name no track, so the focused one decides which envelope set they work
    // on.
    View()->mainExt->focusTrack = audio_[1]->nListIndex;
    // Stepping goes round a ring: all, none, K, K + 1 and back to all. The track starts at all, so
    // the first step forward gives none. The show commands count from the first effect envelope,
    // so SHOW_FIRST + 1 picks K + 1.
    const struct {
        int id;
        int32_t filter;
    } steps[] = {
        {ID_TRACK_NEXT_FX_ENVELOPE, FXFILTER_NONE},
        {ID_TRACK_NEXT_FX_ENVELOPE, K},
        {ID_TRACK_NEXT_FX_ENVELOPE, K + 1},
        {ID_TRACK_PREV_FX_ENVELOPE, K},
        {ID_FXAUTOMATION_SHOW_FIRST + 1, K + 1},
        {ID_FXAUTOMATION_HIDE_ALL, FXFILTER_NONE},
        {ID_FXAUTOMATION_SHOW_ALL, FXFILTER_ALL},
    };
    for (const auto& s : steps) {
        Command(nullptr, s.id);   // a key: no track named
        EXPECT_EQ(s.filter, EnvelopeSet_GetFxFilter(&audio_[1]->envelopes)) << s.id;
    }
    EXPECT_EQ(FXFILTER_ALL, EnvelopeSet_GetFxFilter(&audio_[0]->envelopes)) << "other tracks keep theirs";
    // The header menu marks the filter of the track.
    Command(audio_[1], ID_FXAUTOMATION_SHOW_FIRST);
    HMENU menu = TrackList_BuildFxAutomationMenu(View(), &audio_[1]->envelopes);
    EXPECT_TRUE(GetMenuState(menu, ID_FXAUTOMATION_SHOW_FIRST, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_FALSE(GetMenuState(menu, ID_FXAUTOMATION_SHOW_ALL, MF_BYCOMMAND) & MF_CHECKED);
    // This menu was built directly and belongs to no window, so the test has to destroy it.
    DestroyMenu(menu);
}

TEST_F(HeaderCommands, ABusRowOffersAndRunsItsEffectEnvelopeFilter)
{
    SetPlainRows({40, 40, 40, 40, 40});
    BusTrack_LayoutRows(View());
    const int row = 2;
    tMIXERSTRIP* strip = BusTrack_GetStripForRow(project_, row, 1);
    CBusTrackRow* bus = BusTrack_GetRow(project_, row, 1);
    ASSERT_NE(nullptr, strip);
    ASSERT_NE(nullptr, bus);
    InstallEngineHooks();
    g_Prefs.busTrackRulerHeight = 200;
    TrackView_Relayout(View());
    Flush();
    const RECT& list = View()->panes[TVP_TRACKLIST]->rect;
    // Finds the row's name box by asking the hit test pixel by pixel, so the test does not depend
    // on fixed coordinates. The layout is refreshed first because the row rectangle is read from
    // it. The click lands one pixel inside the first hit, and a row without a name box is reported
    // as a failure.
    auto rightClickName = [&]() {
        BusTrack_LayoutRows(View());
        const tBUSROWRECT* rr = BusTrack_GetRowRect(View(), row);
        for (int y = rr->lane.top; y < rr->full.bottom - 3; ++y)
            for (int x = list.left; x < list.right; ++x)
                if (BusTrack_HeaderHitTest(View(), list, x, y, nullptr) == BUSHP_NAME) {
                    Mouse(WM_RBUTTONDOWN, x + 1, y + 1, MK_RBUTTON);
                    Mouse(WM_RBUTTONUP, x + 1, y + 1);
                    Flush();
                    return;
                }
        ADD_FAILURE() << "no name box";
    };
    // Without effects or effect envelopes the item is greyed.
    rightClickName();
    // Checked first, because the greyed flag means nothing if the item was not found.
    ASSERT_TRUE(s_Fx.seen);
    EXPECT_TRUE(s_Fx.greyed);
    Insert(&bus->m_envelopes, K, 0);
    Insert(&bus->m_envelopes, K + 1, 0);
    // Also stays in force for the last right click of this test, since rightClickName does not
    // clear it.
    s_MenuAnswer = ID_FXAUTOMATION_SHOW_FIRST + 1;
    rightClickName();
    EXPECT_FALSE(s_Fx.greyed);
    // Two effect envelopes give two entries to choose from, followed by the fixed ones.
    const std::vector<UINT> items = {ID_FXAUTOMATION_SHOW_FIRST, ID_FXAUTOMATION_SHOW_FIRST + 1,
                                     ID_FXAUTOMATION_SHOW_ALL, ID_FXAUTOMATION_HIDE_ALL, ID_FXAUTOMATION_CHOOSER};
    EXPECT_EQ(items, s_Fx.ids);
    // The mark is still on all, since the menu was read before the answer moved the filter to K +
    // 1.
    EXPECT_EQ(std::vector<UINT>{ID_FXAUTOMATION_SHOW_ALL}, s_Fx.checked);
    EXPECT_EQ(K + 1, EnvelopeSet_GetFxFilter(&bus->m_envelopes)) << "the choice ran on the row";
    // Choosing one effect envelope hides the other through its own flag.
    EXPECT_TRUE(EnvelopeSet_Find(&bus->m_envelopes, K)->dwFlags & ENVF_NOTSHOWN);
    // The commands as keys and buttons send them: the filter commands answer 0.
    const struct {
        // These go on from K + 1, the last in the ring: next wraps to all and then to none,
        // previous goes back to all and then to K + 1.
        int command;
        int32_t filter;
    } cases[] = {
        {BUSCMD_NEXTFXENVELOPE, FXFILTER_ALL},
        {BUSCMD_NEXTFXENVELOPE, FXFILTER_NONE},
        {BUSCMD_PREVFXENVELOPE, FXFILTER_ALL},
        {BUSCMD_PREVFXENVELOPE, K + 1},
        {ID_FXAUTOMATION_HIDE_ALL, FXFILTER_NONE},
        {ID_FXAUTOMATION_SHOW_FIRST, K},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(0, BusTrack_HeaderCommand(View(), nullptr, c.command, 0, strip)) << c.command;
        EXPECT_EQ(c.filter, EnvelopeSet_GetFxFilter(&bus->m_envelopes)) << c.command;
    }
    EXPECT_EQ(0, BusTrack_HeaderCommand(View(), nullptr, BUSCMD_FXAUTOMATION, 0, strip));
    rightClickName();
    // The filter was K when this menu opened, so the first entry is marked, even though the
    // pending answer then picks the second.
    EXPECT_EQ(std::vector<UINT>{ID_FXAUTOMATION_SHOW_FIRST}, s_Fx.checked);
}

TEST_F(HeaderCommands, ABusRowsEnvelopeItemShowsAHiddenKindBeforeRemovingIt)
{
    SetPlainRows({40, 40, 40, 40, 40}, 60);
    tMIXERSTRIP* strip = BusTrack_GetStripForRow(project_, 2, 1);
    CBusTrackRow* bus = BusTrack_GetRow(project_, 2, 1);
    ASSERT_NE(nullptr, bus);
    auto has = [&](int32_t kind) { return EnvelopeSet_Find(&bus->m_envelopes, kind) != nullptr; };
    // The rows depend on their order, because each starts with the envelope the one before left:
    // added, shown again, kept, removed. A remove value of 0 lets the command show or add the
    // envelope but not take it away.
    struct Case {
        bool hidden;
        int remove;
        int32_t result;
        bool hasAfter;
        int32_t undoKind;   // 0: no step
    } cases[] = {
        {false, 1, 1, true, EDITKIND_ADDBUSENVELOPE},
        {true, 1, 0, true, 0},        // only shown again
        {false, 0, 1, true, 0},       // shown, kept
        {false, 1, 1, false, EDITKIND_DELETEBUSENVELOPE},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Done before the undo count is read, so that the comparison covers the command alone.
        TrackEnvelope_SetKindShown(project_, ENVKIND_VOLUME, c.hidden ? 0 : 1);
        const uint32_t undo = UndoCount();
        EXPECT_EQ(c.result, BusTrack_HeaderCommand(View(), nullptr, BUSCMD_VOLUMEENVELOPE, c.remove, strip)) << n;
        EXPECT_EQ(c.hasAfter, has(ENVKIND_VOLUME)) << n;
        EXPECT_TRUE(TrackEnvelope_IsKindShown(ENVKIND_VOLUME, nullptr)) << n;
        EXPECT_EQ(undo + (c.undoKind ? 1 : 0), UndoCount()) << n;
        if (c.undoKind) {
            EXPECT_EQ(c.undoKind, TopKind()) << n;
        }
        ++n;
    }
    // The video row's envelopes are steps of their own kinds.
    View()->busRows.focusRow = 0;
    BusTrack_HeaderCommand(View(), nullptr, BUSCMD_FADEENVELOPE, 1, nullptr);
    EXPECT_NE(nullptr, EnvelopeSet_Find(Project_GetOutputFxEnvelopes(project_), ENVKIND_FADETOCOLOR));
    EXPECT_EQ(EDITKIND_ADDVIDEOBUSENVELOPE, TopKind());
    // The same command a second time takes the envelope away again, as the remove argument is 1
    // and the kind is now visible.
    BusTrack_HeaderCommand(View(), nullptr, BUSCMD_FADEENVELOPE, 1, nullptr);
    EXPECT_EQ(nullptr, EnvelopeSet_Find(Project_GetOutputFxEnvelopes(project_), ENVKIND_FADETOCOLOR));
    EXPECT_EQ(EDITKIND_DELETEVIDEOBUSENVELOPE, TopKind());
}

// The colour picker dialog, driven once it shows: its caption seen, the red, green and blue fields
// typed into (none: left as it opened), then OK or Cancel.
struct tDIALOGRUN {
    std::wstring caption;
    // Red decides for all three: if it is negative, none of the fields is typed into.
    int red = -1, green = -1, blue = -1;
    bool ok = true;
    bool seen = false;
    const tMODELCOLOR* watch = nullptr;   // a colour read while the dialog still shows
    // No colour component is -1, so this value left over means that nothing was read.
    float watchedRed = -1;
} s_Dialog;

// The focus does not really move here, so the notice of a field losing it is sent by hand to make
// the dialog take up the number. Sending rather than posting has it handled before the next field
// is filled.
void TypeField(HWND dialog, int id, int value)
{
    SetDlgItemInt(dialog, id, (UINT)value, FALSE);
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, EN_KILLFOCUS), (LPARAM)GetDlgItem(dialog, id));
}

// A timer callback that runs inside the dialog's own message loop, since the command that opens
// the dialog does not return until it closes. It fires again and again until the picker is found,
// which it recognises by its red field.
void CALLBACK DriveColorDialog(HWND, UINT, UINT_PTR id, DWORD)
{
    HWND dialog = testdlg::FindThreadDialog();
    if (!dialog || !GetDlgItem(dialog, IDC_COLORPICKER_RED))
        return;
    // Stopped before anything is driven, so one dialog is handled once. The id comes from the
    // callback because the tests do not keep the one SetTimer returned.
    KillTimer(nullptr, id);
    s_Dialog.seen = true;
    wchar_t caption[64] = {};
    GetWindowTextW(dialog, caption, 64);
    s_Dialog.caption = caption;
    if (s_Dialog.red >= 0) {
        TypeField(dialog, IDC_COLORPICKER_RED, s_Dialog.red);
        TypeField(dialog, IDC_COLORPICKER_GREEN, s_Dialog.green);
        TypeField(dialog, IDC_COLORPICKER_BLUE, s_Dialog.blue);
    }
    // Read after the fields were typed into and before the dialog is closed, so it catches the
    // colour the track shows in between.
    if (s_Dialog.watch)
        s_Dialog.watchedRed = s_Dialog.watch->r;
    // Posted, so that this callback has returned before the dialog starts to close.
    PostMessageW(dialog, WM_COMMAND, s_Dialog.ok ? IDOK : IDCANCEL, 0);
}

TEST_F(HeaderCommands, TheHeaderMenuCarriesTheTracksStateAndColours)
{
    video_->nColorIndex = 10;   // shown as palette colour 3
    video_->dwFlags |= TRKF_LOCKED;
    // Latch is the write state with write mode 1; touch, chosen at the end of this test, is the
    // same state with mode 0.
    video_->pParamSet->SetAutomationState(AUTOSTATE_WRITE);
    video_->pParamSet->SetWriteMode(1);
    RightClick(video_);
    EXPECT_TRUE(Has(s_All.checked, ID_TRACK_TOGGLE_LOCKED));
    EXPECT_FALSE(Has(s_All.checked, ID_TRACK_TOGGLE_HIDDEN));
    EXPECT_TRUE(Has(s_All.checked, ID_TRACK_AUTOMATION_LATCH)) << "writing with latch";
    EXPECT_FALSE(Has(s_All.checked, ID_TRACK_AUTOMATION_TOUCH));
    EXPECT_FALSE(Has(s_All.checked, ID_TRACK_SHOW_AUTOMATION));
    // Needed before back(), which must not be called on an empty vector.
    ASSERT_FALSE(s_All.popups.empty());
    EXPECT_EQ(std::wstring(L"Trac&k Display Color"), s_All.popups.back());
    // The menu has eight colours, and colour index i belongs to id 41027 + i. Larger indices wrap
    // round: 10 leaves 2 after taking away 8, hence the mark on 41027 + 2.
    for (UINT i = 0; i < 8; ++i)
        EXPECT_TRUE(Has(s_All.ids, 41027 + i)) << i;
    EXPECT_TRUE(Has(s_All.checked, 41027 + 2)) << "colour index 10 shows as the third";
    EXPECT_FALSE(Has(s_All.checked, 41027 + 1));
    // A colour chosen in the menu; the same colour again records nothing.
    const uint32_t undo = UndoCount();
    RightClick(video_, 41027 + 5);
    EXPECT_EQ(5, video_->nColorIndex);
    EXPECT_EQ(undo + 1, UndoCount());
    EXPECT_EQ(EDITKIND_TRACKCOLOR, TopKind());
    RightClick(video_, 41027 + 5);
    EXPECT_EQ(undo + 1, UndoCount());
    RightClick(video_, ID_TRACK_AUTOMATION_READ);
    EXPECT_EQ(AUTOSTATE_READ, ParamSet_GetAutomationState(video_->pParamSet));
    // Clears the lock set at the start. The loop below counts on this, because it toggles the lock
    // and expects to find it set.
    RightClick(video_, ID_TRACK_TOGGLE_LOCKED);
    EXPECT_FALSE(video_->dwFlags & TRKF_LOCKED);

    // The commands on a selected track reach every selected track, in one step for a colour.
    Select({audio_[0], video_});
    // The whole flag word is kept, so a change to any switch of the unselected track would show.
    const uint32_t unselected = audio_[1]->dwFlags;
    const struct {
        int id;
        bool (*check)(const tTRACK*);
    } choices[] = {
        {ID_TRACK_TOGGLE_HIDDEN, [](const tTRACK* t) { return (t->dwFlags & TRKF_HIDDEN) != 0; }},
        {ID_TRACK_TOGGLE_LOCKED, [](const tTRACK* t) { return (t->dwFlags & TRKF_LOCKED) != 0; }},
        {ID_TRACK_SHOW_AUTOMATION, [](const tTRACK* t) { return (t->dwFlags & TRKF_AUTOMATIONUI) != 0; }},
        {41027 + 6, [](const tTRACK* t) { return t->nColorIndex == 6; }},
    };
    for (const auto& c : choices) {
        Command(video_, c.id);
        EXPECT_TRUE(c.check(video_)) << c.id;
        EXPECT_TRUE(c.check(audio_[0])) << c.id << ": the selection follows";
    }
    EXPECT_EQ(unselected, audio_[1]->dwFlags) << "an unselected track keeps its switches";
    EXPECT_NE(6, audio_[1]->nColorIndex);
    // One step from the colour picked in the menu and one from the colour given to the selection.
    // Automation, lock, hidden and show automation commands since then have added none.
    EXPECT_EQ(undo + 2, UndoCount()) << "both tracks' colour in one step";
    Command(video_, ID_TRACK_AUTOMATION_TOUCH);
    EXPECT_EQ(AUTOSTATE_WRITE, ParamSet_GetAutomationState(video_->pParamSet));
    EXPECT_EQ(0, ParamSet_GetWriteMode(video_->pParamSet));
}

TEST_F(HeaderCommands, FadeColoursArePickedInTheColourDialog)
{
    CTestApp app(L"TovinHeaderColorsTest");   // the picker's dialog comes from the application's resources
    // A copy, because the track's own colour is overwritten while the dialog is open.
    const tMODELCOLOR before = video_->block.video.fadeTop;
    const uint32_t undo = UndoCount();
    // Cancel, and OK on the colour it opened with: nothing changes, nothing is recorded.
    for (bool ok : {false, true}) {
        s_Dialog = tDIALOGRUN{};
        s_Dialog.ok = ok;
        // Must be set before the command, which blocks until the dialog has been answered.
        SetTimer(nullptr, 0, 30, DriveColorDialog);
        Command(video_, ID_TRACK_FADE_COLOR_TOP);
        // Without this, a dialog that never opened would pass the checks for an unchanged colour.
        EXPECT_TRUE(s_Dialog.seen);
        EXPECT_EQ(std::wstring(L"Track Fade Top Color"), s_Dialog.caption);
        // Compared byte for byte, so OK on an untouched dialog must not write back a value rounded
        // to 0..255 steps.
        EXPECT_EQ(0, memcmp(&before, &video_->block.video.fadeTop, sizeof(before))) << ok;
        EXPECT_EQ(undo, UndoCount()) << ok;
    }
    // The track shows the dialog's colour while it is open; Cancel puts the old one back.
    s_Dialog = tDIALOGRUN{};
    // 51 of 255 is 0.2, the value expected of the watched red component.
    s_Dialog.red = 51, s_Dialog.green = 0, s_Dialog.blue = 0;
    s_Dialog.ok = false;
    s_Dialog.watch = &video_->block.video.fadeTop;
    SetTimer(nullptr, 0, 30, DriveColorDialog);
    Command(video_, ID_TRACK_FADE_COLOR_TOP);
    EXPECT_NEAR(0.2f, s_Dialog.watchedRed, 1e-3) << "shown while the dialog is open";
    EXPECT_EQ(0, memcmp(&before, &video_->block.video.fadeTop, sizeof(before)));
    EXPECT_EQ(undo, UndoCount());
    // A new colour: set, one undo step that undo takes back.
    s_Dialog = tDIALOGRUN{};
    s_Dialog.red = 255, s_Dialog.green = 128, s_Dialog.blue = 0;
    SetTimer(nullptr, 0, 30, DriveColorDialog);
    Command(video_, ID_TRACK_FADE_COLOR_BOTTOM);
    EXPECT_EQ(std::wstring(L"Track Fade Bottom Color"), s_Dialog.caption);
    const tMODELCOLOR& bottom = video_->block.video.fadeBottom;
    EXPECT_NEAR(1.0f, bottom.r, 1e-3);
    // The typed 0..255 number is stored as a fraction: 128 becomes about 0.502.
    EXPECT_NEAR(128 / 255.0f, bottom.g, 1e-3);
    EXPECT_NEAR(0.0f, bottom.b, 1e-3);
    EXPECT_EQ(undo + 1, UndoCount());
    EXPECT_EQ(EDITKIND_TRACKFADECOLOR, TopKind());
    // An audio track has no fade colours: no dialog.
    s_Dialog = tDIALOGRUN{};
    Command(audio_[0], ID_TRACK_FADE_COLOR_TOP);
    EXPECT_FALSE(s_Dialog.seen);
    EXPECT_EQ(NK_E_NOTIMPL, TrackList_PickTrackColor(View(), video_, 2));

    // The video bus row's fade colour, from its menu's command.
    SetPlainRows({40, 40, 40, 40, 40}, 60);
    int32_t context = 0;
    BusTrack_GetVideoBus(project_, 0, &context, 1);
    // No strip is passed to the command, so the focused row selects the video bus.
    View()->busRows.focusRow = 0;
    s_Dialog = tDIALOGRUN{};
    s_Dialog.red = 0, s_Dialog.green = 0, s_Dialog.blue = 255;
    SetTimer(nullptr, 0, 30, DriveColorDialog);
    BusTrack_HeaderCommand(View(), nullptr, BUSCMD_FADETOP, 1, nullptr);
    EXPECT_TRUE(s_Dialog.seen);
    tMODELCOLOR top = {};
    // Read back through the video context fetched above, since this colour belongs to the bus and
    // not to a track.
    ASSERT_TRUE(NK_SUCCEEDED(VideoCtx_GetColor(project_, context, VIDEOCOLOR_FADETOP, &top)));
    EXPECT_NEAR(1.0f, top.b, 1e-3);
    EXPECT_NEAR(0.0f, top.r, 1e-3);
    EXPECT_EQ(EDITKIND_TRACKFADECOLOR, TopKind());
}

} // namespace
