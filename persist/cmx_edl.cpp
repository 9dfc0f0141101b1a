// Importing the edit decision lists of tape-editing systems: CMX 3600 reel lists (as Premiere 5.0
// and as Avid and Final Cut write them) and KWT 4530 tables. Every edit line becomes an entry; the
// entries become event records (video and audio apart), dissolves lengthen the outgoing edit, cuts
// that continue each other are joined, audio edits are spread over as many tracks as their overlaps
// need, and the records are built into the project by the EDL builder.
#include "persist/edl_import.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include <algorithm>
#include <map>

#include "include/event.h"
#include "include/prefs.h"
#include "include/track.h"
#include "model/project.h"
#include "model/project_lock.h"
#include "model/track.h"
#include "nktime.h"
#include "persist/edl_internal.h"

namespace {

constexpr size_t kShortChars = 30;     // reels, channels, transitions, effect names
constexpr size_t kNameChars = 260;     // clip names and the title
constexpr int32_t kFramesPerSecond = 30;   // the nominal rate of both timecode modes
// Records whose edges lie this close (100-ns units) continue each other.
constexpr int64_t kJoinTolerance = 2;

const wchar_t kDefaultEffect[] = L"ADDITIVE DISSOLVE";

// The timecode modes of a list: 1 non-drop, 2 drop frame.
enum : int32_t { TCMODE_NONDROP = 1, TCMODE_DROP = 2 };

int32_t SmpteType(int32_t mode)
{
    return mode == TCMODE_DROP ? NKSMPTE_DF2997 : NKSMPTE_30;
}

struct tCMXENTRY {
    int32_t mode = TCMODE_NONDROP;     // of the source timecodes
    int32_t number = 0;
    std::wstring reel, channels, transition;
    int32_t transitionFrames = 0;
    int64_t videoDelay = 0, audioDelay = 0;   // 100 ns
    int64_t srcIn = 0, srcOut = 0, recIn = 0, recOut = 0;
    std::wstring effect, clip;
    double speed = 1.0;                // an M2 line's speed over the nominal rate
    int32_t line = 0;
};

struct tCMXSTATE {
    int32_t dialect = 0;
    std::wstring title;
    int32_t mode = TCMODE_NONDROP;
    int64_t videoDelay = 0, audioDelay = 0;
    std::wstring effect, from, to;      // the tabular lists' pending names
    std::vector<tCMXENTRY> entries;
};

// What a line was: taken (or deliberately ignored), or not understood.
enum class Line { Taken, Bad };

std::wstring Cut(const std::wstring& s, size_t n)
{
    return s.size() > n ? s.substr(0, n) : s;
}

std::vector<std::wstring> Fields(const std::wstring& line)
{
    std::vector<std::wstring> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == L' ' || line[i] == L'\t' || line[i] == 0))
            ++i;
        size_t start = i;
        while (i < line.size() && line[i] != L' ' && line[i] != L'\t' && line[i] != 0)
            ++i;
        if (i > start)
            out.push_back(line.substr(start, i - start));
    }
    return out;
}

// The text after the first n fields (the name of a comment), without its edge blanks.
std::wstring RestAfter(const std::wstring& line, size_t n)
{
    size_t i = 0;
    for (size_t k = 0; k <= n; ++k) {
        while (i < line.size() && (line[i] == L' ' || line[i] == L'\t'))
            ++i;
        if (k == n)
            break;
        while (i < line.size() && line[i] != L' ' && line[i] != L'\t')
            ++i;
    }
    size_t end = line.size();
    while (end > i && (line[end - 1] == L' ' || line[end - 1] == L'\t'))
        --end;
    return line.substr(i, end - i);
}

bool StartsWithDigit(const std::wstring& s)
{
    return !s.empty() && s[0] >= L'0' && s[0] <= L'9';
}

// A whole field as a timecode of the mode; the time in 100-ns units.
bool Timecode(const std::wstring& field, int32_t mode, int64_t* time)
{
    tNKHMSF f = {};
    f.nType = SmpteType(mode);
    const wchar_t* end = nullptr;
    if (NKSMPTE_TextToSMPTE(field.c_str(), &f, &end) != NK_S_OK || *end)
        return false;
    *time = NKSMPTE_SMPTEToNanos(&f, 0);
    return true;
}

bool LooksLikeTimecode(const std::wstring& field)
{
    return field.find_first_of(L":;.,") != std::wstring::npos && StartsWithDigit(field);
}

int64_t FramesToTime(int64_t frames, int32_t mode)
{
    tNKHMSF f = {};
    f.nType = SmpteType(mode);
    NKSMPTE_FrameCountToSMPTE(frames, &f);
    return NKSMPTE_SMPTEToNanos(&f, 0);
}

// "ss:ff" (or frames alone) as a count of frames.
bool SecondsAndFrames(const std::wstring& text, int32_t* frames)
{
    const wchar_t* p = text.c_str();
    wchar_t* end = nullptr;
    long a = wcstol(p, &end, 10);
    if (end == p || a < 0 || a > 100000)
        return false;
    if (!*end) {
        *frames = static_cast<int32_t>(a);
        return true;
    }
    if (!wcschr(L":;.,", *end))
        return false;
    p = end + 1;
    long b = wcstol(p, &end, 10);
    if (end == p || *end || b < 0 || b >= 100)
        return false;
    *frames = static_cast<int32_t>(a * kFramesPerSecond + b);
    return true;
}

tCMXENTRY* Latest(tCMXSTATE& s)
{
    return s.entries.empty() ? nullptr : &s.entries.back();
}

tCMXENTRY* LatestWhere(tCMXSTATE& s, bool cut)
{
    for (auto it = s.entries.rbegin(); it != s.entries.rend(); ++it)
        if ((it->transition == L"C") == cut)
            return &*it;
    return nullptr;
}

void SetEffect(tCMXSTATE& s, const std::wstring& name)
{
    if (tCMXENTRY* e = LatestWhere(s, false))
        e->effect = Cut(name, kShortChars);
}

// Gives the latest entry (and the one before it, of its reel, when that has none) a clip name.
void NameLatestAndBefore(tCMXSTATE& s, tCMXENTRY* e, const std::wstring& name, bool onlyEmpty)
{
    if (!e || (onlyEmpty && !e->clip.empty()))
        return;
    e->clip = Cut(name, kNameChars);
    const size_t i = static_cast<size_t>(e - s.entries.data());
    if (i > 0) {
        tCMXENTRY& before = s.entries[i - 1];
        if (before.reel == e->reel && before.clip.empty())
            before.clip = e->clip;
    }
}

// An M2 line: the latest edit of the reel plays at the speed (frames per second over the nominal
// rate). Freezes and reverse play cannot be made: the line is not taken.
Line SpeedLine(tCMXSTATE& s, const std::vector<std::wstring>& f)
{
    if (f.size() < 3)
        return Line::Bad;
    double fps = wcstod(f[2].c_str(), nullptr);
    tCMXENTRY* target = nullptr;
    for (auto it = s.entries.rbegin(); it != s.entries.rend() && !target; ++it)
        if (it->reel == Cut(f[1], kShortChars))
            target = &*it;
    const double speed = fps / kFramesPerSecond;
    if (!target || !isfinite(speed) || speed < EVENT_RATE_MIN || speed > EVENT_RATE_MAX)
        return Line::Bad;
    target->speed = speed;
    return Line::Taken;
}

// The fields of an edit line after the edit number, reel and channels: the transition, its length,
// and the four timecodes. False when the timecodes are not all there.
bool EditFields(const std::vector<std::wstring>& f, size_t at, tCMXENTRY* e, int32_t sourceMode, int32_t recordMode)
{
    if (at >= f.size())
        return false;
    e->transition = Cut(f[at++], kShortChars);
    const bool cut = e->transition == L"C";
    const bool key = !e->transition.empty() && e->transition[0] == L'K';
    std::vector<std::wstring> times;
    for (; at < f.size(); ++at) {
        if (LooksLikeTimecode(f[at]))
            times.push_back(f[at]);
        else if (!cut && !key && times.empty() && StartsWithDigit(f[at]) && e->transitionFrames == 0)
            e->transitionFrames = wcstol(f[at].c_str(), nullptr, 10);
    }
    if (times.size() < 4)
        return false;
    return Timecode(times[0], sourceMode, &e->srcIn) && Timecode(times[1], sourceMode, &e->srcOut) &&
           Timecode(times[2], recordMode, &e->recIn) && Timecode(times[3], recordMode, &e->recOut);
}

// ---- the reel lists (dialects 11 and 12) ----

// line is the list's line in upper case, raw as written (the names keep their case).
Line ParseReelLine(const std::wstring& line, const std::wstring& raw, tCMXSTATE& s)
{
    std::vector<std::wstring> f = Fields(line);
    if (f.empty())
        return Line::Taken;
    const std::wstring& first = f[0];
    if (first == L"TITLE:") {
        s.title = Cut(RestAfter(raw, 1), kNameChars);
        return Line::Taken;
    }
    if (first == L"FCM:") {
        s.mode = f.size() > 1 && f[1] == L"DROP" ? TCMODE_DROP : TCMODE_NONDROP;
        return Line::Taken;
    }
    if (first == L"M/S" || first == L"KEY")
        return Line::Taken;
    if (first == L"M2")
        return SpeedLine(s, f);
    if (first == L"SPLIT:") {
        int64_t delay = 0;
        if (f.size() < 4 || f[2] != L"DELAY=" || (f[1] != L"AUDIO" && f[1] != L"VIDEO") || !Timecode(f[3], s.mode, &delay))
            return Line::Bad;
        (f[1] == L"AUDIO" ? s.audioDelay : s.videoDelay) = delay;
        return Line::Taken;
    }
    if (s.dialect == CMXEDL_PREMIERE) {
        if (first == L"EFFECTS" && f.size() > 3 && f[1] == L"NAME" && f[2] == L"IS") {
            SetEffect(s, RestAfter(raw, 3));
            return Line::Taken;
        }
        if (first == L"REEL") {
            if (f.size() < 5 || f[2] != L"IS" || f[3] != L"CLIP")
                return Line::Bad;
            const std::wstring reel = Cut(f[1], kShortChars), clip = Cut(RestAfter(raw, 4), kNameChars);
            for (tCMXENTRY& e : s.entries)
                if (e.reel == reel)
                    e.clip = clip;
            return Line::Taken;
        }
    }
    if (first[0] == L'*') {
        if (s.dialect != CMXEDL_AVID)
            return Line::Taken;
        // "*FROM CLIP NAME:" and "* FROM CLIP NAME:" alike.
        const size_t star = line.find(L'*') + 1;
        const std::wstring comment = raw.substr(star);
        std::vector<std::wstring> c = Fields(line.substr(star));
        if (c.size() >= 4 && (c[0] == L"FROM" || c[0] == L"TO") && c[1] == L"CLIP" && c[2] == L"NAME:") {
            NameLatestAndBefore(s, LatestWhere(s, c[0] == L"FROM"), RestAfter(comment, 3), true);
        } else if (c.size() >= 5 && c[0] == L"REEL" && c[2] == L"IS" && c[3] == L"CLIP") {
            tCMXENTRY* e = Latest(s);
            if (e && e->reel == Cut(c[1], kShortChars))
                NameLatestAndBefore(s, e, RestAfter(comment, 4), false);
        } else if (c.size() >= 3 && c[0] == L"EFFECT" && c[1] == L"NAME:") {
            SetEffect(s, RestAfter(comment, 2));
        }
        return Line::Taken;
    }
    if (!StartsWithDigit(first))
        return Line::Bad;
    if (f.size() < 3)
        return Line::Bad;
    tCMXENTRY e;
    e.number = wcstol(first.c_str(), nullptr, 10);
    e.reel = Cut(f[1], kShortChars);
    e.channels = Cut(f[2], kShortChars);
    // Black video and edits of no channel carry nothing.
    if ((e.reel == L"BL" && e.channels == L"V") || e.channels == L"NONE")
        return Line::Taken;
    e.mode = s.mode;
    if (!EditFields(f, 3, &e, s.mode, TCMODE_NONDROP))
        return Line::Bad;
    e.videoDelay = s.videoDelay;
    e.audioDelay = s.audioDelay;
    s.videoDelay = s.audioDelay = 0;
    s.entries.push_back(e);
    return Line::Taken;
}

// ---- the tables (dialects 13 and 14) ----

Line ParseTableLine(const std::wstring& upper, const std::wstring& original, tCMXSTATE& s)
{
    size_t skip = 0;
    while (skip < upper.size() && upper[skip] < L'*')
        ++skip;
    const std::wstring line = upper.substr(skip), raw = original.substr(skip);
    std::vector<std::wstring> f = Fields(line);
    if (f.empty())
        return Line::Taken;
    if (f.size() == 1)
        return Line::Bad;
    const std::wstring& first = f[0];
    const bool kwt = s.dialect == CMXEDL_KWT;
    if (first == L"TITLE:") {
        s.title = Cut(RestAfter(raw, 1), kNameChars);
        return Line::Taken;
    }
    if (!kwt) {
        if (first == L"@CREATED" || first == L"AUDIO" || first == L"VIDEO")
            return Line::Taken;
        if (first == L"EFFECTS") {
            if (f.size() == 2 || (f[1] == L"NAME" && f.size() < 4))
                return Line::Bad;
            if (f[1] == L"NAME" && f[2] == L"IS")
                s.effect = Cut(RestAfter(raw, 3), kShortChars);
            return Line::Taken;
        }
        if (first == L"REEL") {
            if (f.size() < 5 || f[2] != L"IS" || f[3] != L"CLIP")
                return Line::Bad;
            (s.from.empty() ? s.from : s.to) = Cut(RestAfter(raw, 4), kNameChars);
            return Line::Taken;
        }
    } else {
        if ((first == L"FROM" || first == L"TO") && f.size() >= 4 && f[1] == L"CLIP" && f[2] == L"NAME:") {
            (first == L"FROM" ? s.from : s.to) = Cut(RestAfter(raw, 3), kNameChars);
            return Line::Taken;
        }
        if (first == L"EFFECT" && f.size() >= 3 && f[1] == L"NAME:") {
            s.effect = Cut(RestAfter(raw, 2), kShortChars);
            return Line::Taken;
        }
        if (first == L"FROM" || first == L"TO" || first == L"EFFECT")
            return Line::Taken;
    }
    if (!StartsWithDigit(first))
        return Line::Taken;
    tCMXENTRY e;
    e.number = wcstol(first.c_str(), nullptr, 10);
    e.reel = Cut(f[1] == L"BLK" ? std::wstring(L"BL") : f[1], kShortChars);
    size_t at = 2;
    if (at >= f.size())
        return kwt ? Line::Taken : Line::Bad;
    e.channels = Cut(f[at++], kShortChars);
    if (e.reel == L"BL" && e.channels == L"V")
        return Line::Taken;
    if (at < f.size() && f[at] == L"A2") {
        e.channels = L"VA2";
        ++at;
    }
    if (at >= f.size())
        return kwt ? Line::Taken : Line::Bad;
    e.transition = Cut(f[at++], kShortChars);
    const bool cut = e.transition == L"C", key = e.transition == L"K";
    if (!cut && !key) {
        if (at >= f.size() || !SecondsAndFrames(f[at], &e.transitionFrames))
            return kwt ? Line::Taken : Line::Bad;
        ++at;
    } else if (key) {
        ++at;
    }
    // Split delays, then the four timecodes; a comma (or in the Premiere form a semicolon) marks
    // drop frame.
    std::vector<std::wstring> times;
    for (; at < f.size(); ++at) {
        const std::wstring& x = f[at];
        if (x[0] == L'+' || x[0] == L'-') {
            int32_t frames = 0;
            if (SecondsAndFrames(x.substr(1), &frames))
                (x[0] == L'+' ? e.videoDelay : e.audioDelay) = FramesToTime(frames, TCMODE_NONDROP);
            continue;
        }
        times.push_back(x);
    }
    if (times.size() < 4)
        return kwt ? Line::Taken : Line::Bad;
    auto drop = [&](const std::wstring& x, bool sourceField) {
        return x.find(L',') != std::wstring::npos || ((!kwt || !sourceField) && x.find(L';') != std::wstring::npos);
    };
    const int32_t sourceMode = drop(times[0], true) ? TCMODE_DROP : TCMODE_NONDROP;
    const int32_t recordMode = drop(times[2], false) ? TCMODE_DROP : TCMODE_NONDROP;
    e.mode = sourceMode;
    if (!Timecode(times[0], sourceMode, &e.srcIn) || !Timecode(times[1], sourceMode, &e.srcOut) ||
        !Timecode(times[2], recordMode, &e.recIn) || !Timecode(times[3], recordMode, &e.recOut))
        return kwt ? Line::Taken : Line::Bad;
    if (!cut && !key)
        e.effect = s.effect;
    if (e.reel != L"BL")
        e.clip = cut ? s.from : s.to;
    if (!kwt)
        s.from.clear();
    s.entries.push_back(e);
    return Line::Taken;
}

// ---- entries to records ----

void CopyText(wchar_t* to, size_t capacity, const std::wstring& from)
{
    const size_t n = std::min(from.size(), capacity - 1);
    wmemcpy(to, from.c_str(), n);
    to[n] = 0;
}

bool TwoRecords(const std::wstring& channels)
{
    return channels == L"AA/V" || channels == L"A2/V" || channels == L"B" || channels.compare(0, 2, L"VA") == 0;
}

void MakeRecords(const tCMXSTATE& s, std::vector<tEDLRECORD>* out)
{
    if (s.entries.empty())
        return;
    // The list's start: its earliest record time (an edit listed out of order may come first).
    int64_t origin = s.entries.front().recIn;
    for (const tCMXENTRY& e : s.entries)
        origin = std::min(origin, e.recIn);
    for (size_t i = 0; i < s.entries.size(); ++i) {
        const tCMXENTRY& e = s.entries[i];
        const bool two = TwoRecords(e.channels);
        const int32_t types[2] = {two || e.channels == L"V" ? TRACKTYPE_VIDEO : TRACKTYPE_AUDIO, TRACKTYPE_AUDIO};
        for (int k = 0; k < (two ? 2 : 1); ++k) {
            tEDLRECORD r;
            Edl_InitRecord(&r);
            r.nType = types[k];
            r.nEntry = static_cast<int32_t>(i);
            r.nLine = e.line;
            CopyText(r.szReel, 32, e.reel);
            CopyText(r.szFile, MAX_PATH, e.clip);
            CopyText(r.szTransition, 32, e.transition);
            CopyText(r.szEffect, 32, e.effect);
            r.tStart = e.recIn - origin;
            r.tLength = e.recOut - e.recIn;
            r.tOffset = e.srcIn;
            r.tSourceLength = e.srcOut - e.srcIn;
            r.dRate = e.speed;
            if (e.speed != 1.0) {
                // The take's offset and length count timeline time: the media runs speed times faster.
                r.tOffset = static_cast<int64_t>(llround(static_cast<double>(e.srcIn) / e.speed));
                r.tSourceLength = r.tLength;
            }
            // A split edit: the delayed channel comes in later and goes out with the edit.
            const int64_t delay = r.nType == TRACKTYPE_VIDEO ? e.videoDelay : e.audioDelay;
            if (delay > 0 && delay < r.tLength) {
                r.tStart += delay;
                r.tOffset += delay;
                r.tLength -= delay;
                r.tSourceLength = std::max<int64_t>(r.tSourceLength - delay, 0);
            }
            // A dissolve or wipe: the outgoing edit of the type runs on under it.
            const bool video = r.nType == TRACKTYPE_VIDEO;
            const bool mixes = video ? (e.transition != L"C" && !e.transition.empty() && e.transition[0] != L'K')
                                     : e.transition == L"D";
            if (mixes) {
                const int64_t extra = FramesToTime(e.transitionFrames, e.mode);
                for (auto it = out->rbegin(); it != out->rend(); ++it)
                    if (it->nType == r.nType && it->nEntry != r.nEntry) {
                        it->tLength += extra;
                        it->tSourceLength += extra;
                        break;
                    }
                if (!r.szEffect[0])
                    CopyText(r.szEffect, 32, kDefaultEffect);
            }
            out->push_back(r);
        }
    }
}

bool IsReel(const tEDLRECORD& r, const wchar_t* reel)
{
    return wcscmp(r.szReel, reel) == 0;
}

// Records that continue each other on the timeline and in the source become one.
void JoinRecords(std::vector<tEDLRECORD>* records)
{
    std::vector<tEDLRECORD>& rs = *records;
    std::vector<bool> gone(rs.size(), false);
    std::multimap<std::pair<int32_t, int64_t>, size_t> byStart;
    for (size_t i = 0; i < rs.size(); ++i)
        byStart.emplace(std::make_pair(rs[i].nType, rs[i].tStart), i);
    for (size_t i = 0; i < rs.size(); ++i) {
        if (gone[i])
            continue;
        tEDLRECORD& r = rs[i];
        for (bool joined = true; joined;) {
            joined = false;
            const int64_t end = r.tStart + r.tLength, sourceEnd = r.tOffset + r.tSourceLength;
            auto lo = byStart.lower_bound(std::make_pair(r.nType, end - kJoinTolerance));
            auto hi = byStart.upper_bound(std::make_pair(r.nType, end + kJoinTolerance));
            for (auto it = lo; it != hi; ++it) {
                const size_t j = it->second;
                tEDLRECORD& s = rs[j];
                if (j == i || gone[j] || (!IsReel(s, r.szReel) && !IsReel(s, L"BL")) ||
                    llabs(s.tOffset - sourceEnd) > kJoinTolerance || s.dRate != r.dRate)
                    continue;
                r.tLength += s.tLength;
                r.tSourceLength += s.tSourceLength;
                gone[j] = true;
                byStart.erase(it);
                joined = true;
                break;
            }
        }
    }
    std::vector<tEDLRECORD> kept;
    kept.reserve(rs.size());
    for (size_t i = 0; i < rs.size(); ++i)
        if (!gone[i])
            kept.push_back(rs[i]);
    rs.swap(kept);
}

// Video on the first video track; audio on track 0 and on, a new one when an edit overlaps the one
// before it.
void NumberTracks(std::vector<tEDLRECORD>* records)
{
    int32_t next = 0;
    const tEDLRECORD* previous = nullptr;
    for (tEDLRECORD& r : *records) {
        if (r.nType == TRACKTYPE_VIDEO) {
            r.nTrack = 1;
            continue;
        }
        if (previous && (r.tStart >= previous->tStart + previous->tLength || wcscmp(r.szTransition, L"C") != 0)) {
            r.nTrack = previous->nTrack;
        } else {
            r.nTrack = next++;
        }
        if (!IsReel(r, L"MASTER"))
            previous = &r;
    }
}

} // namespace

NKRESULT CmxEdl_Import(HANDLE file, const wchar_t* path, tPROJECT* project, int32_t dialect, const tEDLPROGRESS* progress)
{
    if (!project || !file || file == INVALID_HANDLE_VALUE)
        return NK_E_INVALIDARG;
    CProjectLock lock(project, 1);
    edl::CTextLines text;
    NKRESULT hr = text.Open(file, true);
    if (hr != NK_S_OK)
        return hr;
    edl::CEdlBuilder builder(project, path);
    hr = builder.Begin();
    tCMXSTATE state;
    state.dialect = dialect;
    const bool table = dialect == CMXEDL_KWT_PREMIERE || dialect == CMXEDL_KWT;
    const bool known = table || dialect == CMXEDL_PREMIERE || dialect == CMXEDL_AVID;
    std::wstring line;
    for (int32_t number = 1; NK_SUCCEEDED(hr) && text.Next(&line); ++number) {
        if (text.Cancelled(number, progress)) {
            hr = NK_E_CANCELLED;
            break;
        }
        if (line.find_first_not_of(L" \t") == std::wstring::npos)
            continue;
        std::wstring upper = line;
        edl::UpperCase(&upper);
        const size_t before = state.entries.size();
        const Line taken = !known ? Line::Bad : table ? ParseTableLine(upper, line, state) : ParseReelLine(upper, line, state);
        if (taken == Line::Bad)
            builder.ReportLine(number, line);
        if (state.entries.size() > before)
            state.entries.back().line = number;
    }
    if (NK_SUCCEEDED(hr) || hr == NK_E_CANCELLED) {
        std::vector<tEDLRECORD> records;
        MakeRecords(state, &records);
        JoinRecords(&records);
        NumberTracks(&records);
        // Black, master reels, keys and edits of no length make no event; a record without a clip
        // name looks for its reel's.
        std::vector<tEDLRECORD> events;
        events.reserve(records.size());
        for (tEDLRECORD& r : records) {
            if (r.szTransition[0] == L'K' || IsReel(r, L"BL") || IsReel(r, L"MASTER") || r.tLength <= 0)
                continue;
            if (!r.szFile[0])
                wcscpy(r.szFile, r.szReel);
            events.push_back(r);
        }
        const NKRESULT built = builder.Build(events, hr == NK_E_CANCELLED ? nullptr : progress, 50);
        if (hr == NK_S_OK)
            hr = built;
        // Overlapping edits of a dissolve become crossfades, whatever the preference says.
        const uint32_t crossfades = g_Prefs.autoCrossfade;
        g_Prefs.autoCrossfade = 1;
        Project_UpdateLength(project, 1, 1);
        g_Prefs.autoCrossfade = crossfades;
    }
    builder.End();
    return builder.Result(hr);
}
