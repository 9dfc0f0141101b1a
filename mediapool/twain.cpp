// The application's connection to the TWAIN source manager: its identity, whether any camera or
// scanner source exists, and the list of sources. File > Get Photo starts from here.
#include "mediapool/twain.h"

#include <string.h>

#include <vector>

#include "mediapool/mediapool.h"
#include "resources/mediapool_res.h"
#include "timeline/window_hooks.h"

namespace {

// The manager's records as the TWAIN 1.x protocol lays them out (two-byte packing).
#pragma pack(push, 2)
struct tTWVERSION {
    uint16_t majorNum, minorNum, language, country;
    char info[34];
};
struct tTWIDENTITY {
    uint32_t id;
    tTWVERSION version;
    uint16_t protocolMajor, protocolMinor;
    uint32_t supportedGroups;
    char manufacturer[34], productFamily[34], productName[34];
};
struct tTWSTATUS {
    uint16_t conditionCode, reserved;
};
#pragma pack(pop)
static_assert(sizeof(tTWIDENTITY) == 156, "the manager's identity record");

typedef uint16_t(WINAPI* PFNDSMENTRY)(tTWIDENTITY* origin, tTWIDENTITY* dest, uint32_t group, uint16_t dat,
                                      uint16_t msg, void* data);

enum : uint32_t { DG_CONTROL = 1 };
enum : uint16_t { DAT_IDENTITY = 3, DAT_PARENT = 4, DAT_STATUS = 8 };
enum : uint16_t {
    MSG_GET = 1, MSG_GETFIRST = 4, MSG_GETNEXT = 5, MSG_OPENDSM = 0x301, MSG_CLOSEDSM = 0x302,
};
enum : uint16_t { TWRC_SUCCESS = 0, TWRC_FAILURE = 1, TWRC_ENDOFLIST = 7 };
enum : uint16_t { TWCC_NODS = 3 };

struct tTWAIN {
    HMODULE library = nullptr;
    PFNDSMENTRY entry = nullptr;
    tTWIDENTITY app = {};
    HWND parent = nullptr;
    bool noSource = true;
    bool pending = false;   // the manager not looked for yet
};

tTWAIN g_Twain;

// One guarded call: a missing manager or a fault inside it is a failure.
uint16_t Call(tTWIDENTITY* dest, uint32_t group, uint16_t dat, uint16_t msg, void* data)
{
    if (!g_Twain.entry)
        return TWRC_FAILURE;
    try {
        return g_Twain.entry(&g_Twain.app, dest, group, dat, msg, data);
    } catch (...) {
        return TWRC_FAILURE;
    }
}

void CopyAnsi(char* out, const wchar_t* text)
{
    char buffer[260] = "";
    WideCharToMultiByte(CP_ACP, 0, text ? text : L"", -1, buffer, sizeof buffer, nullptr, nullptr);
    strncpy(out, buffer, 33);
    out[33] = 0;
}

bool OpenManager()
{
    HWND parent = g_Twain.parent;
    return Call(nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &parent) == TWRC_SUCCESS;
}

void CloseManager()
{
    HWND parent = g_Twain.parent;
    (void)Call(nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &parent);
}

} // namespace

NKRESULT Twain_Init(const wchar_t* versionText, HWND frame)
{
    g_Twain.parent = frame;
    tTWIDENTITY& a = g_Twain.app;
    a = {};
    a.version.majorNum = 5;
    a.version.minorNum = 0;
    a.version.language = 13;
    a.version.country = 1;
    CopyAnsi(a.version.info, versionText);
    a.protocolMajor = 1;
    a.protocolMinor = 8;
    a.supportedGroups = 3;
    CopyAnsi(a.manufacturer, L"Zarn");
    wchar_t title[260] = L"";
    if (frame)
        GetWindowTextW(frame, title, 260);
    CopyAnsi(a.productName, title[0] ? title : L"Tovin");
    // Loading the manager and asking it for sources takes tens of milliseconds: left to the first
    // question, or to the frame once it has painted.
    g_Twain.pending = true;
    return NK_S_OK;
}

NKRESULT Twain_Load()
{
    if (!g_Twain.pending)
        return g_Twain.entry ? NK_S_OK : NK_S_FALSE;
    g_Twain.pending = false;
    if (!g_Twain.library)
        g_Twain.library = LoadLibraryW(L"TWAIN_32.DLL");
    g_Twain.entry = g_Twain.library ? reinterpret_cast<PFNDSMENTRY>(GetProcAddress(g_Twain.library, MAKEINTRESOURCEA(1)))
                                    : nullptr;
    // Without a manager Get Photo stays grey and says why; start-up goes on.
    if (!g_Twain.entry)
        return NK_S_FALSE;
    (void)Twain_NoSourceAvailable(1);
    return NK_S_OK;
}

int Twain_NoSourceAvailable(int refresh)
{
    (void)Twain_Load();
    if (!refresh)
        return g_Twain.noSource ? 1 : 0;
    const bool opened = OpenManager();
    tTWIDENTITY first = {};
    g_Twain.noSource = Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &first) != TWRC_SUCCESS;
    if (opened)
        CloseManager();
    return g_Twain.noSource ? 1 : 0;
}

bool Twain_IsAvailable(int)
{
    (void)Twain_Load();
    return g_Twain.entry && !g_Twain.noSource;
}

NKRESULT Twain_ListSources(std::vector<std::string>* names)
{
    if (names)
        names->clear();
    (void)Twain_Load();
    if (!OpenManager())
        return NK_E_FAIL;
    NKRESULT hr = NK_S_OK;
    tTWIDENTITY source = {};
    uint16_t rc = Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &source);
    if (rc != TWRC_SUCCESS) {
        g_Twain.noSource = true;
        tTWSTATUS status = {};
        (void)Call(nullptr, DG_CONTROL, DAT_STATUS, MSG_GET, &status);
        hr = rc == TWRC_ENDOFLIST || status.conditionCode == TWCC_NODS ? NK_S_FALSE : NK_E_FAIL;
    } else {
        g_Twain.noSource = false;
        for (; rc == TWRC_SUCCESS; rc = Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETNEXT, &source))
            if (names)
                names->emplace_back(source.productName);
        if (rc != TWRC_ENDOFLIST)
            hr = NK_E_FAIL;
    }
    CloseManager();
    return hr;
}

NKRESULT Twain_GetPhotoCommand(HWND frame)
{
    std::vector<std::string> names;
    (void)Twain_Load();
    const NKRESULT hr = g_Twain.entry ? Twain_ListSources(&names) : NK_S_FALSE;
    if (hr == NK_S_FALSE) {
        wchar_t text[256] = L"";
        WindowHook_LoadString(IDS_POOL_NOTWAINSOURCE, text, 256);
        WindowHook_MsgBox(frame, MB_ICONEXCLAMATION | MB_OK, text);
        return NK_S_FALSE;
    }
    if (NK_FAILED(hr))
        return hr;
    // Acquiring from a source through its own dialog is not offered yet.
    wchar_t text[256] = L"";
    WindowHook_LoadString(IDS_POOL_TWAINUNSUPPORTED, text, 256);
    WindowHook_MsgBox(frame, MB_ICONEXCLAMATION | MB_OK, text);
    return NK_S_FALSE;
}
