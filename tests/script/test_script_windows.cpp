// The application object's window operations in a real frame: the frame at a time saved as PNG or
// JPEG or copied to the clipboard through the Video Preview, and a script's window hosted in a tool
// window of the frame that follows the tool window's size.
#include "../frame/frame_fixture.h"

#include "../media/media_fixtures.h"
#include "include/prefs.h"
#include "media/media.h"
#include "model/event.h"
#include "model/project.h"
#include "model/take.h"
#include "model/track.h"
#include "model/video_ctx.h"
#include "preview/preview.h"
#include "preview/video_preview.h"
#include "shell/app.h"
#include "shell/app_loop.h"
#include "timeline/timeline.h"
#include "script/script_app.h"
#include "script/script_host.h"
#include "shell/current_project.h"
#include "timeline/trackview.h"
#include "editing/tools.h"
#include "motion/pancrop_wnd.h"
#include "resources/command_ids.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

// Statuses of a frame image.
constexpr int kDone = 4, kFailed = 6;

// Each test runs on the frame made by FrameTest, with a fresh project made the current one and an
// application object created after it. TearDown undoes this from the newest to the oldest: the
// object goes first, the project stops being current before it is destroyed, and the frame goes
// last.
class ScriptWindowsTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        // The Event Pan/Crop window's property list is the framework's, as start-up makes it.
        ASSERT_EQ(NK_S_OK, App_CreateFrameworkApp(GetModuleHandleW(nullptr)));
        ShowWindow(frame_, SW_SHOWNOACTIVATE);
        Pump();
        // The defaults are copied in for each test, so a preference one test changes, such as
        // saveSnapshotAsPNG, does not reach the next.
        g_Prefs = g_DefaultPrefs;
        MediaPool_GetAppPool();
        project_ = Project_Create();
        ASSERT_NE(nullptr, project_);
        previous_ = App_SetCurrentProject(project_);
        app_ = ScriptApp_Create();
        ASSERT_NE(nullptr, app_);
    }
    void TearDown() override
    {
        ScriptApp_Release(app_);
        // The image test opens the Video Preview through this same function, so the call is made
        // only while a preview window exists.
        if (VideoPreview_GetWindow())
            VideoPreview_Show(frame_, 1);
        Pump();
        // The earlier project becomes current again and the pending changes are delivered while
        // project_ is still alive; Project_Destroy comes only after that.
        App_SetCurrentProject(previous_);
        App_FlushChangesForced();
        Pump();
        Project_Destroy(project_);
        FrameTest::TearDown();
    }

    // A video track showing a still image from time 0 for two seconds.
    void AddStill()
    {
        tVIDEOFORMATDESC timing;
        VideoFormatDesc_Init(&timing, 25.0, 0, 1.0);
        // The project frame has the same 64 by 48 size as the bitmap written below.
        SIZE size = {64, 48};
        ASSERT_EQ(NK_S_OK, VideoCtx_SetFormat(project_, 0, 28, &timing, &size, 25.0));
        const std::wstring path = dir_.Path(L"still.bmp");
        fixtures::WriteBmp(path, 64, 48, 24);
        tMEDIA* media = nullptr;
        ASSERT_EQ(NK_S_OK, MediaPool_FindOrOpen(&project_->mediaPool, path.c_str(), &media, 0, nullptr));
        tTRACK* track = nullptr;
        ASSERT_EQ(NK_S_OK, Track_Create(&track, project_, TRACKTYPE_VIDEO, -1, L"Video"));
        tEVENT* event = nullptr;
        // Times count units of 100 ns, so a length of 20000000 is the two seconds. The take gets
        // the same length and covers the whole event.
        ASSERT_EQ(NK_S_OK, Event_CreateEmpty(&event, project_, track, 0, 20000000));
        tTAKE source{};
        source.nLength = 20000000;
        ASSERT_EQ(NK_S_OK, Event_AddTake(project_, event, media, &source, 0, 1, 1));
        ASSERT_EQ(NK_S_OK, Track_BuildSegments(track, 1));
        // These are set only after every step above has succeeded, so event_ stays null when the
        // still could not be built.
        track_ = track;
        event_ = event;
        Project_UpdateLength(project_, 1, 0);
        App_FlushChangesForced();
        Pump();
    }

    // Calls a member of the application object; the result as a VARIANT (cleared by the caller).
    HRESULT Call(const wchar_t* name, std::vector<VARIANT> args, VARIANT* result)
    {
        return CallOn(ScriptApp_GetDispatch(app_), name, std::move(args), result);
    }
    // Calls a member by name through IDispatch, as a script engine does. The arguments are cleared
    // after the call, so a BSTR passed in belongs to this function and the caller must not free it
    // again.
    HRESULT CallOn(IDispatch* d, const wchar_t* name, std::vector<VARIANT> args, VARIANT* result)
    {
        DISPID id = 0;
        LPOLESTR n = const_cast<LPOLESTR>(name);
        HRESULT hr = d->GetIDsOfNames(IID_NULL, &n, 1, LOCALE_USER_DEFAULT, &id);
        if (FAILED(hr))
            return hr;
        // IDispatch wants the last argument first: {path, format, time} is handed over as {time,
        // format, path}. This is a shallow copy that shares its strings with args, so only args is
        // cleared below; clearing both would free each string twice.
        std::vector<VARIANT> reversed(args.rbegin(), args.rend());
        DISPPARAMS params = {reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
        EXCEPINFO info = {};
        VariantInit(result);
        hr = d->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, result, &info, nullptr);
        // A member that raises an error makes Invoke return only the general DISP_E_EXCEPTION. The
        // member's own code is in scode, and that is what the tests compare.
        if (hr == DISP_E_EXCEPTION)
            hr = info.scode;
        // The caller of Invoke owns these strings. They are null when no exception was raised,
        // which SysFreeString accepts.
        SysFreeString(info.bstrSource);
        SysFreeString(info.bstrDescription);
        SysFreeString(info.bstrHelpFile);
        for (VARIANT& v : args)
            VariantClear(&v);
        return hr;
    }
    // Asks for the frame at 10000000, one second in and so halfway through the still, and gives
    // back the status as an integer whatever numeric type the member returned.
    int32_t Status(const std::wstring& path, int32_t format)
    {
        VARIANT p, f, t, r;
        V_VT(&p) = VT_BSTR;
        V_BSTR(&p) = SysAllocString(path.c_str());
        V_VT(&f) = VT_I4;
        V_I4(&f) = format;
        V_VT(&t) = VT_R8;
        V_R8(&t) = 10000000;
        EXPECT_EQ(S_OK, Call(L"SaveFrameImage", {p, f, t}, &r));
        VariantChangeType(&r, &r, 0, VT_I4);
        return V_I4(&r);
    }
    // Gives up to the first four bytes of a file. A file that is missing or cannot be opened gives
    // an empty string, in which no signature is found, so the callers' checks fail as they should.
    static std::string Head(const std::wstring& path)
    {
        std::string out(4, '\0');
        HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        DWORD got = 0;
        if (h != INVALID_HANDLE_VALUE) {
            ReadFile(h, &out[0], 4, &got, nullptr);
            CloseHandle(h);
        }
        out.resize(got);
        return out;
    }

    fixtures::TempDir dir_;
    tPROJECT* project_ = nullptr;
    tPROJECT* previous_ = nullptr;
    CScriptApp* app_ = nullptr;
    tTRACK* track_ = nullptr;
    tEVENT* event_ = nullptr;
};

// The VARIANT holds a plain number and owns nothing, so CallOn may clear its copy without effect
// on the caller's.
VARIANT R8(double v)
{
    VARIANT x;
    V_VT(&x) = VT_R8;
    V_R8(&x) = v;
    return x;
}

TEST_F(ScriptWindowsTest, AFrameImageIsSavedInTheAskedFormatOrCopiedAndIsNoMediaOfTheProject)
{
    AddStill();
    // Without the Video Preview there is no frame to save: failed at once, never a wait.
    EXPECT_EQ(kFailed, Status(dir_.Path(L"none.png"), 1));
    ASSERT_EQ(NK_S_OK, VideoPreview_Show(frame_, 0));
    Pump();
    // With the switch on PNG, the JPEG row must go against it and the format 0 row must follow it.
    // The first two file names carry the wrong extension on purpose, to show that the format
    // argument decides and not the name.
    g_Prefs.saveSnapshotAsPNG = 1;
    struct Row {
        const char* label;
        const wchar_t* name;
        int32_t format;
        std::string head;
    } rows[] = {
        {"PNG by format", L"a.jpg", 1, "\x89PNG"},
        {"JPEG by format", L"b.png", 2, "\xFF\xD8\xFF"},
        {"the preview's choice", L"c.img", 0, "\x89PNG"},
    };
    for (const Row& r : rows) {
        const std::wstring path = dir_.Path(r.name);
        EXPECT_EQ(kDone, Status(path, r.format)) << r.label;
        EXPECT_EQ(0u, Head(path).find(r.head)) << r.label;
        EXPECT_EQ(1u, g_Prefs.saveSnapshotAsPNG) << r.label << ": the preview's own switch is put back";
    }
    // The cursor stands at the time that Status asked for.
    EXPECT_EQ(10000000, TrackView_GetCursor(g_MainTrackView));
    Pump();
    EXPECT_EQ(1, project_->mediaPool.nCount) << "only the still: frame images are not imported";

    // Emptying the clipboard first means that a bitmap left there earlier cannot satisfy the
    // CF_DIB check. It is closed again before the call, so that the application can open it.
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    CloseClipboard();
    EXPECT_EQ(kDone, Status(L"", 0));
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_DIB));

    // From a running script, under the run's cover, the same.
    const std::wstring fromScript = dir_.Path(L"script.png");
    // The path goes into a JavaScript string literal, where a single backslash would start an
    // escape, so C:\\T becomes C:\\\\T. Each character is narrowed to one char, which needs a
    // plain ASCII path.
    std::string path;
    for (wchar_t ch : fromScript)
        path += ch == L'\\' ? std::string("\\\\") : std::string(1, static_cast<char>(ch));
    const std::wstring script = dir_.Path(L"frame.js");
    // The script throws on any status but 4, the value of kDone, so a failed save shows up as a
    // failed run with the status in its error text.
    const std::string text = "var st = Tovin.SaveFrameImage('" + path + "', 1, 5000000);\n"
                             "if (st != 4) throw new Error('status ' + st);\n";
    fixtures::WriteBytes(script, std::vector<uint8_t>(text.begin(), text.end()));
    ASSERT_EQ(NK_S_OK, ScriptHost_Create());
    const NKRESULT hr = ScriptHost_RunScript(frame_, script.c_str());
    wchar_t error[256] = {};
    ScriptHost_GetLastError(nullptr, nullptr, error, 256);
    EXPECT_EQ(NK_S_OK, hr) << std::string(error, error + wcslen(error));
    EXPECT_EQ(0u, Head(fromScript).find("\x89PNG"));
    ScriptHost_Destroy();
}

TEST_F(ScriptWindowsTest, AScriptsWindowLivesInAToolWindowAndFollowsItsSize)
{
    // The window starts as a 50 by 50 popup without a parent, so the parent and size found later
    // must come from the hosting.
    HWND own = CreateWindowExW(0, L"STATIC", L"script", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, own);
    VARIANT w, ignored, caption, r;
    V_VT(&w) = VT_R8;
    // The handle travels as a number in both directions. A double holds integers exactly up to
    // 2^53, and window handles have only 32 significant bits.
    V_R8(&w) = static_cast<double>(reinterpret_cast<intptr_t>(own));
    V_VT(&ignored) = VT_I4;
    V_I4(&ignored) = 0;
    V_VT(&caption) = VT_BSTR;
    V_BSTR(&caption) = SysAllocString(L"Script Tool");
    ASSERT_EQ(S_OK, Call(L"CreateDockWindow", {w, ignored, caption}, &r));
    VariantChangeType(&r, &r, 0, VT_R8);
    HWND client = reinterpret_cast<HWND>(static_cast<intptr_t>(V_R8(&r)));
    ASSERT_TRUE(IsWindow(client));
    EXPECT_EQ(client, GetParent(own));
    wchar_t title[64] = {};
    GetWindowTextW(client, title, 64);
    EXPECT_STREQ(L"Script Tool", title);
    RECT inner = {}, outer = {};
    GetClientRect(client, &outer);
    GetWindowRect(own, &inner);
    // A client rectangle starts at 0,0, so its right and bottom are already width and height. The
    // window rectangle is in screen coordinates and needs the subtraction.
    EXPECT_EQ(outer.right, inner.right - inner.left);
    EXPECT_EQ(outer.bottom, inner.bottom - inner.top);
    // The tool window grows: the hosted window fills it again.
    SetWindowPos(client, nullptr, 0, 0, 333, 222, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    Pump();
    GetClientRect(client, &outer);
    GetWindowRect(own, &inner);
    EXPECT_EQ(outer.right, inner.right - inner.left);
    EXPECT_EQ(outer.bottom, inner.bottom - inner.top);

    // A handle that is no window is refused.
    V_VT(&w) = VT_I4;
    V_I4(&w) = 12345;
    V_VT(&ignored) = VT_I4;
    V_I4(&ignored) = 0;
    EXPECT_EQ(E_FAIL, Call(L"CreateDockWindow", {w, ignored}, &r));
    DestroyWindow(client);
    Pump();
    EXPECT_FALSE(IsWindow(own)) << "the hosted window goes with its tool window";
}

// A script gives a turned key with an off-centre rotation centre new corners: the window shows a
// fresh box, its rotation centre in the box's middle and the rotation ring about the box.
TEST_F(ScriptWindowsTest, NewCornersFromAScriptPutTheRotationRingAboutTheBox)
{
    AddStill();
    VARIANT id, eid, r;
    ASSERT_EQ(S_OK, Call(L"GetTrackId", {R8(0)}, &id));
    VariantChangeType(&id, &id, 0, VT_R8);
    ASSERT_EQ(S_OK, Call(L"GetEventId", {R8(V_R8(&id)), R8(0)}, &eid));
    VariantChangeType(&eid, &eid, 0, VT_R8);
    VARIANT pc;
    ASSERT_EQ(S_OK, Call(L"CreatePanCrop", {R8(V_R8(&id)), R8(V_R8(&eid))}, &pc));
    ASSERT_EQ(VT_DISPATCH, V_VT(&pc));
    // The pointer is borrowed from pc, so it may be used only until pc is cleared below.
    IDispatch* d = V_DISPATCH(&pc);
    // The angle and the centre at 50,40 are set before the corners; without them the later checks
    // would not show that new corners replace an older turn and centre.
    ASSERT_EQ(S_OK, CallOn(d, L"SetKeyAngle", {R8(0), R8(0), R8(0.5)}, &r));
    VariantClear(&r);
    ASSERT_EQ(S_OK, CallOn(d, L"SetKeyPoint", {R8(0), R8(0), R8(4), R8(50), R8(40)}, &r));
    VariantClear(&r);
    // The corners 4,4 to 36,28 make a box 32 by 24. Its middle is 20,16 and its half diagonal is
    // the root of 16² + 12², which is 20.
    ASSERT_EQ(S_OK, CallOn(d, L"SetKeyCorners",
                           {R8(0), R8(0), R8(4), R8(4), R8(36), R8(4), R8(36), R8(28), R8(4), R8(28)}, &r));
    VariantClear(&r);
    VariantClear(&pc);
    App_FlushChangesForced();
    Pump();

    TrackView_DeselectAllEvents(g_MainTrackView);
    TrackView_SelectEvent(g_MainTrackView, event_);
    TrackView_CommitEventSelection(g_MainTrackView);
    SendMessageW(frame_, WM_COMMAND, ID_TOOLS_VIDEO_VIDEO_EVENT_PAN_CROP, 0);
    ASSERT_TRUE(PumpUntil([&] { return PanCropWnd_GetTarget() == event_; }));
    RECT c;
    // The view's scale is read only once the workspace has a usable size.
    ASSERT_TRUE(PumpUntil([&] {
        return GetClientRect(PanCropWnd_GetWorkspace(), &c) && c.right > 100 && c.bottom > 100;
    }));
    UpdateWindow(PanCropWnd_GetWorkspace());
    Pump();
    tPANCROPVIEW v = {};
    ASSERT_EQ(1, PanCropWs_GetView(&v));
    // Turns source pixels into workspace pixels with the view's origin and scale, rounded to the
    // nearest pixel for the hit test.
    auto at = [&](double x, double y) {
        return POINT{static_cast<LONG>(std::lround(v.originX + v.scaleX * x)),
                     static_cast<LONG>(std::lround(v.originY + v.scaleY * y))};
    };
    const POINT middle = at(20, 16);
    EXPECT_EQ(PCHIT_ROTCENTRE, PanCropWs_HitTest(middle.x, middle.y));
    // The ring reaches 1.1 times the half diagonal (20 source pixels) on every side of the middle.
    const int ring = static_cast<int>(22 * v.scaleY);
    // The box's side is 16 source pixels from the middle, and the probe inside the ring must lie
    // more than 8 screen pixels beyond it, so as not to hit the box. At a scale of 4 that is 84
    // against 72; at 2 it is 40 against 40 and the test stops here.
    ASSERT_GT(ring - 4, static_cast<int>(16 * v.scaleY) + 8) << "the workspace shows the source too small";
    // Probing 4 pixels inside and outside the radius on four sides also catches a ring of the
    // right size about the wrong point.
    for (const POINT dir : {POINT{1, 0}, POINT{-1, 0}, POINT{0, 1}, POINT{0, -1}}) {
        EXPECT_EQ(PCHIT_ROTATE, PanCropWs_HitTest(middle.x + dir.x * (ring - 4), middle.y + dir.y * (ring - 4)))
            << dir.x << "," << dir.y;
        EXPECT_EQ(PCHIT_PAN, PanCropWs_HitTest(middle.x + dir.x * (ring + 4), middle.y + dir.y * (ring + 4)))
            << dir.x << "," << dir.y;
    }
    // The window's target is an event of project_, so it is closed before TearDown destroys the
    // project.
    PanCropWnd_Close();
    Pump();
}

}  // namespace
