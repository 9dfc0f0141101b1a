// The user's own templates: saved in the type's template folder and listed after the built-in ones
// (also by a manager made later), replaced by name, refused when their name or values are not ones
// the type can keep, deleted with their file; rendered like any other; made in the Custom Template
// dialog.
#include <gtest/gtest.h>

#include <windows.h>

#include <string.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "model/app_state.h"
#include "render/render_fixture.h"
#include "render/render_job.h"
#include "render/render_request.h"
#include "resources/render_res.h"

using fixtures::RenderManager;
using fixtures::RenderProject;

namespace {

tNKCUSTOMTEMPLATE Audio(const wchar_t* name, uint32_t rate, uint16_t bits, uint16_t channels)
{
    tNKCUSTOMTEMPLATE c = {};
    wcscpy(c.szName, name);
    wcscpy(c.szDescription, L"Mine.");
    c.bAudio = 1;
    c.nRate = rate;
    c.wBits = bits;
    c.nChannels = channels;
    return c;
}

struct Search {
    HWND dlg, box;
};

BOOL CALLBACK FindOtherDialog(HWND w, LPARAM p)
{
    auto* s = reinterpret_cast<Search*>(p);
    wchar_t cls[16] = L"";
    GetClassNameW(w, cls, 16);
    if (w != s->dlg && IsWindowVisible(w) && wcscmp(cls, L"#32770") == 0)
        s->box = w;
    return !s->box;
}

class CustomTemplates : public ::testing::Test {
protected:
    void SetUp() override
    {
        NkFileIO_SetTemplateFolder(dir.Root().c_str());
        folder = dir.Root() + L"\\wav";
    }
    void TearDown() override { NkFileIO_SetTemplateFolder(nullptr); }
    int32_t Count(const RenderManager& rm, const wchar_t* type)
    {
        int32_t n = 0;
        rm.Render()->GetTemplateCount(rm.Type(type), &n);
        return n;
    }
    fixtures::TempDir dir;
    std::wstring folder;
};

TEST_F(CustomTemplates, SavedListedReplacedAndDeletedWithTheirFiles)
{
    RenderManager rm;
    const int32_t wav = rm.Type(L"wav");
    const int32_t builtIn = Count(rm, L"wav");
    tNKCUSTOMTEMPLATE c = Audio(L"My 22k Mono", 22050, 16, 1);
    int32_t index = -1;
    ASSERT_EQ(S_OK, rm.Render()->SaveCustomTemplate(wav, &c, &index));
    EXPECT_EQ(builtIn, index) << "after the built-in ones";
    EXPECT_EQ(S_OK, rm.Render()->IsCustomTemplate(wav, index));
    EXPECT_EQ(S_FALSE, rm.Render()->IsCustomTemplate(wav, 0));
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((folder + L"\\My 22k Mono.tvt").c_str()));
    int32_t layout = 0;
    rm.Render()->GetTemplateAttribute(wav, index, NKFIO_TATTR_CHANNELLAYOUT, &layout, 4);
    EXPECT_EQ(1, layout);

    // A manager made later reads it from the folder, with its values.
    {
        RenderManager later;
        int32_t found = -1;
        ASSERT_EQ(S_OK, later.Render()->FindTemplate(wav, L"My 22k Mono", &found));
        EXPECT_EQ(builtIn, found);
        tNKCUSTOMTEMPLATE back = {};
        ASSERT_EQ(S_OK, later.Render()->GetTemplateValues(wav, found, &back));
        EXPECT_EQ(22050u, back.nRate);
        EXPECT_EQ(1, back.nChannels);
        EXPECT_STREQ(L"Mine.", back.szDescription);
        EXPECT_EQ(S_OK, later.Render()->IsCustomTemplate(wav, found));
    }

    // Saving under the same name (in any case) replaces it where it stands.
    c = Audio(L"my 22K MONO", 32000, 24, 2);
    ASSERT_EQ(S_OK, rm.Render()->SaveCustomTemplate(wav, &c, &index));
    EXPECT_EQ(builtIn, index);
    EXPECT_EQ(builtIn + 1, Count(rm, L"wav"));
    tNKCUSTOMTEMPLATE back = {};
    rm.Render()->GetTemplateValues(wav, index, &back);
    EXPECT_EQ(32000u, back.nRate);

    // Built-in templates stay.
    EXPECT_EQ(E_ACCESSDENIED, rm.Render()->DeleteCustomTemplate(wav, 0));
    ASSERT_EQ(S_OK, rm.Render()->DeleteCustomTemplate(wav, index));
    EXPECT_EQ(builtIn, Count(rm, L"wav"));
    EXPECT_TRUE(fixtures::ListFolder(folder).empty());
    RenderManager after;
    EXPECT_EQ(builtIn, Count(after, L"wav"));
}

// Names that are not plain file names of their own and values the type cannot write are refused,
// and nothing is written anywhere.
TEST_F(CustomTemplates, RefusesNamesAndValuesTheTypeCannotKeep)
{
    RenderManager rm;
    const int32_t wav = rm.Type(L"wav"), avi = rm.Type(L"avi");
    struct {
        const char* what;
        int32_t type;
        tNKCUSTOMTEMPLATE c;
    } cases[] = {
        {"empty name", wav, Audio(L"", 48000, 16, 2)},
        {"a folder above", wav, Audio(L"..\\escape", 48000, 16, 2)},
        {"a slash", wav, Audio(L"a/b", 48000, 16, 2)},
        {"a drive", wav, Audio(L"c:x", 48000, 16, 2)},
        {"a wildcard", wav, Audio(L"all*", 48000, 16, 2)},
        {"a trailing dot", wav, Audio(L"name.", 48000, 16, 2)},
        {"a device", wav, Audio(L"con", 48000, 16, 2)},
        {"a device with more after it", wav, Audio(L"COM1.mine", 48000, 16, 2)},
        {"a built-in name", wav, Audio(L"Project Audio", 48000, 16, 2)},
        {"a rate too low", wav, Audio(L"slow", 7000, 16, 2)},
        {"a rate too high", wav, Audio(L"fast", 384000, 16, 2)},
        {"20 bits", wav, Audio(L"odd", 48000, 20, 2)},
        {"three channels", wav, Audio(L"three", 48000, 16, 3)},
        {"neither audio nor video", wav, Audio(L"nothing", 48000, 16, 2)},
        {"video in a WAV file", wav, Audio(L"moving", 48000, 16, 2)},
        {"a frame too small", avi, Audio(L"tiny", 48000, 16, 2)},
    };
    cases[13].c.bAudio = 0;
    cases[14].c.bVideo = 1;
    cases[15].c.bVideo = 1;
    cases[15].c.nWidth = 8;
    cases[15].c.nHeight = 8;
    for (auto& k : cases) {
        int32_t index = 7;
        EXPECT_EQ(E_INVALIDARG, rm.Render()->SaveCustomTemplate(k.type, &k.c, &index)) << k.what;
        EXPECT_EQ(-1, index) << k.what;
    }
    // Nothing but the installed compressors' list.
    const std::vector<std::wstring> left = fixtures::ListFolder(dir.Root());
    EXPECT_TRUE(left.empty() || (left.size() == 1 && left[0].find(L"Codecs.cache") != std::wstring::npos));

    // A file that is not a template of the type is not listed: damaged values, another name inside,
    // no version.
    CreateDirectoryW(folder.c_str(), nullptr);
    const char* files[][2] = {
        {"junk.tvt", "[Template]\r\nVersion=1\r\nName=junk\r\nAudio=1\r\nRate=5\r\n"},
        {"other.tvt", "[Template]\r\nVersion=1\r\nName=different\r\nAudio=1\r\nRate=44100\r\n"},
        {"old.tvt", "[Template]\r\nName=old\r\nAudio=1\r\nRate=44100\r\n"},
        {"noise.tvt", "\x01\x02\x03 not a template at all"},
        {"good.tvt", "[Template]\r\nVersion=1\r\nName=good\r\nAudio=1\r\nRate=44100\r\nBits=16\r\nChannels=2\r\n"},
    };
    for (auto& f : files)
        fixtures::WriteBytes(folder + L"\\" + std::wstring(f[0], f[0] + strlen(f[0])),
                             std::vector<uint8_t>(f[1], f[1] + strlen(f[1])));
    RenderManager later;
    const int32_t builtIn = Count(rm, L"wav");
    EXPECT_EQ(builtIn + 1, Count(later, L"wav"));
    int32_t found = -1;
    EXPECT_EQ(S_OK, later.Render()->FindTemplate(wav, L"good", &found));
    EXPECT_EQ(S_FALSE, later.Render()->FindTemplate(wav, L"different", &found));
}

// A render through a saved template writes the template's format.
TEST_F(CustomTemplates, RendersInTheTemplatesFormat)
{
    RenderProject rp(false);
    ASSERT_NE(nullptr, rp.project);
    INkFileIORender* types = Render_GetTypes();
    ASSERT_NE(nullptr, types);
    RenderManager rm;
    const int32_t wav = rm.Type(L"wav");
    tNKCUSTOMTEMPLATE c = Audio(L"Render Check", 32000, 24, 1);
    int32_t index = -1;
    ASSERT_EQ(S_OK, types->SaveCustomTemplate(wav, &c, &index));
    const std::wstring out = rp.dir.Path(L"custom.wav");
    EXPECT_EQ(NK_S_OK, Render_QueueNamedTemplate(out.c_str(), L"wav;Render Check", 0, -1, 0, 0));
    const fixtures::Samples got = fixtures::ReadSamples(rm, out);
    EXPECT_EQ(32000u, got.format.nSamplesPerSec);
    EXPECT_EQ(1, got.format.nChannels);
    EXPECT_EQ(24, got.format.wBitsPerSample);
    EXPECT_EQ(32000, got.frames);
    EXPECT_EQ(S_OK, types->DeleteCustomTemplate(wav, index));
    types->Release();
}

// The dialog, driven as a user would: it starts from the template shown, refuses a name that is
// not a file name with a message and stays open, saves on OK and hands back the new template.
TEST_F(CustomTemplates, TheDialogSavesWhatTheUserEnters)
{
    RenderManager rm;
    const int32_t wav = rm.Type(L"wav");
    const int32_t start = rm.TemplateIndex(L"wav", L"44,100 Hz, 16 Bit, Mono, PCM");
    ASSERT_GE(start, 0);
    std::atomic<int32_t> index{start};
    std::atomic<NKRESULT> result{NK_E_FAIL};
    std::thread run([&] {
        int32_t i = start;
        result = CustomTemplateDlg_Run(nullptr, rm.Render(), wav, &i, 192000, 24);
        index = i;
    });
    auto find = [](const wchar_t* title) {
        for (int i = 0; i < 3000; ++i) {
            if (HWND w = FindWindowW(L"#32770", title))
                if (IsWindowVisible(w))
                    return w;
            Sleep(10);
        }
        return static_cast<HWND>(nullptr);
    };
    HWND dlg = find(L"Custom Template");
    ASSERT_NE(nullptr, dlg);
    // It shows the template it started from; the name is left for the user.
    wchar_t name[64] = L"?";
    GetDlgItemTextW(dlg, IDC_CT_NAME, name, 64);
    EXPECT_STREQ(L"", name);
    HWND channels = GetDlgItem(dlg, IDC_CT_CHANNELS);
    wchar_t text[32] = L"";
    SendMessageW(channels, WM_GETTEXT, 32, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(L"Mono", text);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, IDC_CT_VIDEO))) << "WAV files have no video";
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, IDC_CT_DELETE))) << "a built-in template";

    // A name with a folder in it: a message, and the dialog stays.
    SetDlgItemTextW(dlg, IDC_CT_NAME, L"..\\out");
    PostMessageW(dlg, WM_COMMAND, IDOK, 0);
    // The refusal: another dialog window of the dialog's thread.
    Search search = {dlg, nullptr};
    const DWORD thread = GetWindowThreadProcessId(dlg, nullptr);
    for (int i = 0; i < 3000 && !search.box; ++i) {
        EnumThreadWindows(thread, FindOtherDialog, reinterpret_cast<LPARAM>(&search));
        if (!search.box)
            Sleep(10);
    }
    HWND box = search.box;
    if (!box) {
        PostMessageW(dlg, WM_COMMAND, IDCANCEL, 0);
        run.join();
        FAIL() << "no refusal was shown";
    }
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    for (int i = 0; i < 3000 && IsWindow(box); ++i)
        Sleep(10);
    EXPECT_TRUE(IsWindow(dlg));

    // A good name, 48 kHz stereo: saved on OK.
    SetDlgItemTextW(dlg, IDC_CT_NAME, L"Dialog Made");
    HWND rate = GetDlgItem(dlg, IDC_CT_RATE);
    const LRESULT row = SendMessageW(rate, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(L"48000"));
    ASSERT_GE(row, 0);
    SendMessageW(rate, CB_SETCURSEL, static_cast<WPARAM>(row), 0);
    const LRESULT stereo = SendMessageW(channels, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(L"Stereo"));
    SendMessageW(channels, CB_SETCURSEL, static_cast<WPARAM>(stereo), 0);
    PostMessageW(dlg, WM_COMMAND, IDOK, 0);
    run.join();
    EXPECT_EQ(NK_S_OK, result.load());
    EXPECT_EQ(S_OK, rm.Render()->IsCustomTemplate(wav, index));
    tNKCUSTOMTEMPLATE back = {};
    rm.Render()->GetTemplateValues(wav, index, &back);
    EXPECT_STREQ(L"Dialog Made", back.szName);
    EXPECT_EQ(48000u, back.nRate);
    EXPECT_EQ(2, back.nChannels);
    EXPECT_EQ(16, back.wBits) << "kept from the template it started from";
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((folder + L"\\Dialog Made.tvt").c_str()));
}

} // namespace
