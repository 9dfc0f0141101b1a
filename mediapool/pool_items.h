// The Media Pool's items: the texts it shows for one media, the columns of its details view and
// the order it sorts by.
#pragma once

#include <windows.h>
#include <stdint.h>

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

struct tMEDIA;
struct tPROJECT;
struct tTIMEFORMAT;

// Column ids, also the order of their header strings.
enum : int32_t {
    POOLCOL_NAME, POOLCOL_USECOUNT, POOLCOL_SIZE, POOLCOL_LENGTH, POOLCOL_MODIFIED, POOLCOL_PATH, POOLCOL_TYPE,
    POOLCOL_COMMENT, POOLCOL_TAPENAME, POOLCOL_TCIN, POOLCOL_TCOUT, POOLCOL_MEDIAFX, POOLCOL_TOTALRATE,
    POOLCOL_SAMPLERATE, POOLCOL_BITDEPTH, POOLCOL_CHANNELS, POOLCOL_AUDIORATE, POOLCOL_AUDIOFORMAT,
    POOLCOL_FRAMERATE, POOLCOL_FIELDORDER, POOLCOL_ALPHA, POOLCOL_PIXELASPECT, POOLCOL_FRAMESIZE,
    POOLCOL_COLORDEPTH, POOLCOL_VIDEORATE, POOLCOL_VIDEOFORMAT, POOLCOL_DATESTAMP, POOLCOL_RATING,
    POOLCOL_CAPTURECOMMENT,
    POOLCOL_COUNT,
    POOLCOL_NONE = POOLCOL_COUNT,   // no secondary sort
};

struct tPOOLCOLUMNDEF {
    int32_t id;
    UINT    header;     // string id
    int32_t position;   // default place among the visible columns
    int32_t width;      // default width in eighths of a digit
};
const tPOOLCOLUMNDEF* PoolColumn_Get(int32_t id);

// One media as the pool shows it. Texts are filled once per change of the media; the comment and
// tape name are read live.
struct tPOOLITEM {
    tMEDIA*  media = nullptr;
    int32_t  mediaId = 0;
    int32_t  useCount = 0;
    int64_t  fileSize = 0;
    int64_t  length = 0;            // the longest stream, 100 ns
    int64_t  timecodeOut = 0;
    int64_t  totalRate = 0, audioRate = 0, videoRate = 0;
    FILETIME modifiedTime = {};        // of the last write
    SYSTEMTIME stamp = {};
    int32_t  audioIndex = -1, videoIndex = -1;
    uint32_t sampleRate = 0, bitsPerSample = 0, channels = 0;
    double   frameRate = 0, pixelAspect = 0;
    int32_t  width = 0, height = 0, bitCount = 0;
    int32_t  mediaFx = 0;
    bool     offline = false;
    bool     fileKnown = false;        // its file was looked for
    bool     hasFile = false;          // and found: its size and date
    std::wstring text[POOLCOL_COUNT];
    std::wstring status[2];
    int32_t  statusCount = 0;
    int32_t  icon = -1;             // system small-icon index of the file type
    // The texts only shown (not sorted by) are made when first shown.
    const tTIMEFORMAT* format = nullptr;
    int64_t  audioLength = 0, videoLength = 0;
    bool     displayReady = false;
    bool     seen = false;          // kept by a rebuild
};

// The files beside many media, read with one folder listing per folder instead of one look-up per
// file (keys are lower-case paths).
struct tPOOLFILES {
    std::unordered_map<std::wstring, WIN32_FILE_ATTRIBUTE_DATA> files;
    std::unordered_set<std::wstring> folders;   // listed
};
void PoolFiles_Collect(tPOOLFILES* files, const std::vector<tMEDIA*>& media);

// Fills the texts and values of the media (use count from the project's pool, times in its format).
// The file's size and date are read when first shown or sorted by: a file that is gone leaves them
// empty. A listing, when given, answers for its folders.
void PoolItem_Fill(tPOOLITEM* item, tMEDIA* media, tPROJECT* project);
void PoolItem_LoadFile(tPOOLITEM* item, const tPOOLFILES* files);
// Before a sort by size or date: the files of the items read, one listing per folder.
void PoolItems_PrepareSort(const std::vector<tPOOLITEM*>& items, const struct tPOOLSORT* sort);
// Makes the texts that are only shown (dates, sizes, times, rates, status lines) once.
void PoolItem_FillDisplay(tPOOLITEM* item);
// The text of a column; empty for an unknown id.
std::wstring PoolItem_GetColumnText(tPOOLITEM* item, int32_t column);
// -1, 0 or 1 of item against other by the column's own order.
int PoolItem_Compare(const tPOOLITEM* item, const tPOOLITEM* other, int32_t column);

// The order of the list: a primary column, and a secondary one for ties.
struct tPOOLSORT {
    int32_t primary = POOLCOL_NAME;
    bool    primaryUp = true;
    int32_t secondary = POOLCOL_NONE;
    bool    secondaryUp = true;
};
int PoolSort_Compare(const tPOOLSORT* sort, const tPOOLITEM* item, const tPOOLITEM* other);
// Name and Path order alone; every other column breaks ties by name in its own direction.
void PoolSort_SetColumn(tPOOLSORT* sort, int32_t column, bool ascending);
// A click on a header: the sorted column turns round, another one sorts ascending.
void PoolSort_OnHeaderClick(tPOOLSORT* sort, int32_t column);
