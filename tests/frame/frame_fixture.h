// A frame window under test: created as start-up creates it, torn down as shutdown does, with the
// error and message boxes recorded instead of shown.
#pragma once

#include <windows.h>
#include <ole2.h>
#include <shlobj.h>
#include <string.h>

#include <windows.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jobs.h"
#include "shell/app_loop.h"
#include "shell/mainframe.h"
#include "transport/transport.h"

struct tBOXRECORD {
    int context;
    NKRESULT result;
    std::wstring detail;
    int fromLast;
    bool covered;       // a modal cover was up when the box came
};


// A data object of the shell's kind that holds file names (CF_HDROP).
class CFileData final : public IDataObject {
public:
    explicit CFileData(std::vector<std::wstring> paths) : m_paths(std::move(paths)) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (iid == IID_IUnknown || iid == IID_IDataObject) {
            *out = this;
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --m_refs; }
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override
    {
        if (format->cfFormat != CF_HDROP || !(format->tymed & TYMED_HGLOBAL))
            return DV_E_FORMATETC;
        std::wstring names;
        for (const std::wstring& p : m_paths)
            names += p + L'\0';
        names += L'\0';
        const size_t bytes = sizeof(DROPFILES) + names.size() * sizeof(wchar_t);
        HGLOBAL memory = GlobalAlloc(GHND, bytes);
        auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
        drop->pFiles = sizeof(DROPFILES);
        drop->fWide = TRUE;
        memcpy(reinterpret_cast<uint8_t*>(drop) + sizeof(DROPFILES), names.data(), names.size() * sizeof(wchar_t));
        GlobalUnlock(memory);
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = memory;
        medium->pUnkForRelease = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }
    int refs() const { return m_refs; }

private:
    std::vector<std::wstring> m_paths;
    int m_refs = 1;
};

class CMidiSyncEngine;

// The frame's MIDI sync engine made anew over a loopback pair of that name (both ports available
// and on), and the one of start-up given back (with no loopback) when it goes.
class CLoopbackSyncEngine {
public:
    explicit CLoopbackSyncEngine(const wchar_t* name);
    ~CLoopbackSyncEngine();
    CLoopbackSyncEngine(const CLoopbackSyncEngine&) = delete;
    CLoopbackSyncEngine& operator=(const CLoopbackSyncEngine&) = delete;
    CMidiSyncEngine* get() const { return m_engine; }

private:
    CMidiSyncEngine* m_engine = nullptr;
    int32_t m_out = -1, m_in = -1;
    int m_oldOut = 0, m_oldIn = 0;
};

class FrameTest : public ::testing::Test {
public:
    // The recording error box and the answering message box (the suite's set-up installs them).
    static void InstallBoxHooks();

protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Dispatches waiting messages until none came for a short while.
    static void Pump(DWORD quietMs = 30);
    // Dispatches messages until the condition holds or the time is up; the condition's last answer.
    template <class F>
    static bool PumpUntil(F condition, DWORD timeoutMs = 30000)
    {
        DWORD start = GetTickCount();
        while (!condition()) {
            if (GetTickCount() - start > timeoutMs)
                return condition();
            PumpOnce(10);
        }
        return true;
    }
    static void PumpOnce(DWORD waitMs);
    // Pumps as the main loop does, the transport's periodic callback included, until the condition
    // holds or the time is up.
    template <class F>
    static bool PumpPolling(F&& done, DWORD timeoutMs)
    {
        const DWORD start = GetTickCount();
        while (GetTickCount() - start < timeoutMs) {
            PumpOnce(10);
            if (g_Periodic.fn == Transport_PollPosition && static_cast<int32_t>(GetTickCount() - g_Periodic.due) >= 0) {
                g_Periodic.due = GetTickCount() + g_Periodic.period;
                g_Periodic.fn(g_Periodic.data);
            }
            if (done())
                return true;
        }
        return false;
    }
    // A right click at a client point of a window as Windows delivers it: the hit test, the press,
    // the release.
    static void RightClickAt(HWND window, int x, int y)
    {
        POINT s = {x, y};
        ClientToScreen(window, &s);
        SendMessageW(window, WM_NCHITTEST, 0, MAKELPARAM(s.x, s.y));
        SendMessageW(window, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(x, y));
        SendMessageW(window, WM_RBUTTONUP, 0, MAKELPARAM(x, y));
    }
    // Closes the frame the way the user does and runs the shutdown of its side; the quit code.
    int CloseFrame();

public:
    static std::vector<tBOXRECORD> s_Boxes;
    static std::vector<std::wstring> s_Questions;
    static int s_Answer;          // the button the message box answers
    static int s_QuitCode;        // the WM_QUIT code seen by the pump, -1 none

    HWND frame_ = nullptr;
};
