// Video CD and data CD burns on the disc image recorder, and the "Burn Video CD" dialog. The probe
// script (vcd_probe.sh) reads the images with vcd-info and isoinfo.
#include <gtest/gtest.h>

#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <string>
#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "media/media_fixtures.h"
#include "include/prefs.h"
#include "nkcd.h"
#include "render/synthetic_streams.h"
#include "render/vcd.h"
#include "render/writer_fixtures.h"
#include "resources/cd_res.h"

using fixtures::RenderManager;
using fixtures::TempDir;

namespace {

// A Video CD movie of the given frames written by the file type's writer.
std::wstring WriteMovie(const std::wstring& path, int64_t frames, bool pal = false)
{
    RenderManager rm;
    INkWriteFileClass* c = nullptr;
    rm.Render()->FindClass(CLSID_NkMpegVcdWriter, &c);
    int32_t type = -1, index = -1;
    c->GetTypeIndex(&type);
    rm.Render()->FindTemplate(type, pal ? L"Video CD PAL (VCD)" : L"Video CD NTSC (VCD)", &index);
    rm.Render()->SelectTemplate(type, index);
    INkFileWriter* w = nullptr;
    c->CreateWriter(&w);
    c->Release();
    const double rate = pal ? 25.0 : 30000.0 / 1001.0;
    auto* v = new fixtures::SyntheticVideo(352, pal ? 288 : 240, rate, frames);
    // The sound is as long as the picture: 150 frames at 25 per second make 6 seconds, or 264,600
    // samples at 44,100 Hz; a part sample is dropped.
    auto* a = new fixtures::SyntheticAudio(static_cast<int64_t>(frames / rate * 44100));
    w->AddStream(v, 0);
    w->AddStream(a, 1);
    w->SetFileName(path.c_str());
    EXPECT_EQ(S_OK, w->Write(nullptr));
    w->Release();
    v->Release();
    a->Release();
    return path;
}

// Runs a started burner to its end (or aborts it once it has written some sectors): the result.
template <class B, class P>
int32_t RunToEnd(B* burner, P poll, bool abortPartWay = false)
{
    // The loop gives up after 6,000 polls with a 5 ms sleep after each, at least 30 seconds, and
    // returns -1. Phase 7 is taken as the end, and nResult is read only then. An abort waits for
    // phase 2 with a position above zero, so that some of the disc has been written, and is asked
    // for again at each such poll until the end comes.
    tNKCDBURNSTATUS st = {};
    for (int i = 0; i < 6000; ++i) {
        poll(burner, &st);
        if (st.nPhase == 7)
            return st.nResult;
        if (abortPartWay && st.nPhase == 2 && st.dwPosition > 0)
            burner->AbortBurn();
        Sleep(5);
    }
    return -1;
}

// The n bytes of b from at, or an empty vector when they would run past the end, so a short file
// makes a comparison fail and not read out of bounds. Two slices that both run past the end are
// equal, so compare the file sizes first.
std::vector<uint8_t> Slice(const std::vector<uint8_t>& b, size_t at, size_t n)
{
    return at + n <= b.size() ? std::vector<uint8_t>(b.begin() + at, b.begin() + at + n) : std::vector<uint8_t>();
}

// Burns one movie and returns the result from the final status. SetFiles and Start must both
// return 0 here, even for a movie that does not exist: that failure comes only through the status.
int32_t BurnVcd(const std::wstring& movie, bool test, bool abortPartWay = false)
{
    INkCDBurnVCDBasic* burner = nullptr;
    EXPECT_EQ(0, NkCDGetINkCDBurnVCDBasic(&burner));
    tNKVCDBURNPARAMS p = {};
    p.dwFlags = test ? NKCD_BURN_TESTWRITE : 0;
    // An abort is tried on a burn at 4x, slow enough to be caught part way.
    p.dwSpeed = abortPartWay ? 706 : 0;
    wcscpy(p.szLabel, L"My Movie");
    EXPECT_EQ(0, burner->SetParameters(&p));
    tNKLIST* list = nullptr;
    NkList_CreateExZ(&list, sizeof(const wchar_t*), 0, 1, 0, 0, nullptr, nullptr);
    // The list's items are pointers, so the insert takes the address of path, not the text. The
    // text belongs to movie, which outlives both the burner and the list.
    const wchar_t* path = movie.c_str();
    NkList_InsertList(list, -1, &path, 1);
    EXPECT_EQ(0, burner->SetFiles(list));
    EXPECT_EQ(0, burner->Start());
    // The two burner interfaces name their status call differently, GetStatus here and Poll for
    // data discs; the lambda lets RunToEnd serve both.
    const int32_t r = RunToEnd(burner, [](INkCDBurnVCDBasic* b, tNKCDBURNSTATUS* s) { b->GetStatus(s); }, abortPartWay);
    burner->Release();
    NkList_Destroy(list);
    return r;
}

// Burns a short movie to an image and checks the raw bytes by sector number. The whole size is
// asserted before any sector is indexed, so the fixed offsets below stay inside the file.
TEST(VcdImage, TheMovieBurnsToModeTwoSectorsBehindTheFileSystemTrack)
{
    static_assert(sizeof(tNKVCDBURNPARAMS) == 80, "the parameters are 80 bytes");
    static_assert(offsetof(tNKCDBURNSTATUS, nResult) == 40 && offsetof(tNKCDBURNSTATUS, nBufferSize) == 24, "status");
    TempDir dir;
    const std::wstring movie = WriteMovie(dir.Path(L"movie.mpg"), 30);
    NkCd_SetImagePath(dir.Path(L"disc.cue").c_str());
    ASSERT_EQ(0, BurnVcd(movie, false));
    const std::vector<uint8_t> mpeg = fixtures::ReadBytes(movie);
    const std::vector<uint8_t> bin = fixtures::ReadBytes(dir.Path(L"disc.bin"));
    const size_t packs = mpeg.size() / 2324;
    // Sectors are stored raw, 2,352 bytes each: 300 for track 1, a gap of 150, then one sector for
    // each 2,324-byte pack of the movie. Track 2's data therefore starts at sector 450.
    ASSERT_EQ((300 + 150 + packs) * 2352, bin.size());
    // Track 1: the volume descriptor (mode 2 form 1) and the disc's own files at their sectors.
    EXPECT_EQ(2, bin[16 * 2352 + 15]);
    // A raw mode 2 sector has 12 sync bytes, a 3-byte address, the mode byte at 15 and an 8-byte
    // subheader, so user data starts at byte 24. The literal is split because the hex escape would
    // otherwise take the C and the D as further digits.
    EXPECT_EQ(0, memcmp(&bin[16 * 2352 + 24], "\x01" "CD001", 6));
    EXPECT_EQ(0, memcmp(&bin[16 * 2352 + 24 + 1024], "CD-XA001", 8));
    EXPECT_EQ(0, memcmp(&bin[150 * 2352 + 24], "VIDEO_CD", 8));
    EXPECT_EQ(0, memcmp(&bin[151 * 2352 + 24], "ENTRYVCD", 8));
    // Track 2: each pack whole in the data of a form 2 sector, with its address.
    for (size_t i : {size_t(0), packs / 2, packs - 1}) {
        // The first, middle and last packs are enough to show a shift or a lost sector anywhere
        // between them.
        const size_t at = (450 + i) * 2352;
        // Byte 18 is the submode in the subheader; its bit 0x20 marks form 2, the form with room
        // for 2,324 bytes of data.
        EXPECT_EQ(0x20, bin[at + 18] & 0x20) << "form 2, sector " << i;
        EXPECT_TRUE(Slice(bin, at + 24, 2324) == Slice(mpeg, i * 2324, 2324)) << "pack " << i;
        // Sector headers count from 150 sectors before the start of the image, as minute, second
        // and frame in BCD. For pack 0 that is 450 + 150 = 600, which at 75 sectors a second gives
        // 00:08:00.
        const uint32_t lba = static_cast<uint32_t>(450 + i + 150);
        auto bcd = [](uint32_t v) { return static_cast<uint8_t>(((v / 10) << 4) | (v % 10)); };
        EXPECT_EQ(bcd(lba / 4500), bin[at + 12]);
        EXPECT_EQ(bcd(lba / 75 % 60), bin[at + 13]);
        EXPECT_EQ(bcd(lba % 75), bin[at + 14]);
    }
    const std::vector<uint8_t> cue = fixtures::ReadBytes(dir.Path(L"disc.cue"));
    const std::string sheet(cue.begin(), cue.end());
    EXPECT_NE(std::string::npos, sheet.find("TRACK 02 MODE2/2352")) << sheet;
    // The cue sheet counts from the start of the image without the extra 150 sectors: 450 / 75 is
    // 6 seconds, where the header of the same sector says 8.
    EXPECT_NE(std::string::npos, sheet.find("INDEX 01 00:06:00")) << sheet;
}

// The burns share one image path, and none of them may leave a file there. A burn that succeeds
// must not be put in front, as its disc.bin would make the later checks fail.
TEST(VcdImage, TestWritesAbortsAndBadMoviesKeepNothing)
{
    TempDir dir;
    const std::wstring movie = WriteMovie(dir.Path(L"movie.mpg"), 60);
    NkCd_SetImagePath(dir.Path(L"disc.cue").c_str());
    ASSERT_EQ(0, BurnVcd(movie, true));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(dir.Path(L"disc.cue").c_str())) << "a test write keeps nothing";
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(dir.Path(L"disc.bin").c_str()));
    EXPECT_EQ(int32_t(0x8004E00C), BurnVcd(movie, false, true));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(dir.Path(L"disc.bin").c_str())) << "an aborted burn keeps nothing";
    // While a burn runs its data may stand under a .part name, so that name is checked as well as
    // the final one.
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(dir.Path(L"disc.bin.part").c_str()));
    EXPECT_EQ(int32_t(0x8004E00A), BurnVcd(dir.Path(L"missing.mpg"), false));
    // With no parameters and no files set, the refusal comes from Start itself, so there is no
    // status to poll.
    INkCDBurnVCDBasic* burner = nullptr;
    NkCDGetINkCDBurnVCDBasic(&burner);
    EXPECT_EQ(int32_t(0x80070057), burner->Start()) << "nothing to burn";
    burner->Release();
}

// Each pair is a source path and the name it gets on the disc. The first file that AddFile refuses
// ends the call before Start, with that result returned and also stored in addResult if one is
// given. On success addResult is left untouched.
int32_t BurnData(const std::vector<std::pair<std::wstring, std::wstring>>& files, int32_t* addResult = nullptr)
{
    INkCDBurnDataBasic* burner = nullptr;
    EXPECT_EQ(0, NkCDGetINkCDBurnDataBasic(&burner));
    tNKDATABURNPARAMS p = {};
    p.dwOne = 1;
    wcscpy(p.szLabel, L"My Trip");
    EXPECT_EQ(0, burner->Initialize(&p));
    for (const auto& f : files) {
        const int32_t r = burner->AddFile(f.first.c_str(), f.second.c_str());
        if (r) {
            if (addResult)
                *addResult = r;
            burner->Release();
            return r;
        }
    }
    EXPECT_EQ(0, burner->Start());
    const int32_t r = RunToEnd(burner, [](INkCDBurnDataBasic* b, tNKCDBURNSTATUS* s) { b->Poll(s); });
    burner->Release();
    return r;
}

// Reads the data image back through its own directory, so the names, the recorded position and
// size, and the file's bytes are all checked against each other.
TEST(DataCdImage, FilesGoToTheRootOfAnIsoFileSystem)
{
    TempDir dir;
    fixtures::WavSpec wav;
    wav.frames = 30000;
    fixtures::WriteWav(dir.Path(L"sound.wav"), wav);
    FILE* f = _wfopen(dir.Path(L"Autorun.inf").c_str(), L"wb");
    fputs("[autorun]\r\n", f);
    fclose(f);
    NkCd_SetImagePath(dir.Path(L"data.cue").c_str());
    ASSERT_EQ(0, BurnData({{dir.Path(L"Autorun.inf"), L"\\Autorun.inf"}, {dir.Path(L"sound.wav"), L"\\My Sound.wav"}}));
    const std::vector<uint8_t> iso = fixtures::ReadBytes(dir.Path(L"data.bin"));
    ASSERT_GT(iso.size(), 24u * 2048);
    // Unlike the Video CD image, this one holds only the 2,048 data bytes of each sector, so
    // offsets are the sector number times 2,048 with no header to skip.
    EXPECT_EQ(0u, iso.size() % 2048);
    EXPECT_EQ(0, memcmp(&iso[16 * 2048], "\x01" "CD001", 6));
    // The volume name starts at byte 40 of the descriptor and is padded with spaces. Comparing
    // eight characters takes in the first pad, so a longer name would fail.
    EXPECT_EQ(0, memcmp(&iso[16 * 2048 + 40], "MY_TRIP ", 8));
    const std::string root(iso.begin() + 20 * 2048, iso.begin() + 21 * 2048);
    EXPECT_NE(std::string::npos, root.find("AUTORUN.INF;1"));
    EXPECT_NE(std::string::npos, root.find("MY_SOUND.WAV;1"));
    // The file's bytes at the sector its record names.
    const size_t rec = root.find("MY_SOUND.WAV;1") - 33;
    uint32_t lba = 0, size = 0;
    // In an ISO directory record the name starts at byte 33, which is why rec is the name's
    // position less 33. The start sector is at byte 2 and the length at byte 10, both
    // little-endian first, so they can be copied straight into integers.
    memcpy(&lba, &root[rec + 2], 4);
    memcpy(&size, &root[rec + 10], 4);
    const std::vector<uint8_t> sound = fixtures::ReadBytes(dir.Path(L"sound.wav"));
    EXPECT_EQ(sound.size(), size);
    EXPECT_TRUE(Slice(iso, static_cast<size_t>(lba) * 2048, size) == sound);
    int32_t refused = 0;
    // Names are put in upper case on the disc, as the directory check above shows, so these two
    // would both become A.WAV.
    EXPECT_EQ(int32_t(0x80070057), BurnData({{dir.Path(L"sound.wav"), L"\\a.wav"}, {dir.Path(L"sound.wav"), L"\\A.WAV"}}, &refused))
        << "a name given twice";
    // The folder has to exist, because a missing source gives 0x8004E00A and would hide the
    // refusal being tested.
    CreateDirectoryW(dir.Path(L"sub").c_str(), nullptr);
    EXPECT_EQ(int32_t(0x80070057), BurnData({{dir.Path(L"sub"), L"\\folder"}})) << "a folder is no file";
    EXPECT_EQ(int32_t(0x8004E00A), BurnData({{dir.Path(L"missing.wav"), L"\\m.wav"}}));
}

// For the probe script: a Video CD image and a data CD image.
TEST(VcdProbe, WritesTheImages)
{
    // Without the variable the test skips and returns here. The images go to the script's folder,
    // not a TempDir, so they remain for it to read after the test ends.
    char folder[MAX_PATH];
    if (!GetEnvironmentVariableA("TOVIN_PROBE_DIR", folder, MAX_PATH))
        GTEST_SKIP() << "run by the probe script";
    wchar_t wide[MAX_PATH];
    MultiByteToWideChar(CP_UTF8, 0, folder, -1, wide, MAX_PATH);
    const std::wstring root = wide;
    const std::wstring movie = WriteMovie(root + L"\\movie.mpg", 150);
    NkCd_SetImagePath((root + L"\\vcd.cue").c_str());
    ASSERT_EQ(0, BurnVcd(movie, false));
    NkCd_SetImagePath((root + L"\\data.cue").c_str());
    ASSERT_EQ(0, BurnData({{movie, L"\\My Movie.mpg"}}));
}

// ---- the dialog ----

HWND WaitForDialog(const wchar_t* title)
{
    // Looks every 10 ms for about 30 seconds, then returns null. Class #32770 is that of dialogs
    // and message boxes alike, so this finds both; a window that exists but is not yet shown is
    // passed over.
    for (int i = 0; i < 3000; ++i) {
        if (HWND w = FindWindowW(L"#32770", title))
            if (IsWindowVisible(w))
                return w;
        Sleep(10);
    }
    return nullptr;
}

// Answers the next message box titled title with the button id; the text it showed.
std::wstring AnswerBox(const wchar_t* title, int button)
{
    HWND box = WaitForDialog(title);
    if (!box)
        return L"(no box)";
    wchar_t text[512] = L"";
    // 0xFFFF is the id of the text control in a system message box.
    GetDlgItemTextW(box, 0xFFFF, text, 512);
    PostMessageW(box, WM_COMMAND, button, 0);
    // Waits up to about 3 seconds for the box to go, so that the next call with the same title
    // does not find this one again.
    for (int i = 0; i < 300 && IsWindow(box); ++i)
        Sleep(10);
    return text;
}

// Runs the modal dialog on a thread of its own, leaving the test's thread free to press its
// buttons. That thread writes setup and result, so read them only after Join. Join also frees the
// render target, which must wait until the dialog has ended.
struct tRUN {
    tVCDBURNSETUP setup;
    NKRESULT result = -1;
    std::thread thread;
    void Start(int kind, HANDLE device)
    {
        VcdSetup_Init(&setup);
        setup.nKind = kind;
        setup.hDevice = device;
        thread = std::thread([this] { result = VcdDialog_Run(nullptr, &setup); });
    }
    void Join()
    {
        thread.join();
        RenderTarget_Free(&setup.target);
    }
};

// Opens the first recorder found; the caller closes the handle with cdr_Close. The device list is
// destroyed only after the open, since the description passed to it lies in the list.
HANDLE OpenRecorder()
{
    tNKLIST* devices = nullptr;
    cdr_AutoFindDevices(&devices, 0);
    HANDLE h = nullptr;
    cdr_Open(&static_cast<const tCDRDEVICE*>(devices->pItems)->des, &h);
    NkList_Destroy(devices);
    return h;
}

TEST(VcdDialog, AnExistingFileThatIsNoVideoCdIsAskedAboutAndCancelEnds)
{
    TempDir dir;
    fixtures::WavSpec wav;
    fixtures::WriteWav(dir.Path(L"sound.wav"), wav);
    HANDLE device = OpenRecorder();
    tRUN run;
    run.Start(VCDKIND_VIDEOCD, device);
    HWND dlg = WaitForDialog(L"Burn Video CD");
    ASSERT_NE(nullptr, dlg);
    // Only the Video CD type is listed, and the multimedia controls are hidden.
    EXPECT_EQ(1, SendDlgItemMessageW(dlg, IDC_VCD_FORMAT, CB_GETCOUNT, 0, 0));
    wchar_t text[128] = L"";
    GetDlgItemTextW(dlg, IDC_VCD_FORMAT, text, 128);
    EXPECT_STREQ(L"MPEG-1 Video CD (*.mpg)", text);
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(dlg, IDC_VCD_INSTALLER)));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(dlg, IDC_VCD_INSIDEPAGE)));
    // The recorder test-writes: all three modes offered.
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, IDC_VCD_TESTONLY)));
    // The click is sent, not posted, so the dialog has already handled it when the next lines look
    // at which controls are enabled.
    SendMessageW(GetDlgItem(dlg, IDC_VCD_EXISTING), BM_CLICK, 0, 0);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, IDC_VCD_EXISTINGPATH)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, IDC_VCD_TEMPLATE)));
    SetDlgItemTextW(dlg, IDC_VCD_EXISTINGPATH, dir.Path(L"missing.mpg").c_str());
    // OK is posted because its handler puts up a message box: a sent message would not return
    // until the box was answered, and the code that answers it comes after this line.
    PostMessageW(dlg, WM_COMMAND, IDOK, 0);
    EXPECT_NE(std::wstring::npos, AnswerBox(L"Tovin", IDOK).find(L"could not be located"));
    SetDlgItemTextW(dlg, IDC_VCD_EXISTINGPATH, dir.Path(L"sound.wav").c_str());
    PostMessageW(dlg, WM_COMMAND, IDOK, 0);
    EXPECT_NE(std::wstring::npos, AnswerBox(L"Tovin", IDNO).find(L"is not a VCD-compliant MPEG"));
    EXPECT_TRUE(IsWindow(dlg)) << "No keeps the dialog open";
    PostMessageW(dlg, WM_COMMAND, IDC_VCD_TESTBURN, 0);
    PostMessageW(dlg, WM_COMMAND, IDCANCEL, 0);
    run.Join();
    // Cancel ends the dialog with the same code that an aborted burn returns.
    EXPECT_EQ(NKRESULT(0x8004E00C), run.result);
    EXPECT_FALSE(run.setup.bMovieReady);
    cdr_Close(device);
}

// A movie that passes the check closes the dialog without a question, so Join can follow the
// posted OK directly. The path, the burn mode and the file's own size come back in setup.
TEST(VcdDialog, AVideoCdMovieIsAcceptedWithTheBurnMode)
{
    TempDir dir;
    const std::wstring movie = WriteMovie(dir.Path(L"movie.mpg"), 20);
    HANDLE device = OpenRecorder();
    tRUN run;
    run.Start(VCDKIND_VIDEOCD, device);
    HWND dlg = WaitForDialog(L"Burn Video CD");
    ASSERT_NE(nullptr, dlg);
    SendMessageW(GetDlgItem(dlg, IDC_VCD_EXISTING), BM_CLICK, 0, 0);
    SendMessageW(GetDlgItem(dlg, IDC_VCD_TESTBURN), BM_CLICK, 0, 0);
    SetDlgItemTextW(dlg, IDC_VCD_EXISTINGPATH, movie.c_str());
    PostMessageW(dlg, WM_COMMAND, IDOK, 0);
    run.Join();
    EXPECT_EQ(0, run.result);
    EXPECT_TRUE(run.setup.bMovieReady);
    EXPECT_STREQ(movie.c_str(), run.setup.szMoviePath);
    EXPECT_TRUE(run.setup.bTestFirst && run.setup.bThenBurn) << "test first, then burn";
    EXPECT_EQ(int64_t(fixtures::ReadBytes(movie).size()), run.setup.nEstimatedSize);
    cdr_Close(device);
}

TEST(VcdDialog, TheMultimediaKindShowsItsTitleAllTypesAndTheInstaller)
{
    TempDir dir;
    const std::wstring movie = WriteMovie(dir.Path(L"movie.mpg"), 10);
    HANDLE device = OpenRecorder();
    // The installer path is a global preference that other tests share, so it is saved here and
    // put back at the end.
    wchar_t saved[260];
    wcscpy(saved, g_Prefs.makeMoviePlayerInstaller);
    wcscpy(g_Prefs.makeMoviePlayerInstaller, dir.Path(L"missing.exe").c_str());
    tRUN run;
    run.setup.bIncludeInstaller = 1;
    run.Start(VCDKIND_MULTIMEDIA, device);
    HWND dlg = WaitForDialog(L"Burn Multimedia CD");
    ASSERT_NE(nullptr, dlg);
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(dlg, IDC_VCD_INSTALLER)));
    EXPECT_GE(SendDlgItemMessageW(dlg, IDC_VCD_FORMAT, CB_GETCOUNT, 0, 0), 1);
    SendMessageW(GetDlgItem(dlg, IDC_VCD_EXISTING), BM_CLICK, 0, 0);
    SetDlgItemTextW(dlg, IDC_VCD_EXISTINGPATH, movie.c_str());
    CheckDlgButton(dlg, IDC_VCD_INSTALLER, BST_CHECKED);
    PostMessageW(dlg, WM_COMMAND, IDOK, 0);
    EXPECT_NE(std::wstring::npos, AnswerBox(L"Tovin", IDOK).find(L"You must select an installer"));
    // Only the installer stood in the way: with the box cleared, the same OK goes through.
    CheckDlgButton(dlg, IDC_VCD_INSTALLER, BST_UNCHECKED);
    PostMessageW(dlg, WM_COMMAND, IDOK, 0);
    run.Join();
    EXPECT_EQ(0, run.result);
    EXPECT_TRUE(run.setup.bMovieReady);
    wcscpy(g_Prefs.makeMoviePlayerInstaller, saved);
    cdr_Close(device);
}

} // namespace

namespace {

// Reads the burn window's status line from another thread while a burn runs here: every text it
// showed, in order.
class CPhaseWatcher {
public:
    CPhaseWatcher() : m_thread([this] { Run(); }) {}
    ~CPhaseWatcher() { Stop(); }
    // May be called more than once, as the destructor calls it again after a test has done so. The
    // list is read only after the join, when nothing else writes to it.
    std::vector<std::wstring> Stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        return m_seen;
    }

private:
    void Run()
    {
        while (!m_stop) {
            EnumThreadWindows(m_ui, Look, reinterpret_cast<LPARAM>(this));
            Sleep(1);
        }
    }
    static BOOL CALLBACK Look(HWND w, LPARAM self)
    {
        auto* me = reinterpret_cast<CPhaseWatcher*>(self);
        if (HWND status = GetDlgItem(w, IDC_BP_STATUS)) {
            wchar_t text[128] = L"";
            // The status control belongs to the thread that burns. If that thread is not taking
            // messages, for instance while it waits in Stop, a plain SendMessage would not return
            // and the join would never end; the 200 ms limit prevents that.
            SendMessageTimeoutW(status, WM_GETTEXT, 128, reinterpret_cast<LPARAM>(text), SMTO_BLOCK, 200, nullptr);
            // A text is kept only when it differs from the last one, so A, A, B, A is recorded as
            // A, B, A.
            if (text[0] && (me->m_seen.empty() || me->m_seen.back() != text))
                me->m_seen.push_back(text);
        }
        return TRUE;
    }
    // Filled in by the thread that creates the watcher, so create it on the thread that will run
    // the burn: only that thread's windows are looked at.
    DWORD m_ui = GetCurrentThreadId();
    std::atomic<bool> m_stop{false};
    std::vector<std::wstring> m_seen;
    // Must stay the last member. Members are set up in the order they are declared, and the thread
    // uses the other three as soon as it starts.
    std::thread m_thread;
};

// Compares whole texts, because "Writing Tracks" is also the end of "Test Writing Tracks" and a
// search for part of a text would mix up the two phases.
bool Seen(const std::vector<std::wstring>& seen, const wchar_t* text)
{
    return std::find(seen.begin(), seen.end(), std::wstring(text)) != seen.end();
}

TEST(VcdBurn, TheBurnWindowShowsThePhasesOfATestWriteAndOfTheBurn)
{
    TempDir dir;
    const std::wstring movie = WriteMovie(dir.Path(L"movie.mpg"), 30);
    NkCd_SetImagePath(dir.Path(L"disc.cue").c_str());
    {
        CPhaseWatcher watch;
        // At 4x (706 kB/s) the burn takes a little while, as on a drive.
        EXPECT_EQ(0, VcdBurn_Burn(nullptr, nullptr, L"movie", movie.c_str(), 1, 706));
        const std::vector<std::wstring> seen = watch.Stop();
        EXPECT_TRUE(Seen(seen, L"Test Writing Tracks")) << "phases seen: " << seen.size();
        EXPECT_FALSE(Seen(seen, L"Writing Tracks"));
    }
    // Checked before the second burn, which does write disc.bin.
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(dir.Path(L"disc.bin").c_str()));
    {
        CPhaseWatcher watch;
        // The slow speed matters here too: the watcher only looks about once a millisecond, so a
        // phase that passed at once could be missed.
        EXPECT_EQ(0, VcdBurn_BurnFile(nullptr, L"movie", movie.c_str(), 0, 706, 1));
        const std::vector<std::wstring> seen = watch.Stop();
        EXPECT_TRUE(Seen(seen, L"Writing Tracks"));
    }
    EXPECT_EQ(0, NkValidateMPEGAsVCD(movie.c_str()));
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(dir.Path(L"disc.bin").c_str()));
    // No path: nothing is burned.
    EXPECT_EQ(NKRESULT(0x80004005), VcdBurn_Burn(nullptr, nullptr, L"movie", L"", 0, 0));
}

TEST(MultimediaCd, TheMovieItsInstallerAndAnAutorunFileGoOnTheDisc)
{
    TempDir dir;
    const std::wstring movie = WriteMovie(dir.Path(L"My Trip.mpg"), 10);
    FILE* f = _wfopen(dir.Path(L"Player Setup.exe").c_str(), L"wb");
    // A few bytes are enough for an installer, as the test only copies the file and looks for its
    // name on the disc.
    fputs("MZ player", f);
    fclose(f);
    NkCd_SetImagePath(dir.Path(L"data.cue").c_str());
    ASSERT_EQ(0, MultimediaCd_Write(nullptr, nullptr, nullptr, movie.c_str(), 352, 240, 1,
                                    dir.Path(L"Player Setup.exe").c_str(), 0, 0, 0, 1));
    const std::vector<uint8_t> iso = fixtures::ReadBytes(dir.Path(L"data.bin"));
    // The directory is read from sector 20 below, so the image must reach past it.
    ASSERT_GT(iso.size(), 24u * 2048);
    EXPECT_EQ(0, memcmp(&iso[16 * 2048 + 40], "MY_TRIP ", 8)) << "the label is the movie's name";
    const std::string root(iso.begin() + 20 * 2048, iso.begin() + 21 * 2048);
    for (const char* name : {"AUTORUN.INF;1", "MY_TRIP.MPG;1", "PLAYER_SETUP.EXE;1"})
        EXPECT_NE(std::string::npos, root.find(name)) << name;
    // The autorun file opens the movie.
    const std::string all(iso.begin(), iso.end());
    // The label keeps the space of the movie's name, while the path to open has an underscore in
    // its place, to match the name the movie gets on the disc.
    EXPECT_NE(std::string::npos, all.find("[autorun]\r\nlabel=My Trip\r\nshellexecute=\\My_Trip.mpg\r\n"));
}

} // namespace
