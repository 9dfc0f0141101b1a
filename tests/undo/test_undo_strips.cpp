// Mixer strip levels and pans are undo steps: each change is one step that undoes and redoes to
// the engine state it had, and a fader drag on one strip is one step back to where it began.
#include "undo_harness.h"

#include "model/bus_routing.h"
#include "model/strip_data.h"

#include <cstring>

using namespace undotest;

namespace {

// Stands in for one engine strip: the model is handed the address of the strip member, and the
// hooks use that address to find the values beside it.
struct FakeStrip {
    tMIXERSTRIP strip;
    double level;
    double input;
    tSTRIPPAN pan;
};

FakeStrip g_strips[3];

FakeStrip* FakeOf(tMIXERSTRIP* s)
{
    // Matches by address, not by kind and index, so a copy of a strip is not found. The setters
    // and getters use the result unchecked, so they must be given a strip that lives in g_strips.
    for (FakeStrip& f : g_strips)
        if (&f.strip == s)
            return &f;
    return nullptr;
}

tMIXERHOOKS Engine()
{
    tMIXERHOOKS h = {};
    // Looks a strip up by kind and index and gives null when none matches; bus 1 is found, bus 2
    // is not.
    h.pfnFindStrip = [](tPROJECT*, int32_t kind, int32_t index) -> tMIXERSTRIP* {
        for (FakeStrip& f : g_strips)
            if (f.strip.nKind == kind && f.strip.nIndex == index)
                return &f.strip;
        return nullptr;
    };
    h.pfnSetLevel = [](tMIXERSTRIP* s, double level, uint32_t) {
        FakeOf(s)->level = level;
        return NK_S_OK;
    };
    h.pfnGetLevel = [](tMIXERSTRIP* s, double* level) {
        *level = FakeOf(s)->level;
        return NK_S_OK;
    };
    h.pfnSetInputLevel = [](tMIXERSTRIP* s, double level, uint32_t) {
        FakeOf(s)->input = level;
        return NK_S_OK;
    };
    h.pfnGetInputLevel = [](tMIXERSTRIP* s, double* level) {
        *level = FakeOf(s)->input;
        return NK_S_OK;
    };
    h.pfnSetPan = [](tMIXERSTRIP* s, const tSTRIPPAN* pan, int32_t) {
        FakeOf(s)->pan = *pan;
        return NK_S_OK;
    };
    h.pfnGetPan = [](tMIXERSTRIP* s, tSTRIPPAN* pan) {
        *pan = FakeOf(s)->pan;
        return NK_S_OK;
    };
    return h;
}

// Takes level, input and pan from each strip in array order and leaves out the strip member, which
// no hook changes. The project argument is there for the state reader's signature.
std::vector<uint8_t> EngineBytes(tPROJECT*)
{
    std::vector<uint8_t> bytes;
    for (const FakeStrip& f : g_strips) {
        const uint8_t* b = reinterpret_cast<const uint8_t*>(&f.level);
        bytes.insert(bytes.end(), b, b + sizeof f.level);
        b = reinterpret_cast<const uint8_t*>(&f.input);
        bytes.insert(bytes.end(), b, b + sizeof f.input);
        b = reinterpret_cast<const uint8_t*>(&f.pan);
        bytes.insert(bytes.end(), b, b + sizeof f.pan);
    }
    return bytes;
}

tMIXERSTRIP* Master() { return &g_strips[0].strip; }
tMIXERSTRIP* Bus() { return &g_strips[1].strip; }
tMIXERSTRIP* Fx() { return &g_strips[2].strip; }

class UndoStripTest : public UndoTest {
protected:
    void SetUp() override
    {
        UndoTest::SetUp();
        // The strips are global, so their values are set afresh before each test; the drag test
        // relies on 1.0 for the master and 0.8 for the bus.
        g_strips[0] = {{STRIPKIND_MASTER, 0, nullptr}, 1.0, 1.0, {0.5, 0.5, 1.0, 0, 0.5, 0}};
        g_strips[1] = {{STRIPKIND_BUS, 1, nullptr}, 0.8, 1.0, {0.25, 0.5, 1.0, 0, 0.5, 0}};
        g_strips[2] = {{STRIPKIND_FX, 0, nullptr}, 0.6, 0.7, {0.5, 0.5, 1.0, 0, 0.5, 0}};
        tMIXERHOOKS h = Engine();
        MixerStrip_SetHooks(&h);
    }
    void TearDown() override
    {
        // The hooks go before the base class tears down, the reverse of the order in SetUp.
        MixerStrip_SetHooks(nullptr);
        UndoTest::TearDown();
    }
};

} // namespace

TEST_F(UndoStripTest, EachStripChangeIsOneStepBackToTheEngineState)
{
    // The edits hold no save calls, because the strip setters record their own undo step when the
    // last argument is 1.
    const UndoCase cases[] = {
        {"master level", EDITKIND_MASTERLEVEL,
         [](tPROJECT* p) { ASSERT_EQ(NK_S_OK, MixerStrip_SetLevel(p, Master(), 0.5, 3, STRIPDATA_MIXERWND, 1)); },
         EngineBytes, true},
        {"bus level", EDITKIND_MASTERLEVEL + 1,
         [](tPROJECT* p) { ASSERT_EQ(NK_S_OK, MixerStrip_SetLevel(p, Bus(), 0.1, 3, STRIPDATA_BUSROW, 1)); },
         EngineBytes, true},
        {"assignable effect level", EDITKIND_FXLEVEL,
         [](tPROJECT* p) { ASSERT_EQ(NK_S_OK, MixerStrip_SetLevel(p, Fx(), 0.2, 3, STRIPDATA_MIXERWND, 1)); },
         EngineBytes, true},
        {"assignable effect input level", EDITKIND_FXINPUTLEVEL,
         [](tPROJECT* p) { ASSERT_EQ(NK_S_OK, MixerStrip_SetInputLevel(p, Fx(), 0.3, 3, STRIPDATA_MIXERWND, 1)); },
         EngineBytes, true},
        {"bus pan", EDITKIND_BUSPAN,
         [](tPROJECT* p) {
             ASSERT_EQ(NK_S_OK, MixerStrip_SetPan(p, Bus(), 0.9, 0.1, 0, 0.5, 0.2, STRIPDATA_MIXERWND, 1));
         },
         EngineBytes, true},
        {"surround centre", EDITKIND_BUSSURROUNDCENTER,
         [](tPROJECT* p) { ASSERT_EQ(NK_S_OK, MixerStrip_SetSurroundCenter(p, Bus(), 0.8, STRIPDATA_MIXERWND, 1)); },
         EngineBytes, true},
    };
    for (const UndoCase& c : cases) {
        // The project is new for each case but the strips are not: SetUp runs once for the whole
        // test, so a case must not count on the levels set there.
        tPROJECT* p = NewProject();
        ASSERT_NE(nullptr, p);
        ExpectUndoRedo(p, c);
        Project_Destroy(p);
    }
}

// One drag sends many moves: they gather in the drag's first step; another strip's drag is a step of
// its own, and a change without the gesture flag records none.
TEST_F(UndoStripTest, AFaderDragIsOneStep)
{
    tPROJECT* p = NewProject();
    ASSERT_NE(nullptr, p);
    tUNDOSTACK* undo = UndoBuffer_GetUndoStack(Project_GetUndoManager(p));
    // Steps are counted from here, so the test holds whatever NewProject has already recorded.
    const uint32_t steps = UndoStack_GetRecordCount(undo);
    for (double level : {0.9, 0.7, 0.4, 0.2})
        MixerStrip_SetLevel(p, Bus(), level, 3, STRIPDATA_MIXERWND, 1);
    EXPECT_EQ(steps + 1, UndoStack_GetRecordCount(undo));
    MixerStrip_SetLevel(p, Master(), 0.3, 3, STRIPDATA_MIXERWND, 1);
    // The last argument is 0, so no step is added, and the gesture on the master is not broken
    // either: the move to 0.6 joins the step begun at 0.3, leaving two in all.
    MixerStrip_SetLevel(p, Fx(), 0.5, 3, STRIPDATA_MIXERWND, 0);
    MixerStrip_SetLevel(p, Master(), 0.6, 3, STRIPDATA_MIXERWND, 1);
    EXPECT_EQ(steps + 2, UndoStack_GetRecordCount(undo)) << "another strip's drag is its own step";

    // Undo takes the newest step first, so the master returns to 1.0, not to 0.3, before the bus
    // goes from 0.2 back to 0.8.
    ASSERT_EQ(NK_S_OK, Undo(p));
    EXPECT_EQ(1.0, g_strips[0].level) << "the master's drag goes back to where it began";
    ASSERT_EQ(NK_S_OK, Undo(p));
    EXPECT_EQ(0.8, g_strips[1].level) << "the whole bus drag goes back at once";
    EXPECT_EQ(steps, UndoStack_GetRecordCount(undo));
    // The step undone last is redone first, so this brings back the bus drag and its final 0.2
    // rather than the master's.
    ASSERT_EQ(NK_S_OK, Redo(p));
    EXPECT_EQ(0.2, g_strips[1].level) << "redo lands where the drag ended";
    Project_Destroy(p);
}
