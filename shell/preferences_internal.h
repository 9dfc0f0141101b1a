// The Preferences sheet's context and page tables, and the operations its page sources share: the
// fields, the common page procedure and the sheet (preferences.cpp), and one source per page group.
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <ocidl.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "framework/dibpixel.h"
#include "include/prefs.h"
#include "nkhelp.h"
#include "render/cd.h"
#include "shell/preferences.h"
#include "shell/keyboard_page.h"

enum : uint32_t {
    CHG_AUDIO = 0x1,  // the pending-audio flag
    CHG_VIDEO = 0x2,  // the video-changed flag
};

// The sheet context all pages share.
struct tPREFSHEETCTX {
    tPREFS* work = nullptr;
    tPREFS* live = nullptr;
    bool changed = false;
    bool applied = false;
    bool centreOnce = false;
    bool initialising = false;
    bool pendingAudio = false;
    bool videoChanged = false;
    int displayTrack = 0;
    int displayEnvelope = 0;
    uint32_t ramMaxMB = 0;
    std::vector<const tPREFDESC*> internalRows;
    std::vector<const tPREFDESC*> filtered;
    tKEYBOARDPAGEHOST keyHost = {};
    // The MIDI page's port flags until they are applied.
    int midiFlags[2][128] = {};
    bool portsChanged = false;
    bool midiReady = false;
    bool syncChanged = false;
    bool advanced = false;   // opened with Shift: the Internal page, the drivers' advanced mode
    // The working copy as the advanced sync sheet found it: its Cancel goes back to this.
    tPREFS* advancedSnapshot = nullptr;
    HWND sheet = nullptr;
    tCDPAGEHOST cdHost = {};
};

// Number fields: what the text means and how it is shown.
enum eNUMKIND {
    NUM_INT,        // a whole number
    NUM_SECONDS,    // milliseconds shown as seconds with three decimals
    NUM_CDTIME,     // CD frames shown as seconds:frames (75 a second)
    NUM_DBTENTHS,   // tenths of a decibel shown with one decimal
};

// The edit, its spinner, the range and the units come from the metric's field row in the
// preference table (g_PrefRangeTable).
struct tNUMFIELD {
    uint32_t metric;
    eNUMKIND kind;
    int32_t step, page;
    uint32_t editFlags, spinFlags;
    int32_t (*get)(const tPREFS*);    // null: the stored value in the row's units
    void (*set)(tPREFS*, int32_t);    // null: the value in the row's units stored
    void (*range)(const tPREFS*, int32_t* lo, int32_t* hi);  // a range that follows other values
};

struct tCHECKFIELD {
    int id;
    bool (*get)(const tPREFS*);
    void (*set)(tPREFS*, bool);
    uint32_t flags;
};

struct tCOMBOFIELD {
    int id;
    const UINT* strings;
    int count;
    int (*get)(const tPREFS*);
    void (*set)(tPREFS*, int);
    uint32_t flags;
};

struct tPAGEDEF;
typedef void (*PFNPAGEHOOK)(HWND page, tPREFSHEETCTX* ctx);
typedef bool (*PFNPAGECOMMAND)(HWND page, tPREFSHEETCTX* ctx, int id, int code);

struct tPAGEDEF {
    const tNUMFIELD* nums;
    int numCount;
    const tCHECKFIELD* checks;
    int checkCount;
    const tCOMBOFIELD* combos;
    int comboCount;
    int defaultAllId;
    const uint32_t* defaults;  // metric numbers Default All restores
    int defaultCount;
    PFNPAGEHOOK init;          // after the common part of WM_INITDIALOG
    PFNPAGEHOOK show;          // shows what the tables do not cover
    PFNPAGEHOOK defaultAll;    // more of Default All, before normalising
    PFNPAGECOMMAND command;    // commands the tables do not cover; true when handled
    bool resetOnCancel;
    const tNKHELPID* help;     // the controls' help topics
};

constexpr int kSyncNameChars = 64;

// Fields, the common page procedure and the sheet (preferences.cpp).
std::wstring PrefPage_LoadText(UINT id);
tPREFSHEETCTX* PrefPage_CtxOf(HWND page);
// WM_INITDIALOG: the page keeps the sheet's context; the first page shown centres the sheet.
tPREFSHEETCTX* PrefPage_Adopt(HWND page, const PROPSHEETPAGEW* psp);
int32_t PrefPage_RoundToInt(double v);
// A metric's field row in the preference table; a page field without one is a fault.
const tPREFRANGE* PrefPage_FieldRange(uint32_t metric);
// A field's stored value in the units its row shows (whole numbers truncated, reals rounded), and back.
int32_t PrefPage_GetShown(const tPREFS* prefs, const tPREFRANGE* range);
void PrefPage_SetShown(tPREFS* prefs, const tPREFRANGE* range, int32_t shown);
// A list's row for a value of the metric's kept range (its lower end the first row), and back.
int PrefPage_ItemOf(const tPREFS* prefs, uint32_t metric);
void PrefPage_SetItem(tPREFS* prefs, uint32_t metric, int item);
void PrefPage_MarkChanged(HWND page, tPREFSHEETCTX* ctx, uint32_t flags);
// Applies the working copy to the running program and writes it to the store.
void PrefSheet_Apply(tPREFSHEETCTX* ctx);
void PrefPage_ShowPage(HWND page, tPREFSHEETCTX* ctx, const tPAGEDEF& d);
void PrefPage_CentreSheet(HWND sheet);
bool PrefPage_Pick(HWND owner, int kind, UINT titleId, wchar_t* path, int capacity);
// The colour picker on a colour; true when it returned one.
bool PrefPage_PickColor(HWND page, UINT titleId, tNKDIBPIXEL* color);
void PrefPage_DrawColorButton(const DRAWITEMSTRUCT* di, const tNKDIBPIXEL& color);
tNKDIBPIXEL PrefPage_FromPrefColor(const tPREFCOLOR& c);
tPREFCOLOR PrefPage_ToPrefColor(const tNKDIBPIXEL& p);
// 0x00BBGGRR from a colour: each component x 255, rounded and clamped.
uint32_t PrefPage_BytesOf(const tNKDIBPIXEL& p);
void PrefPage_FillCombo(HWND page, int id, const UINT* strings, int count);
// "n frames at r fps" for a time in milliseconds at the current project's rate; empty without one.
void PrefPage_ShowFrames(HWND page, int id, int32_t ms);
INT_PTR PrefPage_PageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam, const tPAGEDEF& d);

// The General, Video, Editing, Display and Audio pages (preferences_pages.cpp).
// What single pages add: the General list's checks, the colour buttons, the Display trackbars.
INT_PTR PrefPage_PagePrivate(HWND page, UINT msg, WPARAM, LPARAM lParam, const tPAGEDEF& d);
INT_PTR CALLBACK GeneralPage_DlgProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK VideoPage_DlgProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK EditingPage_DlgProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK DisplayPage_DlgProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK AudioPage_DlgProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam);

// The Internal page (preferences_internal_page.cpp).
INT_PTR CALLBACK InternalPage_DlgProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam);

// The MIDI and Sync pages, and the advanced sync pages (preferences_sync.cpp).
int PrefPage_MidiPort(int output, int index, wchar_t* name, int capacity);
// The flags go to the sync engine, which switches the ports when the routing is rebuilt.
void PrefPage_MidiApplyPorts(tPREFSHEETCTX* ctx);
INT_PTR CALLBACK MidiPage_DlgProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam);
// "(None)", then every port of the direction made available on the MIDI page: the lists the Sync
// page and the control surface choose from. The row of the stored name (its port in *port), 0 when
// no available port carries it.
int PrefPage_FillAvailablePorts(HWND combo, const tPREFSHEETCTX* ctx, int output, const wchar_t* stored, int* port);
// The pages the named devices call for (bit 0 MTC input, 1 MTC output, 3 clock output).
uint32_t PrefPage_AdvancedSyncPages(const tPREFS* p);
HWND PrefPage_CreateAdvancedSync(HWND owner, tPREFSHEETCTX* ctx, uint32_t which);
INT_PTR CALLBACK SyncPage_DlgProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam);

// The Video Device page (preferences_video_device.cpp).
INT_PTR CALLBACK VideoDevicePage_DlgProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam);

// The Audio Device page (preferences_audio_device.cpp).
INT_PTR CALLBACK AudioDevicePage_DlgProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam);

// The External Control page (preferences_ext_control.cpp).
INT_PTR CALLBACK ExtCtlPage_DlgProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam);

// The site the device's property pages live in: one per page, owned by it, never freed by a release.
class CPrefPropPageSite final : public IPropertyPageSite {
public:
    explicit CPrefPropPageSite(HWND page) : m_page(page) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IPropertyPageSite) {
            *out = static_cast<IPropertyPageSite*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        if (m_refs > 0)
            --m_refs;
        return m_refs;
    }
    // A property page that became dirty makes the page changed, so Apply reaches it.
    HRESULT STDMETHODCALLTYPE OnStatusChange(DWORD flags) override
    {
        if (flags & PROPPAGESTATUS_DIRTY) {
            dirty = true;
            if (tPREFSHEETCTX* ctx = m_page ? PrefPage_CtxOf(m_page) : nullptr)
                PrefPage_MarkChanged(m_page, ctx, CHG_VIDEO);
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetLocaleID(LCID* lcid) override
    {
        if (lcid)
            *lcid = 0x400;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPageContainer(IUnknown** container) override
    {
        if (container)
            *container = nullptr;
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE TranslateAccelerator(MSG*) override { return S_FALSE; }
    ULONG refs() const { return m_refs; }
    bool dirty = false;   // a page reported a change

private:
    ULONG m_refs = 0;
    HWND m_page;
};
