// Media the timing programs put in a project's pool: numbered silent clips in one folder.
#pragma once

#include "bench/bench_files.h"
#include "media/media.h"
#include "model/project.h"

#include <cwchar>
#include <string>
#include <vector>

// The path of the numbered clip in the folder.
inline std::wstring SilentClipPath(const std::wstring& folder, int i)
{
    wchar_t name[64];
    swprintf(name, 64, L"\\clip%04d.wav", i);
    return folder + name;
}

// Writes clip0000.wav .. in the folder (only the missing ones when asked) and opens each into the
// project's pool.
inline std::vector<tMEDIA*> OpenSilentClips(tPROJECT* project, const std::wstring& folder, int count,
                                            uint32_t frames, bool keepExisting = false)
{
    std::vector<tMEDIA*> media;
    for (int i = 0; i < count; ++i) {
        const std::wstring path = SilentClipPath(folder, i);
        if (!keepExisting || GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
            WriteSilentWav(path, frames);
        tMEDIA* m = nullptr;
        MediaPool_FindOrOpen(&project->mediaPool, path.c_str(), &m, 0, nullptr);
        media.push_back(m);
    }
    return media;
}
