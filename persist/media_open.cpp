#include "persist/media_open.h"

#include "framework/mem.h"
#include "framework/parallel.h"
#include "media/media.h"
#include "media/media_detached.h"

// Opening a file is mostly waiting on the system: a few threads overlap that (a missing file's
// search gains most), more queue at the system's own locks (eight took a fifth longer than four
// to open and probe 4,000 files).
int32_t CMediaListOpener::s_MaxThreads = 4;
int32_t CMediaListOpener::s_MinFiles = 32;
int32_t CMediaListOpener::s_Taken = 0;
int32_t CMediaListOpener::s_ListedAbsent = 0;

namespace {

// The most helpers whatever a test asks: each reserves its stack in a 32-bit address space.
constexpr size_t kMaxThreads = 8;
// Files each helper is given at the least: a thread costs about as much to start as opening one.
constexpr size_t kFilesPerThread = 16;
// The fewest files of the list in a folder for a listing of it to pay: it reads the whole folder
// once, about what asking for a few files there costs.
constexpr int32_t kListFrom = 16;
// Each helper's stack (an open needs a few pages of it) and the address space that stays free
// beside all helpers: what they open is what the reading thread alone would have opened.
constexpr SIZE_T kStackBytes = 128 * 1024;
constexpr uint64_t kSpareAddressSpace = 64u << 20;
constexpr uint64_t kThreadAddressSpace = 1u << 20;

// The key of the folder of a path's key, up to its last backslash; empty when it names none.
std::wstring FolderKey(const std::wstring& key)
{
    const size_t slash = key.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : key.substr(0, slash + 1);
}

} // namespace

CMediaListOpener::~CMediaListOpener()
{
    InterlockedExchange(&m_quit, 1);
    // The helpers leave this object; their threads end on their own.
    m_helpers.WaitAllLeft();
    for (HANDLE t : m_threads)
        CloseHandle(t);
    for (tJOB& job : m_jobs)
        Media_FreeOpened(&job.opened);
}

void CMediaListOpener::Add(int32_t index, const wchar_t* path)
{
    if (m_none || index < 0 || !path || !*path)
        return;
    try {
        std::wstring key = Persist_LowerPath(path);
        if (!m_keys.insert(key).second)
            return;
        if (static_cast<size_t>(index) >= m_jobOf.size())
            m_jobOf.resize(static_cast<size_t>(index) + 1, -1);
        m_jobOf[static_cast<size_t>(index)] = static_cast<int32_t>(m_jobs.size());
        m_jobs.push_back(tJOB{index, path, std::move(key), tMEDIAOPENED()});
    } catch (const std::bad_alloc&) {
        OpenNone();
    }
}

void CMediaListOpener::LeaveOut(const wchar_t* path)
{
    if (m_none || !path || !*path)
        return;
    try {
        // One block: a list of files the program knew, all left out, makes no set to start none.
        m_leftOutPaths.append(path).push_back(L'\0');
    } catch (const std::bad_alloc&) {
        OpenNone();
    }
}

void CMediaListOpener::OpenNone()
{
    m_none = true;
    m_jobs.clear();
    m_jobOf.clear();
}

bool CMediaListOpener::Start(const wchar_t* projectPath)
{
    // The allocation test hook counts blocks in the order one thread makes them.
    if (m_none || s_MaxThreads <= 0 || Mem_CountsEachBlock())
        return false;
    try {
        m_projectPath = projectPath ? projectPath : L"";
        if (!m_jobs.empty())
            for (size_t at = 0; at < m_leftOutPaths.size(); at = m_leftOutPaths.find(L'\0', at) + 1)
                m_leftOut.insert(Persist_LowerPath(m_leftOutPaths.c_str() + at));
        if (!m_leftOut.empty()) {
            std::vector<tJOB> kept;
            for (tJOB& job : m_jobs)
                if (!m_leftOut.count(job.key))
                    kept.push_back(std::move(job));
            m_jobs.swap(kept);
            std::fill(m_jobOf.begin(), m_jobOf.end(), -1);
            for (size_t k = 0; k < m_jobs.size(); ++k)
                m_jobOf[static_cast<size_t>(m_jobs[k].index)] = static_cast<int32_t>(k);
        }
    } catch (const std::bad_alloc&) {
        OpenNone();
        return false;
    }
    if (m_jobs.size() < static_cast<size_t>(s_MinFiles < 1 ? 1 : s_MinFiles))
        return false;
    try {
        for (const tJOB& job : m_jobs) {
            std::wstring folder = FolderKey(job.key);
            if (folder.empty())
                continue;
            tFOLDER& f = m_folders[folder];
            if (f.path.empty())
                f.path = job.path.substr(0, folder.size());
            ++f.files;
        }
        // A missing file is looked for beside the project too.
        const std::wstring projectKey = Persist_LowerPath(m_projectPath.c_str());
        m_projectFolder = FolderKey(projectKey);
        if (!m_projectFolder.empty()) {
            tFOLDER& f = m_folders[m_projectFolder];
            if (f.path.empty())
                f.path = m_projectPath.substr(0, m_projectFolder.size());
            f.files += static_cast<int32_t>(m_jobs.size());
        }
    } catch (const std::bad_alloc&) {
        m_folders.clear();
        m_projectFolder.clear();
    }
    m_state.reset(new (std::nothrow) volatile LONG[m_jobs.size()]);
    if (!m_state)
        return false;
    for (size_t i = 0; i < m_jobs.size(); ++i)
        m_state[i] = 0;
    // The manager is made on this thread before any helper asks for it.
    if (!Media_GetFileIOManager())
        return false;
    size_t threads = (m_jobs.size() + kFilesPerThread - 1) / kFilesPerThread;
    if (threads > static_cast<size_t>(s_MaxThreads))
        threads = static_cast<size_t>(s_MaxThreads);
    if (threads > kMaxThreads)
        threads = kMaxThreads;
    return m_helpers.Start(threads, kSpareAddressSpace, kThreadAddressSpace, kStackBytes, ThreadMain, this,
                           &m_threads) > 0;
}

DWORD WINAPI CMediaListOpener::ThreadMain(void* self)
{
    auto* opener = static_cast<CMediaListOpener*>(self);
    const LONG count = static_cast<LONG>(opener->m_jobs.size());
    while (!opener->m_quit) {
        const LONG k = InterlockedIncrement(&opener->m_next) - 1;
        if (k >= count)
            break;
        if (InterlockedCompareExchange(&opener->m_state[k], 1, 0) == 0)
            opener->Run(static_cast<size_t>(k));
    }
    opener->m_helpers.Leave();
    return 0;
}

void CMediaListOpener::Run(size_t k)
{
    PFNMEDIAABSENT oldCheck = nullptr;
    void* oldContext = nullptr;
    Media_SetAbsentCheck(IsAbsent, this, &oldCheck, &oldContext);
    Media_OpenAhead(m_jobs[k].path.c_str(), m_projectPath.c_str(), MayOpenMoved, this, &m_jobs[k].opened);
    Media_SetAbsentCheck(oldCheck, oldContext, nullptr, nullptr);
    if (m_jobs[k].opened.hr == NK_E_NOTFOUND) {
        try {
            NoteMissing(FolderKey(m_jobs[k].key));
        } catch (const std::bad_alloc&) {
        }
        NoteMissing(m_projectFolder);
    }
    AcquireSRWLockExclusive(&m_lock);
    InterlockedExchange(&m_state[k], 2);
    ReleaseSRWLockExclusive(&m_lock);
    WakeAllConditionVariable(&m_doneWake);
}

void CMediaListOpener::NoteMissing(const std::wstring& folderKey)
{
    auto found = m_folders.find(folderKey);
    if (found == m_folders.end())
        return;
    tFOLDER& f = found->second;
    if (f.files < kListFrom || InterlockedCompareExchange(&f.state, 1, 0) != 0)
        return;
    bool known = false;
    try {
        known = Persist_ListFolder(f.path, &f.seen) || f.seen.gone;
    } catch (const std::bad_alloc&) {
    }
    InterlockedExchange(&f.state, known ? 2 : 3);
}

bool CMediaListOpener::IsAbsent(void* self, const wchar_t* path)
{
    auto* opener = static_cast<CMediaListOpener*>(self);
    try {
        const std::wstring key = Persist_LowerPath(path);
        const std::wstring folder = FolderKey(key);
        auto found = opener->m_folders.find(folder);
        if (found == opener->m_folders.end() || InterlockedCompareExchange(&found->second.state, 2, 2) != 2)
            return false;
        const tFOLDERSEEN& seen = found->second.seen;
        if (seen.gone) {
            InterlockedIncrement(reinterpret_cast<volatile LONG*>(&s_ListedAbsent));
            return true;
        }
        // A name the system would read otherwise than the listing shows it is asked for.
        const std::wstring name = key.substr(folder.size());
        if (name.empty() || name.back() == L'.' || name.back() == L' ' || name.find(L':') != std::wstring::npos)
            return false;
        if (seen.files.count(name))
            return false;
        InterlockedIncrement(reinterpret_cast<volatile LONG*>(&s_ListedAbsent));
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool CMediaListOpener::MayOpenMoved(void* self, const wchar_t* path)
{
    // Never a file another entry names (its own job opens it) or another helper opened already.
    auto* opener = static_cast<CMediaListOpener*>(self);
    bool first = false;
    try {
        std::wstring key = Persist_LowerPath(path);
        if (opener->m_keys.count(key) || opener->m_leftOut.count(key))
            return false;
        AcquireSRWLockExclusive(&opener->m_lock);
        try {
            first = opener->m_movedTo.insert(std::move(key)).second;
        } catch (const std::bad_alloc&) {
        }
        ReleaseSRWLockExclusive(&opener->m_lock);
    } catch (const std::bad_alloc&) {
    }
    return first;
}

tMEDIAOPENED* CMediaListOpener::Take(int32_t index)
{
    if (m_threads.empty() || index < 0 || static_cast<size_t>(index) >= m_jobOf.size() || m_jobOf[index] < 0)
        return nullptr;
    const size_t k = static_cast<size_t>(m_jobOf[index]);
    ++s_Taken;
    if (InterlockedCompareExchange(&m_state[k], 1, 0) == 0) {
        Run(k);
        return &m_jobs[k].opened;
    }
    // As long as the open here would have taken: Cancel is asked between records, as before.
    AcquireSRWLockExclusive(&m_lock);
    while (m_state[k] != 2)
        SleepConditionVariableSRW(&m_doneWake, &m_lock, INFINITE, 0);
    ReleaseSRWLockExclusive(&m_lock);
    return &m_jobs[k].opened;
}

tMEDIAREADAHEAD CMediaListOpener::Ahead(tMEDIAOPENED* opened)
{
    tMEDIAREADAHEAD ahead;
    ahead.opened = opened;
    ahead.pfnBeforeOpen = m_threads.empty() ? nullptr : BeforeOpen;
    ahead.context = this;
    return ahead;
}

void CMediaListOpener::Drain()
{
    for (size_t k = 0; k < m_jobs.size(); ++k)
        if (InterlockedCompareExchange(&m_state[k], 1, 0) == 0)
            Run(k);
    AcquireSRWLockExclusive(&m_lock);
    for (size_t k = 0; k < m_jobs.size(); ++k)
        while (m_state[k] != 2)
            SleepConditionVariableSRW(&m_doneWake, &m_lock, INFINITE, 0);
    ReleaseSRWLockExclusive(&m_lock);
    m_drained = true;
}

void CMediaListOpener::BeforeOpen(void* self, const wchar_t* path)
{
    // No helper holds the file (or any other) open while the reading thread opens it: an open
    // that finds the file held gets other access than one that does not.
    auto* opener = static_cast<CMediaListOpener*>(self);
    if (!opener->m_drained)
        opener->Drain();
    try {
        const std::wstring key = Persist_LowerPath(path);
        for (tJOB& job : opener->m_jobs) {
            // A later entry of that path finds it in the pool; else it opens it itself too.
            if (job.key == key) {
                Media_FreeOpened(&job.opened);
                job.opened.left = true;
            }
            if (job.opened.movedMedia && Persist_LowerPath(job.opened.moved) == key) {
                Media_Destroy(job.opened.movedMedia);
                job.opened.movedMedia = nullptr;
                job.opened.movedOpened = false;
            }
        }
    } catch (const std::bad_alloc&) {
    }
}
