// The track header's context menu: its envelope submenu with one item per bus and per assignable
// effect, checked by what the selected tracks have, the record inputs appended for audio tracks,
// and the FX automation submenu of a track's effect-parameter envelopes.
#include "bus_rows_fixture.h"

#include <string>
#include <vector>

#include "editing/event_menu.h"
#include "editing/main_timeline.h"
#include "include/prefs.h"
#include "include/track.h"
#include "model/app_state.h"
#include "model/bus_routing.h"
#include "model/bus_strips.h"
#include "media/media.h"
#include "model/envelope.h"
#include "model/envelope_kinds.h"
#include "model/envelope_set.h"
#include "model/project.h"
#include "model/project_lock.h"
#include "model/track.h"
#include "nkengine.h"
#include "resources/command_ids.h"
#include "shell/app_loop.h"
#include "shell/current_project.h"
#include "timeline/displaylist.h"
#include "timeline/timeline.h"
#include "timeline/trackview.h"
#include "tracks/header_menus.h"
#include "tracks/record_input.h"
#include "tracks/tracks.h"

namespace {

// A copy of one menu item's properties. The text is held in its own string, so the record stays
// usable after the menu it came from is destroyed.
struct tITEM {
    UINT id;
    std::wstring text;
    UINT state;
    UINT type;
    bool popup;
};

// Reads the items by position, in menu order, without descending into submenus. A null menu gives
// an empty list, which lets callers pass the result of a failed submenu lookup straight in.
std::vector<tITEM> Items(HMENU menu)
{
    std::vector<tITEM> out;
    for (int i = 0; menu && i < GetMenuItemCount(menu); ++i) {
        wchar_t text[128] = {};
        // Set up afresh for each item because GetMenuItemInfoW writes into the structure: cch
        // comes back as the length of the text, so a reused value would cut the next item short.
        MENUITEMINFOW mi = {};
        mi.cbSize = sizeof(mi);
        mi.fMask = MIIM_ID | MIIM_STATE | MIIM_FTYPE | MIIM_SUBMENU | MIIM_STRING;
        mi.dwTypeData = text;
        mi.cch = 128;
        GetMenuItemInfoW(menu, (UINT)i, TRUE, &mi);
        out.push_back({mi.wID, text, mi.fState, mi.fType, mi.hSubMenu != nullptr});
    }
    return out;
}

// Compares the whole label, ampersand included, among the direct items of the menu only. Returns
// null when no label matches, and also when the matching item has no submenu.
HMENU SubmenuNamed(HMENU menu, const wchar_t* text)
{
    for (int i = 0; menu && i < GetMenuItemCount(menu); ++i) {
        wchar_t t[128] = {};
        GetMenuStringW(menu, (UINT)i, t, 128, MF_BYPOSITION);
        if (wcscmp(t, text) == 0)
            return GetSubMenu(menu, i);
    }
    return nullptr;
}

// What the last header menu held, read while it was up.
std::vector<tITEM> s_Envelopes, s_VideoEnvelopes, s_Inputs, s_Top, s_FxItems;
// Kept only to tell whether the item had a submenu. The handle belongs to a menu that may be gone
// by the time a test looks, so its items are copied to s_FxItems instead.
HMENU s_FxSubmenu;
// State bits of the FX automation item, or all ones when the header menu has no such item.
UINT s_FxState;
// The command ID that ReadMenu hands back as the user's choice; 0 stands for closing the menu
// without choosing.
UINT s_MenuChoice;

// Takes the place of the real popup call, so no menu is shown and nothing waits for input. It
// copies everything the tests look at while the menu still exists, then returns the prepared
// choice to the code that opened it.
UINT ReadMenu(HMENU menu, UINT, int, int, HWND)
{
    s_Top = Items(menu);
    s_Envelopes = Items(Menu_FindSubmenuOf(menu, ID_INSERT_AUDIO_ENVELOPES_MUTE));
    s_VideoEnvelopes = Items(Menu_FindSubmenuOf(menu, ID_INSERT_VIDEO_ENVELOPES_MUTE));
    s_Inputs = Items(SubmenuNamed(menu, L"Record In&puts"));
    // Zeroed so that hSubMenu stays null if the lookup below fails; s_FxItems then comes out
    // empty.
    MENUITEMINFOW mi = {};
    mi.cbSize = sizeof(mi);
    mi.fMask = MIIM_SUBMENU | MIIM_STATE;
    // FALSE makes this a search by command ID instead of by position, so the item's place in the
    // menu does not matter.
    s_FxState = GetMenuItemInfoW(menu, ID_TRACK_FX_AUTOMATION, FALSE, &mi) ? mi.fState : 0xffffffffu;
    s_FxSubmenu = mi.hSubMenu;
    s_FxItems = Items(mi.hSubMenu);
    return s_MenuChoice;
}

// Two audio tracks and one video track in a project with buses and effects, with the popup hook
// pointed at ReadMenu. A test clicks a header, then checks the copied menu or what the returned
// choice did to the track.
class HeaderMenus : public BusRowsFrame {
protected:
    void SetUp() override
    {
        BusRowsFrame::SetUp();
        // Three buses and twelve assignable effects.
        mixer_->SetBusCount(3, 12);
        // The project's counts match those given to the mixer. The item totals expected in the
        // tests, such as 3 + 3 + 12, rest on these numbers.
        project_->audio.nBusCount = 3;
        project_->audio.nFxCount = 12;
        ASSERT_EQ(NK_S_OK, Track_Create(&upper_, project_, TRACKTYPE_AUDIO, -1, L"Upper"));
        ASSERT_EQ(NK_S_OK, Track_Create(&lower_, project_, TRACKTYPE_AUDIO, -1, L"Lower"));
        ASSERT_EQ(NK_S_OK, Track_Create(&video_, project_, TRACKTYPE_VIDEO, -1, L"Video"));
        for (tTRACK* t : {upper_, lower_, video_})
            t->nHeight = 60;
        Flush();
        saved_ = g_TrackViewTrackPopup;
        g_TrackViewTrackPopup = ReadMenu;
        s_MenuChoice = 0;
    }

    void TearDown() override
    {
        // The hook is a global that outlives the fixture, so the saved function goes back before
        // the base class takes its own state down.
        g_TrackViewTrackPopup = saved_;
        BusRowsFrame::TearDown();
    }

    // A right click on the track's header; the answer is the item chosen.
    void RightClick(tTRACK* track, UINT answer = 0)
    {
        // Must be set before the click, since ReadMenu returns it while the click is being
        // handled. The lists are emptied as well, so a click that opens no menu cannot pass on
        // what an earlier one left.
        s_MenuChoice = answer;
        s_Top.clear();
        s_Envelopes.clear();
        s_VideoEnvelopes.clear();
        s_Inputs.clear();
        s_FxItems.clear();
        s_FxSubmenu = nullptr;
        RightClickHeader(track);
    }

    // Returns the first plain item with this ID and passes over items that open a submenu. The
    // pointer leads into the given vector, so one taken from the s_ lists is no longer valid after
    // the next RightClick.
    static const tITEM* Find(const std::vector<tITEM>& items, UINT id)
    {
        for (const tITEM& i : items)
            if (i.id == id && !i.popup)
                return &i;
        return nullptr;
    }

    // Adds an envelope directly, not through the menu, with the project lock held around the
    // change. The track's own type goes along with the kind.
    void Insert(tTRACK* track, int32_t kind)
    {
        CProjectLock hold(project_, 1);
        ASSERT_EQ(NK_S_OK, TrackEnvelope_CreateKind(project_, &track->envelopes, track->nType, kind, nullptr));
    }

    tTRACK* upper_ = nullptr;
    tTRACK* lower_ = nullptr;
    tTRACK* video_ = nullptr;
    UINT (*saved_)(HMENU, UINT, int, int, HWND) = nullptr;
};

TEST_F(HeaderMenus, TheEnvelopeSubmenuListsEveryBusAndEffectSend)
{
    // Kinds and menu items count from their first value in step: offset 1 here must show up as a
    // check on Bus B, and offset 10 below as a check on FX 11.
    Insert(upper_, ENVKIND_BUSSEND_A + 1);
    Insert(upper_, ENVKIND_FXSEND_FIRST + 10);
    RightClick(upper_);
    ASSERT_FALSE(s_Envelopes.empty());
    // Column marks the items that start a new menu column, the first bus and the first effect. The
    // labels also cover the access keys: one digit up to 9, the 0 for the tenth, and none from 11
    // on.
    struct Case {
        UINT id;
        const wchar_t* text;
        bool column, checked;
    } cases[] = {
        {ID_INSERT_ENVELOPE_BUSSEND_FIRST, L"Bus &A", true, false},
        {ID_INSERT_ENVELOPE_BUSSEND_FIRST + 1, L"Bus &B", false, true},
        {ID_INSERT_ENVELOPE_BUSSEND_FIRST + 2, L"Bus &C", false, false},
        {ID_INSERT_ENVELOPE_FXSEND_FIRST, L"FX &1", true, false},
        {ID_INSERT_ENVELOPE_FXSEND_FIRST + 8, L"FX &9", false, false},
        {ID_INSERT_ENVELOPE_FXSEND_FIRST + 9, L"FX 1&0", false, false},
        {ID_INSERT_ENVELOPE_FXSEND_FIRST + 10, L"FX 11", false, true},
        {ID_INSERT_ENVELOPE_FXSEND_FIRST + 11, L"FX 12", false, false},
    };
    for (const Case& c : cases) {
        const tITEM* item = Find(s_Envelopes, c.id);
        ASSERT_NE(nullptr, item) << c.id;
        EXPECT_EQ(std::wstring(c.text), item->text) << c.id;
        EXPECT_EQ(c.column, (item->type & MFT_MENUBARBREAK) != 0) << c.id;
        EXPECT_EQ(c.checked, (item->state & MFS_CHECKED) != 0) << c.id;
    }
    EXPECT_EQ(nullptr, Find(s_Envelopes, ID_INSERT_ENVELOPE_BUSSEND_FIRST + 3)) << "no fourth bus";
    EXPECT_EQ(3u + 3u + 12u, s_Envelopes.size()) << "mute, volume, pan, the buses, the effects";
    EXPECT_EQ(std::wstring(L"&Pan"), Find(s_Envelopes, ID_INSERT_ENVELOPE_TRACK_PAN)->text);

    // Building it again leaves one set of send items.
    HMENU popup = CreatePopupMenu();
    // A small menu of two items to start from. After two builds it must hold 2 + 3 + 12 = 17
    // items; had the second build added its sends to the first's, there would be 32.
    AppendMenuW(popup, MF_STRING, ID_INSERT_AUDIO_ENVELOPES_MUTE, L"&Mute");
    AppendMenuW(popup, MF_STRING, ID_INSERT_ENVELOPE_TRACK_PAN, L"&Pan");
    TrackList_BuildAudioEnvelopeMenu(View(), upper_, popup, 1);
    TrackList_BuildAudioEnvelopeMenu(View(), upper_, popup, 1);
    const std::vector<tITEM> again = Items(popup);
    DestroyMenu(popup);
    EXPECT_EQ(2u + 3u + 12u, again.size());
    ASSERT_NE(nullptr, Find(again, ID_INSERT_ENVELOPE_BUSSEND_FIRST + 2));
    EXPECT_EQ(std::wstring(L"Bus &C Envelope"), Find(again, ID_INSERT_ENVELOPE_BUSSEND_FIRST + 2)->text);

    // In a 5.1 project the pan item names the surround keyframes for a track through the master.
    project_->audio.nMasterMode = 2;
    // Each click builds the menu again, so the new master mode shows in the label without any
    // other refresh.
    RightClick(upper_);
    EXPECT_EQ(std::wstring(L"Surround &Pan Keyframes"), Find(s_Envelopes, ID_INSERT_ENVELOPE_TRACK_PAN)->text);
    // Output bus 1 takes the track away from the master, so the plain pan label returns although
    // the project is still in 5.1.
    upper_->block.audio.nOutputBus = 1;
    RightClick(upper_);
    EXPECT_EQ(std::wstring(L"&Pan"), Find(s_Envelopes, ID_INSERT_ENVELOPE_TRACK_PAN)->text);
    upper_->block.audio.nOutputBus = 0;
    project_->audio.nMasterMode = 1;
}

// Each row clicks three times: the first choice inserts the envelope, a click with no choice reads
// the check mark, and the same choice again removes the envelope.
TEST_F(HeaderMenus, ChoosingASendItemInsertsOrRemovesThatSendsEnvelope)
{
    const struct {
        UINT id;
        int32_t kind;
    } cases[] = {
        {ID_INSERT_ENVELOPE_BUSSEND_FIRST + 2, ENVKIND_BUSSEND_A + 2},
        {ID_INSERT_ENVELOPE_FXSEND_FIRST, ENVKIND_FXSEND_FIRST},
        {ID_INSERT_ENVELOPE_FXSEND_FIRST + 11, ENVKIND_FXSEND_FIRST + 11},
    };
    for (const auto& c : cases) {
        RightClick(lower_, c.id);
        EXPECT_NE(nullptr, EnvelopeSet_Find(&lower_->envelopes, c.kind)) << c.id;
        RightClick(lower_);
        ASSERT_NE(nullptr, Find(s_Envelopes, c.id));
        EXPECT_TRUE(Find(s_Envelopes, c.id)->state & MFS_CHECKED) << c.id;
        RightClick(lower_, c.id);
        EXPECT_EQ(nullptr, EnvelopeSet_Find(&lower_->envelopes, c.kind)) << c.id;
    }
    EXPECT_EQ(nullptr, EnvelopeSet_Find(&upper_->envelopes, ENVKIND_BUSSEND_A + 2)) << "only the clicked track";
}

TEST_F(HeaderMenus, ChecksTellWhetherEverySelectedTrackHasTheKind)
{
    Insert(upper_, ENVKIND_VOLUME);
    Insert(video_, ENVKIND_MUTE);
    // The table stores addresses of track pointers, so "no track" needs a null pointer variable of
    // its own to point at.
    tTRACK* const none = nullptr;
    struct Case {
        const char* label;
        bool upperSelected, lowerSelected, videoSelected;
        tTRACK* const* given;
        int32_t kind;
        bool expected;
    } cases[] = {
        {"an unselected track answers for itself", false, true, false, &upper_, ENVKIND_VOLUME, true},
        {"an unselected track without it", true, false, false, &lower_, ENVKIND_VOLUME, false},
        {"nothing selected", false, false, false, &none, ENVKIND_VOLUME, false},
        {"the one selected has it", true, false, false, &none, ENVKIND_VOLUME, true},
        {"one of two selected lacks it", true, true, false, &none, ENVKIND_VOLUME, false},
        {"a selected given track asks the selection", true, true, false, &upper_, ENVKIND_VOLUME, false},
        {"a video track is no audio kind's", true, false, true, &none, ENVKIND_VOLUME, true},
        {"mute: tracks of the given one's type", false, true, true, &video_, ENVKIND_MUTE, true},
        {"mute without a track: every type", false, true, true, &none, ENVKIND_MUTE, false},
    };
    // All three flags are written in each pass, set or cleared through the mask, so no row
    // inherits the selection of the one before. In the last two rows lower_ and video_ are
    // selected and only video_ has a mute envelope: given video_, only video tracks are asked and
    // the answer is true; given null, lower_ counts too and makes it false.
    for (const Case& c : cases) {
        Track_SetFlags(upper_, c.upperSelected ? (uint32_t)TRKF_SELECTED : 0u, TRKF_SELECTED);
        Track_SetFlags(lower_, c.lowerSelected ? (uint32_t)TRKF_SELECTED : 0u, TRKF_SELECTED);
        Track_SetFlags(video_, c.videoSelected ? (uint32_t)TRKF_SELECTED : 0u, TRKF_SELECTED);
        EXPECT_EQ(c.expected, TrackEnvelope_AllSelectedHave(project_, *c.given, c.kind)) << c.label;
    }
    // The headers' menus check by the same rule.
    for (tTRACK* t : {upper_, lower_, video_})
        Track_SetFlags(t, 0, TRKF_SELECTED);
    RightClick(video_);
    ASSERT_NE(nullptr, Find(s_VideoEnvelopes, ID_INSERT_VIDEO_ENVELOPES_MUTE));
    EXPECT_TRUE(Find(s_VideoEnvelopes, ID_INSERT_VIDEO_ENVELOPES_MUTE)->state & MFS_CHECKED);
    EXPECT_FALSE(Find(s_VideoEnvelopes, ID_INSERT_ENVELOPE_TRACK_COMPOSITE_LEVEL)->state & MFS_CHECKED);
    RightClick(upper_);
    EXPECT_TRUE(Find(s_Envelopes, ID_INSERT_ENVELOPE_TRACK_VOLUME)->state & MFS_CHECKED);
    EXPECT_FALSE(Find(s_Envelopes, ID_INSERT_AUDIO_ENVELOPES_MUTE)->state & MFS_CHECKED);
}

TEST_F(HeaderMenus, AnAudioHeaderOffersItsRecordInputs)
{
    RightClick(upper_);
    ASSERT_FALSE(s_Inputs.empty()) << "\"Record Inputs\" follows the other items";
    // Guards the index size() - 2 below. The submenu must be the last item, with a separator right
    // before it.
    ASSERT_TRUE(s_Top.size() >= 2);
    EXPECT_EQ((UINT)MFT_SEPARATOR, s_Top[s_Top.size() - 2].type & MFT_SEPARATOR);
    EXPECT_TRUE(s_Top.back().popup);
    ASSERT_NE(nullptr, Find(s_Inputs, ID_RECINPUT_LEFT));
    RightClick(upper_, ID_RECINPUT_LEFT);
    EXPECT_EQ(1, upper_->block.audio.nRecordChannel) << "the left channel is recorded";
    RightClick(upper_);
    EXPECT_TRUE(Find(s_Inputs, ID_RECINPUT_LEFT)->state & MFS_CHECKED);
    RightClick(video_);
    EXPECT_TRUE(s_Inputs.empty()) << "a video track records nothing";
}

TEST_F(HeaderMenus, TheFxAutomationMenuShowsOneOrAllParameterEnvelopes)
{
    // Without effects the item is greyed and has no submenu.
    RightClick(upper_);
    EXPECT_TRUE(s_FxState & MFS_GRAYED);
    EXPECT_EQ(nullptr, s_FxSubmenu);
    // Two parameters of the first effect and one of the second, as the plug-ins' automation makes them.
    {
        CProjectLock hold(project_, 1);
        const tNKENVELOPE_PT point = {0, 0.5f, 1, {}, 0, 0};
        // Created third kind first, so the order expected in the menu differs from the order of
        // creation.
        for (int32_t kind : {(int32_t)ENVKIND_PLUGIN_FIRST + 2, (int32_t)ENVKIND_PLUGIN_FIRST, (int32_t)ENVKIND_PLUGIN_FIRST + 1})
            ASSERT_EQ(NK_S_OK, EnvelopeSet_CreateEnvelope(&upper_->envelopes, 0, ENVSET_SPAN_TRACK, 0.0f, 1.0f, 0.5f,
                                                          kind, 1, &point));
        const struct {
            int32_t kind, effect;
            const wchar_t* name;
        } params[] = {{ENVKIND_PLUGIN_FIRST, 0, L"Gain"},
                      {ENVKIND_PLUGIN_FIRST + 1, 0, L"Drive"},
                      {ENVKIND_PLUGIN_FIRST + 2, 1, L"Cutoff"}};
        for (const auto& p : params) {
            tENVELOPE* e = EnvelopeSet_Find(&upper_->envelopes, p.kind);
            e->nEffectId = p.effect;
            e->bParamInfoValid = 1;
            wcscpy(e->szName, p.name);
        }
    }
    HMENU menu = TrackList_BuildFxAutomationMenu(View(), &upper_->envelopes);
    const std::vector<tITEM> items = Items(menu);
    DestroyMenu(menu);
    std::vector<std::wstring> texts;
    // Separators carry no text, so a dash stands for them and one comparison covers both the
    // labels and the grouping.
    for (const tITEM& i : items)
        texts.push_back(i.type & MFT_SEPARATOR ? L"-" : i.text);
    const std::vector<std::wstring> expected = {L"Gain", L"Drive", L"Cutoff", L"-",
                                                L"&Show All FX Automation Envelopes",
                                                L"&Hide All FX Automation Envelopes", L"-", L"F&X Automation..."};
    EXPECT_EQ(expected, texts) << "in chain order";
    ASSERT_EQ(expected.size(), items.size());
    // The show IDs count along the listed envelopes: offset 0 is Gain and offset 2 is Cutoff.
    EXPECT_EQ(ID_FXAUTOMATION_SHOW_FIRST + 0, items[0].id);
    EXPECT_EQ(ID_FXAUTOMATION_SHOW_FIRST + 2, items[2].id);
    EXPECT_TRUE(items[4].state & MFS_CHECKED) << "all shown";
    EXPECT_FALSE(items[7].state & MFS_GRAYED) << "the chooser opens from here";

    // The last field is the menu position that must be checked afterwards: 0 to 2 are the
    // parameters, 4 is show all and 5 is hide all. Choosing Drive shows it alone, so position 1 is
    // checked.
    struct Case {
        UINT id;
        bool gain, drive, cutoff;
        size_t checked;
    } cases[] = {
        {ID_FXAUTOMATION_SHOW_FIRST + 1, false, true, false, 1},
        {ID_FXAUTOMATION_HIDE_ALL, false, false, false, 5},
        {ID_FXAUTOMATION_SHOW_ALL, true, true, true, 4},
    };
    // The rows run on the same envelopes and build on each other: from all shown to Drive alone,
    // then none, then all again.
    for (const Case& c : cases) {
        EXPECT_TRUE(TrackList_FxAutomationCommand(View(), &upper_->envelopes, c.id)) << c.id;
        // The flag marks hidden envelopes, hence the negation.
        auto shown = [&](int32_t kind) {
            return !(EnvelopeSet_Find(&upper_->envelopes, kind)->dwFlags & ENVF_NOTSHOWN);
        };
        EXPECT_EQ(c.gain, shown(ENVKIND_PLUGIN_FIRST)) << c.id;
        EXPECT_EQ(c.drive, shown(ENVKIND_PLUGIN_FIRST + 1)) << c.id;
        EXPECT_EQ(c.cutoff, shown(ENVKIND_PLUGIN_FIRST + 2)) << c.id;
        HMENU m = TrackList_BuildFxAutomationMenu(View(), &upper_->envelopes);
        const std::vector<tITEM> now = Items(m);
        DestroyMenu(m);
        EXPECT_TRUE(now[c.checked].state & MFS_CHECKED) << c.id;
    }
    // An ID that is not one of this menu's commands is reported as not handled.
    EXPECT_FALSE(TrackList_FxAutomationCommand(View(), &upper_->envelopes, ID_TRACK_FX_AUTOMATION));
    // The header's item carries the menu now; a choice there runs on the track.
    TrackList_FxAutomationCommand(View(), &upper_->envelopes, ID_FXAUTOMATION_SHOW_ALL);
    // Everything is shown before this click, so Gain being hidden afterwards can only come from
    // choosing Cutoff. The copied items show the menu as it stood before the command ran.
    RightClick(upper_, ID_FXAUTOMATION_SHOW_FIRST + 2);
    EXPECT_FALSE(s_FxState & MFS_GRAYED);
    ASSERT_EQ(expected.size(), s_FxItems.size());
    EXPECT_EQ(std::wstring(L"Cutoff"), s_FxItems[2].text);
    EXPECT_TRUE(EnvelopeSet_Find(&upper_->envelopes, ENVKIND_PLUGIN_FIRST)->dwFlags & ENVF_NOTSHOWN);
    EXPECT_FALSE(EnvelopeSet_Find(&upper_->envelopes, ENVKIND_PLUGIN_FIRST + 2)->dwFlags & ENVF_NOTSHOWN);
}

} // namespace
