// Downloading media from the online media service over WinINet, the dialog that chooses them and
// the job that saves them.
#include "render/net_media.h"

#include <wininet.h>
#include <shlobj.h>

#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include <atomic>
#include <memory>
#include <new>
#include <thread>

#include "framework/helpers.h"
#include "include/jobs.h"
#include "include/prefs.h"
#include "nkerror.h"
#include "nkprintf.h"
#include "render/device_render.h"
#include "render/publish.h"
#include "render/render.h"
#include "render/render_job.h"
#include "resources/render_res.h"
#include "timeline/window_hooks.h"

namespace {

// Gets a list of names or one file over HTTP, lets the user pick from the list, and saves the
// picks as one background job. NetMedia_DownloadCommand leads the way: settings, list, dialog,
// then a job whose DownloadWork fetches name after name. List and fetch both go through Get, which
// starts RunGet on a thread and polls it, sharing a tNETGET held by shared_ptr. Get takes over the
// file handle it is given, whatever the outcome. A batch is kept whole or deleted, and the job's
// finishing phase frees its parts.
const size_t kListLimit = 1024 * 1024;

// One GET, run on a thread of its own so that a service that never answers can be left behind:
// the thread owns the handles and the file and closes them when WinINet lets it go.
struct tNETGET {
    std::wstring host, object, headers;
    INTERNET_PORT port = 0;
    bool secure = false;
    HANDLE file = INVALID_HANDLE_VALUE;   // the body goes here, else into text
    std::string text;
    // The two counters are atomic because Get polls them while the thread runs. The other result
    // fields are plain and may be read only after the thread is joined.
    std::atomic<int64_t> got{0};
    std::atomic<int64_t> total{-1};
    DWORD status = 0;
    bool answered = false;
    bool readFailed = false;
    HANDLE done = nullptr;
    // Runs when the last holder lets go, which is the thread if Get has already returned. It also
    // closes the file when the thread never started.
    ~tNETGET()
    {
        if (done)
            CloseHandle(done);
        if (file != INVALID_HANDLE_VALUE)
            CloseHandle(file);
        // The headers carry the account key, so the buffer is overwritten before it is freed.
        SecureZeroMemory(&headers[0], headers.size() * sizeof(wchar_t));
    }
};

// Reports through the fields of g alone, since Get may have returned long before. Every exit leads
// through the clean-up to SetEvent at the end, or Get would wait out its timeout.
void RunGet(const std::shared_ptr<tNETGET>& g)
{
    // A step that fails leaves null and the later ones are passed over, so answered stays false
    // and Get reports that there was no answer.
    HINTERNET session = InternetOpenW(L"Tovin", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    HINTERNET connection =
        session ? InternetConnectW(session, g->host.c_str(), g->port, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0)
                : nullptr;
    const DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_NO_COOKIES |
                        (g->secure ? INTERNET_FLAG_SECURE : 0);
    HINTERNET request =
        connection ? HttpOpenRequestW(connection, L"GET", g->object.c_str(), nullptr, nullptr, nullptr, flags, 0) : nullptr;
    if (request && HttpSendRequestW(request, g->headers.c_str(), static_cast<DWORD>(g->headers.size()), nullptr, 0)) {
        DWORD length = sizeof(g->status);
        g->answered = HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &g->status, &length,
                                     nullptr) != FALSE;
        wchar_t size[32] = L"";
        DWORD bytes = sizeof(size);
        // Without a Content-Length header total keeps its -1, and the check for a short body below
        // is passed over.
        if (HttpQueryInfoW(request, HTTP_QUERY_CONTENT_LENGTH, size, &bytes, nullptr))
            g->total.store(_wtoi64(size));
        // The body is read for a 2xx status only; for others Get needs just the number.
        if (g->answered && g->status >= 200 && g->status <= 299) {
            char chunk[64 * 1024];
            for (;;) {
                DWORD n = 0;
                if (!InternetReadFile(request, chunk, sizeof(chunk), &n)) {
                    g->readFailed = true;
                    break;
                }
                // A successful read of zero bytes marks the end of the body.
                if (!n)
                    break;
                if (g->file != INVALID_HANDLE_VALUE) {
                    DWORD written = 0;
                    // A full disk can show as a short write, so the count is compared as well as
                    // the result.
                    if (!WriteFile(g->file, chunk, n, &written, nullptr) || written != n) {
                        g->readFailed = true;
                        break;
                    }
                } else {
                    // A list is a few names: a service that sends more is not believed.
                    if (g->text.size() + n > kListLimit) {
                        g->readFailed = true;
                        break;
                    }
                    g->text.append(chunk, n);
                }
                g->got.fetch_add(n);
            }
            const int64_t total = g->total.load();
            // A connection that drops can look like a normal end. With 5000 bytes announced and
            // 4200 received, the download counts as failed.
            if (total >= 0 && g->got.load() != total)
                g->readFailed = true;   // cut short
        }
    }
    if (request)
        InternetCloseHandle(request);
    if (connection)
        InternetCloseHandle(connection);
    if (session)
        InternetCloseHandle(session);
    if (g->file != INVALID_HANDLE_VALUE) {
        CloseHandle(g->file);
        // Marked as closed so that the destructor does not close the handle a second time.
        g->file = INVALID_HANDLE_VALUE;
    }
    // Comes last: once the event is set the file is closed and all results are final, so the
    // caller may rename the file.
    SetEvent(g->done);
}

NKRESULT BadAddress(const wchar_t* address)
{
    NkErrorHandler_DetailsAddString(NK_E_INVALIDARG, L"The service address %s is not valid.", address);
    return NK_E_INVALIDARG;
}

// One code stands for silence, a broken read and a body cut short. NetMedia_DownloadCommand picks
// its connection message by this code.
NKRESULT NoAnswer(const wchar_t* address)
{
    NkErrorHandler_DetailsAddString(NK_E_NOINTERNET, L"%s did not answer.", address);
    return NK_E_NOINTERNET;
}

// The GET of "<address>/media/<name>" (name empty: the list) into file or text.
NKRESULT Get(const tPUBLISHSETTINGS* s, const wchar_t* name, HANDLE file, std::string* text, bool (*cancel)(void*),
             void (*progress)(void*, int64_t, int64_t), void* data)
{
    // The crack call fails when a part does not fit its buffer, so an overlong address is reported
    // as not valid.
    wchar_t host[256] = L"", object[1024] = L"";
    URL_COMPONENTSW url = {};
    url.dwStructSize = sizeof(url);
    url.lpszHostName = host;
    url.dwHostNameLength = 256;
    url.lpszUrlPath = object;
    url.dwUrlPathLength = 1024;
    if (!s->address[0] || !InternetCrackUrlW(s->address, 0, 0, &url) || !host[0] ||
        (url.nScheme != INTERNET_SCHEME_HTTP && url.nScheme != INTERNET_SCHEME_HTTPS)) {
        // The file already belongs to this function, but no tNETGET holds it yet, so it has to be
        // closed by hand here.
        if (file != INVALID_HANDLE_VALUE)
            CloseHandle(file);
        return BadAddress(s->address);
    }
    auto g = std::make_shared<tNETGET>();
    g->host = host;
    g->port = url.nPort;
    g->secure = url.nScheme == INTERNET_SCHEME_HTTPS;
    g->object = object;
    // The service may sit below the root of its host: the path "/api" becomes "/api/", and the
    // request goes to "/api/media/" plus the escaped name.
    if (g->object.empty() || g->object.back() != L'/')
        g->object += L'/';
    g->object += L"media/" + Publish_EscapeName(name);
    g->headers = L"X-Account: " + std::wstring(s->account) + L"\r\nAuthorization: Bearer " + std::wstring(s->key) + L"\r\n";
    g->file = file;
    g->done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // From here on g owns the file, and returning drops the last reference, which closes it.
    if (!g->done)
        return NK_E_OUTOFMEMORY;
    std::thread worker;
    try {
        // The thread gets its own shared_ptr by value, so g outlives this call when the thread is
        // left behind.
        worker = std::thread([g] { RunGet(g); });
    } catch (...) {
        return NK_E_OUTOFMEMORY;
    }
    // Waits while the service answers; a service silent for the whole timeout is left behind.
    const DWORD timeout = s->timeoutMs ? s->timeoutMs : 30000;
    // Measures silence, not the whole transfer: each change of the byte count starts it again, so
    // a slow but steady download may run for any length of time.
    DWORD quietSince = GetTickCount();
    // Starts below any real count, so the first pass reports progress with 0 bytes.
    int64_t seen = -1;
    NKRESULT hr = NK_S_OK;
    for (;;) {
        // The 50 ms wait sets how soon a cancel is noticed, and progress is reported no more often
        // than that.
        if (WaitForSingleObject(g->done, 50) == WAIT_OBJECT_0)
            break;
        const int64_t got = g->got.load();
        if (got != seen) {
            seen = got;
            quietSince = GetTickCount();
            if (progress)
                progress(data, got, g->total.load());
        }
        if (cancel && cancel(data)) {
            hr = NK_E_CANCELLED;
            break;
        }
        // The unsigned difference stays right when the tick count wraps round to zero.
        if (GetTickCount() - quietSince > timeout) {
            hr = NoAnswer(s->address);
            break;
        }
    }
    if (hr != NK_S_OK) {
        // A std::thread destroyed while joinable ends the process, so it must be detached here or
        // joined below. The results in g are not read on this path.
        worker.detach();
        return hr;
    }
    worker.join();
    // Tested before the status, because a 200 whose body broke off is still a failure.
    if (!g->answered || g->readFailed || g->status < 100)
        return NoAnswer(s->address);
    if (g->status < 200 || g->status > 299) {
        NkErrorHandler_DetailsAddString(NK_E_OPENFAILED, L"The service did not give %s (HTTP %u).",
                                        name && *name ? name : L"its list", static_cast<unsigned>(g->status));
        return NK_E_OPENFAILED;
    }
    // Passes the count as its own total, so a file of unknown length ends at 100 percent too.
    if (progress)
        progress(data, g->got.load(), g->got.load());
    if (text)
        text->swap(g->text);
    return NK_S_OK;
}

} // namespace

// Applied both to the names in the list and to the name given to NetMedia_Fetch, so a caller that
// skips the list meets the same rule.
bool NetMedia_IsPlainName(const wchar_t* name)
{
    if (!name || !*name || wcslen(name) > 200)
        return false;
    if (wcscmp(name, L".") == 0 || wcscmp(name, L"..") == 0)
        return false;
    // Slashes would name a folder and a colon a drive or a stream of another file.
    for (const wchar_t* p = name; *p; ++p)
        if (*p < 32 || wcschr(L"\\/:*?\"<>|", *p))
            return false;
    // The system drops trailing dots and spaces: such a name would land on another file.
    const wchar_t last = name[wcslen(name) - 1];
    // Indexing the last character relies on the test for an empty name above.
    return last != L'.' && last != L' ';
}

NKRESULT NetMedia_List(const tPUBLISHSETTINGS* settings, std::vector<std::wstring>* names)
{
    if (!settings || !names)
        return NK_E_POINTER;
    // Emptied first, so a failed call leaves no names from an earlier one.
    names->clear();
    std::string text;
    // Neither cancel nor progress is passed, so the calling thread is held until the service
    // answers or the timeout runs out.
    const NKRESULT hr = Get(settings, L"", INVALID_HANDLE_VALUE, &text, nullptr, nullptr, nullptr);
    if (NK_FAILED(hr))
        return hr;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        // The last line needs no line feed. "a.wav\r\nb.wav" gives "a.wav" and "b.wav", and at
        // then lies past the end, which stops the loop.
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        wchar_t wide[260] = L"";
        // The text is converted without a terminator, so 259 leaves room for the one added below.
        // Invalid UTF-8 or a line too long gives 0, and only that line is dropped.
        const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, line.data(), static_cast<int>(line.size()),
                                          wide, 259);
        if (n <= 0)
            continue;
        wide[n] = 0;
        if (NetMedia_IsPlainName(wide))
            names->push_back(wide);
    }
    return NK_S_OK;
}

NKRESULT NetMedia_Fetch(const tPUBLISHSETTINGS* settings, const wchar_t* name, const wchar_t* path,
                        bool (*cancel)(void*), void (*progress)(void*, int64_t, int64_t), void* data)
{
    if (!settings || !path || !NetMedia_IsPlainName(name))
        return NK_E_INVALIDARG;
    // For "clip.wav" the data goes to "clip.wav.download" in the same folder, so the later rename
    // stays on one volume.
    const std::wstring partial = std::wstring(path) + L".download";
    // Shared for deleting: a download left behind still writing can be deleted under it.
    HANDLE file = CreateFileW(partial.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        NkErrorHandler_DetailsAddString(NK_E_CREATEFAILED, L"%s could not be created.", partial.c_str());
        return NK_E_CREATEFAILED;
    }
    // Get closes the handle on every path, so it must not be closed here.
    NKRESULT hr = Get(settings, name, file, nullptr, cancel, progress, data);
    // Without the replace flag the rename fails if path has come into being meanwhile, and the
    // existing file is kept.
    if (NK_SUCCEEDED(hr) && !MoveFileExW(partial.c_str(), path, 0)) {
        NkErrorHandler_DetailsAddString(NK_E_CREATEFAILED, L"%s could not be created.", path);
        hr = NK_E_CREATEFAILED;
    }
    if (NK_FAILED(hr))
        DeleteFileW(partial.c_str());
    return hr;
}

std::wstring NetMedia_FreePath(const std::wstring& folder, const wchar_t* name)
{
    std::wstring base = folder;
    if (!base.empty() && base.back() != L'\\' && base.back() != L'/')
        base += L'\\';
    const std::wstring whole = name;
    // Only the last dot splits the name: "a.b.wav" becomes "a.b (2).wav". A leading dot is no
    // extension, so ".cfg" becomes ".cfg (2)".
    const size_t dot = whole.rfind(L'.');
    const std::wstring stem = dot == std::wstring::npos || dot == 0 ? whole : whole.substr(0, dot);
    const std::wstring ext = dot == std::wstring::npos || dot == 0 ? L"" : whole.substr(dot);
    std::wstring path = base + whole;
    // Nothing is reserved, and after " (9999)" the path is returned even if taken. The rename in
    // NetMedia_Fetch then fails and overwrites nothing.
    for (int n = 2; GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES && n < 10000; ++n)
        path = base + stem + L" (" + std::to_wstring(n) + L")" + ext;
    return path;
}

// ---- the dialog ----

namespace {

HWND s_Dialog = nullptr;

// Borrowed pointers in a local of NetMedia_ChooseDialog, valid because the modal call does not
// return before the dialog is gone.
struct tCHOOSE {
    const std::vector<std::wstring>* names;
    std::vector<std::wstring>* chosen;
    std::wstring* folder;
};

INT_PTR CALLBACK ChooseProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Null until WM_INITDIALOG has stored the pointer, which is why that case takes it from
    // lParam.
    tCHOOSE* c = reinterpret_cast<tCHOOSE*>(GetWindowLongPtrW(dlg, DWLP_USER));
    switch (msg) {
    case WM_INITDIALOG: {
        c = reinterpret_cast<tCHOOSE*>(lParam);
        SetWindowLongPtrW(dlg, DWLP_USER, lParam);
        s_Dialog = dlg;
        for (const std::wstring& n : *c->names)
            SendDlgItemMessageW(dlg, IDC_DL_LIST, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(n.c_str()));
        SetDlgItemTextW(dlg, IDC_DL_FOLDER, c->folder->c_str());
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            HWND list = GetDlgItem(dlg, IDC_DL_LIST);
            const int count = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
            // OK can be pressed again after a refusal, and the rows of the earlier attempt must
            // not stay in the result.
            c->chosen->clear();
            for (int i = 0; i < count; ++i) {
                if (SendMessageW(list, LB_GETSEL, i, 0) <= 0)
                    continue;
                wchar_t row[260] = L"";
                // LB_GETTEXT takes no buffer size, so the length is checked before the row is
                // copied.
                if (SendMessageW(list, LB_GETTEXTLEN, i, 0) < 260 &&
                    SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(row)) > 0)
                    c->chosen->push_back(row);
            }
            wchar_t folder[MAX_PATH] = L"";
            GetDlgItemTextW(dlg, IDC_DL_FOLDER, folder, MAX_PATH);
            if (c->chosen->empty())
                return TRUE;   // nothing chosen yet
            const DWORD attributes = GetFileAttributesW(folder);
            // The caller's folder is written only once this check has passed; until then the
            // dialog stays open.
            if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
                WindowHook_MsgBox(dlg, MB_OK | MB_ICONEXCLAMATION, L"The folder to save into does not exist.");
                return TRUE;
            }
            *c->folder = folder;
            EndDialog(dlg, IDOK);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dlg, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    case WM_DESTROY:
        if (s_Dialog == dlg)
            s_Dialog = nullptr;
        return FALSE;
    }
    return FALSE;
}

} // namespace

bool NetMedia_ChooseDialog(HWND owner, const std::vector<std::wstring>& names, std::vector<std::wstring>* chosen,
                           std::wstring* folder)
{
    if (!chosen || !folder)
        return false;
    tCHOOSE c = {&names, chosen, folder};
    // Cancel and a dialog that could not be created both give false. chosen may hold names even
    // then, as an OK refused for its folder has already filled it.
    return DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_DOWNLOADMEDIA), owner, ChooseProc,
                           reinterpret_cast<LPARAM>(&c)) == IDOK;
}

HWND NetMedia_GetDialog()
{
    return s_Dialog && IsWindow(s_Dialog) ? s_Dialog : nullptr;
}

// ---- the job ----

namespace {

// head must stay first, because the job callbacks get a tBGJOB pointer and cast it back. The block
// comes from CreateJob as plain memory and no constructors run, so the vectors and the string are
// held by pointer.
struct tDOWNLOADJOB {
    tBGJOB head;
    tPUBLISHSETTINGS settings;
    std::vector<std::wstring>* names;
    std::vector<std::wstring>* paths;     // saved so far
    std::wstring* folder;
    void (*done)(const std::vector<std::wstring>& paths);
    int32_t index;                        // the name being fetched
};

bool JobCancelled(void* data)
{
    return Job_IsCancelled(&static_cast<tDOWNLOADJOB*>(data)->head);
}

void JobProgress(void* data, int64_t done, int64_t total)
{
    tDOWNLOADJOB* job = static_cast<tDOWNLOADJOB*>(data);
    const int64_t n = static_cast<int64_t>(job->names->size());
    const int file = total > 0 ? static_cast<int>(done * 100 / total) : 0;
    // Each file has an equal share whatever its size: the second of four files at half gives (100
    // + 50) / 4 = 37. An unknown total counts as 0 until the file is complete.
    SetJobProgress(&job->head, n > 0 ? static_cast<int>((job->index * 100 + file) / n) : 100);
}

// Accepts parts that were never allocated and may be called twice. The job block itself is not
// freed here.
void FreeParts(tDOWNLOADJOB* job)
{
    delete job->names;
    delete job->paths;
    delete job->folder;
    job->names = job->paths = nullptr;
    job->folder = nullptr;
    SecureZeroMemory(job->settings.key, sizeof(job->settings.key));
}

NKRESULT DownloadWork(tBGJOB* head, int phase)
{
    tDOWNLOADJOB* job = reinterpret_cast<tDOWNLOADJOB*>(head);
    // Phase 0 downloads; any other phase finishes the job. The position is kept in the job because
    // the progress and the caption read it.
    if (phase == 0) {
        for (; job->index < static_cast<int32_t>(job->names->size()); ++job->index) {
            if (Job_IsCancelled(head))
                return NK_E_CANCELLED;
            const std::wstring& name = (*job->names)[job->index];
            // Looked up just before each fetch, so a name that occurs twice in the batch finds its
            // first copy on disk and gets " (2)".
            const std::wstring path = NetMedia_FreePath(*job->folder, name.c_str());
            const NKRESULT hr = NetMedia_Fetch(&job->settings, name.c_str(), path.c_str(), JobCancelled, JobProgress, job);
            if (NK_FAILED(hr))
                return hr;
            // Recorded only when whole. The file that failed is removed by NetMedia_Fetch, so this
            // list is all the finishing phase has to delete.
            job->paths->push_back(path);
        }
        return NK_S_OK;
    }
    NKRESULT result = head->result;
    if (NK_SUCCEEDED(result) && job->done) {
        job->done(*job->paths);
    } else if (NK_FAILED(result)) {
        // All or nothing: what this batch saved goes.
        for (const std::wstring& p : *job->paths)
            DeleteFileW(p.c_str());
    }
    // Must follow done, which reads the saved paths.
    FreeParts(job);
    return result;
}

void DownloadText(tBGJOB* head, wchar_t* buffer, int capacity)
{
    tDOWNLOADJOB* job = reinterpret_cast<tDOWNLOADJOB*>(head);
    // The caption may be asked for after the last file or once the names are freed; it then shows
    // no name.
    const wchar_t* name = job->names && job->index < static_cast<int32_t>(job->names->size())
                              ? (*job->names)[job->index].c_str()
                              : L"";
    _snwprintf(buffer, capacity, L"Downloading %ls", name);
    // _snwprintf writes no terminator when the text fills the buffer.
    buffer[capacity - 1] = 0;
}

} // namespace

NKRESULT NetMedia_QueueDownload(const tPUBLISHSETTINGS* settings, const std::vector<std::wstring>& names,
                                const std::wstring& folder, void (*done)(const std::vector<std::wstring>& paths))
{
    if (!settings)
        return NK_E_POINTER;
    // With no names no job is made and done is not called.
    if (names.empty())
        return NK_S_FALSE;
    auto* job = reinterpret_cast<tDOWNLOADJOB*>(CreateJob(sizeof(tDOWNLOADJOB)));
    if (!job)
        return NK_E_OUTOFMEMORY;
    tBGJOB* h = &job->head;
    h->run = DownloadWork;
    h->text = DownloadText;
    h->errorContext = 23;
    h->flags |= JOBF_MODAL | JOBF_REPORT;
    h->notify = WindowHook_FrameOpen() ? DeviceRender_ProgressUi : nullptr;
    // The job has its own copy, so the caller may wipe its settings as soon as this returns.
    job->settings = *settings;
    job->done = done;
    job->names = new (std::nothrow) std::vector<std::wstring>(names);
    job->paths = new (std::nothrow) std::vector<std::wstring>();
    job->folder = new (std::nothrow) std::wstring(folder);
    if (!job->names || !job->paths || !job->folder) {
        FreeParts(job);
        FreeJob(h);
        return NK_E_OUTOFMEMORY;
    }
    // Here the result is that of the download itself, while a queued job's result says only that
    // it was accepted.
    if (!RenderJob_CanQueue())
        return Job_RunInline(h);
    const NKRESULT hr = QueueJob(h);
    // A job that was refused still belongs to this function, so its parts and then its block are
    // freed. After a success it must not be touched.
    if (NK_FAILED(hr)) {
        FreeParts(job);
        FreeJob(h);
    }
    return hr;
}

namespace {

void Message(HWND owner, UINT id, const wchar_t* fallback, NKRESULT code)
{
    wchar_t format[300] = L"", text[400] = L"";
    if (!WindowHook_LoadString(id, format, 300))
        wcscpy(format, fallback);
    wchar_t probe[8];
    // The text either holds the $(AppName) token or is a printf format for the code. The small
    // probe only finds out whether the token can be resolved.
    if (wcsstr(format, L"$(AppName)") && NkPrintF_GetToken(L"AppName", probe, 8) >= 0)
        NkPrintFN(text, 400, format);
    else
        _snwprintf(text, 400, format, static_cast<unsigned>(code));
    text[399] = 0;
    WindowHook_MsgBox(owner, MB_OK | MB_ICONHAND, text);
}

// Takes the remembered folder if it still exists, then the user's documents, then the temporary
// folder.
std::wstring DownloadFolder()
{
    if (g_Prefs.publishFolder[0]) {
        const DWORD a = GetFileAttributesW(g_Prefs.publishFolder);
        if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY))
            return g_Prefs.publishFolder;
    }
    wchar_t documents[MAX_PATH] = L"";
    if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, 0, documents)))
        return documents;
    GetTempPathW(MAX_PATH, documents);
    return documents;
}

} // namespace

NKRESULT NetMedia_DownloadCommand(HWND owner, void (*done)(const std::vector<std::wstring>& paths))
{
    tPUBLISHSETTINGS settings;
    Publish_LoadSettings(&settings);
    if (!settings.address[0]) {
        if (!Publish_SetupDialog(owner))
            return NK_S_FALSE;
        // Read again, because the set-up dialog may have changed what was loaded above.
        Publish_LoadSettings(&settings);
    }
    std::vector<std::wstring> names;
    NKRESULT hr;
    {
        HCURSOR old = SetCursor(Wnd_SystemCursor(IDC_WAIT));
        NkErrorHandler_DetailsInit();
        hr = NetMedia_List(&settings, &names);
        SetCursor(old);
    }
    if (NK_FAILED(hr) || names.empty()) {
        // The key is wiped before the message box, which may stay open for a long time.
        SecureZeroMemory(settings.key, sizeof(settings.key));
        if (hr == NK_E_NOINTERNET)
            Message(owner, IDS_DL_NOCONNECTION,
                    L"$(AppName) did not detect an Internet connection. Please connect to the Internet and try again.", hr);
        else if (NK_SUCCEEDED(hr))
            Message(owner, IDS_DL_NOMEDIA, L"There are no media providers currently available.", hr);
        else
            Message(owner, IDS_DL_FAILED, L"The network media component failed unexpectedly (0x%x).", hr);
        NkErrorHandler_DetailsInit();
        // The user has been told already, so a failed list also ends in NK_S_OK; this result does
        // not mean that a download has started.
        return NK_S_OK;
    }
    std::vector<std::wstring> chosen;
    std::wstring folder = DownloadFolder();
    if (!NetMedia_ChooseDialog(owner, names, &chosen, &folder)) {
        SecureZeroMemory(settings.key, sizeof(settings.key));
        return NK_S_FALSE;
    }
    // Remembered only after OK, as the first folder offered next time. wcsncpy may leave the text
    // open, hence the terminator below.
    wcsncpy(g_Prefs.publishFolder, folder.c_str(), 259);
    g_Prefs.publishFolder[259] = 0;
    hr = NetMedia_QueueDownload(&settings, chosen, folder, done);
    SecureZeroMemory(settings.key, sizeof(settings.key));
    return hr;
}
