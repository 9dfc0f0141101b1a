// Error boxes, message boxes and the collected detail lines.
#include "nkerror.h"
#include "nkkernel.h"
#include "nkprintf.h"
#include "nksync.h"
#include "result.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Bounds that keep a box readable and the collected lines from growing without end.
constexpr size_t kMaxDetailLines = 200;
constexpr size_t kMaxDetailChars = 64 * 1024;
constexpr int kMaxBoxChars = 16 * 1024;
// Size of the stack buffers for one formatted piece, terminator included; longer pieces have to
// fit by being cut.
constexpr int kLineChars = 4096;

// Holds the pointer and no copy, so a text given to NkErrorHandler_SetContextText must stay valid
// as long as it is registered.
struct ContextText {
    int32_t context;
    const wchar_t* text;
};

// What was being done, by operation context.
const ContextText kContexts[] = {
    {0, L"An error occurred."},
    {1, L"An error occurred while recording the edit for undo."},
    {2, L"An error occurred while adding plug-ins."},
    {3, L"An error occurred while loading a plug-in."},
    {4, L"An error occurred while opening files."},
    {5, L"An error occurred while opening the project."},
    {6, L"An error occurred while saving the project."},
    {7, L"An error occurred while rendering."},
    {8, L"An error occurred while editing."},
    {9, L"An error occurred while importing the edit decision list."},
    {10, L"An error occurred while exporting the edit decision list."},
    {11, L"An error occurred during playback."},
    {12, L"An error occurred while recording."},
    {16, L"An error occurred while creating a new project."},
    {17, L"An error occurred while inserting a track."},
    {18, L"An error occurred in MIDI synchronisation."},
    {19, L"An error occurred while generating MIDI timecode or clock."},
    {20, L"An error occurred in external control."},
    {21, L"An error occurred while changing the audio settings."},
    {22, L"An error occurred while opening the file."},
    {23, L"An error occurred while saving or publishing."},
    {24, L"An error occurred while setting up the toolbars."},
    {25, L"An error occurred while changing the effect chain."},
    {26, L"An error occurred while starting $(AppName)."},
    {34, L"An error occurred while building audio proxies."},
    {45, L"An error occurred in the script host."},
    {46, L"An error occurred while running a script."},
};

// The kernel's own result texts.
const tNKERRORENTRY kOwnCodes[] = {
    {NK_E_FAIL, L"An unspecified error occurred."},
    {NK_E_INVALIDARG, L"One of the values given is not valid."},
    {NK_E_OUTOFMEMORY, L"There is not enough memory to complete the operation."},
    {NK_E_UNEXPECTED, L"An unexpected error occurred."},
    {NK_E_NOTIMPL, L"This operation is not supported."},
    {NK_E_POINTER, L"A required value is missing."},
    {(int32_t)0x8004E001, L"The operation needs a project."},
    {(int32_t)0x8004E002, L"No temporary file name is free, or the disc is too small."},
    {(int32_t)0x8004E003, L"A system resource could not be created."},
    {(int32_t)0x8004E006, L"The file could not be created. Check that its folder exists, that the name holds no "
                          L"character the file system refuses, and that the file is not read-only or in use."},
    {NK_E_OPENFAILED, L"The file or module could not be opened."},
    {NK_E_BADDATA, L"The file could not be read, or its data are damaged."},
    {NK_E_WRITEFAILED, L"The file could not be written. The disk may be full or write-protected."},
    {NK_E_NOTFOUND, L"The item could not be found."},
    {NK_E_FORMATCONFLICT, L"The formats do not match."},
    {NK_E_CANCELLED, L"The operation was cancelled."},
    {(int32_t)0x8004E00D, L"The name or value is not valid."},
    {NK_E_NODIALOG, L"A dialog could not be opened."},
    {NK_E_NOWINDOW, L"A window could not be created."},
    {NK_E_TRACKLIMIT, L"The maximum number of tracks has been reached."},
    {NK_E_EXCEPTION, L"An unexpected error (exception) occurred."},
    {NK_E_CHAINFULL, L"The effect chain can hold no more plug-ins."},
    {NK_E_ENGINEBUSY, L"The audio engine is busy: playback or another render is running."},
    {(int32_t)0x8004E031, L"The effect package could not be loaded completely."},
    {(int32_t)0x8004E03C, L"The buffer is too small for the value."},
    {(int32_t)0x8004E032, L"The file exists already."},
    {(int32_t)0x8004E047, L"No installed file-format plug-in can read this file."},
    {(int32_t)0x8004E048, L"The file-format plug-in is not installed."},
    {(int32_t)0x8004E051, L"The output file is a media file of the project. Choose another name."},
    {(int32_t)0x8004E084, L"The plug-in was not found or did not load properly."},
    {(int32_t)0x8004E0A5, L"No template of this file type suits the project."},
    {(int32_t)0x8004E0C1, L"The archive is damaged: its table of contents cannot be read."},
    {(int32_t)0x8004E0C2, L"The archive uses zip64 extensions, which are not supported."},
    {(int32_t)0x8004E0C3, L"The archive holds encrypted files, which are not supported."},
    {(int32_t)0x8004E0C4, L"The archive holds a file compressed other than stored or deflated."},
    {(int32_t)0x8004E0C5, L"The archive holds a file whose name would place it outside the destination folder."},
    {(int32_t)0x8004E0C6, L"A file in the archive is damaged: its data do not match their checksum."},
    {(int32_t)0x8004E0C7, L"Archives split into several parts are not supported."},
    {(int32_t)0x0004E0A1, L"The file is damaged or incomplete: only part of it can be used."},
    {(int32_t)0x0004E000, L"Some lines of the edit decision list were not imported."},
    {(int32_t)0x8004E00B, L"A line of the edit decision list could not be read."},
    {(int32_t)0x0004E003, L"Some media files could not be found and were left offline."},
    {NK_E_COMMCTRL, L"The common controls could not be initialised."},
};

// The state shared by the boxes, the detail lines and the registered texts. The methods take the
// lock for their reads and writes and let go of it before a box opens.
struct ErrorState {
    CSrwLock lock;
    std::vector<std::wstring> lines;
    // Sum of the lengths in lines, without terminators or line breaks. It must be reset together
    // with lines, or the character limit would count text that is gone.
    size_t lineChars = 0;
    bool truncated = false;
    int32_t lastError = 0;
    // Pointer and entry count of each registered table, oldest first. The tables are not copied
    // and must outlive their use here.
    std::vector<std::pair<const tNKERRORENTRY*, int32_t>> tables;
    std::vector<ContextText> contexts;  // replacements and additions
    HINSTANCE instance = nullptr;
    HWND frame = nullptr;
    std::wstring caption = L"Tovin";
    PFNNKMSGBOXHOOK hook = nullptr;
};

ErrorState& State()
{
    static ErrorState* state = new ErrorState();  // lives as long as the process; boxes may come late
    return *state;
}

void Assign(wchar_t* buffer, int capacity, const wchar_t* text)
{
    NkPrintF_ExpandTokens(buffer, capacity, text);
}

// Returns the first entry with this code and a text; an entry whose text is null is passed over,
// so the search goes on to other tables.
const wchar_t* FindCode(const tNKERRORENTRY* table, int32_t count, int32_t hr)
{
    for (int32_t i = 0; i < count; ++i)
        if (table[i].hr == hr && table[i].text)
            return table[i].text;
    return nullptr;
}

// The text of a code from the tables; null when only the system may know it.
const wchar_t* TableText(int32_t hr)
{
    ErrorState& s = State();
    {
        std::lock_guard<CSrwLock> guard(s.lock);
        // Newest table first, so a later registration overrides an earlier one, and the kernel's
        // own texts come last. A table that lists NK_E_FAIL thus replaces the built-in wording.
        // The pointer returned is used after the lock is released, which is why the strings must
        // stay valid.
        for (auto it = s.tables.rbegin(); it != s.tables.rend(); ++it)
            if (const wchar_t* t = FindCode(it->first, it->second, hr))
                return t;
    }
    return FindCode(kOwnCodes, sizeof kOwnCodes / sizeof kOwnCodes[0], hr);
}

bool SystemText(int32_t hr, std::wstring& out)
{
    wchar_t* text = nullptr;
    // The system allocates the buffer, hence the LocalFree below. Inserts are ignored because no
    // arguments are passed: a message with a placeholder such as %1 would otherwise have nothing
    // to fill it with.
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, static_cast<DWORD>(hr), 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    if (!n || !text)
        return false;
    out.assign(text, n);
    LocalFree(text);
    // System messages usually end in a line break, which would tear the box text apart where the
    // code in brackets is appended. A message of nothing but blanks counts as not found.
    while (!out.empty() && (out.back() == L'\n' || out.back() == L'\r' || out.back() == L' '))
        out.pop_back();
    return !out.empty();
}

// The answer of a box nobody sees: its default button.
int DefaultAnswer(UINT style)
{
    UINT def = (style & MB_DEFMASK) >> 8;  // 0 first, 1 second, 2 third
    // Three bits are enough for the button sets listed, and bit 3 may hold a caller's flag.
    // MB_YESNO | MB_DEFBUTTON2 is 0x104: def is 1, the set is 4, and the answer is IDNO.
    switch (style & 0x7) {
    case MB_OKCANCEL: return def ? IDCANCEL : IDOK;
    case MB_ABORTRETRYIGNORE: return def == 0 ? IDABORT : def == 1 ? IDRETRY : IDIGNORE;
    case MB_YESNOCANCEL: return def == 0 ? IDYES : def == 1 ? IDNO : IDCANCEL;
    case MB_YESNO: return def ? IDNO : IDYES;
    case MB_RETRYCANCEL: return def ? IDCANCEL : IDRETRY;
    case MB_CANCELTRYCONTINUE: return def == 0 ? IDCANCEL : def == 1 ? IDTRYAGAIN : IDCONTINUE;
    default: return IDOK;
    }
}

int Show(HWND owner, UINT style, const wchar_t* text)
{
    ErrorState& s = State();
    PFNNKMSGBOXHOOK hook;
    HWND frame;
    std::wstring caption;
    {
        // The settings are copied so that the lock is free before the hook or the box runs. A
        // message box dispatches messages, and code run from there may call back into this state;
        // with the lock still held it would wait for itself.
        std::lock_guard<CSrwLock> guard(s.lock);
        hook = s.hook;
        frame = s.frame;
        caption = s.caption;
    }
    // Bit 3 of the button nibble belongs to the callers' own flags, not to the system.
    style &= ~0x8u;
    if (hook) {
        // The hook sees the text but neither the owner nor the style. Its 0 means no choice, and
        // the default button of the style answers instead.
        int answer = hook(text);
        return answer ? answer : DefaultAnswer(style);
    }
    // This value is a marker and no window, so it must be replaced before the system sees it. With
    // no owner to keep the box in front, the topmost and foreground flags do so.
    if (owner == NKMSGBOX_NOOWNER) {
        owner = nullptr;
        style |= MB_TOPMOST | MB_SETFOREGROUND;
    } else if (!owner && frame && IsWindow(frame) &&
               GetWindowThreadProcessId(frame, nullptr) == GetCurrentThreadId()) {
        // The registered frame serves as owner when the caller named none, the window still exists
        // and it belongs to this thread. An owner on another thread would tie the input of both
        // threads together, and a busy frame could then hold up the box.
        owner = frame;
    }
    // A box under the topmost splash could not be seen: the splash goes first (without waiting for
    // its thread, which may be this one or a busy one).
    if (HWND splash = NkKernel_GetSplash()) {
        if (IsWindow(splash) && IsWindowVisible(splash))
            ShowWindowAsync(splash, SW_HIDE);
    }
    int answer = MessageBoxW(owner, text, caption.c_str(), style);
    // MessageBoxW returns 0 when it fails to show a box. The default button stands in, so callers
    // get a button id and need not handle 0.
    return answer ? answer : DefaultAnswer(style);
}

}  // namespace

NKAPI void NKCALL NkMsgBoxSetAppData(HINSTANCE instance, HWND frame, const wchar_t* caption)
{
    ErrorState& s = State();
    std::lock_guard<CSrwLock> guard(s.lock);
    s.instance = instance;
    s.frame = frame;
    // A null or empty caption keeps the one in force, whereas instance and frame are replaced even
    // by null.
    if (caption && caption[0])
        s.caption = caption;
}

NKAPI PFNNKMSGBOXHOOK NKCALL NkMsgBoxSetNoUIHook(PFNNKMSGBOXHOOK hook)
{
    ErrorState& s = State();
    std::lock_guard<CSrwLock> guard(s.lock);
    // The former hook is returned so that a caller can put it back after a quiet stretch; null
    // switches the real boxes on again.
    PFNNKMSGBOXHOOK old = s.hook;
    s.hook = hook;
    return old;
}

NKAPI int NKCALL NkVMsgBox(HWND owner, UINT style, const wchar_t* format, va_list args)
{
    // 16K wide characters take 32 KB, so the text lives on the heap and not on the stack of a
    // thread that may already be deep in calls.
    std::vector<wchar_t> text(kMaxBoxChars);
    NkVPrintFN(text.data(), kMaxBoxChars, format ? format : L"", args);
    return Show(owner, style, text.data());
}

NKAPI int NKCALL NkMsgBox(HWND owner, UINT style, const wchar_t* format, ...)
{
    va_list ap;
    va_start(ap, format);
    int answer = NkVMsgBox(owner, style, format, ap);
    va_end(ap);
    return answer;
}

NKAPI int NKCALL NkErrorHandler_GetContextString(int32_t context, wchar_t* buffer, int capacity)
{
    if (!buffer || capacity <= 0)
        return 0;
    const wchar_t* text = nullptr;
    ErrorState& s = State();
    {
        std::lock_guard<CSrwLock> guard(s.lock);
        // Registered texts are looked up before the built-in ones, so they can replace them.
        // NkErrorHandler_SetContextText keeps one entry per context, so at most one matches.
        for (const ContextText& c : s.contexts)
            if (c.context == context)
                text = c.text;
    }
    if (!text)
        for (const ContextText& c : kContexts)
            if (c.context == context)
                text = c.text;
    // A context found in neither list gets the general sentence of entry 0: 13, unless registered,
    // reads "An error occurred." Tokens such as $(AppName) are expanded here, after the lock is
    // released.
    return NkPrintF_ExpandTokens(buffer, capacity, text ? text : kContexts[0].text);
}

NKAPI int NKCALL NkErrorHandler_GetHresultString(int32_t hr, wchar_t* buffer, int capacity)
{
    if (!buffer || capacity <= 0)
        return 0;
    // The tables go before the system, so a code known to both shows the program's wording. A code
    // known to neither is printed in hexadecimal, which leaves the reader something to quote.
    if (const wchar_t* t = TableText(hr))
        return NkPrintF_ExpandTokens(buffer, capacity, t);
    std::wstring sys;
    if (SystemText(hr, sys)) {
        Assign(buffer, capacity, sys.c_str());
        // Assign returns no length, so it is measured in the buffer after the tokens are expanded.
        return static_cast<int>(wcslen(buffer));
    }
    return NkPrintFN(buffer, capacity, L"Unknown error (0x%08X).", static_cast<uint32_t>(hr));
}

// Puts the text together in a fixed order: context, result with its code, collected lines, then
// the caller's detail. Showing it uses up the collected lines, so a second call does not repeat
// them.
NKAPI int NKCALL NkErrorHandler_MsgBox(HWND owner, UINT style, int32_t context, int32_t hr,
                                       const wchar_t* detail, int32_t fromLastError)
{
    std::wstring text;
    wchar_t part[kLineChars];
    NkErrorHandler_GetContextString(context, part, kLineChars);
    text = part;

    // A success carries a text only when a table gives it one; a failure always says what it was.
    bool known = TableText(hr) != nullptr;
    // 0 and 1 add nothing, even if a table lists them. 0x0004E0A1 is positive and in the kernel's
    // table, so its text appears; a positive code such as 5 without an entry is left out.
    if (hr < 0 || (hr > 1 && known)) {
        NkErrorHandler_GetHresultString(hr, part, kLineChars);
        text += L"\n\n";
        // The flag changes the wording alone; the code shown is still hr, and the stored last
        // error is not read.
        if (fromLastError)
            text += L"Reported by the operation: ";
        text += part;
        wchar_t code[32];
        NkPrintFN(code, 32, L" (0x%08X)", static_cast<uint32_t>(hr));
        text += code;
    }

    ErrorState& s = State();
    {
        // Reading and clearing happen under one hold of the lock: a line another thread adds
        // meanwhile lands either in this box or in the next, and is not lost between the two. The
        // block ends before Show, which takes the same lock.
        std::lock_guard<CSrwLock> guard(s.lock);
        if (!s.lines.empty()) {
            text += L"\n";
            for (const std::wstring& line : s.lines) {
                text += L"\n";
                text += line;
            }
            if (s.truncated)
                text += L"\n(more details were left out)";
        }
        s.lines.clear();
        s.lineChars = 0;
        s.truncated = false;
        // The last error goes with the lines, so it must be fetched before the box if it is still
        // needed afterwards.
        s.lastError = 0;
    }
    if (detail && detail[0]) {
        text += L"\n\n";
        text += detail;
    }
    // The collected lines alone may reach 64K characters, four times what a box takes. The cut
    // falls at the end, so the caller's detail is lost first and the context and result survive.
    if (text.size() >= static_cast<size_t>(kMaxBoxChars))
        text.resize(kMaxBoxChars - 1);
    return Show(owner, style, text.c_str());
}

// Starts a fresh collection by dropping the lines, their count, the truncation mark and the last
// error together. Call it before an operation, or its box also shows what earlier ones left
// behind.
NKAPI void NKCALL NkErrorHandler_DetailsInit(void)
{
    ErrorState& s = State();
    std::lock_guard<CSrwLock> guard(s.lock);
    s.lines.clear();
    s.lineChars = 0;
    s.truncated = false;
    s.lastError = 0;
}

NKAPI int32_t NKCALL NkErrorHandler_DetailsAddString(int32_t hr, const wchar_t* format, ...)
{
    wchar_t line[kLineChars];
    va_list ap;
    va_start(ap, format);
    // Formatted before the lock is taken, so other threads do not wait for it. A null format adds
    // an empty line.
    NkVPrintFN(line, kLineChars, format ? format : L"", ap);
    va_end(ap);
    ErrorState& s = State();
    std::lock_guard<CSrwLock> guard(s.lock);
    // A failure replaces whatever is stored, a positive code replaces anything but a failure, and
    // 0 changes nothing. After a failure and then 1, the failure stays. This runs before the
    // limits are tested, so the code is kept even when its line is dropped.
    if (hr < 0 || s.lastError >= 0)
        if (hr != 0)
            s.lastError = hr;
    size_t n = wcslen(line);
    // The test is made for each line on its own: with 65,530 characters stored, a line of 100 is
    // dropped, but a later one of 4 still fits. Dropping sets the mark for the closing note in the
    // box and is not reported as a failure.
    if (s.lines.size() >= kMaxDetailLines || s.lineChars + n > kMaxDetailChars) {
        s.truncated = true;
        return NK_S_OK;
    }
    try {
        s.lines.emplace_back(line, n);
        s.lineChars += n;
    } catch (...) {
        // Running out of memory is treated like a full list, because the details are an extra and
        // must not make the reporting operation fail. lineChars is raised after the insertion, so
        // it still matches lines.
        s.truncated = true;
    }
    return NK_S_OK;
}

NKAPI int32_t NKCALL NkErrorHandler_DetailsGetCount(void)
{
    ErrorState& s = State();
    std::lock_guard<CSrwLock> guard(s.lock);
    // Counts the stored lines; dropped ones are not included, and the count returns to 0 once a
    // box has shown them.
    return static_cast<int32_t>(s.lines.size());
}

NKAPI int32_t NKCALL NkErrorHandler_GetLastError(void)
{
    ErrorState& s = State();
    std::lock_guard<CSrwLock> guard(s.lock);
    return s.lastError;
}

NKAPI void NKCALL NkErrorHandler_SetLastError(int32_t hr)
{
    ErrorState& s = State();
    std::lock_guard<CSrwLock> guard(s.lock);
    // Overwrites without the precedence used in NkErrorHandler_DetailsAddString: a success or 0
    // replaces a stored failure here.
    s.lastError = hr;
}

NKAPI int32_t NKCALL NkErrorHandler_AddErrorTable(const tNKERRORENTRY* table, int32_t count)
{
    if (!table || count <= 0)
        return NK_E_INVALIDARG;
    ErrorState& s = State();
    std::lock_guard<CSrwLock> guard(s.lock);
    try {
        // The table is neither copied nor checked for codes already registered; the newest wins in
        // TableText. It must stay in memory, so a module holding one must not be unloaded while
        // error texts can still be asked for.
        s.tables.emplace_back(table, count);
    } catch (...) {
        return NK_E_OUTOFMEMORY;
    }
    return NK_S_OK;
}

NKAPI int32_t NKCALL NkErrorHandler_SetContextText(int32_t context, const wchar_t* text)
{
    if (!text)
        return NK_E_INVALIDARG;
    ErrorState& s = State();
    std::lock_guard<CSrwLock> guard(s.lock);
    // An existing entry is changed in place, so repeated calls for one context do not make the
    // list grow.
    for (ContextText& c : s.contexts) {
        if (c.context == context) {
            c.text = text;
            return NK_S_OK;
        }
    }
    try {
        s.contexts.push_back(ContextText{context, text});
    } catch (...) {
        return NK_E_OUTOFMEMORY;
    }
    return NK_S_OK;
}

namespace {

// Returns string literals, so nothing is allocated while the process is handling an exception.
// Codes not listed get the general word, and the dump prints the number beside it.
const char* ExceptionName(DWORD code)
{
    switch (code) {
    case EXCEPTION_ACCESS_VIOLATION: return "access violation";
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED: return "array bounds exceeded";
    case EXCEPTION_BREAKPOINT: return "breakpoint";
    case EXCEPTION_DATATYPE_MISALIGNMENT: return "misaligned data";
    case EXCEPTION_FLT_DIVIDE_BY_ZERO: return "floating-point division by zero";
    case EXCEPTION_FLT_INVALID_OPERATION: return "invalid floating-point operation";
    case EXCEPTION_FLT_OVERFLOW: return "floating-point overflow";
    case EXCEPTION_ILLEGAL_INSTRUCTION: return "illegal instruction";
    case EXCEPTION_IN_PAGE_ERROR: return "page error";
    case EXCEPTION_INT_DIVIDE_BY_ZERO: return "integer division by zero";
    case EXCEPTION_INT_OVERFLOW: return "integer overflow";
    case EXCEPTION_PRIV_INSTRUCTION: return "privileged instruction";
    case EXCEPTION_STACK_OVERFLOW: return "stack overflow";
    default: return "exception";
    }
}

// Appends formatted text to a buffer of fixed size. pos stays at most size - 1 and marks the
// terminator, so the text is a valid string after each call that writes.
struct Writer {
    char* text;
    int size;
    int pos = 0;
    void Add(const char* format, ...)
    {
        if (pos >= size - 1)
            return;
        va_list ap;
        va_start(ap, format);
        int n = std::vsnprintf(text + pos, static_cast<size_t>(size - pos), format, ap);
        va_end(ap);
        // vsnprintf returns the length it wanted, not what it wrote. With size 10 and pos 6 four
        // bytes are left: n = 3 moves pos to 9, while n = 9 was cut and pos is set to 9 as well.
        // From then on Add returns at once.
        if (n > 0)
            pos = n < size - pos ? pos + n : size - 1;
        text[pos] = 0;
    }
};

}  // namespace

// Describes an exception in the caller's buffer and returns the number of characters, without the
// terminator. Text that does not fit is cut, so the order runs from the most useful facts to the
// stack words.
NKAPI int NKCALL NkErrorHandler_DumpExceptionRecord(char* text, int size, const char* threadName,
                                                    const EXCEPTION_POINTERS* pointers, int flags)
{
    if (!text || size <= 0)
        return 0;
    text[0] = 0;
    Writer w{text, size};
    if (!pointers || !pointers->ExceptionRecord) {
        w.Add("No exception record.\r\n");
        return w.pos;
    }
    const EXCEPTION_RECORD* rec = pointers->ExceptionRecord;
    auto address = reinterpret_cast<uintptr_t>(rec->ExceptionAddress);
    char module[MAX_PATH] = "unknown module";
    uintptr_t base = 0;
    HMODULE owner = nullptr;
    // Looks up the module by an address inside it, leaving its reference count alone, so no
    // FreeLibrary is due. If the address lies in no module, base stays 0 and the offset printed is
    // the full address.
    if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCSTR>(rec->ExceptionAddress), &owner) && owner) {
        GetModuleFileNameA(owner, module, MAX_PATH);
        base = reinterpret_cast<uintptr_t>(owner);
    }
    const char* name = std::strrchr(module, '\\');
    name = name ? name + 1 : module;
    w.Add("Exception 0x%08lX (%s) at 0x%08lX, %s+0x%lX\r\n", static_cast<unsigned long>(rec->ExceptionCode),
          ExceptionName(rec->ExceptionCode), static_cast<unsigned long>(address), name,
          static_cast<unsigned long>(address - base));
    w.Add("Thread: %s\r\n", threadName ? threadName : "unnamed");
    // For an access violation the first parameter is the kind of access, 1 for writing, 8 for
    // executing and 0 for reading, and the second is the address that was touched.
    if (rec->ExceptionCode == EXCEPTION_ACCESS_VIOLATION && rec->NumberParameters >= 2)
        w.Add("Attempt to %s address 0x%08lX\r\n",
              rec->ExceptionInformation[0] == 1 ? "write" : rec->ExceptionInformation[0] == 8 ? "execute" : "read",
              static_cast<unsigned long>(rec->ExceptionInformation[1]));
#if defined(_M_IX86) || defined(__i386__)
    if (const CONTEXT* c = pointers->ContextRecord) {
        w.Add("EAX=%08lX EBX=%08lX ECX=%08lX EDX=%08lX ESI=%08lX EDI=%08lX\r\n", c->Eax, c->Ebx, c->Ecx, c->Edx,
              c->Esi, c->Edi);
        w.Add("EIP=%08lX ESP=%08lX EBP=%08lX EFL=%08lX\r\n", c->Eip, c->Esp, c->Ebp, c->EFlags);
        // The top of the stack, read without trusting it.
        DWORD words[32] = {};
        SIZE_T got = 0;
        // The stack pointer may be what went wrong. ReadProcessMemory reports a bad address as a
        // failure, where a direct read would raise a second exception inside the handler.
        ReadProcessMemory(GetCurrentProcess(), reinterpret_cast<const void*>(static_cast<uintptr_t>(c->Esp)), words,
                          sizeof words, &got);
        // Prints whole words that were really read: got = 12 gives ESP[00] to ESP[02], and got = 0
        // prints none.
        for (int i = 0; i < 32 && static_cast<SIZE_T>(i) * 4 + 4 <= got; ++i)
            w.Add("ESP[%02d] = %08lX\r\n", i, words[i]);
    }
#endif
    return w.pos;
}
