// Chasing incoming MIDI timecode. A run of quarter frames counts only while each one arrives in
// order and carries the nibble the previous frame predicts, so garbage, reversed or jumping
// timecode never locks; after a jump a new run locks at the new place and the transport follows.
#include "transport/midi_chase.h"

#include <windows.h>
#include <string.h>

#include "model/app_state.h"
#include "nkui.h"
#include "transport/midi_sync_out.h"
#include "transport/transport.h"

namespace {

constexpr int64_t kNoTime = INT64_MIN;
constexpr uint32_t kDropoutMs = 250;   // without free-wheel the transport stops after this

struct tCHASE {
    CRITICAL_SECTION cs;
    bool init = false;
    tMTCCHASESETTINGS settings = {-1, 1, 0, 1, 20000000, 2000000, 0, 0, 4};
    int enabled = 0;
    // The run of quarter frames being read.
    int32_t nibbles[8] = {};
    int32_t lastPiece = -1;
    int32_t inOrder = 0;         // quarter frames in order since the run began
    bool haveFrame = false;      // a whole frame was read in this run
    tMTCTIME frame = {};         // the last frame read
    tMTCTIME predicted = {};     // the frame the next eight quarter frames should carry
    int32_t confirmed = 0;       // quarter frames of the predicted frame that matched
    int32_t rateCode = -1;
    bool wrongFormat = false;
    bool locked = false;
    // The time the last accepted quarter frame stood for, and when it came (ms counter).
    int64_t qfTime = kNoTime;
    uint32_t qfAt = 0;
    int32_t qfFormat = 1;
    // A full frame to move to.
    int64_t fullFrame = kNoTime;
    // What the user-interface thread did.
    bool started = false;
};

tCHASE& Chase()
{
    static tCHASE c;
    if (!c.init) {
        InitializeCriticalSection(&c.cs);
        c.init = true;
    }
    return c;
}

class CChaseLock {
public:
    CChaseLock() : m_c(Chase()) { EnterCriticalSection(&m_c.cs); }
    ~CChaseLock() { LeaveCriticalSection(&m_c.cs); }
    tCHASE* operator->() { return &m_c; }
    tCHASE& Get() { return m_c; }

private:
    tCHASE& m_c;
};

// MIDI timecode rate codes: 0 24 fps, 1 25, 2 29.97 drop, 3 30.
int32_t FormatOfRate(int32_t code)
{
    static const int32_t kFormats[] = {4, 3, 2, 1};
    return kFormats[code & 3];
}

bool SameRate(int32_t a, int32_t b)
{
    auto norm = [](int32_t f) { return f == 5 ? 1 : f; };
    return norm(a) == norm(b);
}

void ResetRun(tCHASE& c)
{
    c.lastPiece = -1;
    c.inOrder = 0;
    c.haveFrame = false;
    c.confirmed = 0;
    c.locked = false;
}

bool Valid(const tMTCTIME& t)
{
    return t.hours < 24 && t.minutes < 60 && t.seconds < 60 && t.frames < Mtc_FrameLimit(t.format);
}

// The time a frame's quarter frame stands for, in transport time: piece n comes n quarter frames
// after the frame began (a frame is known only at its last piece, 7/4 frames on).
int64_t TimeOf(const tCHASE& c, const tMTCTIME& frame, int32_t piece, int32_t format)
{
    const double qf = Mtc_FrameLength(format) / 4.0;
    return Mtc_ToTime(frame, format) + static_cast<int64_t>((piece + c.settings.quarterFrameAdjust) * qf) -
           c.settings.offset;
}

// 30-frame numbering runs at 29.97 when the user expects non-drop 29.97.
int32_t TimingFormat(const tCHASE& c, const tMTCTIME& frame)
{
    return frame.format == 1 && c.settings.format == 5 ? 5 : frame.format;
}

void Accept(tCHASE& c, int64_t time, int32_t format)
{
    c.qfTime = time;
    c.qfAt = NkGetMillisec();
    c.qfFormat = format;
}

void OnQuarterFrame(tCHASE& c, uint8_t data)
{
    const int32_t piece = (data >> 4) & 7, nibble = data & 0x0F;
    if (c.lastPiece >= 0 && piece != ((c.lastPiece + 1) & 7))
        ResetRun(c);   // out of order: reversed, dropped or garbage
    if (c.lastPiece < 0 && piece != 0) {
        return;        // a run begins with piece 0
    }
    c.lastPiece = piece;
    ++c.inOrder;
    // Checking the frame predicted from the last one.
    if (c.haveFrame) {
        const int32_t want = Mtc_QuarterFrameByte(c.predicted, piece) & 0x0F;
        if (want != nibble) {
            // A jump: this frame starts a new run.
            c.locked = false;
            c.haveFrame = false;
            c.confirmed = 0;
            if (piece != 0) {
                ResetRun(c);
                return;
            }
            c.inOrder = 1;
        } else {
            ++c.confirmed;
            // A whole predicted frame, hours too, before the lock: a run that only agrees in its
            // frames and seconds must not start the transport at a wrong hour.
            const int32_t need = c.settings.quarterFramesToLock > 8 ? c.settings.quarterFramesToLock : 8;
            if (c.confirmed >= need && !c.wrongFormat)
                c.locked = true;
            if (c.locked)
                Accept(c, TimeOf(c, c.predicted, piece, TimingFormat(c, c.predicted)), TimingFormat(c, c.predicted));
        }
    }
    c.nibbles[piece] = nibble;
    if (piece != 7)
        return;
    if (c.inOrder < 8 && !c.haveFrame) {
        ResetRun(c);
        return;
    }
    tMTCTIME f = {};
    f.frames = c.nibbles[0] | ((c.nibbles[1] & 1) << 4);
    f.seconds = c.nibbles[2] | ((c.nibbles[3] & 3) << 4);
    f.minutes = c.nibbles[4] | ((c.nibbles[5] & 3) << 4);
    f.hours = c.nibbles[6] | ((c.nibbles[7] & 1) << 4);
    c.rateCode = (c.nibbles[7] >> 1) & 3;
    f.format = FormatOfRate(c.rateCode);
    if (!Valid(f)) {
        ResetRun(c);
        return;
    }
    c.wrongFormat = !SameRate(f.format, c.settings.format);
    if (c.wrongFormat)
        c.locked = false;
    c.frame = f;
    c.haveFrame = true;
    if (!c.locked && !c.wrongFormat)
        Accept(c, TimeOf(c, f, 7, TimingFormat(c, f)), TimingFormat(c, f));
    c.predicted = f;
    Mtc_AdvanceTwoFrames(&c.predicted);
}

} // namespace

void MidiChase_ApplySettings(const tMTCCHASESETTINGS* settings)
{
    if (!settings)
        return;
    CChaseLock c;
    c->settings = *settings;
    if (c->settings.format < 1 || c->settings.format > 5)
        c->settings.format = 1;
    if (c->settings.quarterFrameAdjust < -64 || c->settings.quarterFrameAdjust > 64)
        c->settings.quarterFrameAdjust = 0;
    ResetRun(c.Get());
}

void MidiChase_GetSettings(tMTCCHASESETTINGS* settings)
{
    if (!settings)
        return;
    CChaseLock c;
    *settings = c->settings;
}

void MidiChase_OnShort(int32_t port, uint32_t word)
{
    if ((word & 0xFF) != 0xF1)
        return;
    CChaseLock c;
    if (!c->enabled || port < 0 || port != c->settings.port)
        return;
    const uint32_t data = (word >> 8) & 0xFF;
    if (data & 0x80) {
        ResetRun(c.Get());   // a status byte where data belongs
        return;
    }
    OnQuarterFrame(c.Get(), static_cast<uint8_t>(data));
}

void MidiChase_OnLong(int32_t port, const uint8_t* data, uint32_t bytes)
{
    // F0 7F <device> 01 01 hr mn sc fr F7
    if (!data || bytes != 10 || data[0] != 0xF0 || data[1] != 0x7F || data[3] != 0x01 || data[4] != 0x01 ||
        data[9] != 0xF7)
        return;
    CChaseLock c;
    if (!c->enabled || port < 0 || port != c->settings.port || c->settings.ignoreFullFrames)
        return;
    for (int i = 5; i < 9; ++i)
        if (data[i] & 0x80)
            return;
    tMTCTIME f = {};
    f.format = FormatOfRate((data[5] >> 5) & 3);
    f.hours = data[5] & 0x1F;
    f.minutes = data[6];
    f.seconds = data[7];
    f.frames = data[8];
    if (!Valid(f))
        return;
    c->wrongFormat = !SameRate(f.format, c->settings.format);
    ResetRun(c.Get());
    if (!c->wrongFormat) {
        c->fullFrame = Mtc_ToTime(f, c->settings.format) - c->settings.offset;
        Accept(c.Get(), c->fullFrame, c->settings.format);
    }
}

void MidiChase_Enable(int on)
{
    CChaseLock c;
    c->enabled = on ? 1 : 0;
    ResetRun(c.Get());
    c->wrongFormat = false;
    c->qfTime = kNoTime;
    c->fullFrame = kNoTime;
    if (!on)
        c->started = false;
}

int MidiChase_IsEnabled()
{
    CChaseLock c;
    return c->enabled;
}

uint32_t MidiChase_GetStatus()
{
    CChaseLock c;
    if (!c->enabled)
        return 0;
    if (c->locked)
        return MTCCHASE_LOCKED;
    return c->wrongFormat ? MTCCHASE_WRONGFORMAT : MTCCHASE_WAITING;
}

int64_t MidiChase_GetTime(int32_t* format)
{
    CChaseLock c;
    if (format)
        *format = c->qfTime == kNoTime ? 0 : c->qfFormat;
    if (c->qfTime == kNoTime)
        return 0;
    // While locked the timecode runs on between quarter frames.
    const uint32_t since = c->locked ? NkGetMillisec() - c->qfAt : 0;
    return c->qfTime + static_cast<int64_t>(since) * 10000;
}

int MidiChase_Poll()
{
    bool locked, started;
    int64_t target = kNoTime, fullFrame;
    uint32_t silentMs;
    tMTCCHASESETTINGS s;
    {
        CChaseLock c;
        if (!c->enabled)
            return 0;
        locked = c->locked;
        started = c->started;
        s = c->settings;
        silentMs = c->qfTime == kNoTime ? UINT32_MAX : NkGetMillisec() - c->qfAt;
        if (locked)
            target = c->qfTime + static_cast<int64_t>(silentMs) * 10000;
        fullFrame = c->fullFrame;
        c->fullFrame = kNoTime;
    }
    tPROJECT* project = g_CurrentProject;
    if (!project)
        return 1;
    const bool playing = Transport_IsPlaying();
    const uint32_t dropout = s.freeWheel ? static_cast<uint32_t>(s.freeWheelTime / 10000) : kDropoutMs;
    if (started && playing && (silentMs == UINT32_MAX || silentMs > dropout)) {
        // The timecode stopped: so does the transport, where it is.
        (void)Transport_StopPlayback(project, -1, -1);
        CChaseLock c;
        c->started = false;
        ResetRun(c.Get());
        return 1;
    }
    if (started && !playing) {
        CChaseLock c;
        c->started = false;   // stopped by the user or the engine
        started = false;
    }
    if (locked && silentMs <= dropout && target >= 0) {
        const int64_t slack = s.slack > 0 ? s.slack : 2000000;
        if (!playing) {
            if (Transport_Play(project, target, -1, -1, -1, 0, 1.0) == 0) {
                CChaseLock c;
                c->started = true;
            }
        } else if (started) {
            const int64_t pos = Transport_GetPosEx(0);
            if (pos - target > slack || target - pos > slack)
                (void)Transport_Play(project, target, -1, -1, -1, 0, 1.0);
        }
        return 1;
    }
    if (fullFrame != kNoTime && fullFrame >= 0 && !playing)
        (void)Transport_SetPosition(fullFrame);
    return 1;
}
