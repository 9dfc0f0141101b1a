// The example scripts of docs/examples run as they ship: each is copied beside the media it names
// (its folder line pointed at the copy), run by the program with no window, and what it saved is
// read back here. A copy whose edit no longer matches its own read-back fails the run.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "../media/media_fixtures.h"
#include "include/envelope.h"
#include "include/event.h"
#include "include/marker.h"
#include "include/take.h"
#include "include/track.h"
#include "model/envelope.h"
#include "model/envelope_set.h"
#include "model/pancrop.h"
#include "model/project.h"
#include "model/take.h"
#include "model/track.h"
#include "model/video_fx.h"
#include "nklist.h"
#include "nkplugin.h"
#include "nkvideofx.h"
#include "persist/persist.h"
#include "shell/shell_test_util.h"

namespace {

const wchar_t kRoot[] = L"TovinTestScriptExamples";
// A run opens and saves a project twice under Wine, with other test programs building and running.
const DWORD kTimeout = 180000;
constexpr int64_t kSecond = 10000000;

// The folder the examples name for their media and output, as each language writes it.
const char kJsFolder[] = "'Z:\\\\tmp\\\\tovin-demo\\\\'";
const char kVbsFolder[] = "\"Z:\\tmp\\tovin-demo\\\"";

std::string ReadExample(const char* name)
{
    const std::string path = std::string("Z:") + TOVIN_TEST_DATA + "/../../docs/examples/" + name;
    const std::vector<uint8_t> bytes = fixtures::ReadBytes(std::wstring(path.begin(), path.end()));
    return std::string(bytes.begin(), bytes.end());
}

// The folder as a literal of the script's language, with its closing backslash.
std::string Literal(const std::wstring& folder, bool js)
{
    std::string out = js ? "'" : "\"";
    for (wchar_t ch : folder + L"\\")
        out += js && ch == L'\\' ? std::string("\\\\") : std::string(1, static_cast<char>(ch));
    return out + (js ? "'" : "\"");
}

// Replaces the one place `from` occurs; false when it is not there exactly once.
bool ReplaceOnce(std::string* text, const std::string& from, const std::string& to)
{
    const size_t at = text->find(from);
    if (at == std::string::npos || text->find(from, at + 1) != std::string::npos)
        return false;
    text->replace(at, from.size(), to);
    return true;
}

tTRACK* TrackAt(tPROJECT* p, int32_t i)
{
    return *static_cast<tTRACK**>(NkList_GetItemAddress(p->pTracks, i));
}

const _nkmarker* MarkerAt(const tNKLIST* list, int32_t i)
{
    return static_cast<const _nkmarker* const*>(list->pItems)[i];
}

class ScriptExamples : public ::testing::Test {
protected:
    void SetUp() override
    {
        shelltest::DeleteStoreRoot(kRoot);
        fixtures::WavSpec spec;
        spec.frames = 44100 * 4;
        fixtures::WriteWav(dir.Path(L"tone.wav"), spec);
        fixtures::WriteBmp(dir.Path(L"title.bmp"), 160, 120, 24);
    }
    void TearDown() override { shelltest::DeleteStoreRoot(kRoot); }

    // Copies the example into the folder (with `from` edited to `to` when given) and runs it; the
    // program's exit code.
    int Run(const char* name, const char* from = nullptr, const char* to = nullptr)
    {
        const bool js = std::string(name).ends_with(".js");
        std::string text = ReadExample(name);
        EXPECT_FALSE(text.empty()) << name;
        EXPECT_TRUE(ReplaceOnce(&text, js ? kJsFolder : kVbsFolder, Literal(dir.Root(), js)))
            << name << " names its folder on one line";
        if (from) {
            EXPECT_TRUE(ReplaceOnce(&text, from, to)) << name;
        }
        const std::wstring script = dir.Path(std::wstring(name, name + strlen(name)).c_str());
        fixtures::WriteBytes(script, std::vector<uint8_t>(text.begin(), text.end()));
        shelltest::CChild child;
        const std::map<std::wstring, std::wstring> env = {{L"TOVIN_TEST_STOREROOT", kRoot}};
        if (!child.Start(L"/NOWINDOW /SCRIPT:\"" + script + L"\" /EXIT", env))
            return -1;
        return child.Wait(kTimeout);
    }

    fixtures::TempDir dir;
};

TEST_F(ScriptExamples, TheProjectBuildingExampleSavesAndRenders)
{
    ASSERT_EQ(0, Run("build_project.js"));
    const std::vector<uint8_t> wav = fixtures::ReadBytes(dir.Path(L"demo.wav"));
    ASSERT_GT(wav.size(), 44u + 44100u * 4u * 2u) << "four seconds of audio";
    EXPECT_EQ(0, memcmp(wav.data(), "RIFF", 4));

    tPROJECT* p = nullptr;
    ASSERT_TRUE(NK_SUCCEEDED(Project_ReadFile(dir.Path(L"demo.tov").c_str(), &p, nullptr)));
    ASSERT_EQ(2, p->pTracks->nCount);
    tTRACK* audio = TrackAt(p, 1);
    ASSERT_EQ(TRACKTYPE_AUDIO, audio->nType);
    ASSERT_EQ(1, Track_GetEventCount(audio));
    const tEVENT* e = Track_GetEvent(audio, 0);
    EXPECT_EQ(kSecond / 2, e->pFades->nFadeIn);
    EXPECT_EQ(kSecond, e->pFades->nFadeOut);
    ASSERT_NE(nullptr, e->pActiveTake);
    EXPECT_NE(nullptr, wcsstr(e->pActiveTake->pMedia->szPath, L"tone.wav"));
    ASSERT_EQ(1, Track_GetEventCount(TrackAt(p, 0)));
    EXPECT_NE(nullptr, Track_GetEvent(TrackAt(p, 0), 0)->pActiveTake);
    Project_Destroy(p, 1);
}

// Both languages' example: the marker, the region, the composite level envelope, the brightness
// effect's parameter and the pan/crop key are in the project it saved and read back itself.
TEST_F(ScriptExamples, TheMarkersEffectsAndMotionExamplesReadBackWhatTheySaved)
{
    const struct {
        const char* script;
        const wchar_t* saved;
    } cases[] = {
        {"markers_fx_motion.js", L"markers_fx_motion.tov"},
        {"markers_fx_motion.vbs", L"markers_fx_motion_vbs.tov"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        ASSERT_EQ(0, Run(c.script));
        tPROJECT* p = nullptr;
        ASSERT_TRUE(NK_SUCCEEDED(Project_ReadFile(dir.Path(c.saved).c_str(), &p, nullptr)));
        ASSERT_NE(nullptr, p);

        ASSERT_TRUE(p->pMarkers && p->pMarkers->nCount == 1);
        EXPECT_EQ(kSecond, MarkerAt(p->pMarkers, 0)->nPosition);
        EXPECT_STREQ(L"Title in", MarkerAt(p->pMarkers, 0)->szName);
        ASSERT_TRUE(p->pRegions && p->pRegions->nCount == 1);
        EXPECT_EQ(2 * kSecond, MarkerAt(p->pRegions, 0)->nPosition);
        EXPECT_EQ(kSecond, MarkerAt(p->pRegions, 0)->nLength);
        EXPECT_STREQ(L"Hold", MarkerAt(p->pRegions, 0)->szName);

        ASSERT_EQ(1, p->pTracks->nCount);
        tTRACK* video = TrackAt(p, 0);
        tENVELOPE* level = EnvelopeSet_Find(&video->envelopes, ENVKIND_COMPOSITELEVEL);
        ASSERT_NE(nullptr, level);
        ASSERT_EQ(3, Envelope_GetCount(level));
        EXPECT_EQ(kSecond, Envelope_Points(level)[1].nTime);
        EXPECT_FLOAT_EQ(0.5f, Envelope_Points(level)[1].fValue);
        EXPECT_EQ(3 * kSecond, Envelope_Points(level)[2].nTime);
        EXPECT_EQ(ENVCURVE_SMOOTH, Envelope_Points(level)[2].nCurve);

        ASSERT_EQ(1, Track_GetEventCount(video));
        tEVENT* e = Track_GetEvent(video, 0);
        tNKLIST** chain = VideoFx_ChainSlot(VFXCHAIN_EVENT, e);
        ASSERT_TRUE(chain && *chain);
        ASSERT_EQ(1, VideoFx_GetCount(*chain));
        const tNKVIDEOFILTERCACHE* cache = NkVideoPlugin_GetCache(*chain, 0);
        EXPECT_TRUE(IsEqualGUID(CLSID_NkBrightnessFx, cache->ident));
        float brightness = -99;
        EXPECT_EQ(0, NkVideoKeyframe_GetParamAt(cache, 0, 0, &brightness));
        EXPECT_FLOAT_EQ(0.25f, brightness);

        tPANCROP* r = Event_GetPanCrop(e, 0);
        ASSERT_NE(nullptr, r);
        ASSERT_EQ(2, PanCrop_GetKeyCount(r, PANCROPLIST_POSITION));
        const tPANCROPKEY* keys = static_cast<const tPANCROPKEY*>(r->pPositionKeys->pItems);
        EXPECT_EQ(2 * kSecond, keys[1].h.nTime);
        EXPECT_NEAR(keys[0].dCentreX + 40, keys[1].dCentreX, 1e-3);
        EXPECT_NEAR(keys[0].dCentreY + 20, keys[1].dCentreY, 1e-3);
        EXPECT_NEAR(0.5, keys[1].dAngle, 1e-9);
        Project_Destroy(p, 1);
    }
}

// The read-back is a real check: an example whose marker is named otherwise than it expects back
// ends with the failed script's exit code.
TEST_F(ScriptExamples, AnExampleThatReadsBackSomethingElseFails)
{
    const struct {
        const char* script;
        const char* from;
        const char* to;
    } cases[] = {
        {"markers_fx_motion.js", "markers.SetName(s, 'Title in');", "markers.SetName(s, 'Title out');"},
        {"markers_fx_motion.vbs", "markers.SetName s, \"Title in\"", "markers.SetName s, \"Title out\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(2, Run(c.script, c.from, c.to)) << c.script;
}

}  // namespace
