// Shared set-up of the project file tests: projects made and compared, files written and read,
// and a small chunk walker of its own that checks the container's bytes.
#pragma once

#include <gtest/gtest.h>

#include "../media/media_fixtures.h"
#include "framework/mem.h"
#include "media/media.h"
#include "model/event.h"
#include "include/prefs.h"
#include "model/project.h"
#include "model/take.h"
#include "model/track.h"
#include "persist/chunk_ids.h"
#include "persist/persist.h"
#include "model/app_state.h"

#include <stdint.h>
#include <string>
#include <vector>

namespace persisttest {

// One chunk as the walker saw it.
struct Chunk {
    GUID id = {};
    GUID listType = {};
    bool isList = false;
    uint64_t offset = 0;     // of the header
    uint64_t size = 0;       // as declared: header and data, no padding
    std::vector<Chunk> children;
};

struct WalkResult {
    bool ok = false;
    std::string error;
    GUID form = {};
    uint64_t declared = 0;   // the header's file size
    std::vector<Chunk> top;
};

// Walks a Wave64 file: checks the 40-byte header, 8-byte alignment, sizes within their parents
// and zero padding; lists are walked into.
WalkResult WalkFile(const std::vector<uint8_t>& bytes);

std::string GuidName(const GUID& id);

// A new project without tracks, as the reader expects it.
tPROJECT* NewEmptyProject();

// A test with the default preferences, an application pool and a leak check at the end.
class PersistTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    tTRACK* AddTrack(tPROJECT* project, int32_t type, const wchar_t* name);
    tEVENT* AddEvent(tPROJECT* project, tTRACK* track, int64_t start, int64_t length, const wchar_t* name);
    tMEDIA* OpenMedia(tPROJECT* project, const std::wstring& path, uint32_t flags = 0);
    void AddTake(tPROJECT* project, tEVENT* event, tMEDIA* media, int64_t offset, int64_t length,
                 const wchar_t* name, int active);

    // Gives the project a value in every field of the settings and render context records, an
    // event group of the two events, two prerendered files (one never rendered), summary items
    // and envelope set fields on the events' track and on the events.
    void AddProjectRecords(tPROJECT* project, tEVENT* first, tEVENT* second);

    // Writes the project to the path; the result of the writer.
    NKRESULT Save(tPROJECT* project, const std::wstring& path);
    // Reads the path into a new project (kept in *out even when reading failed; the caller
    // destroys it).
    NKRESULT Load(const std::wstring& path, tPROJECT** out, int32_t* trackLimit = nullptr, uint32_t* version = nullptr,
                  tPROJFILEJOB* job = nullptr);

    fixtures::TempDir dir;
    int32_t m_liveBefore = 0;
};

// A project as the tests compare it: everything the round trip keeps, as text.
std::string Describe(tPROJECT* project);

} // namespace persisttest
