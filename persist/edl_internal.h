// What the two EDL readers share: the list's text read line by line from the mapped file, and the
// import's undo step with the builder that turns records into events.
#pragma once

#include <windows.h>
#include <stdint.h>

#include <map>
#include <string>
#include <vector>

#include "persist/edl_import.h"

struct tTRACK;
struct tMEDIA;

namespace edl {

// Bad lines named one by one in the details; the rest are counted in one line.
constexpr int32_t kNamedBadLines = 20;
// Characters of a bad line that its detail quotes.
constexpr size_t kQuotedChars = 100;

// The mapped file as lines of text (UTF-16 or the system code page).
class CTextLines {
public:
    CTextLines() = default;
    ~CTextLines();
    CTextLines(const CTextLines&) = delete;
    CTextLines& operator=(const CTextLines&) = delete;
    // Maps the file; skipZeros steps over leading zero bytes. NK_S_OK; NK_S_FALSE for an empty file;
    // 0x8007000E when it cannot be mapped.
    [[nodiscard]] NKRESULT Open(HANDLE file, bool skipZeros);
    // The next line (without its CR and LF); false at the end of the file.
    bool Next(std::wstring* line);
    // The share of the file read, in percent.
    int Percent() const;
    // Every 1,024 lines (number counts them): reading's half of the progress told, and whether the
    // import was asked to stop.
    bool Cancelled(int32_t number, const tEDLPROGRESS* progress) const;

private:
    HANDLE m_mapping = nullptr;
    const uint8_t* m_view = nullptr;
    size_t m_size = 0;
    size_t m_at = 0;
    bool m_unicode = false;
};

// The import's undo step, the clearing of the old events and the building of the new ones.
class CEdlBuilder {
public:
    CEdlBuilder(tPROJECT* project, const wchar_t* listPath);
    ~CEdlBuilder();
    CEdlBuilder(const CEdlBuilder&) = delete;
    CEdlBuilder& operator=(const CEdlBuilder&) = delete;

    // Begins the step "Import EDL File <name>", saves the media pool and deletes every event.
    [[nodiscard]] NKRESULT Begin();
    // Makes the events of the records, in the order they sort on their tracks (tracks that are
    // missing are added first, in record order). A record whose event cannot be made is named in the
    // details and skipped. NK_E_CANCELLED when progress asked to stop.
    [[nodiscard]] NKRESULT Build(std::vector<tEDLRECORD>& records, const tEDLPROGRESS* progress, int percentFrom);
    // Commits the step when the project changed: events deleted or made, tracks added. A list that
    // changed nothing leaves no step and the project unmodified.
    void End();

    // A line of the list that was not imported: named in the details (the first ones) and counted.
    void ReportLine(int32_t line, const std::wstring& text);
    // What the import answers: 0x4E000 when some line was not imported.
    NKRESULT Result(NKRESULT hr) const;

private:
    tTRACK* TrackFor(const tEDLRECORD& record, NKRESULT* hr);
    [[nodiscard]] NKRESULT MediaFor(const wchar_t* name, tMEDIA** media);
    [[nodiscard]] NKRESULT MakeEvent(tTRACK* track, const tEDLRECORD& record);
    void SaveTrack(tTRACK* track);

    tPROJECT* m_project;
    std::wstring m_path;
    std::wstring m_folder;
    bool m_begun = false;
    int32_t m_badLines = 0;
    int32_t m_deleted = 0;        // events the list replaced
    int32_t m_tracksBefore = 0;
    int32_t m_eventsKept = 0;     // events that stay (being recorded)
    std::vector<tTRACK*> m_tracks[2];    // audio, video: the project's tracks of the type in list order
    std::vector<tTRACK*> m_saved;
    std::map<std::wstring, tMEDIA*> m_media;   // name as given -> media (offline ones too)
};

// Upper case in place.
void UpperCase(std::wstring* text);

} // namespace edl
