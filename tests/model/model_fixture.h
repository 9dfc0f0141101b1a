// Shared set-up of the model tests: a fresh project per test, fake media records, leak checks.
#pragma once

#include <gtest/gtest.h>

#include "framework/mem.h"
#include "media/media.h"
#include "model/event.h"
#include "include/prefs.h"
#include "model/project.h"
#include "model/project_lock.h"
#include "model/take.h"
#include "model/track.h"
#include "nklist.h"
#include "model/app_state.h"

#include <cwchar>
#include <initializer_list>
#include <vector>

// A media record with one stream of the type and length, listed in the project's pool (no file).
inline tMEDIA* MakeMedia(tPROJECT* project, const wchar_t* path, int32_t type, int64_t length)
{
    tMEDIA* media = Media_Construct();
    if (!media)
        return nullptr;
    std::wcsncpy(media->szPath, path, MEDIA_PATH_CHARS - 1);
    tMEDIASTREAM* stream = nullptr;
    if (NK_FAILED(Media_AddStream(media, type, &stream)) || !stream) {
        Media_Destroy(media);
        return nullptr;
    }
    stream->tLength = length;
    if (NK_FAILED(MediaPool_Insert(&project->mediaPool, media))) {
        Media_Destroy(media);
        return nullptr;
    }
    return media;
}

// Each test gets the default preferences and a new project, destroyed again with a leak check.
class ModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_Prefs = g_DefaultPrefs;
        g_PendingChanges = 0;
        // The application pool lives for the whole run; made before the count is taken.
        MediaPool_GetAppPool();
        // A large project of a test before may still have events freed behind it.
        Project_WaitForDestroys();
        m_liveBefore = Mem_GetLiveCount();
        project = Project_Create();
        ASSERT_NE(nullptr, project);
    }

    void TearDown() override
    {
        for (tNKLIST* list : m_lists)
            NkList_Destroy(list);
        m_lists.clear();
        Project_Destroy(project);
        project = nullptr;
        Project_WaitForDestroys();
        EXPECT_EQ(m_liveBefore, Mem_GetLiveCount()) << "records leaked";
        // Tests change single preferences; the next one starts from the defaults again.
        g_Prefs = g_DefaultPrefs;
    }

    tTRACK* AddTrack(int32_t type, const wchar_t* name = nullptr)
    {
        tTRACK* track = nullptr;
        EXPECT_EQ(NK_S_OK, Track_Create(&track, project, type, -1, name));
        return track;
    }

    tEVENT* AddEvent(tTRACK* track, int64_t start, int64_t length)
    {
        tEVENT* event = nullptr;
        EXPECT_EQ(NK_S_OK, Event_CreateEmpty(&event, project, track, start, length));
        return event;
    }

    // An event playing the media from the offset.
    tEVENT* AddEventWithTake(tTRACK* track, tMEDIA* media, int64_t start, int64_t length, int64_t offset = 0)
    {
        tEVENT* event = AddEvent(track, start, length);
        if (!event)
            return nullptr;
        tTAKE source{};
        source.nOffset = offset;
        source.nLength = length;
        EXPECT_EQ(NK_S_OK, Event_AddTake(project, event, media, &source, 0, 1, 1));
        return event;
    }

    // A list of pointers holding the items, freed with the fixture.
    tNKLIST* NewList(std::initializer_list<void*> items = {})
    {
        tNKLIST* list = nullptr;
        EXPECT_EQ(NK_S_OK, NkList_CreateExZ(&list, 4, 4, 4, 0, 0, nullptr, nullptr));
        if (!list)
            return nullptr;
        m_lists.push_back(list);
        for (void* item : items)
            NkList_InsertList(list, -1, &item, 1);
        return list;
    }

    LONG OwnChanges() const { return project->nOwnChanges; }
    void ClearChanges() { project->nOwnChanges = 0; g_PendingChanges = 0; }

    tPROJECT* project = nullptr;

private:
    int32_t m_liveBefore = 0;
    std::vector<tNKLIST*> m_lists;
};
