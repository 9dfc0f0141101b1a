// The file copy of jobs: progress across its range, and a failed or cancelled copy that leaves the
// old destination as it was.
#include <windows.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jobs.h"

namespace {

// Runs CopyFileWithProgress on real files in a temporary directory, then checks the result code,
// the destination's bytes, the number of files left and the progress held in g_JobQueue. The
// worker thread is started once for the suite, while each test gets its own job and starts with a
// directory emptied by the last one. The job is not queued here: the copy runs on the test's own
// thread, and the job travels inside tCOPYPROGRESS to carry progress out and a cancel flag in.
class CopyWithProgress : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(1, StartJobThread(GetModuleHandleW(nullptr)));
        // The worker clears the progress when it first goes idle: let it get there before we copy.
        for (int i = 0; i < 4000 && g_JobQueue->workerState != 1; ++i)
            Sleep(5);
        // The poll ends on state 1 or after 4000 sleeps of 5 ms, about 20 seconds; this pause
        // follows in both cases.
        Sleep(100);
    }
    static void TearDownTestSuite() { StopJobThread(GetModuleHandleW(nullptr)); }

    void SetUp() override
    {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        // The process id keeps test programs running at the same time apart, and the trailing
        // backslash lets Path simply append a name.
        dir_ = std::wstring(temp) + L"tovin-copy-" + std::to_wstring(GetCurrentProcessId()) + L"\\";
        CreateDirectoryW(dir_.c_str(), nullptr);
        job_ = CreateJob(sizeof(tBGJOB));
        ASSERT_NE(nullptr, job_);
    }
    void TearDown() override
    {
        FreeJob(job_);
        WIN32_FIND_DATAW fd;
        HANDLE h = FindFirstFileW((dir_ + L"*").c_str(), &fd);
        if (h != INVALID_HANDLE_VALUE) {
            do {
                DeleteFileW((dir_ + fd.cFileName).c_str());
            } while (FindNextFileW(h, &fd));
            // An open search handle would keep the directory from being removed, so it is closed
            // first.
            FindClose(h);
        }
        RemoveDirectoryW(dir_.c_str());
    }

    std::wstring Path(const wchar_t* name) const { return dir_ + name; }

    static void Write(const std::wstring& path, const std::string& bytes)
    {
        HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, h);
        DWORD n = 0;
        if (!bytes.empty())
            WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
        CloseHandle(h);
    }
    static std::string Read(const std::wstring& path)
    {
        HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        // A marker instead of an empty string lets a test tell a missing file from an empty one.
        if (h == INVALID_HANDLE_VALUE)
            return "<missing>";
        std::string out;
        char buf[65536];
        DWORD n;
        while (ReadFile(h, buf, sizeof(buf), &n, nullptr) && n)
            out.append(buf, n);
        CloseHandle(h);
        return out;
    }
    int FilesInDir() const
    {
        int n = 0;
        WIN32_FIND_DATAW fd;
        HANDLE h = FindFirstFileW((dir_ + L"*").c_str(), &fd);
        if (h == INVALID_HANDLE_VALUE)
            return 0;
        do {
            // The search also returns "." and "..", which must not count as files.
            if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                ++n;
        } while (FindNextFileW(h, &fd));
        FindClose(h);
        return n;
    }

    std::wstring dir_;
    tBGJOB* job_ = nullptr;
};

} // namespace

TEST_F(CopyWithProgress, CopiesAndReplacesWithTheSourcesTimesAndFullProgress)
{
    std::string content(300000, 'x');
    // Since 31 is odd, the bytes (0, 31, 62 and so on) run through all 256 values before
    // repeating, so a shifted block shows up.
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>(i * 31);
    Write(Path(L"src.bin"), content);
    Write(Path(L"dst.bin"), "old");
    FILETIME when = {0x12345678, 0x01D00000};
    // The time is set after the contents are written, because writing would stamp the file anew.
    HANDLE h = CreateFileW(Path(L"src.bin").c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    SetFileTime(h, nullptr, nullptr, &when);
    CloseHandle(h);

    tCOPYPROGRESS range = {20, 60, job_};
    SetJobProgress(job_, 0);
    EXPECT_EQ(NK_S_OK, CopyFileWithProgress(Path(L"src.bin").c_str(), Path(L"dst.bin").c_str(), 0, &range));
    EXPECT_EQ(content, Read(Path(L"dst.bin")));
    // The range's second number is an end, not a length: 20 and 60 finish at 60, not 80.
    EXPECT_EQ(60, g_JobQueue->progress);
    h = CreateFileW(Path(L"dst.bin").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    FILETIME got;
    GetFileTime(h, nullptr, nullptr, &got);
    CloseHandle(h);
    EXPECT_EQ(when.dwLowDateTime, got.dwLowDateTime);
    // Source and destination only; a leftover temporary file would make three.
    EXPECT_EQ(2, FilesInDir());
}

TEST_F(CopyWithProgress, AnEmptyFileCopiesWithoutDividingByItsSize)
{
    Write(Path(L"empty.bin"), "");
    tCOPYPROGRESS range = {0, 100, job_};
    SetJobProgress(job_, 0);
    // The 1 forbids overwriting, which passes here because copy.bin does not exist yet.
    EXPECT_EQ(NK_S_OK, CopyFileWithProgress(Path(L"empty.bin").c_str(), Path(L"copy.bin").c_str(), 1, &range));
    EXPECT_EQ("", Read(Path(L"copy.bin")));
    EXPECT_EQ(100, g_JobQueue->progress);
}

TEST_F(CopyWithProgress, AFailedOrCancelledCopyKeepsTheOldDestination)
{
    Write(Path(L"big.bin"), std::string(400000, 'n'));
    Write(Path(L"dst.bin"), "precious");
    struct Case {
        const char* what;
        const wchar_t* source;
        int failIfExists;
        bool cancel;
    };
    const Case cases[] = {
        {"missing source", L"nothing.bin", 0, false},
        {"destination exists", L"big.bin", 1, false},
        {"cancelled after the first block", L"big.bin", 0, true},
    };
    for (const Case& c : cases) {
        // Assigning the whole field drops any earlier cancel, and the flag is already set when the
        // copy starts.
        job_->flags = c.cancel ? static_cast<uint32_t>(JOBF_CANCEL) : 0u;
        tCOPYPROGRESS range = {0, 100, job_};
        NKRESULT r = CopyFileWithProgress(Path(c.source).c_str(), Path(L"dst.bin").c_str(), c.failIfExists, &range);
        EXPECT_TRUE(NK_FAILED(r)) << c.what;
        if (c.cancel) {
            EXPECT_EQ(NK_E_CANCELLED, r);
        }
        EXPECT_EQ("precious", Read(Path(L"dst.bin"))) << c.what;
        // big.bin and dst.bin make two in each case, as nothing.bin is never created.
        EXPECT_EQ(2, FilesInDir()) << c.what << ": nothing left beside it";
    }
}
