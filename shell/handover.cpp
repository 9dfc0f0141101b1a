/*
 * Guards WM_COPYDATA hand-overs with a random key that two processes share through a small named
 * file mapping. The receiving side calls HandOver_Publish for its window, which fills the mapping
 * and keeps a copy in s_Key; HandOver_CheckSender compares incoming records with that copy. The
 * sending side gets a window from HandOver_FindRunningFrame, and HandOver_SendText then rebuilds
 * the mapping's name, reads the key and puts it before the text. The statics describe one
 * published frame at a time and have no lock.
 */
#include "shell/handover.h"

#include <ntsecapi.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include <vector>

namespace {

// The open handle is what keeps the named mapping in existence, since the view is unmapped as soon
// as it is written.
HANDLE s_Mapping;
uint8_t s_Key[HANDOVER_KEYBYTES];
bool s_Published;

// Both sides must build the same name. Process 0x1234 and window 0xA05B2 end it in
// 00001234.000A05B2; the 38 characters fit the callers' 64.
void MappingName(DWORD pid, HWND frame, wchar_t* name, size_t capacity)
{
    swprintf(name, capacity, L"Local\\Tovin.HandOver.%08lX.%08lX", static_cast<unsigned long>(pid),
             static_cast<unsigned long>(reinterpret_cast<uintptr_t>(frame)));
}

// A security descriptor that lets this process's user alone at the key.
struct tUSERONLY {
    // The descriptor points at acl instead of copying it, so the structure must stay in place
    // until the mapping has been created.
    SECURITY_DESCRIPTOR sd;
    DWORD acl[128];
    // Rounded up to whole DWORDs to keep the SID aligned: 68 bytes become 17 elements.
    DWORD user[(SECURITY_MAX_SID_SIZE + 3) / 4];
};

bool MakeUserOnly(tUSERONLY* out, SECURITY_ATTRIBUTES* sa)
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return false;
    DWORD buffer[(sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE + 3) / 4];
    DWORD n = 0;
    BOOL ok = GetTokenInformation(token, TokenUser, buffer, sizeof(buffer), &n);
    CloseHandle(token);
    if (!ok)
        return false;
    PSID sid = reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid;
    PACL acl = reinterpret_cast<PACL>(out->acl);
    // The list's single entry admits the user; anyone it does not name is refused, as no other
    // entry grants access.
    if (!CopySid(sizeof(out->user), out->user, sid) || !InitializeAcl(acl, sizeof(out->acl), ACL_REVISION) ||
        !AddAccessAllowedAce(acl, ACL_REVISION, SECTION_ALL_ACCESS, out->user) ||
        !InitializeSecurityDescriptor(&out->sd, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorDacl(&out->sd, TRUE, acl, FALSE))
        return false;
    sa->nLength = sizeof(*sa);
    sa->lpSecurityDescriptor = &out->sd;
    sa->bInheritHandle = FALSE;
    return true;
}

bool SameKey(const uint8_t* a, const uint8_t* b)
{
    // Every byte is compared, so the time taken tells nothing of where a guess went wrong.
    uint8_t diff = 0;
    for (DWORD i = 0; i < HANDOVER_KEYBYTES; ++i)
        diff |= static_cast<uint8_t>(a[i] ^ b[i]);
    return diff == 0;
}

bool ReadKey(HWND frame, DWORD pid, tHANDOVERKEY* key)
{
    wchar_t name[64];
    MappingName(pid, frame, name, 64);
    HANDLE mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, name);
    if (!mapping)
        return false;
    const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, sizeof(tHANDOVERKEY));
    bool ok = view != nullptr;
    if (ok) {
        memcpy(key, view, sizeof(*key));
        UnmapViewOfFile(view);
    }
    CloseHandle(mapping);
    // A mapping opened before its creator has copied the record in still reads as zeros and fails
    // here. The caller's key has been overwritten even so.
    return ok && key->magic == HANDOVER_KEYMAGIC;
}

bool ImageOf(DWORD pid, wchar_t* path, DWORD capacity)
{
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process)
        return false;
    DWORD n = capacity;
    BOOL ok = QueryFullProcessImageNameW(process, 0, path, &n);
    CloseHandle(process);
    return ok != 0;
}

} // namespace

bool HandOver_Publish(HWND frame)
{
    // Must come first: an older mapping for the same frame would still hold the name and make the
    // creation below report a duplicate.
    HandOver_Withdraw();
    if (!frame)
        return false;
    tHANDOVERKEY key = {HANDOVER_KEYMAGIC, {}};
    if (!RtlGenRandom(key.key, HANDOVER_KEYBYTES))
        return false;
    tUSERONLY userOnly;
    SECURITY_ATTRIBUTES sa;
    if (!MakeUserOnly(&userOnly, &sa))
        return false;
    wchar_t name[64];
    MappingName(GetCurrentProcessId(), frame, name, 64);
    HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, &sa, PAGE_READWRITE, 0, sizeof(key), name);
    if (!mapping)
        return false;
    // A mapping that was there before the frame was made by somebody else: its contents are not ours.
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        // Creation also succeeds when the name exists, returning the old object, so the last error
        // is what tells the two cases apart.
        CloseHandle(mapping);
        return false;
    }
    void* view = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, sizeof(key));
    if (!view) {
        CloseHandle(mapping);
        return false;
    }
    memcpy(view, &key, sizeof(key));
    UnmapViewOfFile(view);
    // The statics are set after the last step that can fail, so an early return leaves nothing
    // published.
    memcpy(s_Key, key.key, HANDOVER_KEYBYTES);
    SecureZeroMemory(&key, sizeof(key));
    s_Mapping = mapping;
    s_Published = true;
    return true;
}

// May be called repeatedly. A sender that read the old key earlier is refused afterwards, because
// s_Published is off.
void HandOver_Withdraw()
{
    if (s_Mapping)
        CloseHandle(s_Mapping);
    s_Mapping = nullptr;
    s_Published = false;
    SecureZeroMemory(s_Key, sizeof(s_Key));
}

bool HandOver_CheckSender(const COPYDATASTRUCT* data, const void** payload, DWORD* bytes)
{
    *payload = data->lpData;
    *bytes = data->cbData;
    tHANDOVERKEY key;
    if (s_Published && data->lpData && data->cbData >= sizeof(key)) {
        // Copied out because lpData has no promised alignment. A record of exactly sizeof(key)
        // bytes passes with an empty payload; one of 28 bytes leaves 8.
        memcpy(&key, data->lpData, sizeof(key));
        if (key.magic == HANDOVER_KEYMAGIC && SameKey(key.key, s_Key)) {
            *payload = static_cast<const uint8_t*>(data->lpData) + sizeof(key);
            *bytes = data->cbData - static_cast<DWORD>(sizeof(key));
            return true;
        }
    }
    // Without the key only the frame's own thread is believed: another thread, of this process or any
    // other, may have named any window in wParam.
    return (InSendMessageEx(nullptr) & ISMEX_SEND) == 0;
}

LRESULT HandOver_SendText(HWND frame, ULONG_PTR kind, const wchar_t* text, UINT timeoutMs)
{
    DWORD pid = 0;
    if (!frame || !text || !GetWindowThreadProcessId(frame, &pid) || !pid)
        return HANDOVER_NOTSENT;
    DWORD ours = 0, theirs = 0;
    if (!ProcessIdToSessionId(GetCurrentProcessId(), &ours) || !ProcessIdToSessionId(pid, &theirs) || ours != theirs)
        return HANDOVER_NOTSENT;
    tHANDOVERKEY key;
    if (!ReadKey(frame, pid, &key))
        return HANDOVER_NOTSENT;
    // The terminator travels too: "ab" takes 6 bytes, which makes a record of 26 after the 20-byte
    // key.
    size_t textBytes = (wcslen(text) + 1) * sizeof(wchar_t);
    std::vector<uint8_t> record(sizeof(key) + textBytes);
    memcpy(record.data(), &key, sizeof(key));
    memcpy(record.data() + sizeof(key), text, textBytes);
    SecureZeroMemory(&key, sizeof(key));
    COPYDATASTRUCT cds = {kind, static_cast<DWORD>(record.size()), record.data()};
    DWORD_PTR answer = 0;
    LRESULT sent = SendMessageTimeoutW(frame, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds),
                                       SMTO_NORMAL | SMTO_ABORTIFHUNG, timeoutMs, &answer);
    DWORD error = sent ? 0 : GetLastError();
    SecureZeroMemory(record.data(), sizeof(key));
    // A failed send with no error code counts as a timeout; other errors mean that the record was
    // not delivered.
    if (!sent)
        return error == ERROR_TIMEOUT || error == 0 ? HANDOVER_TIMEDOUT : HANDOVER_NOTSENT;
    return static_cast<LRESULT>(answer);
}

HWND HandOver_FindRunningFrame(const wchar_t* frameClass)
{
    wchar_t own[MAX_PATH];
    if (!GetModuleFileNameW(nullptr, own, MAX_PATH))
        return nullptr;
    for (HWND w = FindWindowExW(nullptr, nullptr, frameClass, nullptr); w;
         w = FindWindowExW(nullptr, w, frameClass, nullptr)) {
        DWORD pid = 0;
        if (!GetWindowThreadProcessId(w, &pid) || !pid || pid == GetCurrentProcessId())
            continue;
        // Another program's window of the same class is no instance of this one.
        wchar_t theirs[MAX_PATH];
        if (!ImageOf(pid, theirs, MAX_PATH) || _wcsicmp(own, theirs) != 0)
            continue;
        tHANDOVERKEY key;
        // The key is read just to learn whether it can be, and the copy is wiped whatever the
        // outcome.
        bool readable = ReadKey(w, pid, &key);
        SecureZeroMemory(&key, sizeof(key));
        if (readable)
            return w;
    }
    return nullptr;
}
