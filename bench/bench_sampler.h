// A sampling profiler for the timing programs: a thread stops the measured thread every
// millisecond and counts where it stands (module and offset), plus each return address into this
// program found on the top of its stack (inclusive, roughly: the code keeps no frame pointers).
// Set TOVIN_BENCH_SAMPLES=<file> to write "self|stack module offset count" lines there; map the
// offsets of this program with addr2line.
#pragma once

#include <atomic>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>

class CBenchSampler {
public:
    CBenchSampler()
    {
        char path[MAX_PATH];
        DWORD n = GetEnvironmentVariableA("TOVIN_BENCH_SAMPLES", path, MAX_PATH);
        if (!n || n >= MAX_PATH)
            return;
        m_out = path;
        DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &m_target, 0, FALSE,
                        DUPLICATE_SAME_ACCESS);
        HMODULE self = GetModuleHandleW(nullptr);
        auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(self);
        auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(reinterpret_cast<char*>(self) + dos->e_lfanew);
        m_base = reinterpret_cast<uintptr_t>(self);
        m_end = m_base + nt->OptionalHeader.SizeOfImage;
        // Return addresses lie in the code: the debug sections after it are loaded too.
        IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
        for (int i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++section)
            if (section->Characteristics & IMAGE_SCN_CNT_CODE) {
                m_textStart = m_base + section->VirtualAddress;
                m_end = m_textStart + section->Misc.VirtualSize;
            }
        m_thread = CreateThread(nullptr, 0, Run, this, 0, nullptr);
    }
    ~CBenchSampler() { Finish(); }
    // Stops sampling and writes the file (at the latest when the sampler goes).
    void Finish()
    {
        if (!m_thread)
            return;
        m_stop = 1;
        WaitForSingleObject(m_thread, INFINITE);
        CloseHandle(m_thread);
        m_thread = nullptr;
        CloseHandle(m_target);
        FILE* f = std::fopen(m_out.c_str(), "w");
        if (!f)
            return;
        std::fprintf(f, "total - 0 %lu\n", m_total);
        for (auto& [key, count] : m_self)
            std::fprintf(f, "self %s 0x%lx %lu\n", key.first.c_str(), static_cast<unsigned long>(key.second), count);
        for (auto& [at, count] : m_first)
            std::fprintf(f, "first main 0x%lx %lu\n", static_cast<unsigned long>(at - m_base), count);
        for (auto& [at, count] : m_stack)
            std::fprintf(f, "stack main 0x%lx %lu\n", static_cast<unsigned long>(at - m_base), count);
        std::fclose(f);
    }
    // Samples only between Resume and Pause (all the time when neither is called).
    void Pause() { m_on = 0; }
    void Resume() { m_on = 1; }

private:
    static DWORD WINAPI Run(LPVOID self)
    {
        static_cast<CBenchSampler*>(self)->Loop();
        return 0;
    }
    void Loop()
    {
        while (!m_stop) {
            Sleep(1);
            if (!m_on)
                continue;
            if (SuspendThread(m_target) == static_cast<DWORD>(-1))
                continue;
            // Nothing that may take a lock (the heap's, the loader's) while the thread stands.
            CONTEXT c = {};
            c.ContextFlags = CONTEXT_CONTROL;
            BOOL got = GetThreadContext(m_target, &c);
            SIZE_T copied = 0;
            if (got)
                ReadProcessMemory(GetCurrentProcess(), reinterpret_cast<void*>(c.Esp), m_copy, sizeof(m_copy), &copied);
            ResumeThread(m_target);
            if (!got)
                continue;
            Count(c.Eip);
            // The first return address into this program: where a library call was made from.
            uintptr_t caller = c.Eip;
            for (size_t i = 0; (caller < m_textStart || caller >= m_end) && i < copied / sizeof(uintptr_t); ++i)
                caller = m_copy[i];
            if (caller >= m_textStart && caller < m_end)
                ++m_first[caller];
            // Return addresses into this program on the top of the stack, each once per sample.
            uintptr_t seen[64];
            int nseen = 0;
            for (size_t i = 0; i < copied / sizeof(uintptr_t); ++i) {
                uintptr_t v = m_copy[i];
                if (v < m_textStart || v >= m_end)
                    continue;
                bool dup = false;
                for (int k = 0; k < nseen; ++k)
                    dup = dup || seen[k] == v;
                if (dup || nseen == 64)
                    continue;
                seen[nseen++] = v;
                ++m_stack[v];
            }
            ++m_total;
        }
    }
    void Count(uintptr_t eip)
    {
        HMODULE m = nullptr;
        std::string name = "?";
        uintptr_t base = 0;
        if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                               reinterpret_cast<LPCSTR>(eip), &m)) {
            char file[MAX_PATH];
            GetModuleFileNameA(m, file, MAX_PATH);
            name = file;
            size_t slash = name.find_last_of("\\/");
            if (slash != std::string::npos)
                name = name.substr(slash + 1);
            base = reinterpret_cast<uintptr_t>(m);
        }
        ++m_self[{name, eip - base}];
    }

    std::string m_out;
    uintptr_t m_copy[2048];
    HANDLE m_target = nullptr;
    HANDLE m_thread = nullptr;
    uintptr_t m_base = 0, m_textStart = 0, m_end = 0;
    std::atomic<LONG> m_stop{0};   // set by the owner, polled by the sampling thread
    std::atomic<LONG> m_on{1};
    unsigned long m_total = 0;
    std::map<std::pair<std::string, uintptr_t>, unsigned long> m_self;
    std::map<uintptr_t, unsigned long> m_stack;
    std::map<uintptr_t, unsigned long> m_first;
};
