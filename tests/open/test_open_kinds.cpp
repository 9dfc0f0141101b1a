// Open-list entries of the other kinds, opened as the user opens files: a shortcut opens its target,
// a self-registering module is registered or un-registered as the user answers (its failures and
// faults told, never taking the program down), and a CD track is extracted to a file that then
// opens (a drive that fails leaves no file and one box; a slow one is waited for).
#include "../frame/timeline_tools_fixture.h"

#include <objbase.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "../media/avi_fixtures.h"
#include "nkcd.h"
#include "nkkernel.h"
#include "shell/open_list_kinds.h"

namespace {

// Swaps the file name of the running test program for name: the path is kept up to and including
// its last backslash, so C:\t\tests.exe and a.dll give C:\t\a.dll.
std::wstring ModuleBeside(const wchar_t* name)
{
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path(self);
    return path.substr(0, path.find_last_of(L'\\') + 1) + name;
}

// The text the module left in the registry. A missing key or value, or one that is not a string,
// reads as empty, which the tests take as "the module registered nothing".
std::wstring RegisteredState()
{
    wchar_t value[64] = L"";
    DWORD size = sizeof value;
    if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\TovinTest", L"SelfReg", RRF_RT_REG_SZ, nullptr, value, &size) !=
        ERROR_SUCCESS)
        return L"";
    return value;
}

// Opens one entry of each kind through Cmd_OpenPath and looks at what is left behind: events on
// the timeline, the registry value, the boxes shown. The environment variable, the registry key
// and the CD source outlive a test, so both ends of the fixture deal with them.
class OpenKinds : public TimelineTools {
protected:
    void SetUp() override
    {
        TimelineTools::SetUp();
        // As the program's start-up does: the shell's objects need it.
        OleInitialize(nullptr);
        // A run that was broken off may have left the key, and its old value would pass for this
        // test's result.
        RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\TovinTest");
    }
    void TearDown() override
    {
        SetEnvironmentVariableW(L"TOVIN_SELFREG_MODE", nullptr);
        RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\TovinTest");
        // The source's context points at a drive that is local to the test body, so it must not
        // stay installed after the test.
        NkCd_SetAudioSource(nullptr, nullptr);
        TimelineTools::TearDown();
        // Comes after the base class has torn down, so OLE is still there while the frame and
        // project go away.
        OleUninitialize();
    }
    // The events of the project that play the file.
    int EventsOf(const std::wstring& path)
    {
        // Matches on the media path of the active take, ignoring case. An event with no active
        // take is not counted, and a project without a track list gives 0.
        int n = 0;
        tNKLIST* tracks = Project_GetTracks(project_);
        for (int32_t i = 0; tracks && i < tracks->nCount; ++i) {
            tTRACK* t = static_cast<tTRACK**>(tracks->pItems)[i];
            for (int32_t k = 0; k < Track_GetEventCount(t); ++k) {
                const tEVENT* e = Track_GetEvent(t, k);
                if (e->pActiveTake && _wcsicmp(e->pActiveTake->pMedia->szPath, path.c_str()) == 0)
                    ++n;
            }
        }
        return n;
    }
};

TEST_F(OpenKinds, AShortcutToAMediaFileOpensItsTarget)
{
    fixtures::WavSpec spec;
    spec.channels = 1;
    spec.rate = 8000;
    spec.frames = 8000;
    const std::wstring target = dir_.Path(L"voice.wav");
    fixtures::WriteWav(target, spec);
    IShellLinkW* link = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                     reinterpret_cast<void**>(&link)));
    // The link object only holds the target in memory. The .lnk file comes into being when its
    // IPersistFile interface saves it, and both interfaces are released before the shortcut is
    // opened.
    link->SetPath(target.c_str());
    IPersistFile* file = nullptr;
    ASSERT_EQ(S_OK, link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)));
    const std::wstring shortcut = dir_.Path(L"voice take.lnk");
    ASSERT_EQ(S_OK, file->Save(shortcut.c_str(), TRUE));
    file->Release();
    link->Release();

    ASSERT_EQ(NK_S_OK, Cmd_OpenPath(shortcut.c_str()));
    Flush();
    EXPECT_EQ(1, EventsOf(target)) << "the target, placed on the timeline";
    // The media pool must know the target only. An entry under the .lnk path would mean the
    // shortcut itself had been taken for media.
    tMEDIA* m = nullptr;
    EXPECT_TRUE(NK_FAILED(MediaPool_Find(&project_->mediaPool, shortcut.c_str(), &m))) << "not the shortcut";
    EXPECT_TRUE(s_Boxes.empty());
}

TEST_F(OpenKinds, ASelfRegisteringModuleIsRegisteredOrUnregisteredAsTheUserAnswers)
{
    // The copy gives the module a path in the test's own folder, which the question is then
    // expected to quote in full.
    const std::wstring module = dir_.Path(L"effect.dll");
    ASSERT_TRUE(CopyFileW(ModuleBeside(L"selfreg_module.dll").c_str(), module.c_str(), FALSE));
    struct tCASE {
        const char* label;
        const wchar_t* mode;
        int answer;
        const wchar_t* state;
        const wchar_t* told;    // the second box, or null
    };
    // In the failing cases state is empty because the module never gets to write its value. The
    // code in the second box is the result in hexadecimal followed by h.
    const tCASE cases[] = {
        {"Yes registers", nullptr, IDYES, L"registered", nullptr},
        {"No un-registers", nullptr, IDNO, L"unregistered", nullptr},
        {"Cancel does nothing", nullptr, IDCANCEL, L"", nullptr},
        {"a slow module is waited for", L"slow", IDYES, L"registered", nullptr},
        {"a failure is told with its code", L"fail", IDYES, L"", L"failed to register properly. (80004005h)"},
        {"a failed un-registration too", L"fail", IDNO, L"", L"failed to unregister properly. (80004005h)"},
        {"a fault is caught and told", L"crash", IDYES, L"", L"failed to register properly. (8004E017h)"},
    };
    for (const tCASE& c : cases) {
        SCOPED_TRACE(c.label);
        // Without this the value written by the case before would still be there, and "Cancel does
        // nothing" would read "unregistered".
        RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\TovinTest");
        // A null mode removes the variable, so the plain cases do not inherit "slow" or "fail".
        SetEnvironmentVariableW(L"TOVIN_SELFREG_MODE", c.mode);
        s_Questions.clear();
        s_Answer = c.answer;
        // The result is the same for Yes, No, Cancel and a module that fails or faults: the entry
        // has been dealt with, and its trouble is told in a box, not in the return value.
        EXPECT_EQ(NK_S_OK, Cmd_OpenPath(module.c_str())) << "nothing left to open";
        ASSERT_FALSE(s_Questions.empty());
        EXPECT_NE(std::wstring::npos, s_Questions[0].find(L"supports self registration"));
        EXPECT_NE(std::wstring::npos, s_Questions[0].find(module));
        EXPECT_EQ(c.state, RegisteredState());
        // Stops the test on a wrong count, since the next check reads the second entry.
        ASSERT_EQ(c.told ? 2u : 1u, s_Questions.size());
        if (c.told) {
            EXPECT_NE(std::wstring::npos, s_Questions[1].find(c.told)) << testing::PrintToString(s_Questions[1]);
        }
        EXPECT_EQ(0, EventsOf(module));
    }
    // A module that does not register itself is told so.
    const std::wstring plain = dir_.Path(L"plain.dll");
    ASSERT_TRUE(CopyFileW(ModuleBeside(L"tovin50k.dll").c_str(), plain.c_str(), FALSE));
    s_Questions.clear();
    // Called directly, as this code shows the refusal that a check through Cmd_OpenPath would not
    // single out. The only box is the explanation; the Yes or No question is not asked.
    EXPECT_EQ(NK_E_NOTIMPL, OpenList_PromptSelfRegister(frame_, plain.c_str()));
    ASSERT_EQ(1u, s_Questions.size());
    EXPECT_NE(std::wstring::npos, s_Questions[0].find(L"most likely not a DirectX Plug-In"));
}

// A drive of the loopback: sector n holds samples that tell n; it can fail from a sector on, or
// take its time.
struct tDRIVE {
    // The first sector that cannot be read, counted from the start of the disc and not of the
    // track. UINT32_MAX stands for a drive that does not fail.
    uint32_t failFrom = UINT32_MAX;
    // Waited once for each read call, however many sectors the call asks for.
    DWORD delayMs = 0;
    int reads = 0;
};

// Stands in for the drive; context is the tDRIVE given to NkCd_SetAudioSource. Sectors ahead of
// the failing one are already in the buffer when the error is returned, so the caller may hold a
// partly filled buffer.
int32_t NKCALL ReadSectors(void* context, const wchar_t*, uint32_t first, uint32_t count, void* buffer)
{
    tDRIVE* d = static_cast<tDRIVE*>(context);
    ++d->reads;
    if (d->delayMs)
        Sleep(d->delayMs);
    int16_t* s = static_cast<int16_t*>(buffer);
    for (uint32_t k = 0; k < count; ++k) {
        if (first + k >= d->failFrom)
            return NK_E_BADDATA;
        // Each sector holds NKCD_SECTOR_FRAMES stereo frames of 16-bit samples. Sample i of sector
        // n is n * 7 + i cut to 16 bits, so reading one sector too far shows as a difference of 7.
        for (uint32_t i = 0; i < NKCD_SECTOR_FRAMES * 2; ++i)
            s[k * NKCD_SECTOR_FRAMES * 2 + i] = static_cast<int16_t>((first + k) * 7 + i);
    }
    return 0;
}

// A track file as a disc shows it: track 3 of sectors (75 a second) from start on.
std::vector<uint8_t> CdaFile(uint32_t start, uint32_t sectors)
{
    // A RIFF file of 44 bytes: the size at 4 is 44 - 8 = 36, and the chunk size at 16 is 44 - 20 =
    // 24. The start sector goes at 28 and the length in sectors at 32, both little-endian.
    std::vector<uint8_t> b(44, 0);
    memcpy(&b[0], "RIFF", 4);
    fixtures::Poke32(b, 4, 36);
    memcpy(&b[8], "CDDAfmt ", 8);
    fixtures::Poke32(b, 16, 24);
    b[20] = 1;
    b[22] = 3;
    fixtures::Poke32(b, 24, 0x1234ABCD);
    fixtures::Poke32(b, 28, start);
    fixtures::Poke32(b, 32, sectors);
    return b;
}

TEST_F(OpenKinds, ACdTrackIsExtractedToAFileThatOpens)
{
    // The extracted .wav is looked for in this folder, next to the .cda. The setting is a global,
    // so it is emptied again at the end.
    wcscpy(g_RecordFolder, dir_.Root().c_str());
    struct tCASE {
        const char* label;
        const wchar_t* name;
        tDRIVE drive;
        bool opens;
    };
    // The track runs from sector 4500 for 150 sectors, two seconds. The failing drive gives up at
    // 4600, when 100 sectors are good, so there is something to clean away.
    tCASE cases[] = {
        {"a good drive", L"Track03", {}, true},
        {"a slow drive", L"Track04", {UINT32_MAX, 20, 0}, true},
        {"a drive that fails half way", L"Track05", {4500 + 100, 0, 0}, false},
    };
    // Taken by reference and not const, because the callback counts its reads in the case's own
    // drive.
    for (tCASE& c : cases) {
        SCOPED_TRACE(c.label);
        const std::wstring track = dir_.Path((std::wstring(c.name) + L".cda").c_str());
        const std::wstring extracted = dir_.Path((std::wstring(c.name) + L".wav").c_str());
        fixtures::WriteBytes(track, CdaFile(4500, 150));
        s_Boxes.clear();
        NkCd_SetAudioSource(ReadSectors, &c.drive);
        // Cmd_ReportFailure is what shows the box. For a failure it returns NK_S_FALSE, which the
        // failing case expects in place of the error itself.
        const NKRESULT hr = Cmd_ReportFailure(Cmd_OpenPath(track.c_str()), FILECTX_OPEN, track.c_str());
        Flush();
        EXPECT_GT(c.drive.reads, 0);
        if (!c.opens) {
            EXPECT_EQ(NK_S_FALSE, hr) << "a failure, reported";
            EXPECT_EQ(1u, s_Boxes.size());
            EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(extracted.c_str())) << "no half file";
            continue;
        }
        EXPECT_EQ(NK_S_OK, hr);
        EXPECT_TRUE(s_Boxes.empty());
        const std::vector<uint8_t> bytes = fixtures::ReadBytes(extracted);
        ASSERT_EQ(44u + 150u * NKCD_SECTOR_BYTES, bytes.size());
        EXPECT_EQ(0, memcmp(bytes.data() + 8, "WAVEfmt ", 8));
        int16_t sample = 0;
        // Skips the 44-byte header, ten whole sectors and five 2-byte samples. Sector 10 of the
        // track is 4510 on the disc, so the value is 4510 * 7 + 5 = 31575, which still fits 16
        // bits.
        memcpy(&sample, bytes.data() + 44 + 10 * NKCD_SECTOR_BYTES + 2 * 5, 2);
        EXPECT_EQ(static_cast<int16_t>(4510 * 7 + 5), sample) << "sector 10 of the track, its sixth sample";
        EXPECT_EQ(1, EventsOf(extracted));
    }
    g_RecordFolder[0] = 0;
}

} // namespace
