// A shown frame whose current project is new and whose engine mixer holds the buses and assignable
// effects a test asks for; the mixer is emptied and the earlier project made current again after.
#pragma once

#include "frame_fixture.h"

#include "include/prefs.h"
#include "media/media.h"
#include "model/app_state.h"
#include "model/project.h"
#include "nkengine.h"
#include "shell/app_loop.h"
#include "shell/current_project.h"
#include "timeline/timeline.h"
#include "timeline/trackview.h"

class MixerProjectTest : public FrameTest {
protected:
    // From the test's SetUp, after FrameTest's and after the preferences it needs.
    void SetUpProject(int buses, int effects)
    {
        ShowWindow(frame_, SW_SHOWNOACTIVATE);
        Pump();
        MediaPool_GetAppPool();
        project_ = Project_Create();
        ASSERT_NE(nullptr, project_);
        ASSERT_EQ(S_OK, Mixer_QueryAudioInterface(IID_INKMixer, reinterpret_cast<void**>(&mixer_)));
        mixer_->SetBusCount(buses, effects);
        project_->audio.nBusCount = buses;
        project_->audio.nFxCount = effects;
        previous_ = App_SetCurrentProject(project_);
        Flush();
        ASSERT_NE(nullptr, View());
    }

    void TearDown() override
    {
        App_SetCurrentProject(previous_);
        Flush();
        Project_Destroy(project_);
        g_Prefs = g_DefaultPrefs;
        if (mixer_) {
            mixer_->SetBusCount(0, 0);
            mixer_->Release();
        }
        FrameTest::TearDown();
    }

    static void Flush()
    {
        App_FlushChangesForced();
        Pump();
    }

    tTRACKVIEW* View() const { return g_MainTrackView; }

    tPROJECT* project_ = nullptr;
    tPROJECT* previous_ = nullptr;
    INKMixer* mixer_ = nullptr;
};
