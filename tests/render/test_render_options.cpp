// Video render options kept beside a render template as "<template>.vpti": the record saved and
// read back under a name made valid as a file name, files of the wrong size refused, only video
// types offered them, a custom video template made in the dialog keeping the chosen quality, and
// a render taking its template's quality and giving the project's back.
#include <gtest/gtest.h>

#include <windows.h>

#include <string.h>

#include <atomic>
#include <string>
#include <thread>

#include "model/app_state.h"
#include "model/video_ctx.h"
#include "render/render_fixture.h"
#include "render/render_options.h"
#include "render/render_request.h"
#include "resources/render_res.h"

using fixtures::RenderManager;
using fixtures::RenderProject;

namespace {

// Every field the tests rely on gets a value that is not zero, and the empty initialiser clears
// the rest, so a field lost in a save and load shows up in a comparison. Only the quality varies
// between calls, which lets a test tell by nQuality alone which record it is looking at.
tRENDEROPTIONS Record(int32_t quality)
{
    tRENDEROPTIONS r = {};
    r.dwVersion = RENDEROPTIONS_VERSION;
    r.cbSize = sizeof(r);
    r.nFieldOrder = 2;
    r.dPixelAspect = 0.9091;
    r.bMotionBlur = 1;
    r.nBlurType = 5;
    r.dExposure = 0.04;
    r.nQuality = quality;
    return r;
}

class RenderOptions : public ::testing::Test {
protected:
    // Presets land in a temporary folder belonging to the one test. TearDown unsets it before dir
    // is destroyed with the fixture, so the setting does not outlast the folder.
    void SetUp() override { NkFileIO_SetTemplateFolder(dir.Root().c_str()); }
    void TearDown() override { NkFileIO_SetTemplateFolder(nullptr); }
    fixtures::TempDir dir;
};

TEST_F(RenderOptions, APresetIsTheRecordUnderTheTemplatesName)
{
    RenderManager rm;
    INkWriteFileClass* avi = rm.Class(L"avi");
    ASSERT_NE(nullptr, avi);
    CRenderOptions* options = RenderOptions_Create();
    ASSERT_NE(nullptr, options);
    const tRENDEROPTIONS saved = Record(1);
    // The colon and the slash cannot stand in a Windows file name, so each becomes an underscore
    // while the spaces stay. Callers keep using the template's own name; the mapping is the same
    // for save, load and delete.
    ASSERT_EQ(NK_S_OK, options->SavePreset(avi, L"PAL: DV/Widescreen", &saved, sizeof(saved)));
    wchar_t path[1300];
    ASSERT_EQ(NK_S_OK, RenderOptions_GetPresetPath(avi, L"PAL: DV/Widescreen", path, 1300));
    const std::wstring file = path;
    EXPECT_EQ(L"PAL_ DV_Widescreen.vpti", file.substr(file.find_last_of(L'\\') + 1)) << "valid as a file name";
    EXPECT_EQ(48u, fixtures::ReadBytes(file).size());
    tRENDEROPTIONS back = {};
    ASSERT_EQ(NK_S_OK, RenderOptions_LoadForTemplate(avi, L"PAL: DV/Widescreen", &back));
    EXPECT_EQ(0, memcmp(&saved, &back, sizeof(back)));
    // Saved again over a longer file, the file is the record again.
    fixtures::WriteBytes(file, std::vector<uint8_t>(100, 7));
    ASSERT_EQ(NK_S_OK, options->SavePreset(avi, L"PAL: DV/Widescreen", &saved, sizeof(saved)));
    // Overwriting only the start would leave 100 bytes here, and a load accepts exactly 48.
    EXPECT_EQ(48u, fixtures::ReadBytes(file).size());
    EXPECT_EQ(NK_S_OK, options->DeletePreset(avi, L"PAL: DV/Widescreen"));
    // With the file gone, delete and load each report a code of their own.
    EXPECT_EQ(static_cast<NKRESULT>(0x8004E00A), options->DeletePreset(avi, L"PAL: DV/Widescreen"));
    EXPECT_EQ(static_cast<NKRESULT>(0x8004E007), RenderOptions_LoadForTemplate(avi, L"PAL: DV/Widescreen", &back));
    options->Release();
    avi->Release();
}

TEST_F(RenderOptions, FilesOfTheWrongSizeOrANewerVersionAreRefused)
{
    RenderManager rm;
    INkWriteFileClass* avi = rm.Class(L"avi");
    ASSERT_NE(nullptr, avi);
    wchar_t path[1300];
    ASSERT_EQ(NK_S_OK, RenderOptions_GetPresetPath(avi, L"Odd", path, 1300));
    CRenderOptions* options = RenderOptions_Create();
    const tRENDEROPTIONS first = Record(2);
    ASSERT_EQ(NK_S_OK, options->SavePreset(avi, L"Odd", &first, sizeof(first)));
    options->Release();
    tRENDEROPTIONS newer = Record(2);
    // Size and cbSize stay right, so the version alone can cause the refusal, which has a
    // different code from a wrong size.
    newer.dwVersion = RENDEROPTIONS_VERSION + 1;
    std::vector<uint8_t> newerBytes(48);
    memcpy(newerBytes.data(), &newer, 48);
    struct {
        const char* what;
        std::vector<uint8_t> bytes;
        NKRESULT want;
    } cases[] = {
        {"empty", {}, NK_E_PRESETSIZE},
        {"49 bytes", std::vector<uint8_t>(49, 0), NK_E_PRESETSIZE},
        {"a newer version", newerBytes, NK_E_FAIL},
    };
    for (const auto& c : cases) {
        fixtures::WriteBytes(path, c.bytes);
        // Quality 3 is in none of the files: the newer record holds 2 and the 49 bytes are zeros.
        // A load that filled the caller's record before checking the file would change it.
        tRENDEROPTIONS r = Record(3);
        EXPECT_EQ(c.want, RenderOptions_LoadForTemplate(avi, L"Odd", &r)) << c.what;
        EXPECT_EQ(3, r.nQuality) << c.what << ": the record stays as it was";
    }
    const tRENDEROPTIONS good = Record(4);
    EXPECT_EQ(NK_S_OK, CRenderOptions::Validate(&good, 48));
    EXPECT_EQ(NK_E_FAIL, CRenderOptions::Validate(&good, 47));
    avi->Release();
}

TEST_F(RenderOptions, OnlyVideoTypesTakeThem)
{
    RenderManager rm;
    CRenderOptions* options = RenderOptions_Create();
    for (const wchar_t* id : {L"avi", L"wav", L"w64"}) {
        INkWriteFileClass* cls = rm.Class(id);
        ASSERT_NE(nullptr, cls);
        EXPECT_EQ(wcscmp(id, L"avi") == 0 ? 1 : 0, options->PageCount(cls));
        cls->Release();
    }
    uint32_t size = 10;
    tRENDEROPTIONS r = {};
    EXPECT_EQ(NK_E_PRESETSIZE, options->GetData(&r, &size)) << "a buffer too small";
    // One byte short of the 48-byte record. SetData calls this an invalid argument, where GetData
    // reports a size error.
    EXPECT_EQ(NK_E_INVALIDARG, options->SetData(&r, 47));
    options->Release();
}

TEST_F(RenderOptions, ARenderTakesItsTemplatesQualityAndGivesTheProjectsBack)
{
    RenderProject rp(true);
    // The project starts at 3 and the preset below holds 1, so each step shows whose quality is in
    // force.
    ASSERT_TRUE(NK_SUCCEEDED(VideoCtx_SetQuality(rp.project, 0, 3, 1)));
    tRENDERREQUEST r = {};
    ASSERT_TRUE(NK_SUCCEEDED(RenderRequest_BuildForTemplate(&r, rp.project, rp.dir.Path(L"q.avi").c_str(), L"avi",
                                                             nullptr, 0, 0)));
    ASSERT_NE(nullptr, r.pClass);
    RenderVideoCtx_Restore(rp.project, &r);   // planned with the template's format; no preset yet
    EXPECT_EQ(3, VideoCtx_GetQuality(rp.project, 0, 1));
    CRenderOptions* options = RenderOptions_Create();
    const tRENDEROPTIONS draft = Record(1);
    // With a null name the preset goes to the template selected in the class, here the one the
    // request was built with, so Apply finds it.
    ASSERT_EQ(NK_S_OK, options->SavePreset(r.pClass, nullptr, &draft, sizeof(draft))) << "the chosen template's";
    options->Release();
    RenderVideoCtx_Apply(rp.project, &r);
    EXPECT_EQ(1, VideoCtx_GetQuality(rp.project, 0, 1));
    // Restore takes the project's quality back from the request, so it has to run before the
    // request is freed.
    RenderVideoCtx_Restore(rp.project, &r);
    EXPECT_EQ(3, VideoCtx_GetQuality(rp.project, 0, 1));
    RenderRequest_Free(&r);
}

TEST_F(RenderOptions, ACustomVideoTemplateKeepsTheQualityChosenInTheDialog)
{
    RenderManager rm;
    const int32_t avi = rm.Type(L"avi");
    std::atomic<NKRESULT> result{NK_E_FAIL};
    // The dialog call returns only when the dialog closes, so it runs on its own thread while this
    // one plays the user. The result starts as a failure and is read after the join.
    std::thread run([&] {
        int32_t i = 0;
        result = CustomTemplateDlg_Run(nullptr, rm.Render(), avi, &i, 192000, 24);
    });
    HWND dlg = nullptr;
    // Waits up to about 30 seconds (3000 tries, 10 ms apart). A window that exists but is still
    // hidden counts as not found, as it may not be filled in yet.
    for (int i = 0; i < 3000 && !dlg; ++i) {
        dlg = FindWindowW(L"#32770", L"Custom Template");
        if (!dlg || !IsWindowVisible(dlg)) {
            dlg = nullptr;
            Sleep(10);
        }
    }
    ASSERT_NE(nullptr, dlg);
    HWND quality = GetDlgItem(dlg, IDC_CT_QUALITY);
    EXPECT_EQ(4, SendMessageW(quality, CB_GETCOUNT, 0, 0));
    SetDlgItemTextW(dlg, IDC_CT_NAME, L"Quick Look");
    // CB_SETCURSEL sends the dialog no selection notification, so the choice has to be read from
    // the combo itself. Row 0 is stored as quality 1.
    SendMessageW(quality, CB_SETCURSEL, 0, 0);   // Draft
    // Posted, so the dialog's own loop takes OK after the name and the selection, which were sent
    // and are already in place.
    PostMessageW(dlg, WM_COMMAND, IDOK, 0);
    run.join();
    EXPECT_EQ(NK_S_OK, result.load());
    INkWriteFileClass* cls = rm.Class(L"avi");
    tRENDEROPTIONS back = {};
    ASSERT_EQ(NK_S_OK, RenderOptions_LoadForTemplate(cls, L"Quick Look", &back));
    EXPECT_EQ(1, back.nQuality);
    cls->Release();
}

} // namespace
