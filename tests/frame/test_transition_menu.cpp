// The Transition submenu of a video event's context menu: the standard and recent transitions
// offered for the fade under the click ("Insert" where none is, "Change to" and "Convert to Cut"
// where one is), the chosen one applied as one undo step, and the transition keys at the cursor.
#include "timeline_tools_fixture.h"

#include <string>
#include <vector>

#include "editing/event_menu.h"
#include "model/transitions.h"
#include "model/video_fx.h"
#include "nkplugin.h"
#include "resources/command_ids.h"

namespace {

struct tITEM {
    UINT id;
    std::wstring text;
};

std::vector<tITEM> s_Items;      // the Transition submenu as the last menu showed it
bool s_HasProperties = false;
UINT s_Choice = 0;
std::vector<int32_t> s_Opened;   // Video FX windows opened, by chain kind

void RecordOpen(int32_t kind, void*, const RECT*)
{
    s_Opened.push_back(kind);
}

UINT ReadMenu(HMENU menu, UINT, int, int, HWND)
{
    s_Items.clear();
    s_HasProperties = GetMenuState(menu, ID_TRANSITION_PROPERTIES_IN, MF_BYCOMMAND) != (UINT)-1;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        wchar_t text[128] = {};
        GetMenuStringW(menu, i, text, 128, MF_BYPOSITION);
        HMENU sub = GetSubMenu(menu, i);
        if (!sub || std::wstring(text) != L"T&ransition")
            continue;
        for (int k = 0; k < GetMenuItemCount(sub); ++k) {
            wchar_t item[128] = {};
            GetMenuStringW(sub, k, item, 128, MF_BYPOSITION);
            const UINT id = GetMenuItemID(sub, k);
            if (id != 0 && id != (UINT)-1)
                s_Items.push_back({id, item});
        }
    }
    return s_Choice;
}

std::wstring ClsidText(const GUID& clsid)
{
    wchar_t text[64] = {};
    StringFromGUID2(clsid, text, 64);
    return text;
}

class TransitionMenu : public TimelineTools {
protected:
    void SetUp() override
    {
        TimelineTools::SetUp();
        saved_ = VideoFx_GetHooks();
        tVIDEOFXHOOKS hooks = saved_;
        hooks.pfnWndOpen = RecordOpen;
        VideoFx_SetHooks(&hooks);
        s_Opened.clear();
        s_Items.clear();
        g_TrackViewTrackPopup = ReadMenu;
        ASSERT_EQ(NK_S_OK, Track_Create(&video_, project_, TRACKTYPE_VIDEO, 0, L"Picture"));
        video_->nHeight = 80;
        ASSERT_EQ(NK_S_OK, Event_CreateEmpty(&shot_, project_, video_, 2 * kSecond, 6 * kSecond));
        ASSERT_NE(nullptr, shot_->props.pVideo);
        // Slot 3 names no installed plug-in, and the recent list holds the dissolve once.
        wcscpy(g_Prefs.standardTransition1, L"{DA6F7C17-CD66-11D1-9AA7-00A0C99B12C5}");
        wcscpy(g_Prefs.standardTransition2, ClsidText(CLSID_NkDissolve).c_str());
        wcscpy(g_Prefs.standardTransition3, L"{12345678-1234-1234-1234-123456789012}");
        wcscpy(g_Prefs.mruTransition1, ClsidText(CLSID_NkDissolve).c_str());
        for (wchar_t* slot : {g_Prefs.mruTransition2, g_Prefs.mruTransition3, g_Prefs.mruTransition4,
                              g_Prefs.mruTransition5})
            wcscpy(slot, L"{00000000-0000-0000-0000-000000000000}");
        Flush();
    }
    void TearDown() override
    {
        g_TrackViewTrackPopup = nullptr;
        VideoFx_SetHooks(&saved_);
        TimelineTools::TearDown();
    }
    void RightClickFadeIn()
    {
        RightClickAt(View()->hwnd, X(2 * kSecond) + 2, MidY(video_));
        Flush();
    }
    int Transitions() { return VideoFx_GetCount(shot_->props.pVideo->pFadeInTransition); }
    std::vector<UINT> Ids()
    {
        std::vector<UINT> ids;
        for (const tITEM& i : s_Items)
            ids.push_back(i.id);
        return ids;
    }

    tVIDEOFXHOOKS saved_ = {};
    tTRACK* video_ = nullptr;
    tEVENT* shot_ = nullptr;
};

TEST_F(TransitionMenu, OffersTheInstalledTransitionsAndAppliesTheChosenOneAsOneStep)
{
    tNKPLUGINNODE dissolve = {};
    ASSERT_EQ(0, NkPlugIn_FindNode(NKPLUGINLIST_VIDEO, &CLSID_NkDissolve, &dissolve));
    const std::wstring name = dissolve.szName;
    // No transition at the event's start yet: "Insert"; the unknown class id gets no item.
    s_Choice = 0;
    RightClickFadeIn();
    EXPECT_EQ((std::vector<UINT>{ID_TRANSITION_STANDARD_FIRST, ID_TRANSITION_STANDARD_FIRST + 1,
                                 ID_TRANSITION_RECENT_FIRST, ID_TRANSITION_OTHER}),
              Ids());
    ASSERT_EQ(4u, s_Items.size());
    EXPECT_EQ(L"Insert Crossfade", s_Items[0].text);
    EXPECT_EQ(L"Insert " + name, s_Items[1].text);
    EXPECT_EQ(L"Insert &Other...", s_Items[3].text.substr(0, 16));
    EXPECT_TRUE(s_HasProperties) << "the fade-in side's properties item";
    // The dissolve from the menu: one undo step, and its properties open.
    const uint32_t steps = UndoCount();
    s_Choice = ID_TRANSITION_STANDARD_FIRST + 1;
    RightClickFadeIn();
    EXPECT_EQ(1, Transitions());
    EXPECT_EQ(steps + 1, UndoCount());
    EXPECT_EQ(EDITKIND_REPLACETRANSITION, TopKind());
    EXPECT_EQ(std::vector<int32_t>{VFXCHAIN_FADEIN}, s_Opened);
    // Where one is: "Change to", and Convert to Cut first.
    s_Choice = 0;
    RightClickFadeIn();
    ASSERT_FALSE(s_Items.empty());
    EXPECT_EQ(static_cast<UINT>(ID_TRANSITION_TO_CUT), s_Items[0].id);
    EXPECT_EQ(L"Change to Crossfade", s_Items[1].text);
    // Undo takes it away again.
    ASSERT_EQ(NK_S_OK, Undo());
    shot_ = Track_GetEvent(video_, 0);
    ASSERT_NE(nullptr, shot_);
    EXPECT_EQ(0, Transitions());
}

TEST_F(TransitionMenu, TheTransitionKeysActAtTheCursorOnTheFocusedTrackAndAnAudioSelectionHasNoMenu)
{
    // The second standard transition by command at the cursor, on the focused video track.
    View()->mainExt->focusTrack = video_->nListIndex;
    TrackView_SetSelectionEx(View(), 2 * kSecond + PixelTime(1), 0, 0);
    Flush();
    SendMessageW(View()->hwnd, WM_COMMAND, ID_TRANSITION_STANDARD_FIRST + 1, 0);
    Flush();
    EXPECT_EQ(1, Transitions());
    // The first standard slot is the plain crossfade: it takes the transition away.
    SendMessageW(View()->hwnd, WM_COMMAND, ID_TRANSITION_STANDARD_FIRST, 0);
    Flush();
    EXPECT_EQ(0, Transitions());
    // An empty recent slot changes nothing.
    const uint32_t steps = UndoCount();
    SendMessageW(View()->hwnd, WM_COMMAND, ID_TRANSITION_RECENT_FIRST + 2, 0);
    Flush();
    EXPECT_EQ(steps, UndoCount());
    // With an audio event selected too, the menu has no Transition submenu.
    Mouse(WM_LBUTTONDOWN, X(3 * kSecond), MidY(video_), MK_LBUTTON | MK_CONTROL);
    Mouse(WM_LBUTTONUP, X(3 * kSecond), MidY(video_), MK_CONTROL);
    Mouse(WM_LBUTTONDOWN, X(3 * kSecond), MidY(upper_), MK_LBUTTON | MK_CONTROL);
    Mouse(WM_LBUTTONUP, X(3 * kSecond), MidY(upper_), MK_CONTROL);
    Flush();
    s_Choice = 0;
    s_Items.push_back({1, L"stale"});
    RightClickFadeIn();
    EXPECT_TRUE(s_Items.empty());
}

} // namespace
