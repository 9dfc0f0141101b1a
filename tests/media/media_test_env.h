// Common set-up of the media tests: a clean application pool and service hooks that record.
#pragma once

#include "framework/mem.h"
#include "media/media.h"
#include "model/app_state.h"

#include <gtest/gtest.h>

#include <vector>

namespace mediatest {

struct Posted {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

extern std::vector<Posted> g_Posted;
extern std::vector<NKRESULT> g_ErrorBoxes;
extern const tMEDIASTREAM* g_Previewing;

// Each test starts with no application pool, the UI thread being this one and the hooks set.
class MediaTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // A stand-in project: pools only compare their owner with null.
    tPROJECT* FakeProject() { return reinterpret_cast<tPROJECT*>(&m_projectTag); }
    int32_t m_liveAtStart = 0;

private:
    int m_projectTag = 0;
};

// A record with a path and no file behind it, as the pools hold it.
tMEDIA* MakeRecord(const wchar_t* path);

} // namespace mediatest
