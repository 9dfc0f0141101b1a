// What media get when they arrive on the main timeline: the bin selected in the Media Pool, the
// background loop analysis, their peaks when wanted now, an audio proxy for compressed audio, and
// for a new image sequence the Properties sheet before it is placed.
#include "timeline_tools_fixture.h"

#include <commctrl.h>
#include <prsht.h>

#include <math.h>

#include <functional>
#include <string>

#include "../media/avi_fixtures.h"
#include "include/jobs.h"
#include "model/event_groups.h"
#include "mediapool/mediapool.h"
#include "model/media_bin.h"
#include "model/video_ctx.h"
#include "media/video_profiles.h"
#include "nkmetric.h"
#include "resources/desk_res.h"
#include "resources/mediapool_res.h"
#include "shell/about_box.h"
#include "shell/app.h"
#include "../thread_dialog.h"
#include "modal_driver.h"

namespace {

std::wstring TextOf(HWND dialog, int id)
{
    wchar_t text[1024] = L"";
    GetDlgItemTextW(dialog, id, text, 1024);
    return text;
}

class MediaArrival : public TimelineTools {
protected:
    void SetUp() override
    {
        TimelineTools::SetUp();
        saved_ = *Media_GetServices();
        tMEDIASERVICES sv = saved_;
        sv.pfnCreateJob = CreateJob;
        sv.pfnQueueJob = QueueJob;
        sv.pfnFreeJob = FreeJob;
        sv.pfnSetJobProgress = SetJobProgress;
        sv.pfnIsJobCancelled = Job_IsCancelled;
        Media_SetServices(&sv);
        g_Prefs.autoOverlapMedia = 0;
    }
    void TearDown() override
    {
        PumpUntil([] { return !IsJobRunning(); });
        Pump();
        MediaPoolWnd_SelectBin(nullptr, 0);
        Media_SetServices(&saved_);
        TimelineTools::TearDown();
    }

    // A mono 8 kHz loop of one second tagged with its beats.
    std::wstring WriteLoop(const wchar_t* name, uint32_t beats)
    {
        fixtures::WavSpec spec;
        spec.channels = 1;
        spec.rate = 8000;
        spec.frames = 8000;
        spec.loop = fixtures::LoopChunk(0, beats, 120.0f);
        const std::wstring path = dir_.Path(name);
        fixtures::WriteWav(path, spec);
        return path;
    }

    tMEDIA* PoolMedia(const std::wstring& path)
    {
        tMEDIA* m = nullptr;
        MediaPool_Find(&project_->mediaPool, path.c_str(), &m);
        return m;
    }

    // The media ids of the bin's entries.
    static std::vector<int32_t> Entries(const tMEDIABIN* bin)
    {
        std::vector<int32_t> ids;
        for (int32_t i = 0; bin && i < MediaBin_GetItemCount(bin); ++i) {
            const void* item = MediaBin_GetItem(bin, i);
            if (MediaBin_ItemKind(item) == MEDIABIN_KIND_ENTRY)
                ids.push_back(static_cast<const tMEDIABINENTRY*>(item)->nMediaId);
        }
        return ids;
    }

    tMEDIASERVICES saved_ = {};
};

// An added file joins the selected bin once, inside the step that adds it to the pool (undo takes
// it out again); without a selected bin, or with one that is gone, no bin changes.
TEST_F(MediaArrival, AnAddedFileJoinsTheSelectedBinInsideItsPoolStep)
{
    tTRACKVIEW* view = View();
    tMEDIABIN* root = Project_GetMediaBinRoot(project_);
    tMEDIABIN* loops = nullptr;
    ASSERT_EQ(NK_S_OK, MediaBin_Create(project_, &loops, root, L"Loops"));
    const uint32_t loopsId = loops->dwId;
    MediaPoolWnd_SelectBin(project_, loopsId);
    EXPECT_EQ(loops, MediaPoolWnd_GetSelectedBin(project_));
    view->mainExt->focusTrack = lower_->nListIndex;
    TrackView_SetSelectionEx(view, 40 * kSecond, 0, 0);
    const std::wstring a = WriteLoop(L"a.wav", 0);
    const uint32_t before = UndoCount();
    ASSERT_EQ(NK_S_OK, TrackView_AddMedia(a.c_str(), 1));
    Flush();
    tMEDIA* m = PoolMedia(a);
    ASSERT_NE(nullptr, m);
    EXPECT_EQ(std::vector<int32_t>{m->nMediaId}, Entries(loops));
    EXPECT_TRUE(Entries(root).empty());
    // Added again: the bin keeps one entry.
    ASSERT_EQ(NK_S_OK, TrackView_AddMedia(a.c_str(), 1));
    Flush();
    EXPECT_EQ(std::vector<int32_t>{m->nMediaId}, Entries(loops));
    // Undone step by step, the first pool step takes the entry with it.
    while (UndoCount() > before)
        ASSERT_EQ(NK_S_OK, Undo());
    Flush();
    loops = MediaBin_FindBinById(project_, Project_GetMediaBinRoot(project_), loopsId);
    ASSERT_NE(nullptr, loops);
    EXPECT_TRUE(Entries(loops).empty());

    struct Case {
        const char* label;
        uint32_t selected;
    } cases[] = {{"nothing selected: the root", 0}, {"a bin that is gone", 0x7FFF0000u}};
    int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        MediaPoolWnd_SelectBin(project_, k.selected);
        EXPECT_EQ(Project_GetMediaBinRoot(project_), MediaPoolWnd_GetSelectedBin(project_));
        const std::wstring path = WriteLoop((L"other" + std::to_wstring(n++) + L".wav").c_str(), 0);
        ASSERT_EQ(NK_S_OK, TrackView_AddMedia(path.c_str(), 1));
        Flush();
        ASSERT_NE(nullptr, PoolMedia(path));
        EXPECT_TRUE(Entries(Project_GetMediaBinRoot(project_)).empty());
        EXPECT_TRUE(Entries(loops).empty());
        EXPECT_EQ(NK_S_FALSE, MediaPoolWnd_AddMediaToSelectedBin(path.c_str()));
    }
}

// A loop of beats gets its analysis on the job thread after it arrives, and its peaks at once
// unless the preferences leave peaks to the events that come into view.
TEST_F(MediaArrival, AnArrivingLoopIsAnalysedAndItsPeaksBuiltAsThePreferencesSay)
{
    tTRACKVIEW* view = View();
    struct Case {
        const char* label;
        uint32_t draw;
        int32_t visibleOnly;
        bool peaks;
    } cases[] = {
        {"waveforms drawn", 1, 0, true},
        {"peaks for visible events only", 1, 1, false},
        {"no waveforms", 0, 0, false},
    };
    int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        g_Prefs.drawWaveforms = k.draw;
        g_Prefs.buildPeaksVisibleOnly = k.visibleOnly;
        const std::wstring path = WriteLoop((L"loop" + std::to_wstring(n++) + L".wav").c_str(), 4);
        view->mainExt->focusTrack = lower_->nListIndex;
        TrackView_SetSelectionEx(view, 40 * kSecond, 0, 0);
        ASSERT_EQ(NK_S_OK, TrackView_AddMedia(path.c_str(), 1));
        tMEDIA* m = PoolMedia(path);
        ASSERT_NE(nullptr, m);
        tMEDIASTREAM* s = Media_FindStream(m, MEDIASTREAM_AUDIO);
        ASSERT_NE(nullptr, s);
        EXPECT_EQ(k.peaks, s->audio.pPeakJob != nullptr || s->audio.pPeaks != nullptr);
        ASSERT_TRUE(PumpUntil([s] { return s->audio.pLoopResult != nullptr; }));
        const auto* r = static_cast<const tLOOPRESULT*>(s->audio.pLoopResult);
        EXPECT_EQ(4, r->nSegments);
        EXPECT_EQ(0, s->audio.bLoopQueued);
        EXPECT_TRUE(s_Boxes.empty());
    }
    // A one-shot needs none.
    g_Prefs = g_DefaultPrefs;
    const std::wstring shot = WriteLoop(L"shot.wav", 0);
    ASSERT_EQ(NK_S_OK, TrackView_AddMedia(shot.c_str(), 1));
    tMEDIASTREAM* s = Media_FindStream(PoolMedia(shot), MEDIASTREAM_AUDIO);
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(0, s->audio.bLoopQueued);
    Pump();
    EXPECT_EQ(nullptr, s->audio.pLoopResult);
}

// An AVI with two audio streams arrives as its video stream and its first audio stream, one group;
// the second stays in the media for a take that names it. A file read only in part says so in one
// box, once however often it is added.
TEST_F(MediaArrival, AnAviArrivesAsVideoAndFirstAudioAndOneReadInPartSaysSoOnce)
{
    fixtures::OdmlSpec spec;
    spec.frames = 50;
    spec.riffBytes = 60000;
    for (uint32_t k = 0; k < 2; ++k) {
        fixtures::AviAudioSpec a;
        a.channels = 1;
        a.rate = 8000;
        a.data = fixtures::PcmPattern(16000, 1, 16, 40 + k);
        spec.audio.push_back(a);
    }
    const std::wstring path = dir_.Path(L"two.avi");
    const fixtures::OdmlLayout layout = fixtures::WriteOdmlAvi(path, spec);
    // The media model's notices reach the frame as start-up has them do.
    tMEDIASERVICES sv = *Media_GetServices();
    sv.pfnPostToMainFrame = [](UINT message, WPARAM wParam, LPARAM lParam) {
        PostMessageW(g_hFrame, message, wParam, lParam);
    };
    Media_SetServices(&sv);
    tTRACKVIEW* view = View();
    view->mainExt->focusTrack = lower_->nListIndex;
    TrackView_SetSelectionEx(view, 40 * kSecond, 0, 0);
    ASSERT_EQ(NK_S_OK, TrackView_AddMedia(path.c_str(), 1));
    Flush();
    tMEDIA* m = PoolMedia(path);
    ASSERT_NE(nullptr, m);
    EXPECT_EQ(3, Media_GetStreamCount(m));
    std::vector<tEVENT*> placed;
    for (int32_t i = 0; i < project_->pTracks->nCount; ++i) {
        tTRACK* t = *static_cast<tTRACK**>(NkList_GetItemAddress(project_->pTracks, i));
        for (int32_t j = 0; j < Track_GetEventCount(t); ++j) {
            tEVENT* e = Track_GetEvent(t, j);
            if (e->pActiveTake && e->pActiveTake->pMedia == m)
                placed.push_back(e);
        }
    }
    ASSERT_EQ(2u, placed.size());
    EXPECT_NE(placed[0]->nType, placed[1]->nType) << "one video event, one audio event";
    for (tEVENT* e : placed) {
        EXPECT_EQ(0, e->pActiveTake->nStream) << "the first stream of its type";
        EXPECT_EQ(40 * kSecond, e->nStart);
        EXPECT_EQ(2 * kSecond, e->nLength);
    }
    tEVENTGROUP* group = EventGroup_FindOfEvent(project_, nullptr, placed[0]);
    EXPECT_NE(nullptr, group);
    EXPECT_EQ(group, EventGroup_FindOfEvent(project_, nullptr, placed[1]));
    EXPECT_TRUE(s_Boxes.empty());

    // Cut inside frame 20: 0.8 s of the 2 s can be read.
    std::vector<uint8_t> bytes = fixtures::ReadBytes(path);
    bytes.resize(static_cast<size_t>(layout.chunks[0][20] + 40));
    const std::wstring cut = dir_.Path(L"cut.avi");
    fixtures::WriteBytes(cut, bytes);
    ASSERT_EQ(NK_S_OK, TrackView_AddMedia(cut.c_str(), 1));
    ASSERT_TRUE(PumpUntil([] { return !s_Boxes.empty(); }));
    ASSERT_EQ(1u, s_Boxes.size());
    EXPECT_EQ(NK_S_READINPART, s_Boxes[0].result);
    EXPECT_NE(std::wstring::npos, s_Boxes[0].detail.find(cut)) << "the box names the file";
    EXPECT_NE(std::wstring::npos, s_Boxes[0].detail.find(L"0.80 seconds"));
    ASSERT_EQ(NK_S_OK, TrackView_AddMedia(cut.c_str(), 1));
    // A warning of its own posted after it: any second one for the file would come before it.
    wchar_t* marker = static_cast<wchar_t*>(LocalAlloc(LMEM_FIXED, 16 * sizeof(wchar_t)));
    wcscpy(marker, L"marker");
    PostMessageW(g_hFrame, MEDIA_MSG_READINPART, 0, reinterpret_cast<LPARAM>(marker));
    ASSERT_TRUE(PumpUntil([] { return s_Boxes.size() >= 2; }));
    EXPECT_EQ(L"marker", s_Boxes[1].detail) << "the file was told once";
    s_Boxes.clear();
}

// Compressed audio that arrives is read from a proxy the job thread writes beside it; its event is
// placed at once and plays from the proxy when the job is done.
TEST_F(MediaArrival, CompressedAudioArrivesAndPlaysFromAProxyBuiltOnTheJobThread)
{
    const std::wstring path = dir_.Path(L"interview.avi");
    ASSERT_TRUE(fixtures::WriteImaAdpcmAvi(path, 9));
    tMEDIASERVICES sv = *Media_GetServices();
    sv.pfnPostToMainFrame = [](UINT message, WPARAM wParam, LPARAM lParam) {
        PostMessageW(g_hFrame, message, wParam, lParam);
    };
    sv.pfnNoticeOnce = [](uint32_t id, int32_t metric) { return App_ShowDontShowAgainOnce(id, metric); };   // as start-up does
    Media_SetServices(&sv);
    g_Prefs.createAudioProxyFiles = 1;
    // The first proxy of a user explains itself in a box the user may silence; the answer is kept
    // in the preference store.
    const wchar_t kRoot[] = L"TovinTestProxyNotice";
    NkMetric_DeleteStore(kRoot, NK_PRODUCT_VERSION, nullptr);
    HNKMETRIC store = nullptr;
    ASSERT_EQ(0, NkMetric_Open(&store, kRoot, NK_PRODUCT_VERSION, nullptr));
    g_hPrefStore = store;
    std::wstring notice;
    UINT_PTR timer = modaldrv::Arm([&](HWND dialog) {
        notice = TextOf(dialog, IDC_DSA_TEXT);
        SendDlgItemMessageW(dialog, IDC_DSA_CHECK, BM_CLICK, 0, 0);
        PostMessageW(dialog, WM_COMMAND, IDOK, 0);
        return true;
    });
    tTRACKVIEW* view = View();
    view->mainExt->focusTrack = lower_->nListIndex;
    TrackView_SetSelectionEx(view, 40 * kSecond, 0, 0);
    ASSERT_EQ(NK_S_OK, TrackView_AddMedia(path.c_str(), 1));
    const bool noticed = PumpUntil([&] { return !notice.empty(); });
    modaldrv::Disarm(timer);
    ASSERT_TRUE(noticed);
    EXPECT_EQ(0u, notice.find(L"An audio proxy file is being built. You can cancel this operation")) << notice;
    EXPECT_EQ(1, NkGetMetric(g_hPrefStore, 3710)) << "declined for good";
    tMEDIA* m = PoolMedia(path);
    ASSERT_NE(nullptr, m);
    tMEDIASTREAM* s = Media_FindStream(m, MEDIASTREAM_AUDIO);
    ASSERT_NE(nullptr, s);
    EXPECT_FALSE(s->dwFlags & STREAMF_UNUSABLE) << "it plays from its own file meanwhile";
    ASSERT_TRUE(PumpUntil([s] { return (s->dwFlags & STREAMF_PROXY) != 0; }));
    Flush();
    EXPECT_EQ(0u, s->dwFlags & (STREAMF_UNUSABLE | STREAMF_FAILED | STREAMF_PROXYBUILDING));
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((path + L".nkap0").c_str()));
    EXPECT_TRUE(s_Boxes.empty());
    // Its samples come from the proxy.
    INkAudioStream* audio = nullptr;
    ASSERT_EQ(NK_S_OK, Stream_GetAudioInterface(s, &audio));
    std::vector<int16_t> samples(static_cast<size_t>(s->audio.nSampleCount) * 2);
    int32_t got = 0;
    EXPECT_TRUE(SUCCEEDED(audio->ReadSamples(0, samples.data(), 1000, &got)));
    audio->Release();
    EXPECT_EQ(1000, got);
    bool sound = false;
    for (int i = 0; i < 2000; ++i)
        sound = sound || samples[static_cast<size_t>(i)] != 0;
    EXPECT_TRUE(sound);

    // Declined: the next proxy is built without a word.
    const std::wstring second = dir_.Path(L"interview two.avi");
    ASSERT_TRUE(fixtures::WriteImaAdpcmAvi(second, 4));
    bool shown = false;
    timer = modaldrv::Arm([&](HWND dialog) {
        shown = true;
        PostMessageW(dialog, WM_COMMAND, IDOK, 0);
        return true;
    });
    TrackView_SetSelectionEx(view, 80 * kSecond, 0, 0);
    ASSERT_EQ(NK_S_OK, TrackView_AddMedia(second.c_str(), 1));
    tMEDIA* m2 = PoolMedia(second);
    ASSERT_NE(nullptr, m2);
    tMEDIASTREAM* s2 = Media_FindStream(m2, MEDIASTREAM_AUDIO);
    ASSERT_TRUE(PumpUntil([s2] { return (s2->dwFlags & STREAMF_PROXY) != 0; }));
    modaldrv::Disarm(timer);
    EXPECT_FALSE(shown);
    g_hPrefStore = nullptr;
    NkMetric_Close(store);
    NkMetric_DeleteStore(kRoot, NK_PRODUCT_VERSION, nullptr);
}

std::function<void(HWND)> s_Act;
int s_Shown = 0;
HWND s_Driven;   // the sheet acted on, until it is gone

// Counts the sheets that show, not the ticks that find one: a sheet still closing at the next
// tick is not a second showing.
void CALLBACK DriveSheet(HWND, UINT, UINT_PTR, DWORD)
{
    HWND sheet = testdlg::FindThreadDialog(L"Properties");
    const bool again = sheet == s_Driven;
    s_Driven = sheet;
    if (!sheet)
        return;
    if (!again)
        ++s_Shown;
    s_Act(sheet);
}

// A new image sequence opened onto the timeline first shows its Properties sheet; the sheet gives
// it the project's frame rate even when cancelled, and it does not ask again.
TEST_F(MediaArrival, ANewImageSequenceShowsItsPropertiesOnceBeforeItIsPlaced)
{
    tTRACKVIEW* view = View();
    for (int i = 1; i <= 5; ++i) {
        wchar_t name[32];
        swprintf(name, 32, L"img%04d.bmp", i);
        fixtures::WriteBmp(dir_.Path(name), 32, 24, 24);
    }
    const std::wstring path = L"META:\\Image Sequence\\{" + dir_.Path(L"img0001.bmp") + L"} (1)[5][4]";
    s_Shown = 0;
    s_Act = [](HWND sheet) { PropSheet_PressButton(sheet, PSBTN_CANCEL); };
    const UINT_PTR timer = SetTimer(nullptr, 0, 30, DriveSheet);
    view->mainExt->focusTrack = lower_->nListIndex;
    TrackView_SetSelectionEx(view, 40 * kSecond, 0, 0);
    const NKRESULT added = TrackView_AddMedia(path.c_str(), 1);
    Flush();
    EXPECT_EQ(1, s_Shown);
    tMEDIA* m = PoolMedia(path);
    ASSERT_NE(nullptr, m);
    EXPECT_TRUE(m->dwFlags & MEDIAF_IMAGESEQUENCE);
    EXPECT_TRUE(m->dwFlags & MEDIAF_RATECONFIRMED) << "confirmed at once, though cancelled";
    tMEDIASTREAM* video = Media_FindStream(m, MEDIASTREAM_VIDEO);
    ASSERT_NE(nullptr, video);
    const double rate = VideoCtx_GetFrameRate(project_, Project_GetVideoCtxIndex(project_, 0));
    EXPECT_DOUBLE_EQ(rate, video->video.desc.dFrameRate);
    // Placed: a new video track above the sound track, five frames long.
    EXPECT_EQ(NK_S_OK, added);
    tTRACK* picture = nullptr;
    tNKLIST* tracks = Project_GetTracks(project_);
    for (int i = 0; i < tracks->nCount; ++i)
        if (static_cast<tTRACK**>(tracks->pItems)[i]->nType == TRACKTYPE_VIDEO)
            picture = static_cast<tTRACK**>(tracks->pItems)[i];
    ASSERT_NE(nullptr, picture);
    ASSERT_EQ(1, Track_GetEventCount(picture));
    EXPECT_EQ(40 * kSecond, Track_GetEvent(picture, 0)->nStart);
    EXPECT_NEAR(5.0 / rate * kSecond, static_cast<double>(Track_GetEvent(picture, 0)->nLength), 1.0);
    // Added again: no sheet.
    ASSERT_EQ(NK_S_OK, TrackView_AddMedia(path.c_str(), 1));
    Flush();
    KillTimer(nullptr, timer);
    EXPECT_EQ(1, s_Shown);
    EXPECT_EQ(2, Track_GetEventCount(picture));

    // The sheet sets the sequence's rate: a listed row, or a typed rate that a close row takes
    // over exactly, limited to 0.05-100 fps.
    struct Case {
        const char* label;
        int row;              // -1: typed
        const wchar_t* typed;
        double rate;
        const wchar_t* shown;   // the combo's text once read
    } cases[] = {
        {"the PAL row", 6, nullptr, 25.0, L"25.000 (PAL)"},
        {"29.97 typed: the NTSC row", -1, L"29.97", 30000.0 / 1001.0, L"29.970 (NTSC)"},
        {"30 typed stays", -1, L"30", 30.0, L"30.000"},
        {"0 typed: the lowest rate", -1, L"0", 0.05, L"0.050"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        std::wstring shown;
        s_Act = [&](HWND sheet) {
            HWND page = PropSheet_GetCurrentPageHwnd(sheet);
            HWND combo = GetDlgItem(page, IDC_MP_FRAMERATE);
            EXPECT_TRUE(IsWindowEnabled(combo));
            if (k.row >= 0) {
                SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(k.row), 0);
                SendMessageW(page, WM_COMMAND, MAKEWPARAM(IDC_MP_FRAMERATE, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
            } else {
                SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
                SetWindowTextW(combo, k.typed);
                SendMessageW(page, WM_COMMAND, MAKEWPARAM(IDC_MP_FRAMERATE, CBN_KILLFOCUS), reinterpret_cast<LPARAM>(combo));
            }
            wchar_t text[64] = L"";
            GetWindowTextW(combo, text, 64);
            shown = text;
            PropSheet_PressButton(sheet, PSBTN_OK);
        };
        s_Shown = 0;
        const UINT_PTR again = SetTimer(nullptr, 0, 30, DriveSheet);
        const uint32_t steps = UndoCount();
        EXPECT_EQ(NK_S_OK, MediaProperties_Show(nullptr, m, 1));
        KillTimer(nullptr, again);
        ASSERT_EQ(1, s_Shown);
        EXPECT_EQ(k.shown, shown);
        video = Media_FindStream(m, MEDIASTREAM_VIDEO);
        ASSERT_NE(nullptr, video);
        EXPECT_DOUBLE_EQ(k.rate, video->video.desc.dFrameRate);
        EXPECT_EQ(static_cast<int64_t>(floor(5.0 / k.rate * 1e7 + 0.5)), video->tLength);
        EXPECT_EQ(steps + 1, UndoCount()) << "one step";
    }
}

// A still image's rate is not chosen: the box shows, greyed.
TEST_F(MediaArrival, OnlyAnImageSequenceLetsItsFrameRateBeChosen)
{
    const std::wstring still = dir_.Path(L"still.bmp");
    fixtures::WriteBmp(still, 32, 24, 24);
    tMEDIA* m = nullptr;
    ASSERT_TRUE(NK_SUCCEEDED(MediaPool_FindOrOpen(&project_->mediaPool, still.c_str(), &m, 0, nullptr)));
    bool visible = false, enabled = true;
    s_Act = [&](HWND sheet) {
        HWND combo = GetDlgItem(PropSheet_GetCurrentPageHwnd(sheet), IDC_MP_FRAMERATE);
        visible = IsWindowVisible(combo) != FALSE;
        enabled = IsWindowEnabled(combo) != FALSE;
        PropSheet_PressButton(sheet, PSBTN_OK);
    };
    s_Shown = 0;
    const UINT_PTR timer = SetTimer(nullptr, 0, 30, DriveSheet);
    EXPECT_EQ(NK_S_OK, MediaProperties_Show(nullptr, m, 1));
    KillTimer(nullptr, timer);
    ASSERT_EQ(1, s_Shown);
    EXPECT_TRUE(visible);
    EXPECT_FALSE(enabled);
}

// The colour behind transparent pixels is chosen only for premultiplied pictures.
TEST_F(MediaArrival, ABackgroundColourIsOfferedForPremultipliedAlphaOnly)
{
    const std::wstring still = dir_.Path(L"still.bmp");
    fixtures::WriteBmp(still, 32, 24, 24);
    tMEDIA* m = nullptr;
    ASSERT_TRUE(NK_SUCCEEDED(MediaPool_FindOrOpen(&project_->mediaPool, still.c_str(), &m, 0, nullptr)));
    bool before = true, premultiplied = false, dirty = false, straight = true;
    s_Act = [&](HWND sheet) {
        HWND page = PropSheet_GetCurrentPageHwnd(sheet);
        HWND alpha = GetDlgItem(page, IDC_MP_ALPHA);
        const auto choose = [&](int row) {
            SendMessageW(alpha, CB_SETCURSEL, static_cast<WPARAM>(row), 0);
            SendMessageW(page, WM_COMMAND, MAKEWPARAM(IDC_MP_ALPHA, CBN_SELCHANGE), reinterpret_cast<LPARAM>(alpha));
            return IsWindowEnabled(GetDlgItem(page, IDC_MP_BGCOLOR)) != FALSE;
        };
        before = IsWindowEnabled(GetDlgItem(page, IDC_MP_BGCOLOR)) != FALSE;
        straight = choose(2);
        dirty = choose(4);
        premultiplied = choose(3);
        PropSheet_PressButton(sheet, PSBTN_OK);
    };
    s_Shown = 0;
    const UINT_PTR timer = SetTimer(nullptr, 0, 30, DriveSheet);
    EXPECT_EQ(NK_S_OK, MediaProperties_Show(nullptr, m, 1));
    KillTimer(nullptr, timer);
    ASSERT_EQ(1, s_Shown);
    EXPECT_FALSE(before);
    EXPECT_FALSE(straight);
    EXPECT_TRUE(dirty);
    EXPECT_TRUE(premultiplied);
    EXPECT_EQ(2, Media_FindStream(m, MEDIASTREAM_VIDEO)->video.desc.nAlphaType);
}

// A video's timecode: a start of the user's in a format of its own, and the file's own again.
TEST_F(MediaArrival, AVideosTimecodeIsTheFilesOrACustomStartInItsOwnFormat)
{
    fixtures::OdmlSpec spec;
    spec.frames = 25;
    const std::wstring path = dir_.Path(L"clip.avi");
    fixtures::WriteOdmlAvi(path, spec);
    tMEDIA* m = nullptr;
    ASSERT_TRUE(NK_SUCCEEDED(MediaPool_FindOrOpen(&project_->mediaPool, path.c_str(), &m, 0, nullptr)));
    m->tFileTimecodeIn = 3 * kSecond;
    m->tTimecodeIn = m->tFileTimecodeIn;
    bool fileChosen = false, editEnabled = true;
    std::function<void(HWND)> change;
    s_Act = [&](HWND sheet) {
        HWND page = PropSheet_GetCurrentPageHwnd(sheet);
        fileChosen = IsDlgButtonChecked(page, IDC_MP_TCFILE) == BST_CHECKED;
        editEnabled = IsWindowEnabled(GetDlgItem(page, IDC_MP_TCSTART)) != FALSE;
        change(page);
        PropSheet_PressButton(sheet, PSBTN_OK);
    };
    const auto run = [&] {
        s_Shown = 0;
        const UINT_PTR timer = SetTimer(nullptr, 0, 30, DriveSheet);
        EXPECT_EQ(NK_S_OK, MediaProperties_Show(nullptr, m, 1));
        KillTimer(nullptr, timer);
        EXPECT_EQ(1, s_Shown);
    };
    // The custom start: 10 s in SMPTE EBU.
    change = [](HWND page) {
        SendDlgItemMessageW(page, IDC_MP_TCCUSTOM, BM_CLICK, 0, 0);
        HWND combo = GetDlgItem(page, IDC_MP_TCFORMAT);
        SendMessageW(combo, CB_SETCURSEL, 8, 0);
        SendMessageW(page, WM_COMMAND, MAKEWPARAM(IDC_MP_TCFORMAT, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
        SetDlgItemTextW(page, IDC_MP_TCSTART, L"00:00:10:00");
    };
    run();
    EXPECT_TRUE(fileChosen);
    EXPECT_FALSE(editEnabled) << "the start is the file's until custom is chosen";
    EXPECT_TRUE(m->dwFlags & MEDIAF_USERTIMECODE);
    EXPECT_EQ(10 * kSecond, m->tTimecodeIn);
    EXPECT_EQ(9, m->nTimeFormat);
    // The file's timecode again restores its own start.
    change = [](HWND page) { SendDlgItemMessageW(page, IDC_MP_TCFILE, BM_CLICK, 0, 0); };
    run();
    EXPECT_FALSE(fileChosen);
    EXPECT_TRUE(editEnabled);
    EXPECT_FALSE(m->dwFlags & MEDIAF_USERTIMECODE);
    EXPECT_EQ(3 * kSecond, m->tTimecodeIn);
}

// The page's video settings saved as a profile for later files of the kind.
TEST_F(MediaArrival, SaveProfileKeepsTheVideoSettingsForLaterFiles)
{
    const std::wstring ini = dir_.Path(L"profiles.ini");
    VideoProfile_SetIniPath(ini.c_str());
    fixtures::OdmlSpec spec;
    spec.frames = 10;
    const std::wstring path = dir_.Path(L"shot.avi");
    fixtures::WriteOdmlAvi(path, spec);
    tMEDIA* m = nullptr;
    ASSERT_TRUE(NK_SUCCEEDED(MediaPool_FindOrOpen(&project_->mediaPool, path.c_str(), &m, 0, nullptr)));
    bool shown = false;
    s_Act = [&](HWND sheet) {
        HWND page = PropSheet_GetCurrentPageHwnd(sheet);
        HWND button = GetDlgItem(page, IDC_MP_SAVEPROFILE);
        shown = IsWindowVisible(button) != FALSE;
        HWND field = GetDlgItem(page, IDC_MP_FIELDORDER);
        SendMessageW(field, CB_SETCURSEL, 2, 0);
        SendMessageW(page, WM_COMMAND, MAKEWPARAM(IDC_MP_FIELDORDER, CBN_SELCHANGE), reinterpret_cast<LPARAM>(field));
        SendMessageW(button, BM_CLICK, 0, 0);
        PropSheet_PressButton(sheet, PSBTN_CANCEL);
    };
    s_Shown = 0;
    const UINT_PTR timer = SetTimer(nullptr, 0, 30, DriveSheet);
    MediaProperties_Show(nullptr, m, 1);
    KillTimer(nullptr, timer);
    ASSERT_EQ(1, s_Shown);
    EXPECT_TRUE(shown);
    ASSERT_EQ(1, VideoProfile_Count());
    tVIDEOPROFILE p = {};
    ASSERT_EQ(NK_S_OK, VideoProfile_Read(1, &p));
    EXPECT_EQ(32, p.nWidth);
    EXPECT_EQ(16, p.nHeight);
    EXPECT_DOUBLE_EQ(25.0, p.dFrameRate);
    EXPECT_EQ(2, p.nFieldOrder) << "the page's choice, though the sheet was cancelled";
    VideoProfile_SetIniPath(nullptr);
}

} // namespace
