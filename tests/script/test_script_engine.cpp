// Scripts through the platform's engines on a thread of their own: every call of the script into our
// objects lands on the caller's thread, errors come back with their line and column, and a script
// that runs on and on is stopped, by request or by Esc, whether or not it calls us.
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>

#include <atomic>
#include <string>
#include <thread>

#include "script/script_engine.h"
#include "script/script_host.h"

namespace {

// A small object as scripts see the application: Tick() counts calls and answers the count, and
// Thread() answers the id of the thread the call runs on.
class CProbe final : public IDispatch {
public:
    // Read again 100 ms after a stopped run, so a late call from another thread has to be
    // countable without a data race.
    std::atomic<LONG> ticks{0};
    // Invoke writes it on whatever thread the call arrives, and the tests read it after the run
    // has returned.
    DWORD lastThread = 0;

    // A refused interface still sets the out pointer to null, as COM requires.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (iid == IID_IUnknown || iid == IID_IDispatch) {
            *out = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The probe lives on the test's stack, so a count of 0 deletes nothing. The count starts at 1
    // for the test itself, and a run that let go of all its references brings it back to 1.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --m_refs; }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override
    {
        *n = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    // Names match without regard to case, as VBScript needs. The result looks at the first name
    // alone, which is the member; any further names would be those of arguments.
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override
    {
        for (UINT i = 0; i < count; ++i)
            ids[i] = !lstrcmpiW(names[i], L"Tick") ? 1 : !lstrcmpiW(names[i], L"Thread") ? 2 : DISPID_UNKNOWN;
        return ids[0] == DISPID_UNKNOWN ? DISP_E_UNKNOWNNAME : S_OK;
    }
    // The call flags are ignored, so a member read as a property and one called as a method act
    // alike. A script that drops the value may pass no result, so each write checks for null.
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                                     UINT*) override
    {
        lastThread = GetCurrentThreadId();
        if (result)
            VariantInit(result);
        if (id == 1) {
            // The value of this very increment is kept, so the answer is right even if another
            // call counts in between.
            LONG n = ++ticks;
            if (result) {
                V_VT(result) = VT_I4;
                V_I4(result) = n;
            }
            return S_OK;
        }
        if (id == 2) {
            if (result) {
                V_VT(result) = VT_I4;
                V_I4(result) = static_cast<LONG>(lastThread);
            }
            return S_OK;
        }
        return DISP_E_MEMBERNOTFOUND;
    }
    LONG refs() const { return m_refs; }

private:
    LONG m_refs = 1;
};

class ScriptEngineTest : public ::testing::Test {
protected:
    // OleInitialize makes the test's thread a single-threaded apartment, where calls from another
    // thread arrive through the message queue. TearDown balances it on the same thread.
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr))); }
    void TearDown() override { OleUninitialize(); }
};

TEST_F(ScriptEngineTest, CallsOfTheScriptRunOnTheCallersThread)
{
    struct Case {
        const char* what;
        int32_t language;
        const wchar_t* text;
    } cases[] = {
        {"jscript", SCRIPTLANG_JSCRIPT, L"for (var i = 0; i < 5; i++) Tovin.Tick();\nTovin.Thread();\n"},
        {"vbscript", SCRIPTLANG_VBSCRIPT, L"Dim i\nFor i = 1 To 5\n  Tovin.Tick\nNext\nTovin.Thread\n"},
    };
    for (const Case& c : cases) {
        CProbe probe;
        tSCRIPTERROR error;
        EXPECT_EQ(S_OK, ScriptEngine_Run(c.language, c.text, &probe, &error)) << c.what;
        EXPECT_EQ(5, probe.ticks.load()) << c.what;
        EXPECT_EQ(GetCurrentThreadId(), probe.lastThread) << c.what << ": the object is called where it lives";
        EXPECT_EQ(1, probe.refs()) << c.what << ": the engine let go of the object";
        EXPECT_FALSE(ScriptEngine_IsRunning());
    }
}

TEST_F(ScriptEngineTest, ErrorsComeBackWithTheirLineAndColumn)
{
    struct Case {
        const char* what;
        int32_t language;
        const wchar_t* text;
        uint32_t line;
        // Columns count from 1: the stray semicolon of "var y = ;" is character 9. The unfinished
        // "x = 1 +" has 7 characters, and its error lies just past them at 8.
        int32_t column;
        int ticks;   // calls made before the error
    } cases[] = {
        {"jscript syntax", SCRIPTLANG_JSCRIPT, L"Tovin.Tick();\nvar y = ;\n", 2, 9, 0},
        {"jscript throw", SCRIPTLANG_JSCRIPT, L"Tovin.Tick();\n  throw new Error('boom');\n", 2, 3, 1},
        {"jscript unknown member", SCRIPTLANG_JSCRIPT, L"Tovin.Tick();\nTovin.Tick();\nTovin.NoSuch();\n", 3, 1, 2},
        {"vbscript syntax", SCRIPTLANG_VBSCRIPT, L"Tovin.Tick\nDim x\nx = 1 +\n", 3, 8, 0},
        {"vbscript raise", SCRIPTLANG_VBSCRIPT, L"Tovin.Tick\nErr.Raise 5, \"here\", \"boom\"\n", 2, 1, 1},
    };
    for (const Case& c : cases) {
        CProbe probe;
        tSCRIPTERROR error;
        EXPECT_EQ(SCRIPT_E_SCRIPT, ScriptEngine_Run(c.language, c.text, &probe, &error)) << c.what;
        EXPECT_EQ(c.line, error.line) << c.what;
        EXPECT_EQ(c.column, error.column) << c.what;
        EXPECT_FALSE(error.text.empty()) << c.what;
        EXPECT_EQ(c.ticks, probe.ticks.load()) << c.what << ": a syntax error runs nothing";
    }
}

TEST_F(ScriptEngineTest, ALongScriptIsStoppedWhetherOrNotItCallsUs)
{
    struct Case {
        const char* what;
        int32_t language;
        const wchar_t* text;
        // True posts an Esc key to the thread that runs the script; false calls ScriptEngine_Stop
        // from the other thread.
        bool byEscape;
    } cases[] = {
        {"a loop that calls us, stopped by request", SCRIPTLANG_JSCRIPT, L"while (true) Tovin.Tick();\n", false},
        {"a loop that calls us, stopped by Esc", SCRIPTLANG_VBSCRIPT, L"Do While True\n  Tovin.Tick\nLoop\n", true},
        {"a loop of its own", SCRIPTLANG_JSCRIPT, L"var i = 0;\nwhile (true) { i++; }\n", false},
        {"a loop that catches our refusals", SCRIPTLANG_JSCRIPT,
         L"while (true) { try { Tovin.Tick(); } catch (e) {} }\n", true},
    };
    for (const Case& c : cases) {
        CProbe probe;
        tSCRIPTERROR error;
        // Taken here because inside the lambda the same call would name the stopper's own thread.
        const DWORD thread = GetCurrentThreadId();
        std::thread stopper([&] {
            // From the run's start: on a loaded machine this thread may get there first, and a stop
            // asked while nothing runs stops nothing.
            const DWORD begin = GetTickCount();
            // The unsigned difference stays right when the tick count wraps. The limit of 20
            // seconds lets the thread end even if no run is ever seen.
            while (!ScriptEngine_IsRunning() && GetTickCount() - begin < 20000)
                Sleep(5);
            Sleep(400);
            if (c.byEscape)
                PostThreadMessageW(thread, WM_KEYDOWN, VK_ESCAPE, 0);
            else
                ScriptEngine_Stop();
        });
        const DWORD start = GetTickCount();
        EXPECT_EQ(SCRIPT_E_STOPPED, ScriptEngine_Run(c.language, c.text, &probe, &error)) << c.what;
        // The lambda holds c and thread by reference, so it must have ended before this pass of
        // the loop does. Destroying a std::thread that was not joined would also end the program.
        stopper.join();
        EXPECT_LT(GetTickCount() - start, 20000u) << c.what;
        EXPECT_FALSE(ScriptEngine_IsRunning()) << c.what;
        // Two readings 100 ms apart: a script that was still looping would raise the count between
        // them.
        const LONG ticks = probe.ticks.load();
        Sleep(100);
        EXPECT_EQ(ticks, probe.ticks.load()) << c.what << ": nothing reaches our objects after the stop";
    }
    EXPECT_FALSE(ScriptEngine_Stop()) << "nothing runs";
    // The engines still serve a run after one was ended.
    CProbe probe;
    tSCRIPTERROR error;
    EXPECT_EQ(S_OK, ScriptEngine_Run(SCRIPTLANG_JSCRIPT, L"Tovin.Tick();", &probe, &error));
    EXPECT_EQ(1, probe.ticks.load());
}

} // namespace
