#include "model/ripple.h"

#include "model/model_util.h"
#include "nklist.h"

#include <cstring>

NKRESULT Ripple_Init(tRIPPLESTATE* state)
{
    std::memset(state, 0, sizeof(*state));
    constexpr uint32_t flags = NKLIST_NOSHRINK | NKLIST_ZEROFILL;
    NKRESULT hr = Model_CreateList(&state->pTracks, 4, 16, 16, flags);
    if (NK_SUCCEEDED(hr))
        hr = Model_CreateList(&state->pStayEvents, 8, 16, 16, flags);
    if (NK_SUCCEEDED(hr))
        hr = Model_CreateList(&state->pFollowEvents, 8, 16, 16, flags);
    if (NK_FAILED(hr))
        Ripple_Free(state);
    return hr;
}

void Ripple_Free(tRIPPLESTATE* state)
{
    NkList_Destroy(state->pTracks);
    NkList_Destroy(state->pStayEvents);
    NkList_Destroy(state->pFollowEvents);
    std::memset(state, 0, sizeof(*state));
}
