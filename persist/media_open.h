// The files of a project's media list opened on a few helper threads while the reading thread
// reads the media records in file order: each record's file is probed, its reader opened and its
// streams listed ahead (Media_OpenAhead); the reading thread takes that when its read of the
// record reaches the open, numbers it and puts it into the pool itself. What the pool ends up
// holding is what the reading thread alone would have made.
#pragma once

#include "persist/persist_internal.h"
#include "persist/folder_listing.h"
#include "framework/parallel.h"

#include <windows.h>

#include <stdint.h>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class CMediaListOpener {
public:
    CMediaListOpener() = default;
    // Stops the helpers and destroys what no read took.
    ~CMediaListOpener();
    CMediaListOpener(const CMediaListOpener&) = delete;
    CMediaListOpener& operator=(const CMediaListOpener&) = delete;

    // Before Start, in file order: the path of the list's entry index, opened ahead unless an
    // earlier entry has it (the read finds that one in the pool) or it is left out.
    void Add(int32_t index, const wchar_t* path);
    // A file the reading thread opens itself (a subclip's source, a media the program shares):
    // no helper has it open meanwhile.
    void LeaveOut(const wchar_t* path);
    // Nothing is opened ahead (the list holds media whose files cannot be told in advance).
    void OpenNone();

    // Starts the helpers over the paths added, with the project's path for moved files; false,
    // and nothing started, when the list is too small to gain or no thread starts.
    bool Start(const wchar_t* projectPath);
    // What was opened for the entry (opened here now when no helper took it yet), null when
    // nothing was; waits for a helper meanwhile.
    tMEDIAOPENED* Take(int32_t index);
    // The read's tMEDIAREADAHEAD for what Take gave.
    tMEDIAREADAHEAD Ahead(tMEDIAOPENED* opened);

    // The most helper threads and the fewest files to open ahead for which any start (tests set
    // them), and the records given what was opened ahead so far (tests read it).
    static int32_t s_MaxThreads;
    static int32_t s_MinFiles;
    static int32_t s_Taken;
    // The files a folder's listing told were not there, so that nothing asked for them (tests read it).
    static int32_t s_ListedAbsent;

private:
    static DWORD WINAPI ThreadMain(void* self);
    static bool MayOpenMoved(void* self, const wchar_t* path);
    static void BeforeOpen(void* self, const wchar_t* path);
    static bool IsAbsent(void* self, const wchar_t* path);
    void NoteMissing(const std::wstring& folderKey);
    void Run(size_t job);
    // Opens every file no helper took yet here and waits for the helpers to end theirs.
    void Drain();

    struct tJOB {
        int32_t index;               // of its entry
        std::wstring path;
        std::wstring key;
        tMEDIAOPENED opened;
    };
    std::vector<tJOB> m_jobs;             // in file order
    std::vector<int32_t> m_jobOf;         // per entry index: its job, -1 none
    std::unordered_set<std::wstring> m_keys;      // of every path added
    std::unordered_set<std::wstring> m_leftOut;   // made by Start, of the paths below
    std::wstring m_leftOutPaths;                  // each ended by a null
    std::unordered_set<std::wstring> m_movedTo;   // moved files a helper opened (under m_lock)
    // The folders of the files added and the project's own (keys in lower case, to the last
    // backslash). Once a file of a folder is found missing, the folder is listed, when it holds
    // enough of the files for that to pay, and its other missing files are not asked for.
    struct tFOLDER {
        std::wstring path;          // as the first file names it
        int32_t files = 0;          // the files of the list that may be asked for in it
        volatile LONG state = 0;    // 0 not listed, 1 being listed, 2 listed, 3 not to be
        tFOLDERSEEN seen;           // written once, before the state becomes 2
    };
    std::unordered_map<std::wstring, tFOLDER> m_folders;   // made before the helpers start
    std::wstring m_projectFolder;                           // its key
    bool m_none = false;
    std::wstring m_projectPath;
    std::vector<HANDLE> m_threads;
    std::unique_ptr<volatile LONG[]> m_state;   // per job: 0 waiting, 1 being opened, 2 done
    volatile LONG m_next = 0;        // the next job a helper looks at
    volatile LONG m_quit = 0;
    CHelperThreads m_helpers;
    bool m_drained = false;
    SRWLOCK m_lock = SRWLOCK_INIT;
    CONDITION_VARIABLE m_doneWake = CONDITION_VARIABLE_INIT;
};
