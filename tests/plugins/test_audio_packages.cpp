// Audio FX packages: a track's chain saved with its settings, read back and loaded onto another
// track, a bus or a new assignable FX strip is heard exactly as the chain it came from (offline
// renders compared byte for byte), each load one undo step; damaged or forged package data is
// refused with one message and changes nothing.
#include "fx_render_fixture.h"

#include "../thread_dialog.h"
#include "plugins/chooser/audio_package.h"
#include "plugins/chooser/plugin_drag.h"
#include "plugins/plugins.h"
#include "resources/plugins_res.h"

#include <algorithm>
#include <tuple>

using namespace fxrender;

namespace {

class AudioPackageTest : public FxRenderTest {
protected:
    // Packages are stored outside the project, so each one noted in saved_ is deleted here, or it
    // would show up in the trees and name lists of later tests.
    void TearDown() override
    {
        for (const GUID& id : saved_)
            FXPackage_DeletePackage(&id);
        FxChainWnd_Close();
        FxRenderTest::TearDown();
    }
    // A track playing the test signal.
    tTRACK* Source(const wchar_t* name) { return SignalTrack(name, kFrames, Tone(0.25, 440)); }
    // The gain at 0.5 and the delay fed back at 0.3, bypassed or not.
    void Chain(tTRACK* t, bool delayBypassed)
    {
        // The gain goes in at index 0 and the delay at index 1, the order that the bypass call
        // below and the checks on loaded chains count on.
        Add(t, CLSID_NkGainPlugIn, {0.5f});
        tFXCHAINENTRY* delay = Add(t, CLSID_NkDelayPlugIn);
        ASSERT_EQ(S_OK, delay->pPlugIn->SetParamValue(0, 30.0f));
        ASSERT_EQ(S_OK, delay->pPlugIn->SetParamValue(1, 0.3f));
        if (delayBypassed) {
            ASSERT_EQ(NK_S_OK, TrackFx_SetBypass(t, 1, 1));
        }
    }
    // Stores the chain and notes its id for TearDown. A failed save is reported but does not stop
    // the caller, which then goes on with whatever id is in info.
    GUID Save(tTRACK* t, const wchar_t* name)
    {
        tFXPACKAGEINFO info = {};
        EXPECT_EQ(NK_S_OK, AudioPackage_SaveTrackChain(t, name, &info));
        saved_.push_back(info.clsid);
        return info.clsid;
    }
    // Writes the bytes as a package without going through the chain writer, so that data the
    // writer would not produce can reach the loader. The kind can be forged in the same way.
    GUID Forged(const std::vector<uint8_t>& data, int32_t kind = NKFXPKG_AUDIO)
    {
        tFXPACKAGEINFO info = {};
        wcscpy(info.szName, L"Forged");
        info.nKind = kind;
        EXPECT_EQ(0, FXPackage_SavePackageData(data.data(), static_cast<uint32_t>(data.size()), &info, L".nka"));
        saved_.push_back(info.clsid);
        return info.clsid;
    }
    uint32_t Steps() { return UndoStack_GetRecordCount(UndoBuffer_GetUndoStack(Project_GetUndoManager(project))); }
    NKRESULT Step(int32_t command) { return RunUndoJob(project, command, 1); }
    // Looks the track up by its place in the project, so a check after an undo reads the track the
    // project holds then and not a pointer kept from before.
    tTRACK* TrackAt(int32_t i) { return static_cast<tTRACK**>(Project_GetTracks(project)->pItems)[i]; }

    // Used for the source signal and for the renders alike, so the byte comparisons cover the same
    // span.
    static constexpr int64_t kFrames = kRate / 4;
    // The ids of the packages to delete in TearDown. A package saved by a dialog has to be added
    // by the test itself.
    std::vector<GUID> saved_;
};

TEST_F(AudioPackageTest, ASavedChainLoadedOntoAnotherTrackIsHeardAsTheChainItCameFrom)
{
    // The second pass bypasses the delay, which shows that the package carries the bypass state as
    // well as the settings.
    for (bool bypassed : {false, true}) {
        SCOPED_TRACE(bypassed ? "the delay bypassed" : "both running");
        FreshProject();
        tTRACK* from = Source(L"from.wav");
        ASSERT_NE(nullptr, from);
        Chain(from, bypassed);
        (void)Render(kFrames, 0, L"chain.wav");
        const std::vector<uint8_t> chain = Bytes(L"chain.wav");
        const GUID id = Save(from, L"Gain and Delay");
        tFXPACKAGEINFO info = {};
        // FXPackage_GetPackageInfo takes the id as four 32-bit words, so the 16 bytes of the GUID
        // are read as an array of four.
        const uint32_t* k = reinterpret_cast<const uint32_t*>(&id);
        ASSERT_EQ(0, FXPackage_GetPackageInfo(k[0], k[1], k[2], k[3], &info));
        EXPECT_EQ(NKFXPKG_AUDIO, info.nKind);
        EXPECT_EQ(1, info.nCompatibility) << "both offer the track interface";
        // The package was saved as Gain and Delay, so finding it in lower case shows that the
        // lookup ignores case.
        EXPECT_TRUE(AudioPackage_FindByName(L"gain and delay", nullptr));

        // The same signal on a fresh project's track without effects.
        FreshProject();
        tTRACK* to = Source(L"to.wav");
        ASSERT_NE(nullptr, to);
        (void)Render(kFrames, 0, L"dry.wav");
        // The render without effects is the reference for the undo below. It proves that undo
        // removes the sound of the chain, and not just its entries.
        const std::vector<uint8_t> dry = Bytes(L"dry.wav");
        const uint32_t steps = Steps();
        ASSERT_EQ(NK_S_OK, AudioPackage_ApplyToTrack(project, to, id, nullptr));
        EXPECT_EQ(steps + 1, Steps()) << "one undo step";
        ASSERT_EQ(2, TrackFx_GetCount(to));
        EXPECT_EQ(bypassed, TrackFx_IsBypassed(to, 1));
        (void)Render(kFrames, 0, L"loaded.wav");
        EXPECT_TRUE(chain == Bytes(L"loaded.wav")) << "heard exactly as the chain it came from";
        ASSERT_EQ(NK_S_OK, Step(UNDOCMD_UNDO));
        EXPECT_EQ(0, TrackFx_GetCount(TrackAt(0)));
        (void)Render(kFrames, 0, L"undone.wav");
        EXPECT_TRUE(dry == Bytes(L"undone.wav"));
        ASSERT_EQ(NK_S_OK, Step(UNDOCMD_REDO));
        (void)Render(kFrames, 0, L"redone.wav");
        // Redo has to restore the settings too, since a chain with default values would have the
        // right count but other bytes.
        EXPECT_TRUE(chain == Bytes(L"redone.wav"));
        EXPECT_TRUE(g_Boxes.empty());
    }
}

// The step for the next Save Plug-In Package dialog. It is global because the timer procedure has
// no parameter to carry it, and DriveDialog empties it before running it.
std::function<void(HWND)> g_DialogAct;

// Acts on the Save Plug-In Package dialog once it shows.
void CALLBACK DriveDialog(HWND, UINT, UINT_PTR id, DWORD)
{
    HWND dialog = testdlg::FindThreadDialog(L"Save Plug-In Package");
    if (!dialog)
        return;
    // Until the dialog is found the timer keeps firing. Once it is there the timer is stopped
    // before the step runs, so the step happens once even if it dispatches messages.
    KillTimer(nullptr, id);
    auto act = std::move(g_DialogAct);
    g_DialogAct = nullptr;
    if (act)
        act(dialog);
}

TEST_F(AudioPackageTest, TheChoosersSaveAsStoresTheTracksChainAsAPackageOfTheTree)
{
    FreshProject();
    tTRACK* from = Source(L"from.wav");
    ASSERT_NE(nullptr, from);
    Chain(from, false);
    (void)Render(kFrames, 0, L"chain.wav");
    const std::vector<uint8_t> chain = Bytes(L"chain.wav");
    // The chain window is opened without the chooser here, which FxChainWnd_RunChooser starts
    // further down. The tests that pass 1 in place of this 0 get the chooser from within the open
    // call.
    ASSERT_EQ(NK_S_OK, FxChainTarget_OpenTrack(nullptr, from, nullptr, nullptr, 0, 1, 1, -1));
    bool enabled = false;
    // The step holds references to locals of the test, so it has to be cleared once the chooser
    // has returned.
    g_InChooser = [&](HWND chooser, HWND) {
        enabled = IsWindowEnabled(GetDlgItem(chooser, IDC_CHOOSER_SAVEAS)) != FALSE;
        // The chooser handle is captured by value, because this inner step runs from the timer
        // after the enclosing function has returned and its parameters are gone.
        g_DialogAct = [chooser](HWND dialog) {
            SetWindowTextW(GetDlgItem(dialog, IDC_SAVEPACKAGE_NAME), L"Chooser Saved");
            SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            // Posted, so the chooser handles its Cancel after the Save As command that opened the
            // dialog has finished.
            PostMessageW(chooser, WM_COMMAND, MAKEWPARAM(IDC_CHOOSER_CANCEL, BN_CLICKED), 0);
        };
        // Started before Save As is posted, since the command stays inside the dialog's own loop
        // and only a timer can act there.
        SetTimer(nullptr, 0, 30, DriveDialog);
        PostMessageW(chooser, WM_COMMAND, MAKEWPARAM(IDC_CHOOSER_SAVEAS, BN_CLICKED), 0);
    };
    int32_t selection = 0;
    EXPECT_EQ(1, FxChainWnd_RunChooser(&selection)) << "closed with Cancel";
    g_InChooser = nullptr;
    FxChainWnd_Close();
    EXPECT_TRUE(enabled) << "Save As offered for an audio chain";
    tFXPACKAGEINFO info = {};
    ASSERT_TRUE(AudioPackage_FindByName(L"Chooser Saved", &info));
    // This package was made by the dialog and not by Save, so it is noted by hand for TearDown to
    // delete.
    saved_.push_back(info.clsid);
    // A newly built tree is searched, so the package has to be found from what was stored and not
    // from a tree the chooser had open.
    tPLUGINNODE* tree = CreatePlugInTree(0);
    ASSERT_NE(nullptr, tree);
    EXPECT_NE(nullptr, PlugInTree_FindNodeByGuid(PlugInTree_FindFolder(tree, PLUGINFOLDER_FXPACKAGES), info.clsid))
        << "listed under FX Packages";
    PlugInTree_Free(tree);
    FreshProject();
    tTRACK* to = Source(L"to.wav");
    ASSERT_NE(nullptr, to);
    ASSERT_EQ(NK_S_OK, AudioPackage_ApplyToTrack(project, to, info.clsid, nullptr));
    (void)Render(kFrames, 0, L"loaded.wav");
    EXPECT_TRUE(chain == Bytes(L"loaded.wav"));
}

// Every folder of the explorer opened, so that the items inside are there to find.
void ExpandAll(HWND tv, HTREEITEM first);

TEST_F(AudioPackageTest, SaveAsOffersTheNamesOfThePackagesInTheFolderItSavesInto)
{
    FreshProject();
    tTRACK* from = Source(L"from.wav");
    ASSERT_NE(nullptr, from);
    Chain(from, false);
    const GUID top = Save(from, L"Top One");
    const GUID inner = Save(from, L"Inner One");
    // FX Packages holds Top One and a folder Vocals, which holds Inner One.
    tPLUGINNODE* tree = CreatePlugInTree(0);
    ASSERT_NE(nullptr, tree);
    tPLUGINNODE* packages = PlugInTree_FindFolder(tree, PLUGINFOLDER_FXPACKAGES);
    ASSERT_NE(nullptr, packages);
    // The search is repeated until it finds nothing, which takes out each node of the package
    // however many there are. Each package then sits only in the folder it is given below.
    for (const GUID& id : {top, inner})
        while (tPLUGINNODE* n = PlugInTree_FindNodeByGuid(tree, id))
            ASSERT_EQ(NK_S_OK, PlugInTree_RemoveNode(tree, n));
    tPLUGININFO info = {};
    wcscpy(info.szName, L"Vocals");
    info.dwFlags = PIF_FOLDER | PIF_ORGANISABLE;
    tPLUGINNODE* vocals = PlugInTree_AddNumberedNode(packages, &info);
    ASSERT_NE(nullptr, vocals);
    for (auto [folder, id, name] : {std::tuple{packages, top, L"Top One"}, std::tuple{vocals, inner, L"Inner One"}}) {
        // The whole record is cleared for each package, so that the folder flags and the name set
        // for Vocals do not carry over into it.
        info = {};
        info.guid = id;
        wcscpy(info.szName, name);
        info.dwFlags = PIF_PACKAGE;
        ASSERT_NE(nullptr, PlugInTree_AddNumberedNode(folder, &info));
    }
    // The tree built here is freed right after, so the chooser can learn of the new layout only
    // from what is saved.
    ASSERT_EQ(NK_S_OK, SavePlugInTree(tree));
    PlugInTree_Free(tree);
    ASSERT_EQ(NK_S_OK, FxChainTarget_OpenTrack(nullptr, from, nullptr, nullptr, 0, 1, 1, -1));

    // The names a save into the selected folder would replace, and no folder's.
    const struct {
        // The folder picked in the explorer before Save As is pressed.
        const wchar_t* selected;
        // Checked as present and as absent, one name at a time, so packages that other saves left
        // in the folder do not disturb the result.
        std::vector<std::wstring> offered, notOffered;
    } cases[] = {
        {L"Vocals", {L"Inner One"}, {L"Top One"}},
        {L"FX Packages", {L"Top One"}, {L"Inner One", L"Vocals"}},
    };
    for (const auto& c : cases) {
        // The names hold plain ASCII characters, so narrowing them one by one is enough for the
        // trace.
        SCOPED_TRACE(std::string(c.selected, c.selected + wcslen(c.selected)));
        std::vector<std::wstring> names;
        bool asked = false;
        g_InChooser = [&](HWND chooser, HWND explorer) {
            ExpandAll(explorer, TreeView_GetRoot(explorer));
            // The folders are opened first because Vocals lies inside FX Packages and would not be
            // there to pick in a closed tree.
            plugintest::Pick(explorer, c.selected);
            // The results are captured by reference and outlive the chooser, while its handle is
            // copied because the enclosing function has returned by the time the dialog shows.
            g_DialogAct = [&names, &asked, chooser](HWND dialog) {
                asked = true;
                HWND combo = GetDlgItem(dialog, IDC_SAVEPACKAGE_NAME);
                for (int i = 0, n = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0)); i < n; ++i) {
                    wchar_t text[260] = L"";
                    SendMessageW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
                    names.push_back(text);
                }
                // Cancelled once the names are read, so no package is stored and the second case
                // sees the same folders as the first.
                SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
                PostMessageW(chooser, WM_COMMAND, MAKEWPARAM(IDC_CHOOSER_CANCEL, BN_CLICKED), 0);
            };
            SetTimer(nullptr, 0, 30, DriveDialog);
            PostMessageW(chooser, WM_COMMAND, MAKEWPARAM(IDC_CHOOSER_SAVEAS, BN_CLICKED), 0);
        };
        int32_t selection = 0;
        EXPECT_EQ(1, FxChainWnd_RunChooser(&selection));
        g_InChooser = nullptr;
        // Without this check a dialog that never appeared would leave the list empty and the names
        // expected to be absent would pass for the wrong reason.
        EXPECT_TRUE(asked);
        for (const std::wstring& name : c.offered)
            EXPECT_NE(names.end(), std::find(names.begin(), names.end(), name));
        for (const std::wstring& name : c.notOffered)
            EXPECT_EQ(names.end(), std::find(names.begin(), names.end(), name));
    }
    FxChainWnd_Close();
}


// Walks the siblings in a loop and their children by recursion. Each item is expanded before its
// first child is asked for, so children added during the expansion are visited too. A null first
// item ends the recursion.
void ExpandAll(HWND tv, HTREEITEM first)
{
    for (HTREEITEM i = first; i; i = TreeView_GetNextSibling(tv, i)) {
        TreeView_Expand(tv, i, TVE_EXPAND);
        ExpandAll(tv, TreeView_GetChild(tv, i));
    }
}

TEST_F(AudioPackageTest, AddWithAPackageSelectedInTheChooserLoadsItsPlugInsWithTheirSettings)
{
    FreshProject();
    tTRACK* from = Source(L"from.wav");
    ASSERT_NE(nullptr, from);
    Add(from, CLSID_NkGainPlugIn, {0.5f});
    tFXCHAINENTRY* delay = Add(from, CLSID_NkDelayPlugIn);
    ASSERT_EQ(S_OK, delay->pPlugIn->SetParamValue(0, 30.0f));
    ASSERT_EQ(S_OK, delay->pPlugIn->SetParamValue(1, 0.3f));
    (void)Render(kFrames, 0, L"chain.wav");
    const std::vector<uint8_t> chain = Bytes(L"chain.wav");
    Save(from, L"Picked Package");

    FreshProject();
    tTRACK* to = Source(L"to.wav");
    ASSERT_NE(nullptr, to);
    // The equaliser gives the target a chain of its own, so the tabs can show whether the package
    // replaced it or was added behind it.
    Add(to, CLSID_NkEqPlugIn);
    bool addable = false;
    std::vector<std::wstring> tabs;
    // Runs inside FxChainTarget_OpenTrack below, so it has to be in place before that call.
    g_InChooser = [&](HWND chooser, HWND explorer) {
        ExpandAll(explorer, TreeView_GetRoot(explorer));
        plugintest::Pick(explorer, L"Picked Package");
        addable = IsWindowEnabled(GetDlgItem(chooser, IDC_CHOOSER_ADD)) != FALSE;
        // Sent and not posted, so the package is loaded by the time the tabs are read on the next
        // line.
        SendMessageW(chooser, WM_COMMAND, MAKEWPARAM(IDC_CHOOSER_ADD, BN_CLICKED), 0);
        tabs = plugintest::TabTexts(GetDlgItem(chooser, IDC_CHOOSER_CHAINBAR));
        plugintest::Post(chooser, IDC_CHOOSER_OK);
    };
    ASSERT_EQ(NK_S_OK, FxChainTarget_OpenTrack(nullptr, to, nullptr, nullptr, 1, 1, 1, -1));
    g_InChooser = nullptr;
    FxChainWnd_Close();
    EXPECT_TRUE(addable) << "Add loads a selected audio package";
    EXPECT_EQ((std::vector<std::wstring>{L"Tovin Gain", L"Tovin Delay"}), tabs) << "in place of the chain";
    ASSERT_EQ(2, TrackFx_GetCount(to));
    (void)Render(kFrames, 0, L"loaded.wav");
    EXPECT_TRUE(chain == Bytes(L"loaded.wav")) << "heard with the settings it was saved with";
    EXPECT_TRUE(g_Boxes.empty());

    // A damaged package is told once and leaves the chain as it was.
    Forged({1, 0, 0, 0, 9, 0, 0, 0});
    // The forged bytes put 1 in the version word and 9 in the count word, little-endian, and end
    // there, so the loader finds none of the nine plug-ins it is promised.
    g_InChooser = [&](HWND chooser, HWND explorer) {
        ExpandAll(explorer, TreeView_GetRoot(explorer));
        plugintest::Pick(explorer, L"Forged");
        SendMessageW(chooser, WM_COMMAND, MAKEWPARAM(IDC_CHOOSER_ADD, BN_CLICKED), 0);
        tabs = plugintest::TabTexts(GetDlgItem(chooser, IDC_CHOOSER_CHAINBAR));
        plugintest::Post(chooser, IDC_CHOOSER_CANCEL);
    };
    ASSERT_EQ(NK_S_OK, FxChainTarget_OpenTrack(nullptr, to, nullptr, nullptr, 1, 1, 1, -1));
    g_InChooser = nullptr;
    FxChainWnd_Close();
    EXPECT_EQ((std::vector<std::wstring>{L"Tovin Gain", L"Tovin Delay"}), tabs);
    // The list of boxes was empty after the first part and has not been cleared since, so this one
    // message comes from the damaged package.
    EXPECT_EQ(1u, g_Boxes.size());
    EXPECT_EQ(2, TrackFx_GetCount(to));
}

TEST_F(AudioPackageTest, APackageDroppedOnTheChainWindowReplacesTheShownChain)
{
    FreshProject();
    tTRACK* from = Source(L"from.wav");
    ASSERT_NE(nullptr, from);
    Chain(from, false);
    (void)Render(kFrames, 0, L"chain.wav");
    const std::vector<uint8_t> chain = Bytes(L"chain.wav");
    const GUID id = Save(from, L"Window Drop");
    FreshProject();
    tTRACK* to = Source(L"to.wav");
    ASSERT_NE(nullptr, to);
    Add(to, CLSID_NkEqPlugIn, {0.0f, 12.0f, 0.0f});
    ASSERT_EQ(NK_S_OK, FxChainTarget_OpenTrack(nullptr, to, nullptr, nullptr, 0, 1, 1, -1));
    // A node made by hand stands in for one dragged from the explorer. Its id, name and package
    // flag are all that is filled in. It lives on the stack, so only the list made from it is
    // freed.
    tPLUGINNODE node = {};
    node.info.guid = id;
    wcscpy(node.info.szName, L"Window Drop");
    node.info.dwFlags = PIF_PACKAGE;
    tPLUGINNODE* nodes[] = {&node};
    tNKLIST* list = PlugInDrag_CreateList(nodes, 1);
    ASSERT_NE(nullptr, list);
    RECT r = {};
    GetWindowRect(FxChainWnd_GetWindow(), &r);
    // The middle of the window in screen coordinates, as GetWindowRect gives them.
    const POINT at = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    // The same call serves both stages: the first only asks whether a drop would be accepted, the
    // second carries it out.
    EXPECT_EQ(PLUGINDROP_YES, FxChainWnd_OnDrop(list, at, PLUGINDROP_OVER));
    EXPECT_EQ(1, FxChainWnd_OnDrop(list, at, PLUGINDROP_DROP));
    PlugInDrag_FreeList(list);
    // The text of an unexpected message is added to the failure, narrowed from wide characters.
    EXPECT_TRUE(g_Boxes.empty()) << (g_Boxes.empty() ? "" : std::string(g_Boxes[0].begin(), g_Boxes[0].end()));
    ASSERT_EQ(2, TrackFx_GetCount(to)) << "the equaliser gave way to the package";
    (void)Render(kFrames, 0, L"dropped.wav");
    EXPECT_TRUE(chain == Bytes(L"dropped.wav"));
}

TEST_F(AudioPackageTest, APackageOnABusOrAsANewAssignableFxIsHeardAndUndoneAsOneStep)
{
    FreshProject();
    tTRACK* from = Source(L"from.wav");
    ASSERT_NE(nullptr, from);
    Add(from, CLSID_NkGainPlugIn, {2.0f});
    const GUID id = Save(from, L"Double");
    (void)Render(kFrames, 0, L"doubled.wav");
    const std::vector<uint8_t> doubled = Bytes(L"doubled.wav");

    // On the master: the dry track heard through the master's new gain of 2.
    FreshProject();
    // The bus model is switched to the new project first, and the master strip is fetched from it
    // only afterwards.
    ASSERT_TRUE(NK_SUCCEEDED(BusModel_SwitchProject(project, nullptr)));
    ASSERT_NE(nullptr, Source(L"to.wav"));
    (void)Render(kFrames, 0, L"dry.wav");
    const std::vector<uint8_t> dry = Bytes(L"dry.wav");
    tMIXERSTRIP* master = BusModel_GetMasterStrip(project);
    ASSERT_NE(nullptr, master);
    const uint32_t steps = Steps();
    ASSERT_EQ(NK_S_OK, AudioPackage_ApplyToStrip(project, master, id, nullptr));
    EXPECT_EQ(steps + 1, Steps());
    EXPECT_EQ(1, BusFx_GetCount(master));
    (void)Render(kFrames, 0, L"master.wav");
    // With a single track, a gain of 2 on the track and a gain of 2 on the master have to give the
    // same bytes.
    EXPECT_TRUE(doubled == Bytes(L"master.wav")) << "the gain of 2 kept in the package is heard on the master";
    ASSERT_EQ(NK_S_OK, Step(UNDOCMD_UNDO));
    // The master strip is fetched again after the undo and the earlier pointer is not reused.
    EXPECT_EQ(0, BusFx_GetCount(BusModel_GetMasterStrip(project)));
    (void)Render(kFrames, 0, L"master-undone.wav");
    EXPECT_TRUE(dry == Bytes(L"master-undone.wav"));

    // As a new assignable FX strip: one step that takes the strip away whole.
    ASSERT_EQ(NK_S_OK, AudioPackage_ApplyToNewFx(project, id, nullptr));
    ASSERT_EQ(1, BusModel_GetFxCount(project));
    EXPECT_EQ(1, BusFx_GetCount(BusModel_GetFxStrip(project, 0)));
    ASSERT_EQ(NK_S_OK, Step(UNDOCMD_UNDO));
    EXPECT_EQ(0, BusModel_GetFxCount(project));
    // The mixer is asked as well as the project, since undo has to take the strip out of both.
    EXPECT_EQ(0, mixer->GetStripCount(NKSTRIP_ASSIGNFX));
    ASSERT_EQ(NK_S_OK, Step(UNDOCMD_REDO));
    ASSERT_EQ(1, BusModel_GetFxCount(project));
    EXPECT_EQ(1, BusFx_GetCount(BusModel_GetFxStrip(project, 0))) << "redo brings the plug-in back";
    EXPECT_TRUE(g_Boxes.empty());
}

TEST_F(AudioPackageTest, DamagedOrForgedPackagesAreRefusedWithOneMessageAndChangeNothing)
{
    // A good package's data to cut and forge from.
    FreshProject();
    tTRACK* from = Source(L"from.wav");
    ASSERT_NE(nullptr, from);
    Add(from, CLSID_NkGainPlugIn, {0.5f});
    // The pointer is borrowed from the chain without a reference of its own, so the track has to
    // stay alive until the data is written. Afterwards only the bytes are used and the project can
    // go.
    IUnknown* plugIns[] = {from->block.audio.pFxChain ? TrackFx_GetAt(from, 0)->pPlugIn : nullptr};
    std::vector<uint8_t> good;
    ASSERT_EQ(NK_S_OK, AudioPackage_WriteData(plugIns, nullptr, 1, &good));
    // Offset 28 is 8 bytes of version and count, 16 of plug-in id and one 4-byte word. The
    // settings size of the first plug-in starts there, and one case below overwrites it.
    ASSERT_GT(good.size(), 28u);
    // Returns a copy of the good data with one 32-bit word replaced, so each case differs from a
    // valid package in a single place.
    auto with = [&](size_t at, uint32_t v) {
        std::vector<uint8_t> d = good;
        memcpy(d.data() + at, &v, 4);
        return d;
    };
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    // Six bytes hold the version and half of the count. A count of 2 has the data of one plug-in
    // behind it, so the reader runs out at the second. The last case is valid data under the wrong
    // kind, so there the kind alone has to cause the refusal.
    const struct {
        const char* label;
        std::vector<uint8_t> data;
        int32_t kind;
    } cases[] = {
        {"empty", {}, NKFXPKG_AUDIO},
        {"cut in the header", std::vector<uint8_t>(good.begin(), good.begin() + 6), NKFXPKG_AUDIO},
        {"cut in the settings", std::vector<uint8_t>(good.begin(), good.end() - 1), NKFXPKG_AUDIO},
        {"bytes after the last plug-in", longer, NKFXPKG_AUDIO},
        {"another version", with(0, 7), NKFXPKG_AUDIO},
        {"33 plug-ins", with(4, 33), NKFXPKG_AUDIO},
        {"a count past the data", with(4, 2), NKFXPKG_AUDIO},
        {"a settings size past the data", with(8 + 16 + 4, 0x7FFFFFFF), NKFXPKG_AUDIO},
        {"a video package", good, NKFXPKG_VIDEOFX},
    };
    FreshProject();
    tTRACK* to = Source(L"to.wav");
    ASSERT_NE(nullptr, to);
    Add(to, CLSID_NkEqPlugIn);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const GUID id = Forged(c.data, c.kind);
        // Cleared for each case, so that the count of 1 below belongs to this package alone.
        g_Boxes.clear();
        const uint32_t steps = Steps();
        // A refusal comes back as NK_S_FALSE after the message was shown, and the unchanged step
        // count shows that no empty undo step was left behind.
        EXPECT_EQ(NK_S_FALSE, AudioPackage_ApplyToTrack(project, to, id, nullptr));
        EXPECT_EQ(1u, g_Boxes.size()) << "reported once";
        EXPECT_EQ(steps, Steps());
        ASSERT_EQ(1, TrackFx_GetCount(to));
        GUID clsid = {};
        EXPECT_EQ(NK_S_OK, TrackFx_GetClsid(to, 0, &clsid));
        EXPECT_TRUE(IsEqualGUID(CLSID_NkEqPlugIn, clsid)) << "the chain is as it was";
        // Loaded directly as well, to see that nothing is handed over on failure. With the surplus
        // byte at the end, the plug-in itself is readable and still must not be left in the
        // package.
        CAudioPackage package;
        EXPECT_NE(NK_S_OK, AudioPackage_Load(id, &package));
        EXPECT_TRUE(package.plugIns.empty());
    }
    // A package whose only plug-in is not installed: told that none loaded, the chain kept.
    std::vector<uint8_t> unknown = good;
    // Byte 8 is the first of the plug-in's id. Changing its bits gives an id that no installed
    // plug-in has, while the rest of the data stays well formed.
    unknown[8] ^= 0x5A;
    const GUID id = Forged(unknown);
    g_Boxes.clear();
    CAudioPackage package;
    // Well-formed data loads with success even though its plug-in is missing. The refusal comes
    // from applying it, because there is nothing left to put in the chain.
    EXPECT_EQ(NK_S_OK, AudioPackage_Load(id, &package));
    EXPECT_EQ(1, package.missing);
    EXPECT_EQ(NK_S_FALSE, AudioPackage_ApplyToTrack(project, to, id, nullptr));
    EXPECT_EQ(1u, g_Boxes.size());
    EXPECT_EQ(1, TrackFx_GetCount(to));
}

// The settings word of the test filter behind an entry or a package's plug-in.
uint32_t SettingsOf(IUnknown* plugIn)
{
    // Stays 0 if any step fails, which differs from the word the test stores.
    uint32_t word = 0;
    IPersistStream* persist = nullptr;
    IStream* stream = nullptr;
    // Each step runs only if the one before it succeeded, so after a failure the later pointers
    // are still null and the releases below can test them.
    if (plugIn && SUCCEEDED(plugIn->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&persist))) &&
        SUCCEEDED(CreateStreamOnHGlobal(nullptr, TRUE, &stream)) && SUCCEEDED(persist->Save(stream, FALSE))) {
        LARGE_INTEGER zero = {};
        // Save leaves the position behind the data it wrote, so the stream is rewound before the
        // word is read back.
        stream->Seek(zero, STREAM_SEEK_SET, nullptr);
        stream->Read(&word, sizeof word, nullptr);
    }
    if (stream)
        stream->Release();
    if (persist)
        persist->Release();
    return word;
}

// Gives the filter its settings the way a stored project would, through IPersistStream::Load, with
// a stream holding just this word. The memory behind the stream is freed with its last reference.
void SetSettings(IUnknown* plugIn, uint32_t word)
{
    IPersistStream* persist = nullptr;
    IStream* stream = nullptr;
    ASSERT_TRUE(SUCCEEDED(plugIn->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&persist))));
    ASSERT_TRUE(SUCCEEDED(CreateStreamOnHGlobal(nullptr, TRUE, &stream)));
    stream->Write(&word, sizeof word, nullptr);
    LARGE_INTEGER zero = {};
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    EXPECT_EQ(S_OK, persist->Load(stream));
    stream->Release();
    persist->Release();
}

// Records the message like any other and answers Yes, for the question whether to load the
// plug-ins that are installed.
int NKCALL AnswerYes(const wchar_t* text)
{
    g_Boxes.push_back(text ? text : L"");
    return IDYES;
}

// A plug-in that is not installed here stays in a package saved from the chain, with its settings
// and its bypass, and a chain loaded from the package keeps it as a missing plug-in; on a machine
// that has it installed it comes back as it was (a package once left it out without a word).
TEST_F(AudioPackageTest, APlugInNotInstalledKeepsItsSettingsThroughThePackage)
{
    // Any value other than 0 would do, since SettingsOf returns 0 when it cannot read the
    // settings.
    constexpr uint32_t kSettings = 0x5EED0A11;
    // The saved form of a chain's entry for the filter, made while it is installed.
    std::vector<uint8_t> stored;
    {
        // The filter is registered only while this object lives. The end of the block takes it
        // away, and the code after it runs as on a machine without the filter.
        CTestFilterRegistered registered;
        ASSERT_TRUE(registered.ok);
        tTRACK* t = Source(L"installed.wav");
        ASSERT_NE(nullptr, t);
        tFXCHAINENTRY* e = Add(t, kFilterHalf);
        ASSERT_NE(nullptr, e->pPlugIn);
        SetSettings(e->pPlugIn, kSettings);
        ASSERT_EQ(NK_S_OK, TrackFx_SetBypass(t, 0, 1));
        HGLOBAL block = nullptr;
        uint32_t size = 0;
        ASSERT_EQ(NK_S_OK, TrackFxEntry_Save(e, &block, &size));
        const uint8_t* bytes = static_cast<const uint8_t*>(GlobalLock(block));
        // The bytes are copied out because the memory block belongs to the caller and is freed at
        // once, while the copy is needed after the filter has gone.
        stored.assign(bytes, bytes + size);
        GlobalUnlock(block);
        GlobalFree(block);
    }
    // Here it is not installed: the chain read from a project keeps it as a missing plug-in.
    FreshProject();
    tTRACK* from = Source(L"from.wav");
    ASSERT_NE(nullptr, from);
    Add(from, CLSID_NkGainPlugIn, {0.5f});
    // The result reports the missing plug-in, yet the entry is added to the chain all the same, as
    // the check at index 1 shows.
    EXPECT_EQ(NK_E_PLUGINMISSING,
              TrackFx_AppendBlock(from, stored.data(), static_cast<uint32_t>(stored.size()), nullptr, 0));
    ASSERT_TRUE(TrackFx_IsMissing(TrackFx_GetAt(from, 1)));
    const GUID id = Save(from, L"Gain and a Filter Not Here");
    {
        CAudioPackage package;
        ASSERT_EQ(NK_S_OK, AudioPackage_Load(id, &package));
        // Only plug-ins that could be created are in this list. The filter is counted in missing,
        // and the two together make up the chain of two.
        EXPECT_EQ(1u, package.plugIns.size());
        EXPECT_EQ(1, package.missing) << "the filter is in the package";
    }
    // Loaded onto a track here (the others, as asked), the filter stays in the chain as missing,
    // and a package saved from that chain still has it.
    FreshProject();
    tTRACK* to = Source(L"to.wav");
    ASSERT_NE(nullptr, to);
    // Yes is needed here to go on with the gain alone. The recording hook is put back right after
    // the call, so later messages are not answered this way.
    NkMsgBoxSetNoUIHook(AnswerYes);
    g_Boxes.clear();
    // Success here, unlike a package with no installed plug-in at all, because the gain can be
    // loaded.
    EXPECT_EQ(NK_S_OK, AudioPackage_ApplyToTrack(project, to, id, nullptr));
    NkMsgBoxSetNoUIHook(RecordBox);
    EXPECT_EQ(1u, g_Boxes.size()) << "asked once whether to load the others";
    ASSERT_EQ(2, TrackFx_GetCount(to));
    EXPECT_EQ(CLSID_NkGainPlugIn, TrackFx_GetAt(to, 0)->clsid);
    EXPECT_TRUE(TrackFx_IsMissing(TrackFx_GetAt(to, 1)));
    EXPECT_EQ(kFilterHalf, TrackFx_GetAt(to, 1)->clsid);
    EXPECT_TRUE(TrackFx_IsBypassed(to, 1));
    // This second package is made from a chain that never had the filter running, so its settings
    // must have been passed on as stored bytes.
    const GUID again = Save(to, L"Saved Again Without It");

    // Where it is installed, both packages bring it back with its settings and its bypass.
    CTestFilterRegistered registered;
    ASSERT_TRUE(registered.ok);
    const struct {
        const char* what;
        GUID package;
    } packages[] = {{"the first package", id}, {"the package saved again", again}};
    for (const auto& [what, package] : packages) {
        SCOPED_TRACE(what);
        CAudioPackage loaded;
        ASSERT_EQ(NK_S_OK, AudioPackage_Load(package, &loaded));
        EXPECT_EQ(0, loaded.missing);
        // With nothing missing, the ids, the enabled flags and the plug-ins line up, so index 1 is
        // the filter in each of them.
        ASSERT_EQ(2u, loaded.plugIns.size());
        EXPECT_EQ(CLSID_NkGainPlugIn, loaded.clsids[0]);
        EXPECT_EQ(kFilterHalf, loaded.clsids[1]);
        EXPECT_EQ(0, loaded.enabled[1]) << "bypassed as it was";
        EXPECT_EQ(kSettings, SettingsOf(loaded.plugIns[1]));
        FreshProject();
        tTRACK* there = Source(L"there.wav");
        ASSERT_NE(nullptr, there);
        g_Boxes.clear();
        ASSERT_EQ(NK_S_OK, AudioPackage_ApplyToTrack(project, there, package, nullptr));
        // Nothing is missing this time, so the question that was asked before must not come up.
        EXPECT_TRUE(g_Boxes.empty());
        ASSERT_EQ(2, TrackFx_GetCount(there));
        EXPECT_FALSE(TrackFx_IsMissing(TrackFx_GetAt(there, 1)));
        // Read from the running plug-in in the chain, which shows that the settings survive the
        // load onto a track as well as the load of the package.
        EXPECT_EQ(kSettings, SettingsOf(TrackFx_GetAt(there, 1)->pPlugIn));
    }
}

} // namespace

TEST_F(AudioPackageTest, InsertAssignableFxLoadsAPackagePickedInItsChooserIntoTheNewStrip)
{
    FreshProject();
    tTRACK* from = Source(L"from.wav");
    ASSERT_NE(nullptr, from);
    Add(from, CLSID_NkGainPlugIn, {2.0f});
    Save(from, L"Double For FX");

    FreshProject();
    ASSERT_TRUE(NK_SUCCEEDED(BusModel_SwitchProject(project, nullptr)));
    const uint32_t steps = Steps();
    // Both start at the opposite of what is expected, so the checks fail if the chooser step never
    // ran.
    bool addable = false, savable = true;
    std::vector<std::wstring> tabs;
    g_InChooser = [&](HWND chooser, HWND explorer) {
        ExpandAll(explorer, TreeView_GetRoot(explorer));
        plugintest::Pick(explorer, L"Double For FX");
        addable = IsWindowEnabled(GetDlgItem(chooser, IDC_CHOOSER_ADD)) != FALSE;
        SendMessageW(chooser, WM_COMMAND, MAKEWPARAM(IDC_CHOOSER_ADD, BN_CLICKED), 0);
        tabs = plugintest::TabTexts(GetDlgItem(chooser, IDC_CHOOSER_CHAINBAR));
        // Read after Add, when the chooser already shows a plug-in, so Save As is off for the lack
        // of a strip and not for an empty chain.
        savable = IsWindowEnabled(GetDlgItem(chooser, IDC_CHOOSER_SAVEAS)) != FALSE;
        plugintest::Post(chooser, IDC_CHOOSER_OK);
    };
    ASSERT_EQ(NK_S_OK, AssignableFx_InsertWithChooser(0));
    g_InChooser = nullptr;
    EXPECT_TRUE(addable) << "Add loads the package picked for the new strip";
    EXPECT_EQ((std::vector<std::wstring>{L"Tovin Gain"}), tabs);
    EXPECT_FALSE(savable) << "a strip not made yet has no settings to store";
    ASSERT_EQ(1, BusModel_GetFxCount(project));
    tMIXERSTRIP* strip = BusModel_GetFxStrip(project, 0);
    ASSERT_EQ(1, BusFx_GetCount(strip));
    // BusFx_GetAt gives a reference that has to be released, in addition to the one from
    // QueryInterface.
    IUnknown* plugIn = BusFx_GetAt(strip, 0);
    float gain = -1;
    INkTrackPlugIn* run = nullptr;
    if (plugIn && SUCCEEDED(plugIn->QueryInterface(IID_INkTrackPlugIn, reinterpret_cast<void**>(&run))) && run) {
        run->GetParamValue(0, &gain);
        run->Release();
    }
    if (plugIn)
        plugIn->Release();
    EXPECT_FLOAT_EQ(2.0f, gain) << "with the settings the package kept";
    // Making the strip and loading the package into it count as one step together, so a single
    // undo covers both.
    EXPECT_EQ(steps + 1, Steps()) << "one step";
    EXPECT_TRUE(g_Boxes.empty());
}
