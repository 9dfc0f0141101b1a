// The application object's media and stream operations, and the media pool's count, lookup and
// enumerator.
#include "script/app/app_common.h"
#include "script/script_objects.h"

#include <math.h>
#include <string.h>
#include <wchar.h>

#include "include/media.h"
#include "include/videoformat.h"
#include "include/project.h"
#include "media/media.h"
#include "model/app_state.h"
#include "model/model_util.h"
#include "model/project.h"
#include "model/project_media.h"
#include "model/take.h"
#include "nklist.h"

// Serves script calls on the media pool, its media and their streams. A handler typically reads
// its arguments, finds the object they name through a scope, and answers through the call object.
// Handlers that change something check their values first, take the lock, write the model and then
// record the change, for media in the shared g_PendingChanges and for stream settings through the
// scope. Adding a file and adding a subclip share one ending, which drops the lock before messages
// are pumped. The member table at the end ties names and numbers to handlers, and the last list
// joins it with the other member tables.
NKRESULT Media_GetMetaKind(const tMEDIA* media, int32_t* kind)
{
    *kind = 0;
    // The kind is already 0 here, so a caller that ignores the failure still holds a defined
    // value.
    if (!media)
        return NK_E_FAIL;
    // An ordinary path is a success with kind 0, which keeps it apart from a meta path that does
    // not parse: that one fails below.
    if (!MetaPath_IsMeta(media->szPath))
        return NK_S_OK;
    tMETADESC desc;
    memset(&desc, 0, sizeof desc);
    if (NK_FAILED(MetaPath_Parse(media->szPath, &desc)))
        return NK_E_FAIL;
    *kind = desc.nKind;
    return NK_S_OK;
}

namespace {

// Paths from scripts are refused when they do not fit, never cut.
HRESULT PathArg(tDISPCALL& c, int index, std::wstring* path)
{
    SCRIPT_CHECK(c.Text(index, path, MEDIA_PATH_CHARS));
    // The terminator needs a place too, so the longest accepted path is one character shorter than
    // the constant: were it 260, a path of 259 would pass and one of 260 be refused.
    if (path->size() >= MEDIA_PATH_CHARS)
        return c.Fail(NK_E_INVALIDARG, L"The path is too long.");
    return S_OK;
}

// A filter for the stream lookup. Handlers that read stream->video go through it, so they do not
// meet a stream of another type.
bool IsVideoStream(const CStreamScope& s)
{
    return s.stream->nType == MEDIASTREAM_VIDEO;
}

bool IsAudioStream(const CStreamScope& s)
{
    return s.stream->nType == MEDIASTREAM_AUDIO;
}

// Each of these declares the scope variable, gives the wording for the object, an optional stream
// test and the types of the leading id arguments: one id for a media, two for a stream. That is
// why a setter's value is argument 1 for a media and argument 2 for a stream.
#define MEDIA_SCOPE(name) SCRIPT_FIND(name, CMediaScope, L"media", nullptr, int32_t)
#define ANY_STREAM(name) SCRIPT_FIND(name, CStreamScope, L"stream", nullptr, int32_t, int32_t)
#define VIDEO_STREAM(name) SCRIPT_FIND(name, CStreamScope, L"video stream", IsVideoStream, int32_t, int32_t)
#define AUDIO_STREAM(name) SCRIPT_FIND(name, CStreamScope, L"audio stream", IsAudioStream, int32_t, int32_t)

// ---- 185-187: the pool ----

HRESULT GetMediaCount(CDispatchObject*, tDISPCALL& c)
{
    CScriptScope s;
    if (!s.IsValid())
        return ScriptApp_NoProject(c);
    tMEDIAPOOL* pool = Project_GetMediaPool(s.project);
    if (!pool)
        return ScriptApp_NoProject(c);
    // The count is read only when the pool has its tree; without one the pool counts as empty.
    return c.ReturnInt32(pool->bTree ? pool->nCount : 0);
}

// A path that is not in the pool is no error: the record then holds MediaId 0 and Kind 0, so a
// script tests the id.
HRESULT FindMediaByPath(CDispatchObject* self, tDISPCALL& c)
{
    std::wstring path;
    SCRIPT_CHECK(PathArg(c, 0, &path));
    CScriptScope s;
    if (!s.IsValid())
        return ScriptApp_NoProject(c);
    tMEDIAPOOL* pool = Project_GetMediaPool(s.project);
    if (!pool)
        return ScriptApp_NoProject(c);
    int32_t id = 0, kind = 0;
    tMEDIAPOOLNODE* node = nullptr;
    // The media is reached through the node, so both are tested before use; if either is null the
    // id stays 0.
    if (pool->bTree && NK_SUCCEEDED(MediaPool_FindPath(pool, path.c_str(), &node)) && node && node->pMedia) {
        id = node->pMedia->nMediaId;
        // A meta path that does not parse fails the whole call. Returning the id with kind 0
        // instead would make the media look like an ordinary file.
        SCRIPT_CHECK(Media_GetMetaKind(node->pMedia, &kind));
    }
    auto* r = new CDispatchRecord(self->Owner());
    r->AddInt32(L"MediaId", id);
    r->AddInt32(L"Kind", kind);
    return c.ReturnObject(r);
}

HRESULT CreateMediaEnum(CDispatchObject* self, tDISPCALL& c)
{
    CScriptScope s;
    // The check only shows that a pool exists now. The enumerator is given the owner, not this
    // scope or its pool.
    if (!s.IsValid() || !Project_GetMediaPool(s.project))
        return ScriptApp_NoProject(c);
    CDispatchObject* e = ScriptMediaEnum_Create(self->Owner());
    if (!e)
        return E_OUTOFMEMORY;
    return c.ReturnObject(e);
}

// ---- 188-218: media ----

HRESULT GetMediaMetaKind(CDispatchObject*, tDISPCALL& c)
{
    MEDIA_SCOPE(s);
    int32_t kind = 0;
    SCRIPT_CHECK(Media_GetMetaKind(s.media, &kind));
    return c.ReturnInt32(kind);
}

HRESULT GetMediaName(CDispatchObject*, tDISPCALL& c)
{
    MEDIA_SCOPE(s);
    wchar_t name[260] = {};
    SCRIPT_CHECK(Media_GetName(s.media, name, 260, 3));
    return c.ReturnText(name);
}

HRESULT GetMediaPath(CDispatchObject*, tDISPCALL& c)
{
    MEDIA_SCOPE(s);
    return c.ReturnText(s.media->szPath, MEDIA_PATH_CHARS);
}

HRESULT GetMediaFlags(CDispatchObject*, tDISPCALL& c)
{
    MEDIA_SCOPE(s);
    return c.ReturnInt64(s.media->dwFlags);
}

HRESULT GetMediaTimecode(CDispatchObject*, tDISPCALL& c)
{
    MEDIA_SCOPE(s);
    return c.ReturnInt64(s.media->tTimecodeIn);
}

HRESULT SetMediaTimecode(CDispatchObject*, tDISPCALL& c)
{
    int64_t time = 0;
    // The value is read before the media is looked up, so a bad argument fails with nothing locked
    // or changed.
    SCRIPT_CHECK(c.Int64(1, &time));
    MEDIA_SCOPE(s);
    SCRIPT_CHECK(s.Lock());
    // The flag marks the start as the user's own. tFileTimecodeIn is left alone so that
    // UseFileTimecode can go back to it: with a file start of 1000, setting 5000 makes tTimecodeIn
    // 5000, and UseFileTimecode makes it 1000 again.
    s.media->dwFlags |= MEDIAF_USERTIMECODE;
    s.media->tTimecodeIn = time;
    App_OrChanges(&g_PendingChanges, CHG_MEDIAPOOL);
    return S_OK;
}

HRESULT UseFileTimecode(CDispatchObject*, tDISPCALL& c)
{
    MEDIA_SCOPE(s);
    SCRIPT_CHECK(s.Lock());
    // Flag and value change together under the lock; clearing the flag alone would leave the
    // user's start in place as if it came from the file.
    s.media->dwFlags &= ~MEDIAF_USERTIMECODE;
    s.media->tTimecodeIn = s.media->tFileTimecodeIn;
    App_OrChanges(&g_PendingChanges, CHG_MEDIAPOOL);
    return S_OK;
}

HRESULT GetMediaTimecodeEnd(CDispatchObject*, tDISPCALL& c)
{
    MEDIA_SCOPE(s);
    // The end has no separate user value as the start has. SetMediaTimecodeEnd writes this same
    // field, and UseFileTimecode does not restore it.
    return c.ReturnInt64(s.media->tFileTimecodeOut);
}

HRESULT SetMediaTimecodeEnd(CDispatchObject*, tDISPCALL& c)
{
    int64_t time = 0;
    SCRIPT_CHECK(c.Int64(1, &time));
    MEDIA_SCOPE(s);
    // Tested after the lookup, so a missing media is reported first, and before the lock, so a
    // refusal changes nothing.
    if (time == 0)
        return c.Fail(NK_E_POINTER, L"A timecode end of 0 is refused.");
    SCRIPT_CHECK(s.Lock());
    s.media->tFileTimecodeOut = time;
    App_OrChanges(&g_PendingChanges, CHG_MEDIAPOOL);
    return S_OK;
}

HRESULT GetMediaLength(CDispatchObject*, tDISPCALL& c)
{
    MEDIA_SCOPE(s);
    int64_t length = 0;
    if (s.media->dwFlags & MEDIAF_OFFLINE) {
        // An offline media is measured by its timecodes, from the start now in use, so a start set
        // by the user changes the length. From 1000 to 6000 gives 5000; an end of 400 would give
        // -600, which becomes 0.
        length = s.media->tFileTimecodeOut - s.media->tTimecodeIn;
        if (length < 0)
            length = 0;
    } else {
        // Otherwise the longest stream decides: streams of 300 and 450 give 450, and a media with
        // no streams gives 0.
        for (int32_t i = 0; i < Media_GetStreamCount(s.media); i++) {
            const tMEDIASTREAM* st = Media_GetStream(s.media, i);
            if (st && st->tLength > length)
                length = st->tLength;
        }
    }
    return c.ReturnInt64(length);
}

HRESULT GetTimecodeFormat(CDispatchObject*, tDISPCALL& c)
{
    MEDIA_SCOPE(s);
    return c.ReturnInt32(s.media->nTimeFormat);
}

HRESULT SetTimecodeFormat(CDispatchObject*, tDISPCALL& c)
{
    int32_t kind = 0;
    SCRIPT_CHECK(c.Int32(1, &kind));
    // Valid formats run from 0 to TIMEFMT_COUNT - 1, and the test comes before the lookup and the
    // lock.
    if (kind < 0 || kind >= TIMEFMT_COUNT)
        return c.Fail(NK_E_FAIL, L"No such time format.");
    MEDIA_SCOPE(s);
    SCRIPT_CHECK(s.Lock());
    s.media->dwFlags &= ~MEDIAF_USERTIMECODE;
    s.media->nTimeFormat = kind;
    App_OrChanges(&g_PendingChanges, CHG_MEDIAPOOL);
    return S_OK;
}

HRESULT GetMediaComment(CDispatchObject*, tDISPCALL& c)
{
    MEDIA_SCOPE(s);
    return c.ReturnText(s.media->pszComment);
}

HRESULT SetMediaComment(CDispatchObject* self, tDISPCALL& c)
{
    std::wstring text;
    SCRIPT_CHECK(c.Text(1, &text, 255));
    MEDIA_SCOPE(s);
    SCRIPT_CHECK(s.Lock());
    if (NK_FAILED(Media_SetComment(s.media, text.c_str())))
        return c.Fail(NK_E_FAIL, L"The comment could not be set.");
    App_OrChanges(&g_PendingChanges, CHG_MEDIAPOOL);
    // Sent after the change has been made and recorded; its result becomes the result of the call.
    return ScriptApp_Note(self, SCRIPTNOTE_MODEL);
}

HRESULT GetTapeName(CDispatchObject*, tDISPCALL& c)
{
    MEDIA_SCOPE(s);
    return c.ReturnText(s.media->pszTapeName);
}

HRESULT SetTapeName(CDispatchObject* self, tDISPCALL& c)
{
    std::wstring text;
    SCRIPT_CHECK(c.Text(1, &text, 1024));
    MEDIA_SCOPE(s);
    SCRIPT_CHECK(s.Lock());
    if (NK_FAILED(Media_SetTapeName(s.media, text.c_str())))
        return c.Fail(NK_E_FAIL, L"The tape name could not be set.");
    App_OrChanges(&g_PendingChanges, CHG_MEDIAPOOL);
    return ScriptApp_Note(self, SCRIPTNOTE_MODEL);
}

HRESULT GetMediaDataRate(CDispatchObject*, tDISPCALL& c)
{
    MEDIA_SCOPE(s);
    int64_t rate = 0;
    // A rate that cannot be found is reported as 0, not as an error.
    if (NK_FAILED(Media_GetDataRate(s.media, &rate)))
        rate = 0;
    return c.ReturnInt64(rate);
}

HRESULT GetMediaUseCount(CDispatchObject*, tDISPCALL& c)
{
    MEDIA_SCOPE(s);
    // One is taken off the raw count, so 0 here matches the raw count of 1 at which RemoveMedia
    // still goes ahead; a raw count of 3 reads as 2.
    return c.ReturnInt32(MediaPool_GetUseCount(s.pool, s.media) - 1);
}

// The media found or opened for the path stays in the pool; a missing file stays as an offline media.
HRESULT OpenIntoPool(CDispatchObject* self, tDISPCALL& c, CScriptScope& s, tMEDIA* media, NKRESULT hr)
{
    // With no media the script gets id 0 from a call that succeeds, so it must test the id and not
    // wait for an error.
    if (!media)
        return c.ReturnInt32(0);
    // This test has to come before the general failure test: a missing file also arrives as an
    // error code, and would otherwise return 0 although its offline media stays in the pool.
    if (hr == NK_E_NOTFOUND || (media->dwFlags & MEDIAF_OFFLINE))
        media->dwFlags |= MEDIAF_LEFTOFFLINE;
    else if (NK_FAILED(hr))
        return c.ReturnInt32(0);
    // The id is copied while the lock is held. Once it is dropped and messages are pumped, other
    // work may run, so the media pointer is not used again.
    int32_t id = media->nMediaId;
    App_OrChanges(&g_PendingChanges, CHG_MEDIAPOOL);
    // The jobs the open started finish with no lock held.
    s.Unlock();
    // The object may have no owner, and then there is nothing to pump.
    if (self->Owner())
        self->Owner()->PumpMessages();
    SCRIPT_CHECK(ScriptApp_Note(self, SCRIPTNOTE_MODEL));
    return c.ReturnInt32(id);
}

HRESULT AddMediaFile(CDispatchObject* self, tDISPCALL& c)
{
    std::wstring path;
    SCRIPT_CHECK(PathArg(c, 0, &path));
    if (path.empty())
        return c.Fail(NK_E_POINTER, L"No path was given.");
    // The scope is opened with 1 and no Lock call follows, unlike in the setters; OpenIntoPool
    // does the Unlock.
    CScriptScope s(1);
    if (!s.IsValid() || !Project_GetMediaPool(s.project))
        return ScriptApp_NoProject(c);
    tMEDIA* media = nullptr;
    NKRESULT hr = MediaPool_FindOrOpen(Project_GetMediaPool(s.project), path.c_str(), &media,
                                       MEDIAPOOL_FINDOPEN_KEEPOFFLINE, nullptr);
    // The result is passed on unchecked, because a file that was not found can still count as
    // added.
    return OpenIntoPool(self, c, s, media, hr);
}

HRESULT AddSubclip(CDispatchObject* self, tDISPCALL& c)
{
    std::wstring parent, name;
    int64_t start = 0, length = 0;
    bool reversed = false;
    SCRIPT_CHECK(PathArg(c, 0, &parent));
    SCRIPT_CHECK(c.Int64(1, &start));
    SCRIPT_CHECK(c.Int64(2, &length));
    SCRIPT_CHECK(c.Bool(3, &reversed, false));
    if (c.Has(4))
        SCRIPT_CHECK(c.Text(4, &name));
    // The smallest accepted subclip starts at 0 with a length of 1; a length of 0 is refused
    // before the project is touched.
    if (start < 0 || length <= 0)
        return c.Fail(NK_E_FAIL, L"A subclip starts at 0 or later and has a length.");
    CScriptScope s(1);
    if (!s.IsValid() || !Project_GetMediaPool(s.project))
        return ScriptApp_NoProject(c);
    tMEDIA* media = nullptr;
    // An empty name goes in as null, so leaving the argument out and passing empty text have the
    // same effect.
    NKRESULT hr = Project_CreateSubclip(s.project, parent.c_str(), start, length, reversed ? 1 : 0,
                                        name.empty() ? nullptr : name.c_str(), &media, 0);
    return OpenIntoPool(self, c, s, media, hr);
}

HRESULT RemoveMedia(CDispatchObject* self, tDISPCALL& c)
{
    MEDIA_SCOPE(s);
    SCRIPT_CHECK(s.Lock());
    // Counted under the lock, so that the answer still holds when the media is released below.
    int32_t count = MediaPool_GetUseCount(s.pool, s.media);
    // A media still in use stays, and the script gets the raw count, one more than
    // GetMediaUseCount reports. A return of 0 means it was removed.
    if (count >= 2)
        return c.ReturnInt32(count);
    SCRIPT_CHECK(MediaPool_Release(s.pool, s.media, 0, nullptr, 1));
    // The media has been given up, but the scope lives until the return; clearing the pointer
    // keeps it from holding a released media.
    s.media = nullptr;
    App_OrChanges(&g_PendingChanges, CHG_MEDIAPOOL);
    SCRIPT_CHECK(ScriptApp_Note(self, SCRIPTNOTE_MODEL));
    return c.ReturnInt32(0);
}

HRESULT GetStreamCount(CDispatchObject*, tDISPCALL& c)
{
    int32_t type = 0;
    SCRIPT_CHECK(c.Int32(1, &type, 0));
    MEDIA_SCOPE(s);
    return c.ReturnInt32(s.CountStreams(type));
}

HRESULT GetStreamId(CDispatchObject*, tDISPCALL& c)
{
    int32_t index = 0, type = 0;
    SCRIPT_CHECK(c.Int32(1, &index));
    SCRIPT_CHECK(c.Int32(2, &type, 0));
    MEDIA_SCOPE(s);
    const tMEDIASTREAM* st = nullptr;
    // With type 0 the index runs over all streams, otherwise only over those of the type. For
    // video, audio, audio, index 1 is the first audio stream with type 0 and the second with type
    // 2.
    if (type == 0)
        st = index >= 0 && index < Media_GetStreamCount(s.media) ? Media_GetStream(s.media, index) : nullptr;
    else if (type == MEDIASTREAM_AUDIO || type == MEDIASTREAM_VIDEO)
        st = index >= 0 ? Media_FindNthStream(s.media, type, index) : nullptr;
    // An index past the end, a negative one or an unknown type gives 0 and no error, so a script
    // can count up until it gets 0.
    return c.ReturnInt32(st ? st->nStreamId : 0);
}

HRESULT IsMediaOffline(CDispatchObject*, tDISPCALL& c)
{
    MEDIA_SCOPE(s);
    return c.ReturnBool((s.media->dwFlags & MEDIAF_OFFLINE) != 0);
}

HRESULT AddStream(CDispatchObject* self, tDISPCALL& c)
{
    int32_t type = 0;
    SCRIPT_CHECK(c.Int32(1, &type));
    if (type != MEDIASTREAM_AUDIO && type != MEDIASTREAM_VIDEO)
        return c.Fail(NK_E_FAIL, L"A stream is of type 2 (audio) or 3 (video).");
    MEDIA_SCOPE(s);
    SCRIPT_CHECK(s.Lock());
    tMEDIASTREAM* st = nullptr;
    SCRIPT_CHECK(Media_AddStream(s.media, type, &st));
    if (!st)
        return c.Fail(NK_E_FAIL, L"The stream could not be added.");
    // A new stream is recorded twice, in the project's own changes and in the application's
    // pending ones.
    Model_OrChanges(s.project, SCRIPTPRJCHG_STREAMS);
    App_OrChanges(&g_PendingChanges, SCRIPTCHG_STREAMADDED);
    s.media->dwFlags |= MEDIAF_LEFTOFFLINE;
    SCRIPT_CHECK(ScriptApp_Note(self, SCRIPTNOTE_MODEL));
    return c.ReturnInt32(st->nStreamId);
}

// Every take of the first media uses the second from now on.
HRESULT ReplaceMedia(CDispatchObject* self, tDISPCALL& c)
{
    int32_t newId = 0;
    SCRIPT_CHECK(c.Int32(1, &newId));
    MEDIA_SCOPE(s);
    // The second media is looked up by hand because its id is argument 1, while the macro takes
    // the leading argument.
    CMediaScope with(newId);
    // Both media must belong to the same pool, since the takes of one project are moved from one
    // to the other.
    if (!with.IsValid() || with.pool != s.pool)
        return ScriptApp_Missing(c, L"media");
    SCRIPT_CHECK(s.Lock());
    int32_t replaced = 0;
    const NKRESULT hr = Project_ReplaceMediaInTakes(s.project, s.media, with.media, &replaced);
    if (NK_FAILED(hr))
        return c.Fail(hr, L"The media could not be replaced.");
    App_OrChanges(&g_PendingChanges, CHG_MEDIAPOOL);
    SCRIPT_CHECK(ScriptApp_Note(self, SCRIPTNOTE_MODEL));
    return c.ReturnInt32(replaced);
}

// What selects the answer: 0 the parent's id, 1 the start, any other value the reversed flag. The
// member table uses 0, 1 and 2.
template <int What>
HRESULT GetSubclipInfo(CDispatchObject*, tDISPCALL& c)
{
    MEDIA_SCOPE(s);
    tMEDIA* parent = nullptr;
    int64_t start = 0, length = 0;
    int32_t reversed = 0;
    SCRIPT_CHECK(Media_GetSubclipInfo(s.media, s.pool, &parent, &start, &length, &reversed));
    // Only the request for the parent fails when there is none. The other two return what the
    // query filled in, starting from 0 and not reversed.
    if (What == 0) {
        if (!parent)
            return c.Fail(NK_E_UNEXPECTED, L"The media is no subclip.");
        return c.ReturnInt32(parent->nMediaId);
    }
    if (What == 1)
        return c.ReturnInt64(start);
    return c.ReturnBool(reversed != 0);
}

// ---- 219-239: streams ----

HRESULT GetStreamType(CDispatchObject*, tDISPCALL& c)
{
    ANY_STREAM(s);
    return c.ReturnInt32(s.stream->nType);
}

HRESULT GetStreamRange(CDispatchObject* self, tDISPCALL& c)
{
    ANY_STREAM(s);
    auto* r = new CDispatchRecord(self->Owner());
    r->AddInt64(L"Start", s.stream->tStart);
    r->AddInt64(L"Length", s.stream->tLength);
    return c.ReturnObject(r);
}

// What selects the header field: 0 the width, 1 the height, any other value the bits per pixel. A
// stream without a format gives 0 for each.
template <int What>
HRESULT GetVideoHeader(CDispatchObject*, tDISPCALL& c)
{
    VIDEO_STREAM(s);
    const BITMAPINFO* bi = s.stream->video.pFormat;
    if (!bi)
        return c.ReturnInt32(0);
    if (What == 0)
        return c.ReturnInt32(bi->bmiHeader.biWidth);
    // The sign is kept: in this Windows header a negative height means the rows are stored
    // top-down.
    if (What == 1)
        return c.ReturnInt32(bi->bmiHeader.biHeight);
    return c.ReturnInt32(bi->bmiHeader.biBitCount);
}

// A field of a video stream's description: read, and written within its range.
template <typename T, T tVIDEOFORMATDESC::*Field>
HRESULT GetVideoDesc(CDispatchObject*, tDISPCALL& c)
{
    VIDEO_STREAM(s);
    T value = s.stream->video.desc.*Field;
    // The size of the field's type picks the return type, so T has to be double or int32_t; an
    // 8-byte integer field would be returned as a double.
    if constexpr (sizeof(T) == sizeof(double))
        return c.ReturnDouble(value);
    else
        return c.ReturnInt32(value);
}

// Shared by the setters below, which supply the field, its inclusive limits and the error text.
// The value is checked before the stream is looked up or locked.
template <typename T, T tVIDEOFORMATDESC::*Field>
HRESULT SetVideoDesc(CDispatchObject*, tDISPCALL& c, T low, T high, const wchar_t* range)
{
    T value = 0;
    if constexpr (sizeof(T) == sizeof(double))
        SCRIPT_CHECK(c.Double(2, &value));
    else
        SCRIPT_CHECK(c.Int32(2, &value));
    // Written as a negated "in range" test so that NaN is refused: it fails both comparisons,
    // whereas testing for below or above the limits would let it through.
    if (!(value >= low && value <= high))
        return c.Fail(NK_E_FAIL, range);
    VIDEO_STREAM(s);
    SCRIPT_CHECK(s.Lock());
    s.stream->video.desc.*Field = value;
    // Stream settings are recorded through the scope, not in g_PendingChanges as the media setters
    // do.
    s.MarkChanged();
    return S_OK;
}

HRESULT SetVideoFieldOrder(CDispatchObject* self, tDISPCALL& c)
{
    return SetVideoDesc<int32_t, &tVIDEOFORMATDESC::nCode>(self, c, -1, 4, L"The field order is -1 to 4.");
}

HRESULT SetVideoPixelAspect(CDispatchObject* self, tDISPCALL& c)
{
    // Frame sizes are scaled by it.
    return SetVideoDesc<double, &tVIDEOFORMATDESC::dPixelAspect>(self, c, 0.1, 10.0,
                                                                 L"The pixel aspect ratio is 0.1 to 10.");
}

HRESULT SetVideoAlphaMode(CDispatchObject* self, tDISPCALL& c)
{
    return SetVideoDesc<int32_t, &tVIDEOFORMATDESC::nAlphaType>(self, c, -1, 3, L"The alpha mode is -1 to 3.");
}

// Serves both the video and the audio name in the member table, so it takes a stream of either
// type; an unknown rate reads as 0.
HRESULT GetStreamDataRate(CDispatchObject*, tDISPCALL& c)
{
    ANY_STREAM(s);
    int64_t rate = 0;
    if (NK_FAILED(Stream_GetDataRate(s.stream, &rate)))
        rate = 0;
    return c.ReturnInt64(rate);
}

// The colour behind a video stream's transparent pixels: the four floats (blue, green, red, alpha)
// its description keeps after the alpha mode. Packed without rounding, each byte / 255 back.
HRESULT GetVideoBackgroundColor(CDispatchObject*, tDISPCALL& c)
{
    VIDEO_STREAM(s);
    // The description keeps the colour as raw bytes, so it is copied out and not read through a
    // cast pointer.
    float color[4];
    memcpy(color, s.stream->video.desc.abAlphaDetail, sizeof color);
    // Returned as 64 bits so that a high top byte does not turn the colour negative: 0xFF000000
    // reads as 4278190080, not -16777216, and the setter takes the same unsigned number back.
    return c.ReturnInt64(ScriptColor_Pack(color, false));
}

HRESULT SetVideoBackgroundColor(CDispatchObject*, tDISPCALL& c)
{
    uint32_t packed = 0;
    SCRIPT_CHECK(c.UInt32(2, &packed));
    VIDEO_STREAM(s);
    float color[4];
    ScriptColor_Unpack(packed, color);
    SCRIPT_CHECK(s.Lock());
    memcpy(s.stream->video.desc.abAlphaDetail, color, sizeof color);
    s.MarkChanged();
    return S_OK;
}

HRESULT GetStreamAttributes(CDispatchObject*, tDISPCALL& c)
{
    ANY_STREAM(s);
    wchar_t text[260] = {};
    SCRIPT_CHECK(Stream_GetAttributeText(s.stream, text, 260));
    return c.ReturnText(text);
}

template <int What>
HRESULT GetAudioFormat(CDispatchObject*, tDISPCALL& c)
{
    AUDIO_STREAM(s);
    const WAVEFORMATEX* wf = s.stream->audio.pFormat;
    if (!wf)
        return c.ReturnInt32(0);
    // What 0 gives the sample rate, any other value the channel count; both are cast so that the
    // two branches share one type.
    return c.ReturnInt32(What == 0 ? (int32_t)wf->nSamplesPerSec : (int32_t)wf->nChannels);
}

// The speakers of the stream's channels (the word after the size in its channel description): the
// file's own mask, else the front pair or centre for two or one channels; 0 when none is known.
HRESULT GetAudioStreamValue(CDispatchObject*, tDISPCALL& c)
{
    AUDIO_STREAM(s);
    uint32_t desc[2];
    memcpy(desc, s.stream->audio.abChannelDesc, sizeof desc);
    // The first word must equal the size of the whole description before the second is believed. A
    // description that was left zeroed fails this and gives 0.
    return c.ReturnInt32(desc[0] == sizeof s.stream->audio.abChannelDesc ? static_cast<int32_t>(desc[1]) : 0);
}

}  // namespace

// The null row ends the table. Rows need not follow their numbers (233 and 234 stand after 237),
// and a handler may serve two names: 231 and 239 share GetStreamDataRate, 232 and 238
// GetStreamAttributes.
const tDISPMEMBER ScriptApp_MediaMembers[] = {
    {L"GetMediaCount", 185, GetMediaCount, nullptr},
    {L"FindMediaByPath", 186, FindMediaByPath, nullptr},
    {L"CreateMediaEnum", 187, CreateMediaEnum, nullptr},
    {L"GetMediaMetaKind", 188, GetMediaMetaKind, nullptr},
    {L"GetMediaName", 189, GetMediaName, nullptr},
    {L"GetMediaPath", 190, GetMediaPath, nullptr},
    {L"GetMediaFlags", 191, GetMediaFlags, nullptr},
    {L"GetMediaTimecode", 192, GetMediaTimecode, nullptr},
    {L"SetMediaTimecode", 193, SetMediaTimecode, nullptr},
    {L"UseFileTimecode", 194, UseFileTimecode, nullptr},
    {L"GetMediaTimecodeEnd", 195, GetMediaTimecodeEnd, nullptr},
    {L"SetMediaTimecodeEnd", 196, SetMediaTimecodeEnd, nullptr},
    {L"GetMediaLength", 197, GetMediaLength, nullptr},
    {L"GetTimecodeFormat", 198, GetTimecodeFormat, nullptr},
    {L"SetTimecodeFormat", 199, SetTimecodeFormat, nullptr},
    {L"GetMediaComment", 200, GetMediaComment, nullptr},
    {L"SetMediaComment", 201, SetMediaComment, nullptr},
    {L"GetTapeName", 202, GetTapeName, nullptr},
    {L"SetTapeName", 203, SetTapeName, nullptr},
    {L"GetMediaDataRate", 204, GetMediaDataRate, nullptr},
    {L"GetMediaUseCount", 205, GetMediaUseCount, nullptr},
    {L"AddMediaFile", 206, AddMediaFile, nullptr},
    {L"AddSubclip", 207, AddSubclip, nullptr},
    {L"RemoveMedia", 208, RemoveMedia, nullptr},
    {L"GetStreamCount", 209, GetStreamCount, nullptr},
    {L"GetStreamId", 210, GetStreamId, nullptr},
    {L"IsMediaOffline", 213, IsMediaOffline, nullptr},
    {L"AddStream", 214, AddStream, nullptr},
    {L"ReplaceMedia", 215, ReplaceMedia, nullptr},
    {L"GetSubclipParent", 216, GetSubclipInfo<0>, nullptr},
    {L"GetSubclipStart", 217, GetSubclipInfo<1>, nullptr},
    {L"IsSubclipReversed", 218, GetSubclipInfo<2>, nullptr},
    {L"GetStreamType", 219, GetStreamType, nullptr},
    {L"GetStreamRange", 220, GetStreamRange, nullptr},
    {L"GetVideoWidth", 221, GetVideoHeader<0>, nullptr},
    {L"GetVideoHeight", 222, GetVideoHeader<1>, nullptr},
    {L"GetVideoFrameRate", 223, GetVideoDesc<double, &tVIDEOFORMATDESC::dFrameRate>, nullptr},
    {L"GetVideoFieldOrder", 224, GetVideoDesc<int32_t, &tVIDEOFORMATDESC::nCode>, nullptr},
    {L"SetVideoFieldOrder", 225, SetVideoFieldOrder, nullptr},
    {L"GetVideoPixelAspect", 226, GetVideoDesc<double, &tVIDEOFORMATDESC::dPixelAspect>, nullptr},
    {L"SetVideoPixelAspect", 227, SetVideoPixelAspect, nullptr},
    {L"GetVideoBitCount", 228, GetVideoHeader<2>, nullptr},
    {L"GetVideoAlphaMode", 229, GetVideoDesc<int32_t, &tVIDEOFORMATDESC::nAlphaType>, nullptr},
    {L"SetVideoAlphaMode", 230, SetVideoAlphaMode, nullptr},
    {L"GetVideoDataRate", 231, GetStreamDataRate, nullptr},
    {L"GetVideoAttributes", 232, GetStreamAttributes, nullptr},
    {L"GetAudioSampleRate", 235, GetAudioFormat<0>, nullptr},
    {L"GetAudioStreamValue", 236, GetAudioStreamValue, nullptr},
    {L"GetAudioChannels", 237, GetAudioFormat<1>, nullptr},
    {L"GetVideoBackgroundColor", 233, GetVideoBackgroundColor, nullptr},
    {L"SetVideoBackgroundColor", 234, SetVideoBackgroundColor, nullptr},
    {L"GetAudioAttributes", 238, GetStreamAttributes, nullptr},
    {L"GetAudioDataRate", 239, GetStreamDataRate, nullptr},
    {nullptr, 0, nullptr, nullptr},
};

// The null pointer ends the list, so a further table has to go before it.
const tDISPMEMBER* const ScriptApp_ObjectModelTables[] = {
    ScriptApp_ProjectMembers, ScriptApp_TrackMembers, ScriptApp_EventMembers, ScriptApp_MediaMembers, ScriptApp_BusMembers,
    ScriptApp_CollectionMembers, ScriptApp_PlugInMembers, ScriptApp_FormatMembers, ScriptApp_BinMembers, ScriptApp_ChildMembers, nullptr,
};
