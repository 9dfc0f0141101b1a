// The program run with a script that builds a whole project (format, audio and video tracks over WAV
// and BMP media, events with fades, gains and takes), saves it and renders it: the exit code is 0 and
// the saved project and the rendered file hold what the script made.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "../media/media_fixtures.h"
#include "include/event.h"
#include "include/take.h"
#include "include/track.h"
#include "model/project.h"
#include "model/take.h"
#include "model/track.h"
#include "nklist.h"
#include "persist/persist.h"
#include "shell/shell_test_util.h"

namespace {

// This name goes to the child through the environment and is deleted before and after the run, so
// the child starts without anything an earlier run left there.
const wchar_t kRoot[] = L"TovinTestScriptBuild";
const DWORD kTimeout = 120000;

// Gives a path as a single-quoted JScript literal with its backslashes doubled, so C:\a becomes
// 'C:\\a'. Each character is cut to one byte, so the path has to be plain ASCII without an
// apostrophe.
std::string Js(const std::wstring& path)
{
    std::string out = "'";
    for (wchar_t ch : path)
        out += ch == L'\\' ? std::string("\\\\") : std::string(1, static_cast<char>(ch));
    return out + "'";
}

// The handle is opened without sharing, so it has to be closed here before the child can open the
// script.
void WriteText(const std::wstring& path, const std::string& text)
{
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD n = 0;
    WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &n, nullptr);
    CloseHandle(f);
}

// The item address points at a slot that holds a track pointer, hence the extra dereference. The
// index must be below the list's count, which the test asserts first.
tTRACK* TrackAt(tPROJECT* p, int32_t i)
{
    return *static_cast<tTRACK**>(NkList_GetItemAddress(p->pTracks, i));
}

TEST(ScriptBuild, AScriptBuildsSavesAndRendersAProjectFromTheCommandLine)
{
    shelltest::DeleteStoreRoot(kRoot);
    const std::map<std::wstring, std::wstring> env = {{L"TOVIN_TEST_STOREROOT", kRoot}};
    fixtures::TempDir dir;
    fixtures::WavSpec spec;
    spec.frames = 44100 * 2;
    fixtures::WriteWav(dir.Path(L"voice.wav"), spec);
    fixtures::WriteBmp(dir.Path(L"title.bmp"), 160, 120, 24);
    const std::wstring saved = dir.Path(L"built.tov");
    const std::wstring rendered = dir.Path(L"built.wav");
    const std::wstring script = dir.Path(L"build.js");
    // Times are in units of which s makes one second. The loop puts event i at second i: i = 0
    // gets a gain of 0.25 and i = 1 a gain of 0.5, each with a fade in of 0.1 s and a fade out of
    // 0.2 s. A failed save or render throws, so it reaches the test as an exit code other than 0.
    WriteText(script,
        "var T = Tovin, s = 10000000;\n"
        "T.SetVideoFormat(320, 240, 25, 0, 1);\n"
        "T.SetAudioFormat(44100, 16);\n"
        "var v1 = T.AddTrack(3, -1), v2 = T.AddTrack(3, -1);\n"
        "var a1 = T.AddTrack(2, -1), a2 = T.AddTrack(2, -1);\n"
        "var wav = T.AddMediaFile(" + Js(dir.Path(L"voice.wav")) + ");\n"
        "var bmp = T.AddMediaFile(" + Js(dir.Path(L"title.bmp")) + ");\n"
        "var as = T.GetStreamId(wav, 0, 2), vs = T.GetStreamId(bmp, 0, 3);\n"
        "var audio = [a1, a2];\n"
        "for (var i = 0; i < 2; i++) {\n"
        "  var e = T.AddEvent(audio[i], i * s, s);\n"
        "  T.AddTake(audio[i], e, wav, as, true);\n"
        "  T.SetFadeLength(audio[i], e, 7, s / 10);\n"
        "  T.SetFadeLength(audio[i], e, 8, s / 5);\n"
        "  T.SetEventGain(audio[i], e, 0, 0.25 * (i + 1));\n"
        "}\n"
        "var ve = T.AddEvent(v1, 0, 2 * s);\n"
        "T.AddTake(v1, ve, bmp, vs, true);\n"
        "T.AddTake(v1, ve, bmp, vs, false);\n"
        "T.SetFadeLength(v1, ve, 7, s / 2);\n"
        "var ve2 = T.AddEvent(v2, s, s);\n"
        "T.AddTake(v2, ve2, bmp, vs, true);\n"
        "if (!T.SaveProject(" + Js(saved) + ")) throw new Error('not saved');\n"
        "if (T.Render(" + Js(rendered) + ") != 4) throw new Error('not rendered');\n");

    shelltest::CChild child;
    // The path is quoted because a temp folder may have blanks in its name. /EXIT makes the
    // program end by itself, which the wait below counts on.
    ASSERT_TRUE(child.Start(L"/NOWINDOW /SCRIPT:\"" + script + L"\" /EXIT", env));
    ASSERT_EQ(0, child.Wait(kTimeout));

    // The rendered file: a WAV of the project's two seconds.
    std::vector<uint8_t> bytes = fixtures::ReadBytes(rendered);
    // The floor is 44 + 176,400 bytes, a header and one second of 16-bit stereo, so a file that
    // holds little more than its header fails.
    ASSERT_GT(bytes.size(), 44u + 44100u * 2u * 2u);
    EXPECT_EQ(0, memcmp(bytes.data(), "RIFF", 4));

    tPROJECT* p = nullptr;
    // The file is read into a second project in this process, which the test owns and has to
    // destroy.
    ASSERT_TRUE(NK_SUCCEEDED(Project_ReadFile(saved.c_str(), &p, nullptr)));
    ASSERT_NE(nullptr, p);
    ASSERT_EQ(4, p->pTracks->nCount);
    EXPECT_EQ(TRACKTYPE_VIDEO, TrackAt(p, 0)->nType);
    EXPECT_EQ(TRACKTYPE_VIDEO, TrackAt(p, 1)->nType);
    // The audio tracks stand at 2 and 3 in the order they were added, so t - 1 is the script's i +
    // 1: track 2 expects 0.25 and track 3 expects 0.5.
    for (int t = 2; t < 4; t++) {
        ASSERT_EQ(1, Track_GetEventCount(TrackAt(p, t)));
        tEVENT* e = Track_GetEvent(TrackAt(p, t), 0);
        EXPECT_EQ(10000000 / 10, e->pFades->nFadeIn);
        EXPECT_EQ(10000000 / 5, e->pFades->nFadeOut);
        EXPECT_FLOAT_EQ(0.25f * (t - 1), e->pFades->fGain);
        // Asserted, not just expected, because the next line reads through the pointer.
        ASSERT_NE(nullptr, e->pActiveTake);
        EXPECT_NE(nullptr, wcsstr(e->pActiveTake->pMedia->szPath, L"voice.wav"));
    }
    // The second video track went on top; the first holds the event with two takes.
    ASSERT_EQ(1, Track_GetEventCount(TrackAt(p, 1)));
    EXPECT_EQ(2, Event_GetTakeCount(Track_GetEvent(TrackAt(p, 1), 0)));
    EXPECT_EQ(10000000 / 2, Track_GetEvent(TrackAt(p, 1), 0)->pFades->nFadeIn);
    Project_Destroy(p, 1);
    // Deleting a name that is not there just fails, so the list may hold a backup that a first
    // save need not have made.
    for (const wchar_t* name : {L"built.tov.bak", L"built.tov", L"built.wav"})
        DeleteFileW(dir.Path(name).c_str());
    shelltest::DeleteStoreRoot(kRoot);
}

}  // namespace
