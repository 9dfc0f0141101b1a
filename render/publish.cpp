// Publishing: the service settings, the upload over WinINet and the Publish command.
#include "render/publish.h"

#include <windows.h>
#include <wincrypt.h>
#include <wininet.h>

#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "framework/helpers.h"
#include "include/jobs.h"
#include "include/track.h"
#include "model/project.h"
#include "nkerror.h"
#include "render/device_render.h"
#include "render/render.h"
#include "render/render_job.h"
#include "render/render_request.h"
#include "resources/render_res.h"
#include "timeline/window_hooks.h"
#include "transport/transport.h"

namespace {

// Registry path under the current user's hive, shared by load and save, so the settings are
// separate for each Windows account.
const wchar_t kStore[] = L"Software\\Tovin\\Publish";

// Reads one string value. A missing value, one of another type or one too long for the buffer
// gives an empty string. The size passed to the registry counts bytes, so 260 characters are
// offered as 520.
void ReadText(HKEY key, const wchar_t* name, wchar_t* out, DWORD chars)
{
    DWORD bytes = chars * sizeof(wchar_t), type = 0;
    out[0] = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(out), &bytes) != ERROR_SUCCESS ||
        type != REG_SZ)
        out[0] = 0;
    // The registry may return a string without its terminator, so the last slot is forced to zero.
    // For a shorter string the caller must pass a zeroed buffer, as Publish_LoadSettings does.
    out[chars - 1] = 0;
}

} // namespace

// Resets the structure first and then fills in what can be read, so each missing or unreadable
// value stays at its default. No error is returned: Publish_Run takes an empty address as the sign
// that set-up is needed.
void Publish_LoadSettings(tPUBLISHSETTINGS* s)
{
    if (!s)
        return;
    *s = tPUBLISHSETTINGS{};
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kStore, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    ReadText(key, L"Address", s->address, 260);
    ReadText(key, L"Account", s->account, 128);
    // The key is stored only as the system encrypted it for this user.
    std::vector<BYTE> blob(4096);
    DWORD bytes = static_cast<DWORD>(blob.size()), type = 0;
    if (RegQueryValueExW(key, L"Key", nullptr, &type, blob.data(), &bytes) == ERROR_SUCCESS && type == REG_BINARY) {
        DATA_BLOB in = {bytes, blob.data()}, out = {};
        // Decryption works on behalf of the current Windows user. With the UI flag it fails
        // instead of prompting, and the key then stays empty.
        if (CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
            const size_t chars = out.cbData / sizeof(wchar_t);
            // At most 127 characters are copied, which leaves the zero from the reset above as
            // terminator even if the decrypted data has none.
            wcsncpy(s->key, reinterpret_cast<const wchar_t*>(out.pbData), chars < 127 ? chars : 127);
            // The decrypted buffer holds the key in plain text, so it is wiped before being freed.
            // The system allocated it, hence LocalFree.
            SecureZeroMemory(out.pbData, out.cbData);
            LocalFree(out.pbData);
        }
    }
    RegCloseKey(key);
}

// Writes the two text values first and the encrypted key last. True means that all three were
// stored; the values are not written as a unit, so a failure can leave an earlier one already
// changed.
bool Publish_SaveSettings(const tPUBLISHSETTINGS* s)
{
    if (!s)
        return false;
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kStore, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    bool ok = RegSetValueExW(key, L"Address", 0, REG_SZ, reinterpret_cast<const BYTE*>(s->address),
                             static_cast<DWORD>((wcslen(s->address) + 1) * sizeof(wchar_t))) == ERROR_SUCCESS &&
              RegSetValueExW(key, L"Account", 0, REG_SZ, reinterpret_cast<const BYTE*>(s->account),
                             static_cast<DWORD>((wcslen(s->account) + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    // The terminator is encrypted along with the key: a key of 3 characters gives (3 + 1) * 2 = 8
    // bytes. The cast drops const because DATA_BLOB has no const form; the call just reads the
    // data.
    DATA_BLOB in = {static_cast<DWORD>((wcslen(s->key) + 1) * sizeof(wchar_t)),
                    reinterpret_cast<BYTE*>(const_cast<wchar_t*>(s->key))},
              out = {};
    if (ok && CryptProtectData(&in, L"Tovin publishing key", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
        ok = RegSetValueExW(key, L"Key", 0, REG_BINARY, out.pbData, out.cbData) == ERROR_SUCCESS;
        LocalFree(out.pbData);
    } else {
        // A key that cannot be protected is not stored at all.
        RegDeleteValueW(key, L"Key");
        ok = false;
    }
    RegCloseKey(key);
    return ok;
}

// ---- the upload ----

namespace {

// The wait for a service's answer, shared with the thread that waits.
struct tANSWERWAIT {
    // Copies of the uploader's handles. They belong to Publish_Upload unless it gives up waiting,
    // and then to the waiting thread. This structure's destructor does not close them.
    HINTERNET request = nullptr, connection = nullptr, session = nullptr;
    HANDLE done = nullptr;
    DWORD status = 0;
    bool ok = false;
    // Settles who closes the handles. Both sides call exchange(true), and exactly one of them gets
    // false back, so the side that comes second knows the other has already been there.
    std::atomic<bool> abandoned{false};
    ~tANSWERWAIT()
    {
        if (done)
            CloseHandle(done);
    }
};

// Closes a WinINet handle when it goes out of scope.
struct CNetHandle {
    HINTERNET h = nullptr;
    ~CNetHandle()
    {
        if (h)
            InternetCloseHandle(h);
    }
};

// Adds the HTTP status to the error details and returns the code for the caller to pass on.
NKRESULT Refused(DWORD status)
{
    NkErrorHandler_DetailsAddString(NK_E_WRITEFAILED, L"The service refused the file (HTTP %u).",
                                    static_cast<unsigned>(status));
    return NK_E_WRITEFAILED;
}

NKRESULT NoAnswer(const wchar_t* address)
{
    // Read before anything else, since a later call could replace the thread's last error.
    const DWORD error = GetLastError();
    NkErrorHandler_DetailsAddString(NK_E_NOINTERNET, L"%s did not answer (%u).", address, static_cast<unsigned>(error));
    return NK_E_NOINTERNET;
}

} // namespace

// Percent-encodes a file name for use as one URL path segment. Letters, digits and - _ . ~ pass
// unchanged; other characters become their UTF-8 bytes in hex, so a space gives %20 and é gives
// %C3%A9. A slash is encoded too and cannot start a new segment.
std::wstring Publish_EscapeName(const wchar_t* name)
{
    std::wstring out;
    for (const wchar_t* p = name; *p; ++p) {
        const wchar_t c = *p;
        if ((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || wcschr(L"-_.~", c)) {
            out += c;
        } else {
            char utf8[8];
            const int n = WideCharToMultiByte(CP_UTF8, 0, &c, 1, utf8, 8, nullptr, nullptr);
            for (int i = 0; i < n; ++i) {
                // Room for exactly a percent sign, two hex digits and the terminator.
                wchar_t hex[4];
                _snwprintf(hex, 4, L"%%%02X", static_cast<unsigned char>(utf8[i]));
                out += hex;
            }
        }
    }
    return out;
}

// Sends the file with an HTTP PUT in three stages: headers, body in chunks, then the wait for the
// answer. It blocks until done, so it suits a worker thread. Both callbacks may be null and are
// called on the calling thread with data passed through.
NKRESULT Publish_Upload(const tPUBLISHSETTINGS* s, const wchar_t* path, bool (*cancel)(void*),
                       void (*progress)(void*, int64_t, int64_t), void* data)
{
    if (!s || !path || !*path)
        return NK_E_INVALIDARG;
    wchar_t host[256] = L"", object[1024] = L"";
    URL_COMPONENTSW url = {};
    url.dwStructSize = sizeof(url);
    // With a buffer and its length given, InternetCrackUrlW copies that part out. It also fills in
    // the port and scheme used further down.
    url.lpszHostName = host;
    url.dwHostNameLength = 256;
    url.lpszUrlPath = object;
    url.dwUrlPathLength = 1024;
    if (!InternetCrackUrlW(s->address, 0, 0, &url) || !host[0]) {
        NkErrorHandler_DetailsAddString(NK_E_INVALIDARG, L"The service address %s is not valid.", s->address);
        return NK_E_INVALIDARG;
    }
    // Others may read the file during the upload, but not open it for writing.
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return NK_E_OPENFAILED;
    LARGE_INTEGER size = {};
    GetFileSizeEx(file, &size);
    NKRESULT hr = NK_S_OK;
    {
        // Destroyed in reverse order of declaration: request, connection, session. Children are
        // thus closed before their parents.
        CNetHandle session, connection, request;
        session.h = InternetOpenW(L"Tovin", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
        // Zero selects 30000 ms, or 30 seconds. The same limit applies to connecting, sending,
        // receiving and the separate wait for the answer.
        DWORD timeout = s->timeoutMs ? s->timeoutMs : 30000;
        if (session.h) {
            InternetSetOptionW(session.h, INTERNET_OPTION_CONNECT_TIMEOUT, &timeout, sizeof(timeout));
            InternetSetOptionW(session.h, INTERNET_OPTION_SEND_TIMEOUT, &timeout, sizeof(timeout));
            InternetSetOptionW(session.h, INTERNET_OPTION_RECEIVE_TIMEOUT, &timeout, sizeof(timeout));
            connection.h = InternetConnectW(session.h, host, url.nPort, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
        }
        std::wstring target = object;
        // Ensures one slash before the fixed part: both /api and /api/ lead to /api/media/
        // followed by the escaped name.
        if (target.empty() || target.back() != L'/')
            target += L'/';
        target += L"media/" + Publish_EscapeName(Str_FileNamePart(path));
        const DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_NO_COOKIES |
                            (url.nScheme == INTERNET_SCHEME_HTTPS ? INTERNET_FLAG_SECURE : 0);
        if (connection.h)
            request.h = HttpOpenRequestW(connection.h, L"PUT", target.c_str(), nullptr, nullptr, nullptr, flags, 0);
        std::wstring headers = L"Content-Type: application/octet-stream\r\n";
        headers += L"X-Account: " + std::wstring(s->account) + L"\r\n";
        headers += L"Authorization: Bearer " + std::wstring(s->key) + L"\r\n";
        INTERNET_BUFFERSW buffers = {};
        buffers.dwStructSize = sizeof(buffers);
        buffers.lpcszHeader = headers.c_str();
        buffers.dwHeadersLength = static_cast<DWORD>(headers.size());
        buffers.dwBufferTotal = static_cast<DWORD>(size.QuadPart);
        // Sends just the headers and announces the body length. A session or connection that
        // failed to open leaves the request null and ends up here as well.
        if (!request.h || !HttpSendRequestExW(request.h, &buffers, nullptr, 0, 0)) {
            hr = NoAnswer(s->address);
        } else {
            std::vector<char> chunk(64 * 1024);
            int64_t sent = 0;
            // A file of 150 KB goes out as 64, 64 and 22 KB, and the next read returns zero bytes
            // and ends the loop. Cancel is asked after each chunk, so an empty file triggers
            // neither callback.
            for (;;) {
                DWORD got = 0;
                if (!ReadFile(file, chunk.data(), static_cast<DWORD>(chunk.size()), &got, nullptr)) {
                    hr = NK_E_BADDATA;
                    break;
                }
                if (!got)
                    break;
                DWORD written = 0;
                if (!InternetWriteFile(request.h, chunk.data(), got, &written) || written != got) {
                    hr = NoAnswer(s->address);
                    break;
                }
                sent += got;
                if (progress)
                    progress(data, sent, size.QuadPart);
                if (cancel && cancel(data)) {
                    hr = NK_E_CANCELLED;
                    break;
                }
            }
            // A service that takes the file and never answers is given up on: the wait for its
            // answer runs on a thread of its own, which closes the handles when it ends.
            DWORD status = 0;
            bool ok = false, cut = false;
            // The request is completed only if the whole body went out. After a read error, a
            // failed write or a cancel, the handles are simply closed.
            if (hr == NK_S_OK) {
                auto wait = std::make_shared<tANSWERWAIT>();
                wait->request = request.h;
                wait->connection = connection.h;
                wait->session = session.h;
                wait->done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
                // The lambda holds its own shared pointer, so the structure and its event outlive
                // this function if the thread is detached.
                std::thread answer([wait] {
                    DWORD length = sizeof(wait->status);
                    wait->ok = HttpEndRequestW(wait->request, nullptr, 0, 0) &&
                               HttpQueryInfoW(wait->request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &wait->status,
                                              &length, nullptr);
                    // Signalled after the results are stored, so a waiter that sees the event can
                    // read them.
                    SetEvent(wait->done);
                    if (wait->abandoned.exchange(true)) {
                        InternetCloseHandle(wait->request);
                        InternetCloseHandle(wait->connection);
                        InternetCloseHandle(wait->session);
                    }
                });
                // If no event could be created there is nothing to wait on, and the answer is
                // given up at once.
                if (!wait->done || WaitForSingleObject(wait->done, timeout) != WAIT_OBJECT_0) {
                    // False from the exchange means the thread has not finished, so it inherits
                    // the handles. True means it finished just as the time ran out; the handles
                    // stay here and its result is used normally.
                    if (!wait->abandoned.exchange(true)) {
                        // The thread owns the handles from now on.
                        cut = true;
                        request.h = connection.h = session.h = nullptr;
                        answer.detach();
                    }
                }
                // A detached thread is no longer joinable. Otherwise the join must come before the
                // thread object is destroyed, which would end the program.
                if (answer.joinable())
                    answer.join();
                ok = wait->ok;
                status = wait->status;
            }
            // An earlier error is kept. With the body sent, 204 counts as success, 404 as a
            // refusal, and a missing status as no answer.
            if (hr == NK_S_OK && (!ok || cut || status < 100))
                hr = NoAnswer(s->address);
            else if (hr == NK_S_OK && (status < 200 || status > 299))
                hr = Refused(status);
        }
        SecureZeroMemory(&headers[0], headers.size() * sizeof(wchar_t));
    }
    CloseHandle(file);
    return hr;
}

// ---- the set-up dialog ----

namespace {

HWND s_Setup = nullptr;

// Fills the fields from the stored settings and writes them back on OK. The prefix test ignores
// case, and a rejected address leaves the dialog open for correction.
INT_PTR CALLBACK SetupProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM)
{
    switch (msg) {
    case WM_INITDIALOG: {
        s_Setup = dlg;
        tPUBLISHSETTINGS s;
        Publish_LoadSettings(&s);
        SetDlgItemTextW(dlg, IDC_PS_ADDRESS, s.address);
        SetDlgItemTextW(dlg, IDC_PS_ACCOUNT, s.account);
        SetDlgItemTextW(dlg, IDC_PS_KEY, s.key);
        SecureZeroMemory(s.key, sizeof(s.key));
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            tPUBLISHSETTINGS s = {};
            GetDlgItemTextW(dlg, IDC_PS_ADDRESS, s.address, 260);
            GetDlgItemTextW(dlg, IDC_PS_ACCOUNT, s.account, 128);
            GetDlgItemTextW(dlg, IDC_PS_KEY, s.key, 128);
            const bool web = _wcsnicmp(s.address, L"http://", 7) == 0 || _wcsnicmp(s.address, L"https://", 8) == 0;
            if (!web) {
                WindowHook_MsgBox(dlg, MB_OK | MB_ICONEXCLAMATION, L"The service address must begin with http:// or https://.");
                return TRUE;
            }
            const bool saved = Publish_SaveSettings(&s);
            SecureZeroMemory(s.key, sizeof(s.key));
            // A failed save closes the dialog as if cancelled, so the caller does not go on with
            // settings that were not stored.
            EndDialog(dlg, saved ? IDOK : IDCANCEL);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dlg, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    case WM_DESTROY:
        s_Setup = nullptr;
        return FALSE;
    }
    return FALSE;
}

// The head must stay the first member: the queue deals in tBGJOB pointers, and UploadWork casts
// them back to this type.
struct tPUBLISHJOB {
    tBGJOB head;
    tPUBLISHSETTINGS settings;
    wchar_t path[MAX_PATH];
};

bool JobCancelled(void* data)
{
    return Job_IsCancelled(static_cast<tBGJOB*>(data));
}

// Converts bytes to a percentage: 50 of 200 gives 25. The product is formed in 64 bits, and a
// total of zero reports 100 rather than dividing by it.
void JobProgress(void* data, int64_t done, int64_t total)
{
    SetJobProgress(static_cast<tBGJOB*>(data), total > 0 ? static_cast<int>(done * 100 / total) : 100);
}

// Phase 0 performs the upload; any other phase cleans up and passes on the result already in the
// head.
NKRESULT UploadWork(tBGJOB* head, int phase)
{
    auto* job = reinterpret_cast<tPUBLISHJOB*>(head);
    if (phase == 0)
        return Publish_Upload(&job->settings, job->path, JobCancelled, JobProgress, head);
    // The temporary render goes, whatever became of the upload.
    DeleteFileW(job->path);
    SecureZeroMemory(job->settings.key, sizeof(job->settings.key));
    return head->result;
}

void UploadText(tBGJOB*, wchar_t* buffer, int capacity)
{
    // wcsncpy adds no terminator when the text fills the space, so the next line sets one. The
    // capacity must be at least 1.
    wcsncpy(buffer, L"Publishing", capacity - 1);
    buffer[capacity - 1] = 0;
}

} // namespace

HWND Publish_GetSetupDialog()
{
    // Checks the handle as well, so a caller does not receive one whose window is gone.
    return s_Setup && IsWindow(s_Setup) ? s_Setup : nullptr;
}

// Modal. True only after OK with a successful save; a dialog that could not be created returns
// false too.
bool Publish_SetupDialog(HWND owner)
{
    return DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_PUBLISHSETUP), owner, SetupProc, 0) == IDOK;
}

// Queues a render to a temporary file and then a job that uploads it. Success therefore means the
// work was accepted, not that the file has arrived, unless the job ran inline. Backing out of
// set-up also returns success, as there is nothing to report.
NKRESULT Publish_Run(HWND owner, tPROJECT* project)
{
    if (!project)
        return NK_E_POINTER;
    tPUBLISHSETTINGS settings;
    Publish_LoadSettings(&settings);
    if (!settings.address[0]) {
        if (!Publish_SetupDialog(owner))
            return NK_S_OK;
        // The dialog hands back no values, so the settings are read again from the store.
        Publish_LoadSettings(&settings);
    }
    Transport_StopAllEntry(1, 1);
    const bool video = Project_CountTracksOfType(project, TRACKTYPE_VIDEO) > 0;
    wchar_t folder[MAX_PATH], path[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    int32_t counter = 0;
    NKRESULT hr = Render_MakeNumberedTempName(path, folder, L"Publish ", video ? L"avi" : L"wav", &counter);
    if (NK_SUCCEEDED(hr))
        hr = Render_QueueNamedTemplate(path, video ? L"avi" : L"wav", 0, -1, 0, 0);
    if (NK_FAILED(hr)) {
        SecureZeroMemory(settings.key, sizeof(settings.key));
        return hr;
    }
    auto* job = reinterpret_cast<tPUBLISHJOB*>(CreateJob(sizeof(tPUBLISHJOB)));
    if (!job) {
        SecureZeroMemory(settings.key, sizeof(settings.key));
        DeleteFileW(path);
        return NK_E_OUTOFMEMORY;
    }
    tBGJOB* h = &job->head;
    h->run = UploadWork;
    h->text = UploadText;
    h->errorContext = 23;
    h->flags |= JOBF_MODAL | JOBF_REPORT;
    // The job carries its own copy, so later changes to the stored settings do not affect it. The
    // local key is wiped right after; the job's copy is wiped in UploadWork's clean-up phase.
    job->settings = settings;
    SecureZeroMemory(settings.key, sizeof(settings.key));
    wcscpy(job->path, path);
    // After the render in the queue: a failed render holds the upload and the file goes.
    if (!RenderJob_CanQueue())
        return Job_RunInline(h);
    hr = QueueJob(h);
    // A job the queue did not take will not reach its clean-up phase, so the file and the job are
    // disposed of here.
    if (NK_FAILED(hr)) {
        DeleteFileW(path);
        FreeJob(h);
    }
    return hr;
}
