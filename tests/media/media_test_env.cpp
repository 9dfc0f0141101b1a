/*
 * Sets up and clears the state the media tests share. The hooks handed to Media_SetServices append
 * to the global vectors or compare with g_Previewing, so a test drives the media code and then
 * reads what was posted.
 */
#include "media_test_env.h"

#include <string.h>
#include <wchar.h>

namespace mediatest {

std::vector<Posted> g_Posted;
std::vector<NKRESULT> g_ErrorBoxes;
const tMEDIASTREAM* g_Previewing;

namespace {
void Post(UINT m, WPARAM w, LPARAM l)
{
    g_Posted.push_back({m, w, l});
}
void ErrorBox(int32_t, NKRESULT code)
{
    g_ErrorBoxes.push_back(code);
}
int Previewing(const tMEDIASTREAM* s)
{
    return s == g_Previewing;
}
} // namespace

void MediaTest::SetUp()
{
    MediaPool_CloseAppPool();
    g_Posted.clear();
    g_ErrorBoxes.clear();
    g_Previewing = nullptr;
    g_UIThreadId = GetCurrentThreadId();
    g_PendingChanges = 0;
    tMEDIASERVICES sv = {};
    sv.pfnPostToMainFrame = Post;
    sv.pfnErrorBox = ErrorBox;
    sv.pfnTransportIsPreviewing = Previewing;
    Media_SetServices(&sv);
    // Counted after the old pool is closed, so what that pool held is not in it.
    m_liveAtStart = Mem_GetLiveCount();
}

void MediaTest::TearDown()
{
    MediaPool_CloseAppPool();
    Media_SetServices(nullptr);
}

tMEDIA* MakeRecord(const wchar_t* path)
{
    tMEDIA* m = Media_Construct();
    if (m)
        wcsncpy(m->szPath, path, MEDIA_PATH_CHARS - 1);
    return m;
}

} // namespace mediatest
