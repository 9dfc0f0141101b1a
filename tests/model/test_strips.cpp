// A mixer strip's level, pan, solo and mute setters and its effect chain, against a stand-in engine
// that logs what it is asked: the engine call, the undo step around it, the records told and what
// external control hears.
#include "model_fixture.h"

#include <objidl.h>

#include "model/bus_routing.h"
#include "model/model_hooks.h"
#include "model/strip_data.h"
#include "model/project.h"
#include "persist/undo_buffer.h"
#include "persist/undo_ids.h"
#include "persist/undo_internal.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

// The engine hooks are lambdas without captures, stored as plain function pointers, so what they
// read and record has to live in these globals. SetUp gives each a fresh value before a test.
std::vector<std::string> g_log;
std::vector<IUnknown*> g_graph;
bool g_hasGraph;
// What the insert, remove and preset hooks answer. A test sets a failure here to see how the model
// backs out.
NKRESULT g_insertResult, g_removeResult, g_presetResult;
// Suspends minus resumes. The insert hook logs it to show the transport was stopped at that
// moment, and TearDown expects it back at 0.
int g_suspended;
tPROJECT* g_project;

// %g drops trailing zeros, so 1.0 is logged as "1" and 0.5 as "0.5"; the expected logs rely on
// that spelling.
std::string Num(double v)
{
    char text[32];
    snprintf(text, sizeof text, "%g", v);
    return text;
}

// Lowercase and without a prefix: 0x8080000 is logged as "8080000". Eight digits and the
// terminator fit the buffer.
std::string Hex(uint32_t v)
{
    char text[16];
    snprintf(text, sizeof text, "%x", v);
    return text;
}

// A plug-in of the stand-in graph: counted, named by its number.
class CFakePlugIn : public IUnknown {
public:
    // The number is 10 and up for plug-ins made by Chain, or the first field of the class id for
    // inserted ones.
    explicit CFakePlugIn(int id) : m_id(id) {}
    virtual ~CFakePlugIn() = default;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
    // The count is copied to a local first because the member is gone once the object has deleted
    // itself.
    ULONG STDMETHODCALLTYPE Release() override
    {
        ULONG left = --m_refs;
        if (!left)
            delete this;
        return left;
    }
    int m_id;
    // Starts at 1 for whoever creates it; that reference passes to g_graph when the pointer is
    // stored there.
    ULONG m_refs = 1;
    // -1 means no preset was selected yet; BusFx_GetPresetIndex is expected to report that as 0.
    int32_t m_preset = -1;
};

// The cast is unchecked, so p must be a living CFakePlugIn; anything else is undefined behaviour.
int IdOf(IUnknown* p)
{
    return static_cast<CFakePlugIn*>(p)->m_id;
}

// Stands in for a view's record and logs the kind it was made with and the code it is told.
// "record 3 10" is the bus row's record hearing code 10.
class CLoggingRecord : public CStripData {
public:
    explicit CLoggingRecord(int32_t kind) : CStripData(kind) {}
    void Notify(int32_t code) override { g_log.push_back("record " + std::to_string(m_nKind) + " " + std::to_string(code)); }
};

// The table starts zeroed, so a hook that is not assigned below stays null. Most hooks log their
// arguments before doing anything else, which makes the log's order the order of the calls.
tMIXERHOOKS FakeEngine()
{
    tMIXERHOOKS h = {};
    h.pfnSetLevel = [](tMIXERSTRIP*, double level, uint32_t mask) {
        g_log.push_back("level " + Num(level) + " " + Hex(mask));
        return NK_S_OK;
    };
    h.pfnSetInputLevel = [](tMIXERSTRIP*, double level, uint32_t mask) {
        g_log.push_back("input " + Num(level) + " " + Hex(mask));
        return NK_S_OK;
    };
    // Fixed values that mostly differ from each other, so a setter that reads the pan, changes one
    // part and writes it back shows which parts it kept.
    h.pfnGetPan = [](tMIXERSTRIP*, tSTRIPPAN* pan) {
        *pan = {0.25, 0.5, 0.0, 0.75, 0.0, 0.125};
        return NK_S_OK;
    };
    h.pfnSetPan = [](tMIXERSTRIP*, const tSTRIPPAN* p, int32_t type) {
        g_log.push_back("pan " + Num(p->x) + " " + Num(p->y) + " " + Num(p->depth) + " " + Num(p->fourth) + " " +
                        Num(p->center) + " " + Num(p->speakerMask) + " type " + std::to_string(type));
        return NK_S_OK;
    };
    // A constant type, which is why each expected pan entry ends in "type 3".
    h.pfnGetPanType = [](tMIXERSTRIP*) { return int32_t(3); };
    h.pfnSetSolo = [](tMIXERSTRIP*, int on) {
        g_log.push_back("solo " + std::to_string(on));
        return NK_S_OK;
    };
    h.pfnSetMute = [](tMIXERSTRIP*, int on) {
        g_log.push_back("mute " + std::to_string(on));
        return NK_S_OK;
    };
    h.pfnSetPostFaderFx = [](tMIXERSTRIP*, int post) {
        g_log.push_back("postfader " + std::to_string(post));
        return NK_S_OK;
    };
    // Pre-fader whatever was set before: the post-fader hook logs its request but does not change
    // this answer.
    h.pfnGetPreFaderFx = [](tMIXERSTRIP*) { return 1; };
    h.pfnHasFxGraph = [](tMIXERSTRIP*) { return g_hasGraph; };
    h.pfnGetFxCount = [](tMIXERSTRIP*, int32_t* count) {
        *count = static_cast<int32_t>(g_graph.size());
        return NK_S_OK;
    };
    // The attempt is logged before the result is chosen, so a refused insertion still shows its
    // position, the lock and the suspend depth. The lock is looked up through g_project because
    // the hook is handed only the strip.
    h.pfnFxInsert = [](tMIXERSTRIP*, const GUID& clsid, int32_t position, IUnknown** out) {
        g_log.push_back(std::string("insert at ") + std::to_string(position) +
                        (Project_HoldsLock(g_project, 1) ? " locked" : " unlocked") + " suspended " +
                        std::to_string(g_suspended));
        if (NK_FAILED(g_insertResult))
            return g_insertResult;
        auto* p = new CFakePlugIn(static_cast<int>(clsid.Data1));
        // A negative position appends; otherwise the plug-in goes in front of the one at that
        // index. With three in the chain, -1 puts it at index 3.
        g_graph.insert(position < 0 ? g_graph.end() : g_graph.begin() + position, p);
        // The chain keeps the first reference and this second one goes out to the caller, who has
        // to give it back. The insertion test checks that the count ends at 1.
        p->AddRef();
        *out = p;
        return NK_S_OK;
    };
    // The number is logged first, since the Release below may destroy the plug-in. A refused
    // removal leaves the chain as it was.
    h.pfnFxRemove = [](tMIXERSTRIP*, IUnknown* p) {
        g_log.push_back("remove " + std::to_string(IdOf(p)));
        if (NK_FAILED(g_removeResult))
            return g_removeResult;
        auto at = std::find(g_graph.begin(), g_graph.end(), p);
        if (at == g_graph.end())
            return NK_E_INVALIDARG;
        // Erased before it is released, so the chain does not hold a pointer to a destroyed
        // plug-in.
        g_graph.erase(at);
        p->Release();
        return NK_S_OK;
    };
    h.pfnFxRemoveAll = [](tMIXERSTRIP*) {
        g_log.push_back("remove all");
        for (IUnknown* p : g_graph)
            p->Release();
        g_graph.clear();
        return NK_S_OK;
    };
    // Only logs. g_graph keeps its order after a move, and later steps of a test have to index it
    // accordingly.
    h.pfnFxMove = [](tMIXERSTRIP*, IUnknown* p, int32_t offset) {
        g_log.push_back("move " + std::to_string(IdOf(p)) + " by " + std::to_string(offset));
        return NK_S_OK;
    };
    // The caller gets a reference of its own and must release it; an index outside the chain is
    // refused without touching the output.
    h.pfnFxGetAt = [](tMIXERSTRIP*, int32_t n, IUnknown** out) {
        if (n < 0 || n >= static_cast<int32_t>(g_graph.size()))
            return NK_E_INVALIDARG;
        *out = g_graph[static_cast<size_t>(n)];
        (*out)->AddRef();
        return NK_S_OK;
    };
    h.pfnFxSetGraphOption = [](tMIXERSTRIP* s, int value) {
        g_log.push_back("graph option " + std::to_string(s->nIndex) + " " + std::to_string(value));
        return NK_S_OK;
    };
    // Four presets make 0 to 3 the valid indexes, so the tests use 4 and -1 as the values just
    // outside.
    h.pfnFxGetPresetCount = [](IUnknown*, int32_t* count) {
        *count = 4;
        return NK_S_OK;
    };
    h.pfnFxSelectPreset = [](IUnknown* p, int32_t index) {
        g_log.push_back("preset " + std::to_string(index));
        // Only a plain NK_S_OK stores the preset. NK_S_FALSE is not a failure code, yet it leaves
        // the earlier preset in place.
        if (g_presetResult == NK_S_OK)
            static_cast<CFakePlugIn*>(p)->m_preset = index;
        return g_presetResult;
    };
    h.pfnFxGetPreset = [](IUnknown* p, int32_t* index) {
        *index = static_cast<CFakePlugIn*>(p)->m_preset;
        return NK_S_OK;
    };
    // Odd numbers count as enabled: of the chain 10, 11 only 11 is, and 12 alone gives none.
    h.pfnFxIsEnabled = [](tMIXERSTRIP*, IUnknown* p) { return IdOf(p) % 2 == 1; };
    h.pfnTransportSuspend = [] { ++g_suspended; };
    h.pfnTransportResume = [](int) { --g_suspended; };
    h.pfnMoveBusFxEnvelopes = [](tPROJECT*, tMIXERSTRIP*, int32_t from, int32_t to, int32_t count) {
        g_log.push_back("envelopes " + std::to_string(from) + " " + std::to_string(to) + " " + std::to_string(count));
    };
    h.pfnClearBusRowFxAutomation = [](tMIXERSTRIP*) { g_log.push_back("clear automation"); };
    h.pfnExtCtlControlChange = [](tMIXERSTRIP*, uint32_t channels, uint32_t mask, uint32_t sub) {
        g_log.push_back("control " + Hex(channels) + " " + Hex(mask) + " " + Hex(sub));
    };
    // Plays the view's part in reading a record: it takes four bytes of its own data after the
    // kind. Reading more or fewer would shift the place where the next record's kind is looked
    // for.
    h.pfnReadRecord = [](int32_t kind, IStream* stream, tMIXERSTRIP*, void* owner, CStripData** record) {
        int32_t extra = 0;
        ULONG got = 0;
        stream->Read(&extra, 4, &got);
        g_log.push_back("read " + std::to_string(kind) + " " + std::to_string(extra) +
                        (owner == g_project ? " owned" : ""));
        *record = new CLoggingRecord(kind);
        return NK_S_OK;
    };
    return h;
}

// Any data pointer is taken to be a plug-in and its number is read, so a removed plug-in must
// still be alive when the notice comes.
int32_t LogExtCtl(int32_t code, uint32_t mask, uint32_t sub, void*, void* data)
{
    g_log.push_back("ext " + std::to_string(code) + " " + Hex(mask) + " " + Hex(sub) +
                    (data ? " plug-in " + std::to_string(IdOf(static_cast<IUnknown*>(data))) : ""));
    return 0;
}

// Only the first field carries the number; the insert hook reads it back to number the new
// plug-in.
GUID PlugInClass(unsigned long id)
{
    return GUID{id, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
}

using Log = std::vector<std::string>;

// Puts the logging engine and the external control listener in place around the base fixture's
// project, and gives four strips of different kinds two logging records each.
class StripTest : public ModelTest {
protected:
    void SetUp() override
    {
        // The base fixture goes first because the lines below already use its project.
        ModelTest::SetUp();
        g_project = project;
        g_log.clear();
        g_graph.clear();
        g_hasGraph = true;
        g_insertResult = g_removeResult = g_presetResult = NK_S_OK;
        g_suspended = 0;
        // The starting point for Taken, so undo records that were there before the test are not
        // counted as its own.
        m_records = Records();
        tMIXERHOOKS engine = FakeEngine();
        MixerStrip_SetHooks(&engine);
        // The current hooks are copied, one entry is replaced in a second copy, and TearDown puts
        // the first copy back. The other model hooks therefore keep working during the test.
        m_saved = *Model_GetHooks();
        tMODELHOOKS model = m_saved;
        model.pfnExtCtlNotify = LogExtCtl;
        Model_SetHooks(&model);
        // With both kinds attached, a setter whose source is one of them shows that the other is
        // told and the source is not.
        for (tMIXERSTRIP* s : {&master, &bus, &fx, &preview}) {
            MixerStrip_AttachData(s, new CLoggingRecord(STRIPDATA_MIXERWND));
            MixerStrip_AttachData(s, new CLoggingRecord(STRIPDATA_BUSROW));
        }
    }
    void TearDown() override
    {
        for (tMIXERSTRIP* s : {&master, &bus, &fx, &preview})
            MixerStrip_DestroyData(s);
        // Gives back the chain's own references for whatever plug-ins the test left in it.
        for (IUnknown* p : g_graph)
            p->Release();
        g_graph.clear();
        Model_SetHooks(&m_saved);
        MixerStrip_SetHooks(nullptr);
        // Checked after each test in the fixture, so an early return that forgets to resume the
        // transport or close its step fails even where the test itself does not look.
        EXPECT_EQ(0, g_suspended) << "the transport is resumed";
        EXPECT_EQ(0, OpenSteps()) << "no undo step is left open";
        ModelTest::TearDown();
    }
    // Numbers run from 10 in chain order: Chain(3) gives 10, 11, 12. The plug-ins go straight into
    // g_graph, so nothing is logged.
    void Chain(int count)
    {
        for (int i = 0; i < count; ++i)
            g_graph.push_back(new CFakePlugIn(10 + i));
    }
    LONG Changes() { return project->nOwnChanges.load(); }
    tUNDOSTACK* UndoStack() { return UndoBuffer_GetUndoStack(Project_GetUndoManager(project)); }
    uint32_t Records() { return UndoStack_GetRecordCount(UndoStack()); }
    // The undo manager's nesting depth: 1 while a step is kept open for the caller, 0 when the
    // steps are closed.
    int32_t OpenSteps() { return Project_GetUndoManager(project)->nNesting; }
    // The log with what the undo history gained since the last look: "step" and the kind of the
    // one new record, or "no step".
    Log Taken()
    {
        // Works on a copy, so the undo verdict goes only into the returned log. g_log is not
        // emptied; a test clears it before its next action or the old entries show up again.
        Log log = g_log;
        const uint32_t now = Records();
        int32_t kind = 0;
        UndoStack_GetTopEditKind(UndoStack(), &kind);
        log.push_back(now == m_records ? "no step"
                      : now == m_records + 1 ? "step " + std::to_string(kind) : "steps " + std::to_string(now - m_records));
        // Moves the starting point, so a second call with no edit in between answers "no step".
        m_records = now;
        return log;
    }
    uint32_t m_records = 0;

public:
    using ModelTest::project;
    // Public because the table rows reach these through a StripTest pointer. C++ allows protected
    // access only through the test's own derived class, so the rows would not compile otherwise.
    tMIXERSTRIP master = {STRIPKIND_MASTER, 0, nullptr};
    tMIXERSTRIP bus = {STRIPKIND_BUS, 2, nullptr};
    tMIXERSTRIP fx = {STRIPKIND_FX, 1, nullptr};
    tMIXERSTRIP preview = {STRIPKIND_PREVIEW, -1, nullptr};
    tMODELHOOKS m_saved = {};
};


// Each setter, as rows: the call, then what the engine, the undo recorder, the strip's records and
// external control saw, in order. The source kind's own record is not told; source 6 keeps level and
// pan from external control, source 7 tells no record; the preview records no undo.
TEST_F(StripTest, SettersChangeTheEngineTellTheOtherRecordsAndReport)
{
    struct Row {
        const char* what;
        std::function<void(StripTest*)> call;
        Log expected;
    };
    // In the first row the source is the mixer window, kind 2, so only the kind 3 record hears
    // code 3, and the last argument 1 makes an undo step. In the stereo pan row 0.1 0.2 0.3 0.4
    // 0.5 reaches the engine as 0.1 0.2 1 0.3 0.4 0.5: a depth of 1 is put in third place. The
    // surround centre row replaces only the 0.9 and the depth; the other four values come from the
    // get-pan hook.
    const Row rows[] = {
        {"bus level from the mixer window, dragged",
         [](StripTest* t) { MixerStrip_SetLevel(t->project, &t->bus, 0.5, 3, STRIPDATA_MIXERWND, 1); },
         {"level 0.5 3", "record 3 3", "ext 4 10000 8080000", "step 159"}},
        {"master level without a gesture, from a surface",
         [](StripTest* t) { MixerStrip_SetLevel(t->project, &t->master, 1, 0xFFFFFFFF, STRIPSOURCE_NOEXTCTL, 0); },
         {"level 1 ffffffff", "record 2 3", "record 3 3", "no step"}},
        {"assignable effect level",
         [](StripTest* t) { MixerStrip_SetLevel(t->project, &t->fx, 0.25, 1, STRIPDATA_BUSROW, 1); },
         {"level 0.25 1", "record 2 3", "ext 4 10000 8080000", "step 325"}},
        {"preview level records no undo",
         [](StripTest* t) { MixerStrip_SetLevel(t->project, &t->preview, 0.75, 3, STRIPDATA_NONOTIFY, 1); },
         {"level 0.75 3", "ext 4 10000 8080000", "no step"}},
        {"assignable effect input level",
         [](StripTest* t) { MixerStrip_SetInputLevel(t->project, &t->fx, 0.5, 3, STRIPDATA_MIXERWND, 1); },
         {"input 0.5 3", "record 3 4", "step 357"}},
        {"bus pan in stereo",
         [](StripTest* t) { MixerStrip_SetPan(t->project, &t->bus, 0.1, 0.2, 0.3, 0.4, 0.5, 0, 1); },
         {"pan 0.1 0.2 1 0.3 0.4 0.5 type 3", "record 2 10", "record 3 10",
          "ext 4 10000 8100000", "step 552"}},
        {"surround centre keeps the other pan values and always reports",
         [](StripTest* t) { MixerStrip_SetSurroundCenter(t->project, &t->bus, 0.9, STRIPSOURCE_NOEXTCTL, 1); },
         {"pan 0.25 0.5 1 0.75 0.9 0.125 type 3", "record 2 10",
          "record 3 10", "ext 4 10000 8100000", "step 554"}},
        {"solo whatever the source",
         [](StripTest* t) { MixerStrip_SetSolo(t->project, &t->bus, 1, STRIPSOURCE_NOEXTCTL); },
         {"solo 1", "record 2 7", "record 3 7", "ext 4 10000 10000", "no step"}},
        {"mute",
         [](StripTest* t) { MixerStrip_SetMute(t->project, &t->bus, 0, STRIPDATA_BUSROW); },
         {"mute 0", "record 2 5", "ext 4 10000 8010000", "no step"}},
    };
    for (const Row& row : rows) {
        // The rows share one fixture, so the log is emptied for each; Taken moves the undo
        // starting point itself.
        g_log.clear();
        row.call(this);
        EXPECT_EQ(row.expected, Taken()) << row.what;
    }

    // The master of a 5.1 project reports its controls as control changes; pan is a surround pan.
    ASSERT_EQ(NK_S_OK, BusModel_SetMasterMode(project, 2, 6));
    g_log.clear();
    // Changing the master mode may leave undo records of its own, so the starting point is taken
    // again after it.
    m_records = Records();
    // Both calls go into one log and one verdict. The level passes 0 for undo and the pan passes
    // 1, so the single step is the pan's: 553 here, where the stereo row had 552. The source told
    // no record, so no record entries appear.
    MixerStrip_SetLevel(project, &master, 0.5, 3, STRIPDATA_NONOTIFY, 0);
    MixerStrip_SetPan(project, &bus, 0, 0, 0, 0, 0, STRIPDATA_NONOTIFY, 1);
    EXPECT_EQ((Log{"level 0.5 3", "control 3 10000 8080000", "pan 0 0 1 0 0 0 type 3", "ext 4 10000 8100000", "step 553"}),
              Taken());
}

TEST_F(StripTest, EffectsBeforeOrAfterTheFader)
{
    // NK_S_FALSE comes back without an engine call, which the empty log below confirms.
    EXPECT_EQ(NK_S_FALSE, MixerStrip_SetFxPostFader(project, &fx, 1)) << "an assignable effect has no fader position";
    EXPECT_FALSE(MixerStrip_IsFxPostFader(&fx));
    EXPECT_TRUE(g_log.empty());
    EXPECT_FALSE(MixerStrip_IsFxPostFader(&bus)) << "the engine answers pre-fader";
    // The engine says pre-fader, so the toggle asks for 1.
    EXPECT_EQ(NK_S_OK, MixerStrip_TogglePostFaderFx(project, &bus));
    EXPECT_EQ((Log{"postfader 1", "ext 4 10000 10000"}), g_log);
}

// Inserting at the end of three plug-ins moves the envelopes as an insertion at position 3 of 4,
// inside one undo step, under the exclusive lock and with the transport suspended.
TEST_F(StripTest, InsertingAnEffectMovesItsEnvelopesAndIsOneStep)
{
    Chain(3);
    project->nOwnChanges = 0;
    ASSERT_EQ(NK_S_OK, BusFx_Insert(project, &bus, PlugInClass(7), -1, 1, 1));
    // "envelopes -1 3 4" reads as from nowhere, to place 3, with 4 plug-ins after the insertion.
    // The engine still gets the caller's -1; only the envelope move needs the real place.
    EXPECT_EQ((Log{"insert at -1 locked suspended 1", "envelopes -1 3 4",
                   "ext 5 20000 2 plug-in 7", "step 216"}),
              Taken());
    EXPECT_EQ(4u, g_graph.size());
    EXPECT_EQ(7, IdOf(g_graph[3]));
    EXPECT_EQ(1u, static_cast<CFakePlugIn*>(g_graph[3])->m_refs) << "the new plug-in's count is given back";
    EXPECT_TRUE(Changes() & PRJCHG_BUSFX);

    // Into place 1, for an assignable effect, without undo or notice.
    g_log.clear();
    project->nOwnChanges = 0;
    ASSERT_EQ(NK_S_OK, BusFx_Insert(project, &fx, PlugInClass(8), 1, 0, 0));
    // Place 1 is passed through as it is, and the count is 5 because the chain already held four.
    // The log is compared without Taken since no undo was asked for.
    EXPECT_EQ((Log{"insert at 1 locked suspended 1", "envelopes -1 1 5"}), g_log);
    EXPECT_EQ(0, Changes());

    // The engine refuses: its code, the step abandoned, the change word untouched.
    g_log.clear();
    g_insertResult = NK_E_OUTOFMEMORY;
    // After a refusal the envelopes stay where they are and external control hears nothing; only
    // the attempt itself is in the log.
    EXPECT_EQ(NK_E_OUTOFMEMORY, BusFx_Insert(project, &master, PlugInClass(9), 0, 1, 1));
    EXPECT_EQ((Log{"insert at 0 locked suspended 1", "no step"}), Taken());
    EXPECT_EQ(0, Changes());

    // No graph: nothing to do.
    g_hasGraph = false;
    g_log.clear();
    // Answered before the insert hook is reached, so the failure still set in g_insertResult plays
    // no part.
    EXPECT_EQ(NK_S_FALSE, BusFx_Insert(project, &bus, PlugInClass(9), 0, 1, 1));
    EXPECT_TRUE(g_log.empty());
}

TEST_F(StripTest, ReplacingRemovingAndMovingEffects)
{
    Chain(3);
    // Plug-in 11. The chain holds the only lasting reference, so this pointer must not be used
    // after the replacement.
    IUnknown* second = g_graph[1];
    // A replacement is a removal and an insertion in the same place: the envelopes close up over 2
    // plug-ins, then open again at place 1 of 3. Both fall into one undo step, and external
    // control gets one notice, naming the new plug-in.
    ASSERT_EQ(NK_S_OK, BusFx_Replace(project, &bus, second, 1, PlugInClass(20), 1, 1));
    EXPECT_EQ((Log{"remove 11", "envelopes 1 -1 2", "insert at 1 locked suspended 1",
                   "envelopes -1 1 3", "ext 5 200000 2 plug-in 20", "step 216"}),
              Taken());
    EXPECT_EQ(20, IdOf(g_graph[1]));

    g_log.clear();
    IUnknown* first = g_graph[0];
    // The notice is sent after the chain has let go and still reads the plug-in's number, so the
    // test holds a reference of its own until the log is checked.
    first->AddRef();
    ASSERT_EQ(NK_S_OK, BusFx_Remove(project, &bus, first, 0, 1, 1));
    EXPECT_EQ((Log{"remove 10", "envelopes 0 -1 3", "ext 5 40000 2 plug-in 10", "step 216"}),
              Taken());
    first->Release();

    // A failing removal with both flags leaves no open step and no suspended transport.
    g_log.clear();
    g_removeResult = NK_E_FAIL;
    EXPECT_EQ(NK_E_FAIL, BusFx_Remove(project, &bus, g_graph[0], 0, 1, 1));
    EXPECT_EQ((Log{"remove 20", "no step"}), Taken());
    g_removeResult = NK_S_OK;

    // A removal that keeps its step open for the caller, and the one that closes it.
    g_log.clear();
    IUnknown* a = g_graph[0];
    a->AddRef();
    // The last two arguments open and close the undo step. With 1, 0 the step stays open for the
    // calls that follow; the removal with 0, 1 further down closes it.
    ASSERT_EQ(NK_S_OK, BusFx_Remove(project, &bus, a, 0, 1, 0));
    EXPECT_EQ(1, OpenSteps());
    // The last reference goes here and plug-in 20 is destroyed. The chain is now 12 alone, which
    // is what g_graph[0] means in the move below.
    a->Release();
    ASSERT_EQ(NK_S_OK, BusFx_Move(project, &bus, g_graph[0], 0, 1, 0));
    EXPECT_EQ(1, OpenSteps()) << "a move without undo leaves the step alone";
    // Added behind the engine's back, so no insertion is logged. The logged move did not reorder
    // the chain, so 12 is still at 0 and 30 lands at 1.
    g_graph.push_back(new CFakePlugIn(30));
    IUnknown* b = g_graph[1];
    b->AddRef();
    ASSERT_EQ(NK_S_OK, BusFx_Remove(project, &bus, b, 1, 0, 1));
    b->Release();
    // Three calls and one step: the removal of 20 from 2 plug-ins, the move of 12 from place 0 to
    // 1, and the removal of 30 from place 1 of 2. Each removal logs the count left in the chain
    // plus the one removed only after the first case above; here the closing call ends the shared
    // step.
    EXPECT_EQ((Log{"remove 20", "envelopes 0 -1 2", "ext 5 40000 2 plug-in 20",
                   "envelopes 0 1 1", "move 12 by 1", "ext 5 10000 40002 plug-in 12", "remove 30",
                   "envelopes 1 -1 2", "ext 5 40000 2 plug-in 30", "step 216"}),
              Taken());

    // Clearing the chain clears the row's effect automation first.
    g_log.clear();
    project->nOwnChanges = 0;
    // One notice covers the whole chain and names no plug-in, since none is left to name.
    ASSERT_EQ(NK_S_OK, BusFx_RemoveAll(project, &bus, 1));
    EXPECT_EQ((Log{"clear automation", "remove all", "ext 4 200000 4", "step 216"}), Taken());
    EXPECT_TRUE(g_graph.empty());
    EXPECT_TRUE(Changes() & PRJCHG_BUSFX);
}

TEST_F(StripTest, PresetsAndEnabledPlugIns)
{
    Chain(2);
    IUnknown* p = g_graph[0];
    EXPECT_EQ(0, BusFx_GetPresetIndex(p)) << "no preset yet counts as 0";
    // The index is checked against the count of 4 before the plug-in is asked, so neither this
    // call nor the one with -1 leaves a log entry.
    EXPECT_EQ(NK_S_FALSE, BusFx_SelectPreset(project, &bus, p, 4, 1, 1)) << "past the presets";
    EXPECT_EQ(NK_S_FALSE, BusFx_SelectPreset(project, &bus, p, -1, 1, 1));
    EXPECT_EQ((Log{"no step"}), Taken());
    g_log.clear();
    ASSERT_EQ(NK_S_OK, BusFx_SelectPreset(project, &bus, p, 2, 1, 1));
    EXPECT_EQ((Log{"preset 2", "ext 5 10000 20002 plug-in 10", "step 216"}), Taken());
    EXPECT_EQ(2, BusFx_GetPresetIndex(p));
    g_log.clear();
    // Not a failure code, but still not a change: the request is logged, and there is no notice
    // and no undo step.
    g_presetResult = NK_S_FALSE;
    EXPECT_EQ(NK_S_FALSE, BusFx_SelectPreset(project, &bus, p, 1, 1, 0)) << "the plug-in's answer";
    EXPECT_EQ((Log{"preset 1", "no step"}), Taken());

    EXPECT_TRUE(BusFx_AnyEnabled(&bus)) << "plug-in 11 is enabled";
    for (IUnknown* q : g_graph)
        q->Release();
    // The assignment drops the old pointers without releasing them, which is why the loop above
    // gave their references back first.
    g_graph = {new CFakePlugIn(12)};
    EXPECT_FALSE(BusFx_AnyEnabled(&bus));
    g_hasGraph = false;
    EXPECT_FALSE(BusFx_AnyEnabled(&bus));

    // Only strips with plug-ins get the negated preference.
    g_hasGraph = true;
    g_log.clear();
    tNKLIST* list = nullptr;
    ASSERT_EQ(NK_S_OK, NkList_CreateExZ(&list, 4, 4, 4, 0, 0, nullptr, nullptr));
    tMIXERSTRIP* strips[] = {&bus, &fx};
    NkList_InsertList(list, -1, strips, 2);
    // The preference is turned into its logical opposite: 0 sets option 1, and any nonzero value
    // such as 5 sets option 0. The strips are visited in list order, the bus with index 2 before
    // the effect with index 1.
    MixerStrip_ApplyGraphPreference(list, 0);
    MixerStrip_ApplyGraphPreference(list, 5);
    EXPECT_EQ((Log{"graph option 2 1", "graph option 1 1", "graph option 2 0", "graph option 1 0"}), g_log);
    for (IUnknown* q : g_graph)
        q->Release();
    g_graph.clear();
    g_log.clear();
    MixerStrip_ApplyGraphPreference(list, 0);
    EXPECT_TRUE(g_log.empty()) << "no strip has plug-ins";
    NkList_Destroy(list);
}

// A stream holds a record's kind and the view's own data after it; the view reads that and the record
// is attached in place of the strip's record of that kind.
TEST_F(StripTest, RecordsAreReadBackFromAStream)
{
    IStream* stream = nullptr;
    ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &stream));
    // A mixer-window record is the window's to read (the bus track row is the document's own).
    const int32_t words[] = {STRIPDATA_MIXERWND, 42, 5};
    ULONG put = 0;
    stream->Write(words, sizeof words, &put);
    // Half of a four-byte kind, so the third read below runs out of data in the middle of it.
    stream->Write("xy", 2, &put);
    stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr);
    CStripData* old = MixerStrip_FindData(&bus, STRIPDATA_MIXERWND);
    // The model takes the kind, 2, and the hook takes the 42, which leaves the stream at the 5.
    // "owned" shows that the project was passed on as the owner.
    ASSERT_EQ(NK_S_OK, MixerStrip_ReadData(stream, &bus, project));
    EXPECT_EQ((Log{"read 2 42 owned"}), g_log);
    CStripData* now = MixerStrip_FindData(&bus, STRIPDATA_MIXERWND);
    // The old pointer is only compared, not followed, because the new record has taken its place.
    EXPECT_NE(old, now);
    EXPECT_EQ(&bus, now->m_pStrip);
    g_log.clear();
    // Only the kind's four bytes are consumed for an unknown kind, and the hook is not called. The
    // strip keeps the record it has.
    EXPECT_EQ(NK_S_OK, MixerStrip_ReadData(stream, &bus, project)) << "kind 5 is read and skipped";
    EXPECT_TRUE(g_log.empty());
    EXPECT_EQ(now, MixerStrip_FindData(&bus, STRIPDATA_MIXERWND));
    EXPECT_EQ(NK_E_BADDATA, MixerStrip_ReadData(stream, &bus, project)) << "a kind cut short";
    stream->Release();
    EXPECT_EQ(NK_E_INVALIDARG, MixerStrip_ReadData(nullptr, &bus, project));
}

// Without an engine the setters still tell the records, and there is no graph to change.
TEST_F(StripTest, WithoutAnEngineNothingChangesButTheRecordsHear)
{
    MixerStrip_SetHooks(nullptr);
    // A missing engine is not an error: the call succeeds, and the record that is not the source
    // and external control are told as usual.
    EXPECT_EQ(NK_S_OK, MixerStrip_SetLevel(project, &bus, 0.5, 3, STRIPDATA_BUSROW, 1));
    EXPECT_EQ((Log{"record 2 3", "ext 4 10000 8080000"}), g_log);
    // g_hasGraph is still true here, but without hooks there is nobody to ask, so the strip counts
    // as having no graph.
    EXPECT_EQ(NK_S_FALSE, BusFx_Insert(project, &bus, PlugInClass(1), -1, 1, 1));
    EXPECT_FALSE(BusFx_AnyEnabled(&bus));
    EXPECT_TRUE(MixerStrip_IsFxPostFader(&bus));
    EXPECT_EQ(NK_E_INVALIDARG, MixerStrip_SetMute(project, nullptr, 1, 0));
}

} // namespace
