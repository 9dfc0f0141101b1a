#include "shell/cmdline.h"
#include "shell/autosave_job.h"

#include <wchar.h>
#include <wctype.h>

#include <bit>
#include <new>
#include <string>
#include <vector>

#include "nkerror.h"
#include "nkprintf.h"
#include "nktime.h"
#include "include/prefs.h"
#include "media/open_list.h"
#include "render/render_job.h"
#include "render/render_queue.h"
#include "render/render_request.h"
#include "resources/command_ids.h"
#include "resources/frame_res.h"
#include "script/script_host.h"
#include "shell/app.h"
#include "shell/app_errors.h"
#include "shell/app_trace.h"
#include "shell/current_project.h"
#include "shell/file_commands.h"
#include "shell/mainframe.h"
#include "shell/mainframe_glue.h"
#include "shell/shell.h"

HWND g_NotifyWnd;
DWORD g_NotifyInterval;

namespace {

// Option ids; a plain argument is an OPEN item, a token starting with '@' a response file, 0 a group break.
enum : int32_t {
    CMD_BREAK = 0,
    CMD_NOWINDOW = 1,
    CMD_NOLOGO = 2,
    CMD_LOGO = 3,
    CMD_RESPONSEFILE = 5,
    CMD_NOTIFYWINDOW = 7,
    CMD_REGSERVER = 9,
    CMD_TIMESELECT = 10,
    CMD_TIMEFORMAT = 11,
    CMD_XMLMESSAGE = 26,
    CMD_NETRENDER = 27,
    CMD_OPEN = ID_FILE_OPEN,
    CMD_SAVEAS = ID_FILE_SAVE_AS,
    CMD_RENDERAS = ID_FILE_RENDER_AS,
    CMD_EXIT = ID_FILE_EXIT,
    CMD_SCRIPT = ID_FILE_RUN_SCRIPT_FILE,
};

struct tCMDOPTION {
    const wchar_t* name;
    int32_t id;
    int32_t takesValue;
    const wchar_t* defaultValue;
};

const tCMDOPTION g_CmdOptions[] = {
    {L"NOWINDOW", CMD_NOWINDOW, 0, nullptr},
    {L"NOLOGO", CMD_NOLOGO, 0, nullptr},
    {L"LOGO", CMD_LOGO, 0, nullptr},
    {L"REGSERVER", CMD_REGSERVER, 0, nullptr},
    {L"OPEN", CMD_OPEN, 1, nullptr},
    {L"EXIT", CMD_EXIT, 0, nullptr},
    {L"SAVEAS", CMD_SAVEAS, 1, nullptr},
    {L"RENDERAS", CMD_RENDERAS, 1, nullptr},
    {L"SCRIPT", CMD_SCRIPT, 1, nullptr},
    {L"RUNSCRIPT", CMD_SCRIPT, 1, nullptr},
    {L"TIMESELECT", CMD_TIMESELECT, 1, nullptr},
    {L"TIMEFORMAT", CMD_TIMEFORMAT, 1, L"SEC"},
    {L"NOTIFYWINDOW", CMD_NOTIFYWINDOW, 1, nullptr},
    {L"XMLMESSAGE", CMD_XMLMESSAGE, 1, nullptr},
    {L"NETRENDER", CMD_NETRENDER, 0, nullptr},
};

struct tCMDITEM {
    int32_t id;
    int32_t takesValue;
    const wchar_t* value;
};

std::wstring g_CommandLineOverride;
bool g_HasCommandLineOverride;

bool StartsOption(const wchar_t* token)
{
    return token[0] == L'-' || token[0] == L'/';
}

} // namespace

// One pass: a read and a write pointer over the copy, so a quote costs no move of the rest.
bool CmdLine_Split(const wchar_t* text, tCMDTOKENS* out)
{
    out->tokens.clear();
    out->text.assign(text, text + wcslen(text) + 1);
    return CmdLine_SplitInPlace(out);
}

bool CmdLine_SplitInPlace(tCMDTOKENS* out)
{
    out->tokens.clear();
    if (out->text.empty() || out->text.back() != 0)
        out->text.push_back(0);
    const wchar_t* r = out->text.data();
    wchar_t* w = out->text.data();
    for (;;) {
        while (*r && iswspace(*r))
            ++r;
        if (!*r)
            break;
        // The write pointer never passes the read pointer: the token is rebuilt where it stands.
        w = const_cast<wchar_t*>(r);
        wchar_t* start = w;
        bool quoted = false;
        for (;;) {
            wchar_t c = *r;
            if (!c)
                break;
            ++r;
            if (c == L'"') {
                if (!quoted)
                    quoted = true;
                else if (*r == L'"')
                    *w++ = *r++;
                else
                    quoted = false;
                continue;
            }
            if (iswspace(c) && !quoted)
                break;
            *w++ = c;
        }
        *w = 0;
        out->tokens.push_back(start);
    }
    return !out->tokens.empty();
}

namespace {

const tCMDOPTION* LookupOption(const wchar_t* name)
{
    for (const tCMDOPTION& option : g_CmdOptions) {
        if (_wcsicmp(option.name, name) == 0)
            return &option;
    }
    return nullptr;
}

// Fills items from tokens [first, first + count); 0x80070057 and no items on any error.
NKRESULT CmdLine_Parse(std::vector<tCMDITEM>* items, tCMDTOKENS* tokens, size_t first, size_t count)
{
    items->clear();
    size_t end = first + count;
    if (end > tokens->tokens.size())
        end = tokens->tokens.size();
    for (size_t i = first; i < end; ++i) {
        wchar_t* token = tokens->tokens[i];
        tCMDITEM item = {};
        if (token[0] == L'@') {
            item.id = CMD_RESPONSEFILE;
            item.takesValue = 1;
            if (token[1]) {
                item.value = token + 1;
            } else if (i + 1 < end && !StartsOption(tokens->tokens[i + 1])) {
                item.value = tokens->tokens[++i];
            } else {
                items->clear();
                return NK_E_INVALIDARG;
            }
        } else if (!StartsOption(token)) {
            item.id = CMD_OPEN;
            item.takesValue = 1;
            item.value = token;
        } else {
            wchar_t* name = token + 1;
            if (!*name) {
                items->clear();
                return NK_E_INVALIDARG;
            }
            wchar_t* colonValue = nullptr;
            if (wchar_t* colon = wcschr(name + 1, L':')) {
                *colon = 0;
                colonValue = colon + 1;
            }
            if (wcslen(name) > 63)
                name[63] = 0;
            const tCMDOPTION* option = LookupOption(name);
            if (!option) {
                items->clear();
                return NK_E_INVALIDARG;
            }
            item.id = option->id;
            item.takesValue = option->takesValue;
            if (colonValue) {
                if (!option->takesValue) {
                    items->clear();
                    return NK_E_INVALIDARG;
                }
                item.value = colonValue;
            } else if (option->takesValue) {
                if (option->defaultValue) {
                    item.value = option->defaultValue;
                } else if (i + 1 < end && !StartsOption(tokens->tokens[i + 1])) {
                    item.value = tokens->tokens[++i];
                } else {
                    items->clear();
                    return NK_E_INVALIDARG;
                }
            } else {
                item.value = option->defaultValue;
            }
        }
        items->push_back(item);
    }
    return NK_S_OK;
}

void SetNotifyWindow(const wchar_t* value)
{
    if (!value)
        return;
    wchar_t* end = nullptr;
    unsigned long handle = wcstoul(value, &end, 16);
    HWND wnd = reinterpret_cast<HWND>(static_cast<uintptr_t>(handle));
    if (end != value && IsWindow(wnd))
        g_NotifyWnd = wnd;
    if (end && end[0] == L';' && iswdigit(end[1]))
        g_NotifyInterval = wcstoul(end + 1, nullptr, 10);
    else if (g_NotifyInterval == 0)
        g_NotifyInterval = 60000;
}

// The switches that shape start-up; the other items wait for the init-complete pass.
void ApplySwitch(const tCMDITEM& item)
{
    switch (item.id) {
    case CMD_NOWINDOW:
        g_AppFlags |= APPF_NOWINDOW;
        break;
    case CMD_NOLOGO:
        g_AppFlags = (g_AppFlags & ~APPF_SHOWSPLASH) | APPF_SPLASHCHOSEN;
        break;
    case CMD_LOGO:
        g_AppFlags |= APPF_SHOWSPLASH | APPF_SPLASHCHOSEN;
        break;
    case CMD_NETRENDER:
        // A render node draws no waveforms and no video frames in events.
        g_Prefs.drawWaveforms = 0;
        g_Prefs.drawVideoFrames = 0;
        g_AppFlags |= APPF_NOWINDOW;
        break;
    case CMD_EXIT:
        g_AppFlags |= APPF_EXIT;
        break;
    case CMD_NOTIFYWINDOW:
        SetNotifyWindow(item.value);
        break;
    default:
        break;
    }
}

// The response files open in one run, outermost first: a file already among them, or one nested
// deeper than the cap, is refused rather than read again.
constexpr size_t kMaxResponseDepth = 8;
// The files open in one chain hold at most this much together, as a single file may: eight nested
// files of the largest size would not fit the address space with their tokens.
constexpr int64_t kMaxResponseBytes = 16 * 1024 * 1024;

struct tRESPONSEFILEID {
    bool known;
    DWORD volume;
    DWORD indexHigh;
    DWORD indexLow;
};

struct tRESPONSECHAIN {
    std::vector<tRESPONSEFILEID> open;
    int64_t openBytes = 0;
};

NKRESULT CmdLine_RunItems(tCMDTOKENS* tokens, size_t first, size_t count, tRESPONSECHAIN* chain);

NKRESULT RefuseResponseFile(const wchar_t* path)
{
    NkErrorHandler_DetailsAddString(NK_E_BADDATA, L"%s", path);
    return NK_E_BADDATA;
}

// Why a response file's bytes are no command line, as a string id (0: they may be one). A command
// line is UTF-16 text, two bytes a character, and has characters among the first 128 (a switch's
// slash, a path's colon and backslash, the spaces between): text of one byte a character, read two
// bytes at a time, has none. Zero characters may only end the text.
UINT NotACommandLine(const wchar_t* text, DWORD bytes)
{
    if (bytes % sizeof(wchar_t))
        return IDS_CMDLINE_ODDLENGTH;
    size_t end = bytes / sizeof(wchar_t);
    while (end && !text[end - 1])
        --end;
    bool narrow = end != 0;
    for (size_t i = 0; i < end; ++i) {
        if (!text[i])
            return IDS_CMDLINE_ZEROCHAR;
        if (text[i] < 0x80)
            narrow = false;
    }
    return narrow ? IDS_CMDLINE_NOTUTF16 : 0;
}

// The file is refused for what it is: the detail line names it and what is wrong with it.
NKRESULT RefuseResponseText(const wchar_t* path, UINT why)
{
    wchar_t reason[256];
    Frame_FormatString(reason, 256, why);
    wchar_t line[MAX_PATH + 512];
    Frame_FormatString(line, MAX_PATH + 512, IDS_CMDLINE_BADRESPONSE, path, reason);
    NkErrorHandler_DetailsAddString(NK_E_BADDATA, L"%s", line);
    return NK_E_BADDATA;
}

NKRESULT CmdLine_RunResponseFile(const wchar_t* path, tRESPONSECHAIN* chain)
{
    if (!path)
        return NK_E_INVALIDARG;
    if (chain->open.size() >= kMaxResponseDepth)
        return RefuseResponseFile(path);
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return NK_E_OPENFAILED;
    // The same file under another spelling is still the same file.
    BY_HANDLE_FILE_INFORMATION info = {};
    bool known = GetFileInformationByHandle(file, &info) != 0;
    if (known) {
        for (const tRESPONSEFILEID& id : chain->open) {
            if (id.known && id.volume == info.dwVolumeSerialNumber && id.indexHigh == info.nFileIndexHigh &&
                id.indexLow == info.nFileIndexLow) {
                CloseHandle(file);
                return RefuseResponseFile(path);
            }
        }
    }
    LARGE_INTEGER size = {};
    if (!GetFileSizeEx(file, &size) || size.QuadPart > kMaxResponseBytes - chain->openBytes) {
        CloseHandle(file);
        return NK_E_BADDATA;
    }
    tCMDTOKENS fileTokens;
    DWORD read = 0;
    BOOL ok = FALSE;
    try {
        // UTF-16 little-endian as it stands.
        fileTokens.text.assign(static_cast<size_t>(size.QuadPart) / sizeof(wchar_t) + 2, 0);
        ok = ReadFile(file, fileTokens.text.data(), static_cast<DWORD>(size.QuadPart), &read, nullptr);
    } catch (const std::bad_alloc&) {
        CloseHandle(file);
        return NK_E_OUTOFMEMORY;
    }
    CloseHandle(file);
    if (!ok)
        return NK_E_BADDATA;
    // Bytes that are no command line are not run as names of files to open.
    if (const UINT why = NotACommandLine(fileTokens.text.data(), read))
        return RefuseResponseText(path, why);
    fileTokens.text.resize(read / sizeof(wchar_t) + 1);
    fileTokens.text.back() = 0;
    try {
        if (!CmdLine_SplitInPlace(&fileTokens))
            return NK_S_FALSE;
        chain->open.push_back({known, info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow});
    } catch (const std::bad_alloc&) {
        return NK_E_OUTOFMEMORY;
    }
    chain->openBytes += size.QuadPart;
    NKRESULT hr = CmdLine_RunItems(&fileTokens, 0, fileTokens.tokens.size(), chain);
    chain->openBytes -= size.QuadPart;
    chain->open.pop_back();
    return hr;
}

// The worst outcome of the command line's actions so far: 0 success, 1 cancelled, 2 failed.
int s_RunExitCode;

} // namespace

void CmdLine_NoteOutcome(NKRESULT hr)
{
    if (NK_SUCCEEDED(hr))
        return;
    const int code = hr == NK_E_CANCELLED ? APP_EXIT_CANCELLED : APP_EXIT_FAILED;
    if (code > s_RunExitCode)
        s_RunExitCode = code;
}

namespace {

// A script named on the command line. Its failure is the run's exit code and is told once (context
// 46, the script's path: in a box, or for an unattended run to the notify window), and the line
// goes on.
NKRESULT RunScriptItem(const wchar_t* path)
{
    HWND frame = g_MainFrame ? g_hFrame : nullptr;
    NKRESULT hr = ScriptHost_RunScript(frame, path);
    if (NK_SUCCEEDED(hr))
        return NK_S_OK;
    CmdLine_NoteOutcome(hr);
    if (frame)
        App_ShowError(frame, MB_ICONEXCLAMATION, SCRIPTCTX_COMMAND, hr, path, 1);
    else
        NkErrorHandler_DetailsInit();
    return NK_S_OK;
}

// An OPEN after an item that acts on what was opened (XMLMESSAGE, SAVEAS, RENDERAS, SCRIPT) starts a
// new group: each group opens its files, then acts on them.
void InsertGroupBreaks(std::vector<tCMDITEM>* items)
{
    bool marked = false;
    for (size_t i = 0; i < items->size(); ++i) {
        int32_t id = (*items)[i].id;
        if (id == CMD_XMLMESSAGE || id == CMD_SAVEAS || id == CMD_RENDERAS || id == CMD_SCRIPT) {
            marked = true;
        } else if (id == CMD_OPEN && marked) {
            items->insert(items->begin() + static_cast<ptrdiff_t>(i), tCMDITEM{CMD_BREAK, 0, nullptr});
            ++i;
            marked = false;
        }
    }
}

// One group, from *index to its break (inclusive): the switches and the files to open first, then
// the actions in order. *index moves past the group.
NKRESULT RunGroup(const std::vector<tCMDITEM>& items, size_t* index, tRESPONSECHAIN* chain)
{
    size_t first = *index, end = first;
    while (end < items.size() && items[end].id != CMD_BREAK)
        ++end;
    *index = end < items.size() ? end + 1 : end;
    NKRESULT result = NK_S_FALSE;
    bool actions = false;
    tNKLIST* list = nullptr;
    for (size_t i = first; i < end; ++i) {
        const tCMDITEM& item = items[i];
        switch (item.id) {
        case CMD_NOWINDOW:
        case CMD_NOLOGO:
        case CMD_LOGO:
        case CMD_NETRENDER:
        case CMD_EXIT:
        case CMD_NOTIFYWINDOW:
            ApplySwitch(item);
            // A line handed over may make the run a batch run: from now on no box waits either.
            if (App_IsUnattended())
                App_AnswerBoxesUnattended();
            break;
        case CMD_RESPONSEFILE:
            result = CmdLine_RunResponseFile(item.value, chain);
            break;
        case CMD_OPEN:
            result = Cmd_AddToOpenList(&list, item.value);
            break;
        case CMD_XMLMESSAGE:
        case CMD_SAVEAS:
        case CMD_RENDERAS:
        case CMD_SCRIPT:
            actions = true;
            break;
        default:
            break;
        }
    }
    // Nothing is done to a project that did not open.
    if (OpenList_GetCount(list)) {
        // The render's templates are listed while the project opens.
        for (size_t i = first; i < end; ++i)
            if (items[i].id == CMD_RENDERAS)
                Render_PrepareTypeOf(items[i].value);
        result = Cmd_OpenFileList(list);
    }
    OpenList_Destroy(list);
    if (NK_FAILED(result) || !actions)
        return result;
    const wchar_t* selection = nullptr;
    tTIMEFORMAT format;
    bool haveFormat = false;
    for (size_t i = first; i < end && NK_SUCCEEDED(result); ++i) {
        const tCMDITEM& item = items[i];
        switch (item.id) {
        case CMD_TIMESELECT:
            selection = item.value;
            break;
        case CMD_TIMEFORMAT:
            haveFormat = TimeFormat_FromName(&format, item.value) != nullptr;
            break;
        case CMD_SAVEAS:
            result = Cmd_SaveProjectAs(g_CurrentProject, item.value, nullptr);
            break;
        case CMD_RENDERAS: {
            // The path's extension names the type; the render asks nothing and does not wait.
            int64_t start = 0, length = -1;
            result = CmdLine_ParseSelection(selection, haveFormat ? &format : App_GetTimeFormat(), &start, &length);
            if (NK_SUCCEEDED(result))
                result = Render_QueueNamedTemplate(item.value, nullptr, start, length, 0, 0);
            break;
        }
        case CMD_SCRIPT:
            result = RunScriptItem(item.value);
            break;
        case CMD_XMLMESSAGE:
            result = ScriptHost_PostXmlMessage(item.value);
            break;
        default:
            break;
        }
    }
    return result;
}

NKRESULT CmdLine_RunItems(tCMDTOKENS* tokens, size_t first, size_t count, tRESPONSECHAIN* chain)
{
    std::vector<tCMDITEM> items;
    NKRESULT hr;
    try {
        hr = CmdLine_Parse(&items, tokens, first, count);
        if (NK_SUCCEEDED(hr))
            InsertGroupBreaks(&items);
    } catch (const std::bad_alloc&) {
        return NK_E_OUTOFMEMORY;
    }
    if (NK_FAILED(hr) || items.empty())
        return hr;
    NKRESULT result = NK_S_FALSE;
    size_t index = 0;
    while (index < items.size()) {
        size_t before = index;
        result = RunGroup(items, &index, chain);
        if (index == before)
            return NK_E_UNEXPECTED;
        if (NK_FAILED(result))
            break;
    }
    return result;
}

} // namespace

namespace {

struct tTIMEFORMATNAME {
    const wchar_t* name;
    int32_t kind;
};

// The names a command line gives time formats by. "SMPTE Drop" and "SMPTE NonDrop" keep the kinds
// controlling programs have always got for them.
constexpr tTIMEFORMATNAME kTimeFormatNames[] = {
    {L"Samples", TIMEFMT_SAMPLES},        {L"HMS", TIMEFMT_TIME},
    {L"Seconds", TIMEFMT_SECONDS},        {L"Sec", TIMEFMT_SECONDS},
    {L"HMSF", TIMEFMT_TIMEFRAMES},        {L"Frames", TIMEFMT_FRAMES},
    {L"Music", TIMEFMT_MEASURES},         {L"Beats", TIMEFMT_MEASURES},
    {L"SMPTE Drop", TIMEFMT_SMPTE_ND2997}, {L"SMPTE NonDrop", TIMEFMT_SMPTE_DF2997},
    {L"SMPTE EBU", TIMEFMT_SMPTE_EBU},    {L"SMPTE FILM", TIMEFMT_SMPTE_FILM},
    {L"Nanos", TIMEFMT_NANOTIME},         {L"Nanotime", TIMEFMT_NANOTIME},
    {L"Microsec", TIMEFMT_MICROSECONDS},  {L"16mm", TIMEFMT_FEET16},
    {L"35mm", TIMEFMT_FEET35},            {L"SMPTE FILM IVTC", TIMEFMT_SMPTE_IVTC},
};

// The film rate through inverse telecine as its bits are stored: one below the nearest double to
// 24000/1001, so that files and controlling programs see the value they always have.
constexpr uint64_t kIvtcRateBits = 0x4037F9DCB5112286ULL;

} // namespace

NKRESULT TimeFormat_SetKind(tTIMEFORMAT* format, int32_t kind)
{
    if (!format)
        return NK_E_POINTER;
    format->nKind = kind;
    switch (kind) {
    case TIMEFMT_SMPTE_ND2997:
    case TIMEFMT_SMPTE_DF2997: format->dFrameRate = 30000.0 / 1001.0; return NK_S_OK;
    case TIMEFMT_SMPTE_30: format->dFrameRate = 30.0; return NK_S_OK;
    case TIMEFMT_SMPTE_EBU: format->dFrameRate = 25.0; return NK_S_OK;
    case TIMEFMT_SMPTE_FILM: format->dFrameRate = 24.0; return NK_S_OK;
    case TIMEFMT_SMPTE_IVTC: format->dFrameRate = std::bit_cast<double>(kIvtcRateBits); return NK_S_OK;
    default: return NK_E_FAIL;
    }
}

tTIMEFORMAT* TimeFormat_FromName(tTIMEFORMAT* format, const wchar_t* name)
{
    if (!format || !name)
        return nullptr;
    for (const tTIMEFORMATNAME& row : kTimeFormatNames) {
        if (_wcsicmp(row.name, name) == 0) {
            *format = *App_GetTimeFormat();
            TimeFormat_SetKind(format, row.kind);
            return format;
        }
    }
    return nullptr;
}

NKRESULT CmdLine_ParseSelection(const wchar_t* text, const tTIMEFORMAT* format, int64_t* start, int64_t* length)
{
    *start = 0;
    *length = -1;
    if (!text || !*text)
        return NK_S_OK;
    std::wstring whole = text;
    size_t semicolon = whole.find(L';');
    std::wstring parts[2] = {whole.substr(0, semicolon),
                             semicolon == std::wstring::npos ? std::wstring() : whole.substr(semicolon + 1)};
    int64_t* out[2] = {start, length};
    for (int i = 0; i < 2; ++i) {
        const wchar_t* p = parts[i].c_str();
        while (iswspace(*p))
            ++p;
        if (!*p)
            continue;
        const wchar_t* end = p;
        int64_t value = 0;
        if (NK_FAILED(NkTextToNanoTimeToken(p, format, &value, &end)))
            return NK_E_INVALIDARG;
        while (iswspace(*end))
            ++end;
        // Anything after the time makes the whole selection wrong.
        if (*end)
            return NK_E_INVALIDARG;
        *out[i] = value;
    }
    return NK_S_OK;
}

NKRESULT CmdLine_ListGroups(const wchar_t* text, std::vector<int32_t>* ids)
{
    ids->clear();
    tCMDTOKENS tokens;
    if (!text || !CmdLine_Split(text, &tokens))
        return NK_S_FALSE;
    std::vector<tCMDITEM> items;
    NKRESULT hr = CmdLine_Parse(&items, &tokens, 0, tokens.tokens.size());
    if (NK_FAILED(hr))
        return hr;
    InsertGroupBreaks(&items);
    for (const tCMDITEM& item : items)
        ids->push_back(item.id);
    return NK_S_OK;
}

const wchar_t* CmdLine_GetProcessCommandLine()
{
    return g_HasCommandLineOverride ? g_CommandLineOverride.c_str() : GetCommandLineW();
}

void CmdLine_SetProcessCommandLine(const wchar_t* text)
{
    g_HasCommandLineOverride = text != nullptr;
    g_CommandLineOverride = text ? text : L"";
}

namespace {

// The items of a process's command line after its program path; false when there are none or the
// line does not parse.
bool ParseAfterProgram(const wchar_t* line, tCMDTOKENS* tokens, std::vector<tCMDITEM>* items)
{
    if (!line || !CmdLine_Split(line, tokens) || tokens->tokens.size() < 2)
        return false;
    return NK_SUCCEEDED(CmdLine_Parse(items, tokens, 1, tokens->tokens.size() - 1));
}

} // namespace

void App_AnswerBoxesUnattended()
{
    NkMsgBoxSetNoUIHook(NotifyWindow_ForwardText);
}

namespace {
// The path of the process's first render, noted by the start-up pass for the listing ahead.
std::wstring s_FirstRenderAs;
// Whether the line names anything beyond the start-up switches.
bool s_HasWork;

bool IsStartupSwitch(int32_t id)
{
    return id == CMD_BREAK || id == CMD_NOWINDOW || id == CMD_NOLOGO || id == CMD_LOGO || id == CMD_EXIT ||
           id == CMD_NOTIFYWINDOW;
}
} // namespace

bool CmdLine_HasWork()
{
    return s_HasWork;
}

bool CmdLine_RunsNothing()
{
    return (g_AppFlags & APPF_NOWINDOW) && (g_AppFlags & APPF_EXIT) && !s_HasWork;
}

void App_ParseCommandLine()
{
    tCMDTOKENS tokens;
    std::vector<tCMDITEM> items;
    s_FirstRenderAs.clear();
    s_HasWork = false;
    if (ParseAfterProgram(CmdLine_GetProcessCommandLine(), &tokens, &items)) {
        for (const tCMDITEM& item : items) {
            if (item.id == CMD_RENDERAS && s_FirstRenderAs.empty() && item.value)
                s_FirstRenderAs = item.value;
            if (!IsStartupSwitch(item.id))
                s_HasWork = true;
            ApplySwitch(item);
        }
        return;
    }
    // A line that does not parse runs nothing. Still, a batch run stays one: its EXIT, NOWINDOW and
    // NOTIFYWINDOW (each a whole token) hold, so that the failure ends the run with 2 and reaches
    // the notify window instead of a box that waits for somebody.
    // (The failed parse cut its tokens at their colons: they are taken afresh.)
    tCMDTOKENS fresh;
    if (!CmdLine_Split(CmdLine_GetProcessCommandLine(), &fresh))
        return;
    for (size_t i = 1; i < fresh.tokens.size(); ++i) {
        const wchar_t* token = fresh.tokens[i];
        tCMDTOKENS single;
        single.text.assign(token, token + wcslen(token) + 1);
        single.tokens.push_back(single.text.data());
        std::vector<tCMDITEM> one;
        if (NK_FAILED(CmdLine_Parse(&one, &single, 0, 1)) || one.size() != 1)
            continue;
        const int32_t id = one[0].id;
        if (id == CMD_EXIT || id == CMD_NOWINDOW || (id == CMD_NOTIFYWINDOW && wcschr(token, L':')))
            ApplySwitch(one[0]);
    }
}

void App_PrepareCommandLineRender()
{
    if (!s_FirstRenderAs.empty())
        Render_PrepareTypeOf(s_FirstRenderAs.c_str());
}

const wchar_t* CmdLine_HandOverText(const wchar_t* line)
{
    tCMDTOKENS tokens;
    std::vector<tCMDITEM> items;
    if (!ParseAfterProgram(line, &tokens, &items))
        return nullptr;
    bool forRunning = false;
    for (const tCMDITEM& item : items) {
        switch (item.id) {
        case CMD_NOWINDOW:
        case CMD_NETRENDER:
        case CMD_EXIT:
            // A batch run is this process's own.
            return nullptr;
        case CMD_OPEN:
        case CMD_RESPONSEFILE:
        case CMD_SAVEAS:
        case CMD_RENDERAS:
        case CMD_SCRIPT:
        case CMD_XMLMESSAGE:
            forRunning = true;
            break;
        default:
            break;
        }
    }
    if (!forRunning)
        return nullptr;
    // The text after the program path, as it stands; quotes hide white space as the split does.
    const wchar_t* p = line;
    while (*p && iswspace(*p))
        ++p;
    bool quoted = false;
    for (; *p; ++p) {
        if (*p == L'"')
            quoted = !quoted;
        else if (iswspace(*p) && !quoted)
            break;
    }
    while (*p && iswspace(*p))
        ++p;
    return p;
}

NKRESULT CmdLine_RunText(const wchar_t* text, int skipFirst, int report)
{
    App_TestCrashPoint("CmdLine_RunText");
    App_TraceStep("CmdLine_RunText");
    tCMDTOKENS tokens;
    if (!text || !CmdLine_Split(text, &tokens))
        return NK_S_FALSE;
    const wchar_t* firstToken = tokens.tokens[0];
    size_t start = (StartsOption(firstToken) || firstToken[0] == L'@') ? 0 : (skipFirst ? 1 : 0);
    NKRESULT result = NK_S_FALSE;
    tRESPONSECHAIN chain;
    if (tokens.tokens.size() > start)
        result = CmdLine_RunItems(&tokens, start, tokens.tokens.size() - start, &chain);
    CmdLine_NoteOutcome(result);
    if (report && NK_FAILED(result) && result != NK_E_CANCELLED) {
        const bool onScreen = !g_NotifyWnd && !(g_AppFlags & APPF_NOWINDOW) && g_hFrame;
        PFNNKMSGBOXHOOK hook = onScreen ? NkMsgBoxSetNoUIHook(nullptr) : nullptr;
        Frame_ErrorBox(g_MainFrame ? g_hFrame : nullptr, MB_ICONEXCLAMATION, 5, result, nullptr, 1);
        if (onScreen)
            NkMsgBoxSetNoUIHook(hook);
    }
    if (g_NotifyWnd || (g_AppFlags & APPF_EXIT))
        App_QueueNotifyAndQuitJob((g_AppFlags & APPF_EXIT) ? 1 : 0);
    App_TraceStep("CmdLine_RunText.Done");
    return result;
}

void App_RunStartupCommandLine(tMAINFRAME*)
{
    App_SetCurrentProject(g_CurrentProject);
    NKRESULT r = CmdLine_RunText(CmdLine_GetProcessCommandLine(), 1);
    // The user's own cancel is no error.
    if (NK_FAILED(r)) {
        if (r != NK_E_CANCELLED)
            App_ShowError(g_hFrame, MB_ICONEXCLAMATION, 5, r, nullptr, 1);
        return;
    }
    if (r != NK_S_FALSE)
        return;
    // Nothing to run: what a run that ended abnormally autosaved is offered first; else the first
    // instance opens the project that was open when the program last ended.
    if (Autosave_OfferRestore() == 0)
        return;
    if (g_OtherInstance || !g_Prefs.openLastProject || !g_Prefs.lastProject[0])
        return;
    wchar_t last[MAX_PATH];
    wcsncpy(last, g_Prefs.lastProject, MAX_PATH - 1);
    last[MAX_PATH - 1] = 0;
    tNKLIST* list = nullptr;
    r = Cmd_AddToOpenList(&list, last);
    if (NK_SUCCEEDED(r))
        r = Cmd_OpenFileList(list);
    OpenList_Destroy(list);
    if (NK_FAILED(r) && r != NK_E_CANCELLED)
        App_ShowError(g_hFrame, MB_ICONEXCLAMATION, 5, r, last, 0);
}

void NotifyWindow_SendNotice(const wchar_t* format)
{
    if (!g_NotifyWnd || !format)
        return;
    wchar_t text[NKPRINTF_MAXCHARS];
    NkPrintFN(text, NKPRINTF_MAXCHARS, format, g_VersionText);
    COPYDATASTRUCT cds = {};
    cds.dwData = 3;
    cds.cbData = static_cast<DWORD>((wcslen(text) + 1) * sizeof(wchar_t));
    cds.lpData = text;
    SendMessageW(g_NotifyWnd, WM_COPYDATA, reinterpret_cast<WPARAM>(g_hFrame), reinterpret_cast<LPARAM>(&cds));
}

int CmdLine_ExitCode()
{
    return s_RunExitCode;
}
