// A camera for the photo tests, spoken to by the TWAIN source manager like any data source. Its
// product name is "Test Camera " and the file's base name, so one build copied under two names is
// two cameras. TOVIN_TWAIN_MODE picks how it behaves:
//   good (default) hands TOVIN_TWAIN_IMAGES pictures (2 unless set), then asks to be closed;
//   fail           hands one picture, then fails the next transfer;
//   cancel         refuses to show its dialog, as a user's Cancel there does;
//   slow           shows its dialog and never hands anything over.
// TOVIN_TWAIN_LOG names a file that gets one line for each call of the host.
#include <windows.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "mediapool/twain_records.h"

namespace {


HINSTANCE g_Module = nullptr;
uint16_t g_Condition = TWCC_SUCCESS;
uint16_t g_Pending = MSG_NULL;     // the message the next event reports
int g_Left = 0, g_Handed = 0;      // pictures still to hand over, and handed
HWND g_Dialog = nullptr;           // the source's own window while enabled
char g_Mode[16] = "good";

void Log(const char* format, ...)
{
    char path[MAX_PATH];
    if (!GetEnvironmentVariableA("TOVIN_TWAIN_LOG", path, MAX_PATH))
        return;
    FILE* f = fopen(path, "a");
    if (!f)
        return;
    va_list args;
    va_start(args, format);
    vfprintf(f, format, args);
    va_end(args);
    fputc('\n', f);
    fclose(f);
}

void ReadMode()
{
    if (!GetEnvironmentVariableA("TOVIN_TWAIN_MODE", g_Mode, sizeof g_Mode))
        strcpy(g_Mode, "good");
    char count[16] = "";
    g_Left = GetEnvironmentVariableA("TOVIN_TWAIN_IMAGES", count, sizeof count) ? atoi(count) : 2;
    if (strcmp(g_Mode, "fail") == 0)
        g_Left = 2;
    g_Handed = 0;
}

bool Is(const char* mode) { return strcmp(g_Mode, mode) == 0; }

void FillIdentity(tTWIDENTITY* id)
{
    const uint32_t keep = id->id;
    memset(id, 0, sizeof *id);
    id->id = keep;
    id->version.majorNum = 1;
    id->version.language = 13;
    id->version.country = 1;
    strcpy(id->version.info, "1.0");
    id->protocolMajor = 1;
    id->protocolMinor = 9;
    id->supportedGroups = 3;
    strcpy(id->manufacturer, "Tovin tests");
    strcpy(id->productFamily, "Test");
    char file[MAX_PATH] = "";
    GetModuleFileNameA(g_Module, file, MAX_PATH);
    const char* base = strrchr(file, '\\');
    base = base ? base + 1 : file;
    char name[34] = "";
    snprintf(name, sizeof name, "Test Camera %s", base);
    if (char* dot = strrchr(name, '.'))
        *dot = 0;
    strcpy(id->productName, name);
}

// The next message the host takes reaches the event call.
void Notify(uint16_t message)
{
    g_Pending = message;
    if (g_Dialog)
        PostMessageW(g_Dialog, WM_NULL, 0, 0);
}

// A picture of its number: 64 x 48, 24 bits, a colour of its own.
HGLOBAL MakePicture(int n)
{
    const int w = 64, h = 48, stride = (w * 3 + 3) & ~3;
    HGLOBAL mem = GlobalAlloc(GHND, sizeof(BITMAPINFOHEADER) + stride * h);
    auto* bi = static_cast<BITMAPINFOHEADER*>(GlobalLock(mem));
    if (!bi)
        return mem;
    bi->biSize = sizeof *bi;
    bi->biWidth = w;
    bi->biHeight = h;
    bi->biPlanes = 1;
    bi->biBitCount = 24;
    bi->biSizeImage = stride * h;
    auto* bits = reinterpret_cast<uint8_t*>(bi + 1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = bits + y * stride + x * 3;
            p[0] = static_cast<uint8_t>(40 * n);
            p[1] = static_cast<uint8_t>(x * 4);
            p[2] = static_cast<uint8_t>(y * 5);
        }
    GlobalUnlock(mem);
    return mem;
}

uint16_t Control(uint16_t dat, uint16_t msg, void* data)
{
    switch (dat) {
    case DAT_IDENTITY:
        if (msg == MSG_GET || msg == MSG_OPENDS) {
            if (msg == MSG_OPENDS)
                ReadMode();
            FillIdentity(static_cast<tTWIDENTITY*>(data));
            return TWRC_SUCCESS;
        }
        if (msg == MSG_CLOSEDS)
            return TWRC_SUCCESS;
        break;
    case DAT_STATUS:
        static_cast<tTWSTATUS*>(data)->conditionCode = g_Condition;
        g_Condition = TWCC_SUCCESS;
        return TWRC_SUCCESS;
    case DAT_CAPABILITY: {
        auto* cap = static_cast<tTWCAPABILITY*>(data);
        if (msg == MSG_SET && cap->cap == ICAP_XFERMECH) {
            const auto* one = static_cast<const tTWONEVALUE*>(GlobalLock(cap->container));
            const bool native = one && one->item == TWSX_NATIVE;
            GlobalUnlock(cap->container);
            return native ? TWRC_SUCCESS : TWRC_FAILURE;
        }
        break;
    }
    case DAT_USERINTERFACE:
        if (msg == MSG_ENABLEDS) {
            if (Is("cancel"))
                return TWRC_CANCEL;
            const auto* ui = static_cast<const tTWUSERINTERFACE*>(data);
            g_Dialog = CreateWindowExW(WS_EX_TOOLWINDOW, L"STATIC", L"Test Camera", WS_POPUP | WS_CAPTION | WS_VISIBLE,
                                       40, 40, 200, 80, ui->parent, nullptr, g_Module, nullptr);
            if (!Is("slow"))
                Notify(MSG_XFERREADY);
            return TWRC_SUCCESS;
        }
        if (msg == MSG_DISABLEDS) {
            if (g_Dialog)
                DestroyWindow(g_Dialog);
            g_Dialog = nullptr;
            g_Pending = MSG_NULL;
            return TWRC_SUCCESS;
        }
        break;
    case DAT_EVENT:
        if (msg == MSG_PROCESSEVENT) {
            auto* e = static_cast<tTWEVENT*>(data);
            e->message = g_Pending;
            if (g_Pending == MSG_NULL)
                return e->event && e->event->hwnd == g_Dialog && g_Dialog ? TWRC_DSEVENT : TWRC_NOTDSEVENT;
            g_Pending = MSG_NULL;
            return TWRC_DSEVENT;
        }
        break;
    case DAT_PENDINGXFERS: {
        auto* p = static_cast<tTWPENDINGXFERS*>(data);
        if (msg == MSG_ENDXFER && g_Left > 0)
            --g_Left;
        else if (msg == MSG_RESET)
            g_Left = 0;
        else if (msg != MSG_GET)
            break;
        p->count = static_cast<uint16_t>(g_Left);
        if (g_Left == 0 && msg != MSG_GET)
            Notify(MSG_CLOSEDSREQ);
        return TWRC_SUCCESS;
    }
    default:
        break;
    }
    g_Condition = TWCC_BADPROTOCOL;
    return TWRC_FAILURE;
}

} // namespace

extern "C" __declspec(dllexport) uint16_t WINAPI DS_Entry(tTWIDENTITY* origin, uint32_t group, uint16_t dat,
                                                         uint16_t msg, void* data)
{
    (void)origin;
    Log("%u %u %u", group, dat, msg);
    if (group == DG_CONTROL)
        return Control(dat, msg, data);
    if (group == DG_IMAGE && dat == DAT_IMAGENATIVEXFER && msg == MSG_GET) {
        if (Is("fail") && g_Handed >= 1) {
            g_Condition = TWCC_BUMMER;
            return TWRC_FAILURE;
        }
        if (g_Left <= 0) {
            g_Condition = TWCC_SEQERROR;
            return TWRC_FAILURE;
        }
        *static_cast<HGLOBAL*>(data) = MakePicture(g_Handed++);
        return TWRC_XFERDONE;
    }
    g_Condition = TWCC_BADPROTOCOL;
    return TWRC_FAILURE;
}

BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, void*)
{
    if (reason == DLL_PROCESS_ATTACH)
        g_Module = module;
    return TRUE;
}
