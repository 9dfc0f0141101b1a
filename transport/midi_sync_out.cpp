// The MIDI timecode and MIDI clock generators of the MIDI sync engine's outputs part.
#include "transport/midi_sync_out.h"

#include <mmsystem.h>
#include <string.h>

#include <atomic>
#include <new>

#include "include/prefs.h"
#include "nkui.h"
#include "transport/midi_sync.h"
#include "transport/transport.h"
#include "transport/transport_hooks.h"

namespace {

constexpr int64_t kDay = 864000000000LL;   // 24 hours
// A counter step this long or longer is not added to a generator's clock, so a sleep or a long
// halt doesn't shift it. This one is in milliseconds for the timecode generator, and kMaxGapTime
// is the same minute in 100-ns units for the clock generator.
constexpr int64_t kMaxGapMs = 60000;
constexpr int64_t kMaxGapTime = 600000000;  // 60 s
constexpr uint32_t kTimerRes = 2;
constexpr int64_t kCatchUpMs = 1000;        // a late tick catches up to this; beyond it the time moved
constexpr int64_t kSampleSlack = 250;       // 100-ns units: above a sample at 44.1 kHz

// Locks a generator for a scope.
class CHold {
public:
    explicit CHold(CRITICAL_SECTION* cs) : m_cs(cs) { EnterCriticalSection(m_cs); }
    ~CHold() { LeaveCriticalSection(m_cs); }
    CHold(const CHold&) = delete;
    CHold& operator=(const CHold&) = delete;

private:
    CRITICAL_SECTION* m_cs;
};

// Falls back to 0 when the hooks, the getter or the format itself is missing.
int64_t TimeFormatOffset()
{
    const tTRANSPORTHOOKS* h = Transport_GetHooks();
    if (h && h->pfnGetTimeFormat)
        if (const tTIMEFORMAT* f = h->pfnGetTimeFormat())
            return f->nOffset;
    return 0;
}

int64_t MainCursor()
{
    const tTRANSPORTHOOKS* h = Transport_GetHooks();
    if (h && h->pfnGetCursor && h->pfnMainView)
        return h->pfnGetCursor(h->pfnMainView());
    return 0;
}

// Packs a short message with the status in the low byte and the data bytes above it; -1 leaves a
// data byte out. Send(port, 0xF2, 4, 1) gives 0x0104F2. A null port drops the message, so a
// generator can run on without one.
void Send(INkMidiOutPort* port, uint8_t status, int data1 = -1, int data2 = -1)
{
    if (!port)
        return;
    uint32_t word = status;
    if (data1 >= 0)
        word |= static_cast<uint32_t>(data1 & 0x7F) << 8;
    if (data2 >= 0)
        word |= static_cast<uint32_t>(data2 & 0x7F) << 16;
    port->SendShort(word);
}

// Atomic because timer callbacks read it while another thread may replace it; null means
// NkGetMillisec.
std::atomic<uint32_t (*)()> g_Clock{nullptr};

// The millisecond counter both generators count by.
uint32_t Millisec()
{
    uint32_t (*clock)() = g_Clock.load();
    return clock ? clock() : NkGetMillisec();
}

// Folds NKSMPTE_ND2997 and anything outside 1 to 5 into format 1, which has the same frame
// numbering and rate code. The real speed differs, so frame length and tick rate must be taken
// from the unfolded format.
int WorkingFormat(int32_t format)
{
    return format == NKSMPTE_ND2997 || format < 1 || format > 5 ? 1 : format;
}

} // namespace

void MidiSyncOut_SetClock(uint32_t (*millisec)())
{
    g_Clock.store(millisec);
}

// ---- timecode arithmetic ----

int32_t Mtc_FrameLimit(int32_t workingFormat)
{
    // This is the count of frame numbers in a second, not the speed: drop frame also numbers up to
    // 29 and makes up the difference by skipping numbers.
    return workingFormat == 3 ? 25 : workingFormat == 4 ? 24 : 30;
}

// Length in 100-ns units, from the unfolded format: 25 fps gives 400000, while formats 2 and 5
// give about 333666.7 instead of the 333333.3 of true 30 fps.
double Mtc_FrameLength(int32_t format)
{
    switch (format) {
    case 2:
    case 5: return 10000000.0 * 1001.0 / 30000.0;
    case 3: return 10000000.0 / 25.0;
    case 4: return 10000000.0 / 24.0;
    default: return 10000000.0 / 30.0;
    }
}

// The high nibble carries the piece number and the low nibble half of a field, low half first.
// Minute 37 is 0x25, so piece 4 is 0x45 and piece 5 is 0x52. Piece 7 adds the rate code above the
// top hour bit: hour 17 at 25 fps gives 0x73.
uint8_t Mtc_QuarterFrameByte(const tMTCTIME& tc, int32_t piece)
{
    // Indexed by the working format: 30 fps is 3, drop frame 2, 25 fps 1 and 24 fps 0. The
    // remainder by 5 keeps a format of 5 inside the table, at slot 0.
    static const int kRateCode[] = {3, 3, 2, 1, 0};
    int nibble = 0;
    switch (piece & 7) {
    case 0: nibble = tc.frames & 0x0F; break;
    case 1: nibble = (tc.frames >> 4) & 0x01; break;
    case 2: nibble = tc.seconds & 0x0F; break;
    case 3: nibble = (tc.seconds >> 4) & 0x03; break;
    case 4: nibble = tc.minutes & 0x0F; break;
    case 5: nibble = (tc.minutes >> 4) & 0x03; break;
    case 6: nibble = tc.hours & 0x0F; break;
    default: nibble = ((tc.hours >> 4) & 0x01) | (kRateCode[WorkingFormat(tc.format) % 5] << 1); break;
    }
    return static_cast<uint8_t>(((piece & 7) << 4) | nibble);
}

// The same rate codes as in the quarter frames, moved up five bits above the hour: hour 17 at 25
// fps is 0x11 | 0x20 = 0x31.
uint8_t Mtc_FullFrameHours(const tMTCTIME& tc)
{
    static const uint8_t kRateBits[] = {0x60, 0x60, 0x40, 0x20, 0x00};
    return static_cast<uint8_t>((tc.hours & 0x1F) | kRateBits[WorkingFormat(tc.format) % 5]);
}

// One set of eight quarter frames lasts two frames, hence the step of two. At 25 fps frame 24
// becomes 26, then frame 1 of the next second. In drop frame 00:00:59:28 becomes 00:01:00:02,
// because the new minute has no frames 0 and 1.
void Mtc_AdvanceTwoFrames(tMTCTIME* tc)
{
    const int32_t limit = Mtc_FrameLimit(WorkingFormat(tc->format));
    tc->frames += 2;
    if (tc->frames >= limit) {
        tc->frames -= limit;
        tc->seconds += 1;
    }
    if (tc->seconds > 59) {
        tc->seconds = 0;
        tc->minutes += 1;
        // Drop frame skips frames 0 and 1 of every minute but each tenth.
        if (tc->format == 2 && tc->minutes % 10 != 0)
            tc->frames += 2;
    }
    if (tc->minutes > 59) {
        tc->minutes = 0;
        tc->hours += 1;
    }
    // Timecode wraps at midnight, as Mtc_FromTime does with its remainder by a day.
    if (tc->hours > 23)
        tc->hours = 0;
}

// Negative times become zero and times past a day wrap. At 25 fps frame 1 starts at 400000; a
// position of 399900 plus the slack is 400150 and so still names frame 1. The piece goes back to
// 0, so a new set of quarter frames begins.
void Mtc_FromTime(int64_t time, int32_t format, tMTCTIME* tc)
{
    tNKHMSF f = {};
    f.nType = format >= 1 && format <= 5 ? format : 1;
    // A frame's start counted in samples may fall a part of a sample short: it names that frame.
    NKSMPTE_NanoToSMPTE(time < 0 ? 0 : (time + kSampleSlack) % kDay, &f);
    tc->format = WorkingFormat(format) == 1 ? 1 : format;
    tc->hours = f.nHours % 24;
    tc->minutes = f.nMinutes;
    tc->seconds = f.nSeconds;
    tc->frames = f.nFrames;
    tc->piece = 0;
}

// Returns the start of the frame; the piece is left out, and OutputTime adds it where it matters.
int64_t Mtc_ToTime(const tMTCTIME& tc, int32_t format)
{
    tNKHMSF f = {};
    f.nType = format >= 1 && format <= 5 ? format : 1;
    f.nHours = tc.hours;
    f.nMinutes = static_cast<uint8_t>(tc.minutes);
    f.nSeconds = static_cast<uint8_t>(tc.seconds);
    f.nFrames = static_cast<uint16_t>(tc.frames);
    return NKSMPTE_SMPTEToNanos(&f, 0);
}

// What both generators share: their lock, their periodic timer and the guard against a tick that
// comes while the last one still runs. A generator stops its timer before it goes.
class CSyncGenerator {
public:
    // The timer holds the object's raw address, so a generator can't be copied or moved.
    CSyncGenerator(const CSyncGenerator&) = delete;
    CSyncGenerator& operator=(const CSyncGenerator&) = delete;

protected:
    CSyncGenerator() { InitializeCriticalSection(&m_cs); }
    // The derived destructors call StopTimer themselves: a tick calls the virtual TickLocked, and
    // by the time this destructor runs the derived part is gone.
    virtual ~CSyncGenerator() { DeleteCriticalSection(&m_cs); }
    // One tick, with the lock held.
    virtual void TickLocked() = 0;
    // Call it with the lock released, since it goes through StopTimer. An earlier timer is ended
    // first, so there is one timer per generator. If timeSetEvent fails the id is 0, and then no
    // timer period is requested that StopTimer would have to give back.
    void StartTimer(UINT delayMs)
    {
        StopTimer();
        const UINT id = timeSetEvent(delayMs, kTimerRes, Tick, reinterpret_cast<DWORD_PTR>(this), TIME_PERIODIC);
        if (id)
            timeBeginPeriod(kTimerRes);
        CHold hold(&m_cs);
        m_timer = id;
    }
    // Outside the lock: the timer's last call may be waiting for it.
    void StopTimer()
    {
        // The id is taken and cleared in one locked step, so of two callers just one kills the
        // timer and ends the period request.
        UINT id;
        {
            CHold hold(&m_cs);
            id = m_timer;
            m_timer = 0;
        }
        if (id) {
            timeKillEvent(id);
            timeEndPeriod(kTimerRes);
        }
    }

    CRITICAL_SECTION m_cs;

private:
    static void CALLBACK Tick(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR)
    {
        CSyncGenerator* g = reinterpret_cast<CSyncGenerator*>(user);
        // A tick that overlaps a running one is dropped, not queued. That costs no messages,
        // because both generators work from elapsed time and the next tick sends what is still
        // due.
        if (InterlockedIncrement(&g->m_reentry) == 1) {
            CHold hold(&g->m_cs);
            g->TickLocked();
        }
        InterlockedDecrement(&g->m_reentry);
    }

    UINT m_timer = 0;
    LONG m_reentry = 0;
};

// ---- the timecode generator ----

class CMtcGenerator final : public CSyncGenerator {
public:
    CMtcGenerator() = default;
    ~CMtcGenerator() override { StopTimer(); }

    void ApplySettings(CMidiSyncEngine* engine)
    {
        CHold hold(&m_cs);
        // An empty device name is handed to FindOutput as null.
        m_port = engine ? engine->FindOutput(g_Prefs.mtcOutputDeviceName[0] ? g_Prefs.mtcOutputDeviceName : nullptr)
                        : nullptr;
        m_format = g_Prefs.mtcOutputSMPTEFormat >= 1 && g_Prefs.mtcOutputSMPTEFormat <= 5 ? g_Prefs.mtcOutputSMPTEFormat : 1;
        // The offset is stored negated because it is added to project time everywhere: with a
        // preference of 10000000 (1 s), project time 3 s goes out as timecode 2 s.
        m_offset = -g_Prefs.mtcOutputOffset;
        m_ffStartStop = g_Prefs.mtcOutputSendFFMsgs != 0;
        m_ffEveryChange = g_Prefs.mtcOutputAlwaysOpen != 0;
        m_work.format = WorkingFormat(m_format) == 1 ? 1 : m_format;
        SetRate();
        m_lastProcessed = 0;
        m_remainder = 0;
        m_work.piece = 0;
    }
    bool HasPort() const { return m_port != nullptr; }
    bool IsOn() const { return m_on; }

    // Switching on sets the time and the clock but starts no timer; quarter frames begin with
    // TransportStarted. Calling it again while on just moves the time and the anchor.
    int SwitchOn(int64_t t)
    {
        {
            CHold hold(&m_cs);
            Mtc_FromTime(t + m_offset, m_format, &m_work);
            if (!m_on) {
                // An end that isn't set (-1) becomes a full day. With no offset m_endMs is then
                // 86400000, where ReadClock stops counting.
                m_end = m_end <= 0 ? kDay : m_end;
                m_endMs = (m_offset + m_end) / 10000;
                m_on = true;
            }
            ReAnchor(t);
            if (m_ffEveryChange)
                SendFullFrame();
        }
        return 0;
    }
    // The flags are cleared first, so a tick arriving before the timer is killed returns at once.
    // The lock is released around StopTimer and taken again for the closing full frame.
    int SwitchOff()
    {
        {
            CHold hold(&m_cs);
            m_on = false;
            m_ticking = false;
        }
        StopTimer();
        CHold hold(&m_cs);
        if (m_ffEveryChange)
            SendFullFrame();
        return 0;
    }
    // Returns 1 when the generator is off. The order matters: AlignToFrame needs the frame set by
    // LocateLocked, the clock set by ReAnchor and the divisor set by SetRate. m_ticking is set
    // last, and the timer starts after the lock is released.
    int TransportStarted(int64_t t)
    {
        {
            CHold hold(&m_cs);
            if (!m_on)
                return 1;
            m_startPos = t + m_offset;
            LocateLocked(t);
            if (m_ffEveryChange || m_ffStartStop)
                SendFullFrame();
            ReAnchor(t);
            SetRate();
            AlignToFrame(t, ReadClock());
            m_work.piece = 0;
            m_ticking = true;
        }
        // 4 ms is shorter than the shortest quarter frame, 1000 / 120 = 8.33 ms at 30 fps, so in
        // normal running a tick sends at most one piece.
        StartTimer(4);
        return 0;
    }
    int TransportStopped()
    {
        {
            CHold hold(&m_cs);
            if (!m_on)
                return 1;
            m_ticking = false;
        }
        StopTimer();
        CHold hold(&m_cs);
        if (m_ffEveryChange || m_ffStartStop)
            SendFullFrame();
        return 0;
    }
    int Locate(int64_t t)
    {
        CHold hold(&m_cs);
        if (!m_on)
            return 1;
        LocateLocked(t);
        if (m_ticking) {
            ReAnchor(t);
            AlignToFrame(t, ReadClock());
        }
        if (m_ffEveryChange)
            SendFullFrame();
        return 0;
    }
    // Moves the clock's anchor but neither m_work nor m_lastProcessed; the next tick decides
    // whether the difference is a jump or a delay to catch up.
    int Resync(int64_t t)
    {
        CHold hold(&m_cs);
        if (!m_on)
            return 1;
        ReAnchor(t);
        return 0;
    }
    // The ruler offset a: timecode counts from it.
    void SetOffset(int64_t a)
    {
        // A running generator is stopped and started around the change, since its start position,
        // frame and anchor all contain the offset. The lock is taken in separate scopes because
        // TransportStopped must reach StopTimer without it.
        bool wasTicking;
        {
            CHold hold(&m_cs);
            if (-a == m_offset)
                return;
            wasTicking = m_ticking;
        }
        if (wasTicking)
            TransportStopped();
        {
            CHold hold(&m_cs);
            m_offset = -a;
        }
        if (wasTicking)
            TransportStarted(Transport_GetPosEx(0));
    }
    int64_t OutputTime()
    {
        CHold hold(&m_cs);
        // Adds the quarter frames already sent of the current set: at 25 fps piece 6 adds 6 *
        // 400000 / 4 = 600000, or 60 ms.
        return Mtc_ToTime(m_work, m_format) + static_cast<int64_t>(m_work.piece * Mtc_FrameLength(m_format) / 4.0);
    }

private:
    void TickLocked() override
    {
        if (!m_ticking)
            return;
        const int64_t now = Now();
        // With m_lastProcessed at 5000, a reading of 4800 is a jump back and 6001 a jump ahead. A
        // reading of 4950 is taken as jitter: nothing is sent until the clock reaches 5000 again.
        // At 6000 the whole second is still owed and sent.
        if (now + m_jumpBackMs < m_lastProcessed || now > m_lastProcessed + kCatchUpMs) {
            // The transport moved (a loop, a seek): the timecode starts at the frame there. A tick
            // that is merely late sends the quarter frames it owes, in order, below.
            Mtc_FromTime(now * 10000, m_format, &m_work);
            // AlignToFrame adds m_offset itself, so it is taken off here.
            AlignToFrame(now * 10000 - m_offset, now);
            if (m_ffEveryChange)
                SendFullFrame();
        }
        if (now >= m_lastProcessed) {
            // m_num / m_den is quarter frames per millisecond, and the remainder carries the
            // fraction so that rounding never adds up to drift. At 30 fps (3/25), 4 ms with
            // remainder 24 gives 36: one piece, 11 kept. The next 4 ms give 23: none, 23 kept.
            const int64_t due = (now - m_lastProcessed) * m_num + m_remainder;
            const int64_t n = due / m_den;
            m_remainder = due % m_den;
            m_lastProcessed = now;
            for (int64_t i = 0; i < n && m_ticking; ++i) {
                Send(m_port, 0xF1, Mtc_QuarterFrameByte(m_work, m_work.piece));
                // The time moves on after a whole set, since all eight pieces must describe the
                // same frame.
                if (++m_work.piece == 8) {
                    Mtc_AdvanceTwoFrames(&m_work);
                    m_work.piece = 0;
                }
            }
            LoopCheck(now);
        }
    }
    void LoopCheck(int64_t now)
    {
        int64_t start = 0, length = 0;
        int32_t loop = 0;
        Transport_GetLoop(&start, &length, &loop);
        if (!loop || !m_ticking || length <= 0)
            return;
        // m_offset is included because now and m_startPos contain it too.
        const int64_t loopEnd = start + length + m_offset;
        // Playback that began beyond the loop's end runs on and never wraps.
        if (m_startPos > loopEnd || now * 10000 < loopEnd)
            return;
        int64_t t = now * 10000;
        // Repeats for an overshoot longer than the loop: with a loop from 10 s to 14 s, 19 s
        // becomes 15 s and then 11 s.
        while (t >= loopEnd)
            t -= length;
        Mtc_FromTime(t, m_format, &m_work);
        // The clock has to be set back by hand, as ReadClock never lets m_value fall.
        // m_lastProcessed moves with it, so the next tick counts from the wrapped time.
        m_value = t / 10000;
        m_lastReading = Millisec();
        m_maxGap = kMaxGapMs;
        m_lastProcessed = m_value;
        if (m_ffEveryChange)
            SendFullFrame();
    }
    // Quarter frames count from the start of the frame at t (now ms on the clock), so that piece n
    // goes n quarter frames after its frame began: the first tick sends the pieces already due.
    void AlignToFrame(int64_t t, int64_t now)
    {
        // At 25 fps with t at 90 ms, frame 2 began at 80 ms, so m_lastProcessed is set 10 ms
        // before now. A negative distance, which the sample slack can cause, counts as zero.
        const int64_t into = t + m_offset - Mtc_ToTime(m_work, m_format);
        m_lastProcessed = now - (into > 0 ? into / 10000 : 0);
        // One short of a whole piece, so piece 0 goes out 1 ms into its frame and not a quarter
        // frame later. In the example above, a tick 1 ms later computes 11 * 1 + 9 = 20 over 10:
        // pieces 0 and 1.
        m_remainder = m_den - 1;
    }
    void LocateLocked(int64_t t)
    {
        Mtc_FromTime(t + m_offset, m_format, &m_work);
        m_work.piece = 0;
    }
    // The rate is frames per second times 4 / 1000, as an exact fraction: 25 fps gives 1/10, 24
    // fps 12/125. m_remainder is counted in units of m_den, so it must be set anew after a rate
    // change.
    void SetRate()
    {
        switch (WorkingFormat(m_format)) {
        case 2: m_num = 2997; m_den = 25000; break;
        case 3: m_num = 1; m_den = 10; break;
        case 4: m_num = 12; m_den = 125; break;
        default:
            // Tests m_format itself, because the working format no longer tells 29.97 non-drop
            // from 30 fps. 3000/25025 equals 120/1001.
            if (m_format == 5) {
                m_num = 3000;
                m_den = 25025;
            } else {
                m_num = 3;
                m_den = 25;
            }
            break;
        }
    }
    void ReAnchor(int64_t t)
    {
        m_value = (t + m_offset) / 10000;
        m_lastReading = Millisec();
        m_maxGap = kMaxGapMs;
    }
    // While the transport plays the timecode follows its position (which may stand still while
    // the device fills its first buffers, then run on); otherwise the generator's own clock.
    int64_t Now()
    {
        if (!Transport_IsPlaying())
            return ReadClock();
        const int64_t pos = (Transport_GetPosEx(0) + m_offset) / 10000;
        // Keeping the reading and the value current lets ReadClock carry on from the last position
        // once the transport stops.
        m_lastReading = Millisec();
        m_value = pos;
        return pos;
    }
    int64_t ReadClock()
    {
        const uint32_t counter = Millisec();
        // Unsigned subtraction survives the counter's wrap: from 0xFFFFFFF0 to 0x10 is 32 ms.
        const int64_t elapsed = static_cast<uint32_t>(counter - m_lastReading);
        m_lastReading = counter;
        int64_t v = m_value;
        if (m_maxGap == 0 || elapsed < m_maxGap)
            v += elapsed;
        if (m_endMs > 0 && v > m_endMs)
            v = m_endMs;
        if (v > m_value)
            m_value = v;
        return m_value;
    }
    void SendFullFrame()
    {
        if (!m_port)
            return;
        // The MIDI full-frame message, addressed to all devices. It carries the time in m_work
        // without the piece.
        const uint8_t msg[10] = {0xF0, 0x7F, 0x7F, 0x01, 0x01, Mtc_FullFrameHours(m_work),
                                 static_cast<uint8_t>(m_work.minutes), static_cast<uint8_t>(m_work.seconds),
                                 static_cast<uint8_t>(m_work.frames), 0xF7};
        m_port->SendLong(msg, sizeof(msg));
    }

    INkMidiOutPort* m_port = nullptr;
    int32_t m_format = 1;
    bool m_on = false, m_ticking = false;
    bool m_ffStartStop = true, m_ffEveryChange = false;
    // These are in 100-ns units, while m_lastProcessed, m_value, m_maxGap and m_endMs below are in
    // milliseconds of timecode, offset included.
    int64_t m_startPos = 0, m_offset = 0, m_end = -1;
    tMTCTIME m_work = {1, 0, 0, 0, 0, 0};
    int64_t m_lastProcessed = 0;
    int64_t m_num = 3, m_den = 25, m_remainder = 0;
    int64_t m_value = 0, m_maxGap = kMaxGapMs, m_endMs = 0;
    uint32_t m_lastReading = 0;
    int64_t m_jumpBackMs = 100;
};

// ---- the clock generator ----

class CMidiClockGenerator final : public CSyncGenerator {
public:
    CMidiClockGenerator() = default;
    ~CMidiClockGenerator() override { StopTimer(); }

    void ApplySettings(CMidiSyncEngine* engine)
    {
        CHold hold(&m_cs);
        m_port = engine ? engine->FindOutput(g_Prefs.mclkOutputDeviceName[0] ? g_Prefs.mclkOutputDeviceName : nullptr)
                        : nullptr;
        // 0xFA is MIDI Start and 0xFB Continue; any other preference value means Continue.
        m_startByte = g_Prefs.mclkOutputStartMsg == 0xFA ? 0xFA : 0xFB;
        m_sppStartStop = g_Prefs.mclkOutputStartSPP != 0;
        m_sppEveryChange = g_Prefs.mclkOutputSendSPP != 0;
        m_offset = 0;
        m_position = 0;
        m_period = MidiSync_ClocksToTime(1);
        m_lastProcessed = 0;
        m_nextDue = 0;
    }
    bool HasPort() const { return m_port != nullptr; }
    bool IsOn() const { return m_on; }
    int64_t Position()
    {
        CHold hold(&m_cs);
        return m_position;
    }
    // Takes no lock, it just raises a flag. The tick handles it with the next clock it sends, so
    // several changes in between become one.
    void TempoChanged() { InterlockedExchange(&m_tempoChanged, 1); }

    // Unlike the timecode generator, this one ticks from here on, so receivers get clocks while
    // the transport stands still. If it is already on, the position and clock are re-anchored and
    // the timer is left alone.
    int SwitchOn(int64_t t)
    {
        {
            CHold hold(&m_cs);
            m_position = t + m_offset;
            if (m_on) {
                m_clockTime = m_position;
                m_lastReading = Now();
                m_maxGap = kMaxGapTime;
                return 0;
            }
            m_maxGap = kMaxGapTime;
            m_end = m_end <= 0 ? kDay : m_end;
            m_on = true;
            m_clockTime = m_position;
            m_nextDue = m_position;
            if (m_sppEveryChange)
                Pointer(m_position);
            m_clockTime = m_position;
            m_lastReading = Now();
            m_period = PeriodOrDefault();
            m_lastProcessed = m_clockTime;
            m_nextDue = m_clockTime;
            m_ticking = true;
        }
        StartTimer(2);
        return 0;
    }
    int SwitchOff()
    {
        {
            CHold hold(&m_cs);
            m_on = false;
            m_ticking = false;
            m_playing = false;
            // Sent under the lock after m_ticking is cleared, so no tick can put a clock byte
            // behind the Stop.
            Send(m_port, 0xFC);
        }
        StopTimer();
        return 0;
    }
    int TransportStarted(int64_t t)
    {
        bool start = false;
        {
            CHold hold(&m_cs);
            if (!m_on)
                return 1;
            m_offset = -TimeFormatOffset();
            m_position = t + m_offset;
            m_startPos = m_position;
            if (!m_ticking) {
                m_ticking = true;
                start = true;
            }
            // Before zero nothing is sent; m_playing is still set, and TickLocked sends the start
            // when the position crosses zero.
            if (m_position >= 0) {
                // A receiver that is already running gets a new pointer but no second start byte.
                if (m_playing)
                    Pointer(m_position);
                else
                    PointerAndStart(m_position);
            }
            m_playing = true;
        }
        if (start)
            StartTimer(2);
        return 0;
    }
    int TransportStopped()
    {
        CHold hold(&m_cs);
        if (!m_on)
            return 1;
        // Sends pointer zero and Stop, then below the pointer of the main cursor. The timer and
        // the clock bytes go on, as m_ticking stays set.
        if (m_sppStartStop || m_sppEveryChange)
            Send(m_port, 0xF2, 0, 0);
        Send(m_port, 0xFC);
        m_position = MainCursor() - TimeFormatOffset();
        m_offset = -TimeFormatOffset();
        m_startPos = m_position;
        Pointer(m_position);
        m_playing = false;
        return 0;
    }
    bool Playing()
    {
        CHold hold(&m_cs);
        return m_playing;
    }
    int LocateStopped(int64_t t)
    {
        CHold hold(&m_cs);
        if (!m_on)
            return 1;
        m_position = t + m_offset;
        if (m_sppEveryChange)
            Pointer(m_position);
        return 0;
    }
    void SetOffset(int64_t a)
    {
        bool was;
        {
            CHold hold(&m_cs);
            if (-a == m_offset)
                return;
            was = m_playing;
            if (m_playing) {
                if (m_on && (m_sppStartStop || m_sppEveryChange))
                    Send(m_port, 0xF2, 0, 0);
                Send(m_port, 0xFC);
            }
            // Must be cleared before TransportStarted, which would otherwise send a pointer
            // without the start byte and leave the receiver stopped.
            m_playing = false;
            m_offset = -a;
        }
        if (was)
            TransportStarted(Transport_GetPosEx(0));
    }

private:
    static int64_t Now() { return static_cast<int64_t>(Millisec()) * 10000; }
    int64_t PeriodOrDefault()
    {
        const int64_t p = MidiSync_ClocksToTime(1);
        // At 120 bpm a beat is 5000000 units, and a 24th of it is 208333.
        return p > 0 ? p : 10000000 / 48;   // 120 bpm without a project
    }
    int64_t ReadClock()
    {
        const int64_t now = Now();
        const int64_t elapsed = now - m_lastReading;
        m_lastReading = now;
        int64_t v = m_clockTime;
        // A wrap of the millisecond counter makes elapsed negative; that step is skipped and
        // counting goes on from the new reading.
        if (elapsed > 0 && (m_maxGap == 0 || elapsed < m_maxGap))
            v += elapsed;
        if (m_end > 0 && v > m_end)
            v = m_end;
        if (v > m_clockTime)
            m_clockTime = v;
        return m_clockTime;
    }
    void TickLocked() override
    {
        if (!m_ticking)
            return;
        const int64_t ct = ReadClock();
        if (ct >= m_lastProcessed) {
            if (ct >= m_nextDue) {
                Send(m_port, 0xF8);
                if (m_playing) {
                    const int64_t old = m_position;
                    // While playing, the position advances by one period per clock sent and isn't
                    // read from the transport. From -100000 with a period of 208333 it reaches
                    // 108333, and the crossing sends the pointer and the start byte.
                    m_position += m_period;
                    if (old < 0 && m_position >= 0)
                        PointerAndStart(m_position);
                }
                // Handled before m_nextDue moves, so the next clock is already spaced by the new
                // period.
                if (InterlockedExchange(&m_tempoChanged, 0))
                    TempoChangeLocked();
                // Counted from the due time, not from the tick, so lateness doesn't add up: a
                // clock due at 208333 but sent at 220000 is still followed by one due at 416666.
                m_nextDue += m_period;
                // A clock that fell far behind (a stall) picks up from now.
                if (m_nextDue < ct - 50 * m_period)
                    m_nextDue = ct;
            }
            LoopCheck();
            m_lastProcessed = ct;
        }
    }
    void TempoChangeLocked()
    {
        m_period = PeriodOrDefault();
        // A playing receiver is stopped, given its position and started again, so that it picks up
        // the new tempo at a known place. Before zero the start byte is left to the tick that
        // crosses it.
        if (m_playing) {
            Pointer(m_position);
            Send(m_port, 0xFC);
            Pointer(m_position);
            if (m_position >= 0)
                Send(m_port, static_cast<uint8_t>(m_startByte));
        } else {
            Pointer(m_position);
        }
    }
    void LoopCheck()
    {
        int64_t start = 0, length = 0;
        int32_t loop = 0;
        Transport_GetLoop(&start, &length, &loop);
        if (!loop || !m_playing || length <= 0)
            return;
        // Works like the timecode generator's loop check, but on m_position, the position counted
        // from the clocks sent.
        const int64_t loopEnd = m_offset + length + start;
        if (m_startPos > loopEnd || m_position < loopEnd)
            return;
        while (m_position >= loopEnd)
            m_position -= length;
        Pointer(m_position);
        Send(m_port, 0xFC);
        Pointer(m_position);
        if (m_position >= 0)
            Send(m_port, static_cast<uint8_t>(m_startByte));
    }
    // The Song Position Pointer: sixteenths, rounded down to the beat.
    void Pointer(int64_t p)
    {
        // Sends nothing when both pointer preferences are off, so callers needn't check them.
        if (!m_on || !(m_sppStartStop || m_sppEveryChange))
            return;
        const int64_t clocks = p < 0 ? 0 : MidiSync_TimeToClocks(p);
        // Clock 1690 lies in beat 70, which gives 280 sixteenths, sent as low byte 24 and high
        // byte 2 (2 * 128 + 24).
        const int64_t value = (clocks / 24) * 4;
        Send(m_port, 0xF2, static_cast<int>(value & 0x7F), static_cast<int>((value >> 7) & 0x7F));
    }
    void PointerAndStart(int64_t p)
    {
        // The pointer goes first, so the receiver knows its place before it starts.
        Pointer(p);
        if (p >= 0)
            Send(m_port, static_cast<uint8_t>(m_startByte));
    }

    INkMidiOutPort* m_port = nullptr;
    bool m_on = false, m_ticking = false, m_playing = false;
    int32_t m_startByte = 0xFB;
    bool m_sppStartStop = true, m_sppEveryChange = false;
    LONG m_tempoChanged = 0;
    // m_position is the musical position and moves with the clocks while playing; m_clockTime
    // below runs on the counter even when stopped and decides when a clock is due. Both are in
    // 100-ns units.
    int64_t m_startPos = 0, m_position = 0, m_period = 0, m_offset = 0, m_end = -1;
    int64_t m_lastProcessed = 0, m_nextDue = 0;
    int64_t m_clockTime = 0, m_lastReading = 0, m_maxGap = kMaxGapTime;
};

// ---- the outputs part ----

CMidiSyncOutputs::CMidiSyncOutputs(CMidiSyncEngine* owner) : m_owner(owner)
{
    m_mtc = new (std::nothrow) CMtcGenerator();
    m_clock = new (std::nothrow) CMidiClockGenerator();
}

CMidiSyncOutputs::~CMidiSyncOutputs()
{
    // A generator still running stops its timer before it goes.
    delete m_mtc;
    delete m_clock;
}

HRESULT CMidiSyncOutputs::QueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IMidiSyncOutputs)) {
        *out = static_cast<IUnknown*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG CMidiSyncOutputs::AddRef()
{
    return static_cast<ULONG>(InterlockedIncrement(&m_refs));
}

ULONG CMidiSyncOutputs::Release()
{
    // The count is kept in a local because the object may be gone by the return.
    const LONG n = InterlockedDecrement(&m_refs);
    if (n == 0)
        delete this;
    return static_cast<ULONG>(n);
}

// The ports are looked up here and nowhere else, so until this has run both Enable methods return
// TRANSPORT_S_NOSYNCPORT. Run it again after a change of the preferences.
HRESULT CMidiSyncOutputs::ApplySettings()
{
    m_mtc->ApplySettings(m_owner);
    m_clock->ApplySettings(m_owner);
    return NK_S_OK;
}

HRESULT CMidiSyncOutputs::MtcHasPort()
{
    return m_mtc->HasPort() ? NK_S_OK : TRANSPORT_S_NOSYNCPORT;
}

HRESULT CMidiSyncOutputs::EnableMtc(int on)
{
    // Without a port, switching off is refused with the same code as switching on.
    if (!m_mtc->HasPort())
        return TRANSPORT_S_NOSYNCPORT;
    return on ? m_mtc->SwitchOn(Transport_GetPosEx(0)) : m_mtc->SwitchOff();
}

int CMidiSyncOutputs::IsMtcOff()
{
    return m_mtc->IsOn() ? 0 : 1;
}

int64_t CMidiSyncOutputs::GetMtcOutputTime()
{
    return m_mtc->OutputTime();
}

HRESULT CMidiSyncOutputs::ClockHasPort()
{
    return m_clock->HasPort() ? NK_S_OK : TRANSPORT_S_NOSYNCPORT;
}

HRESULT CMidiSyncOutputs::EnableClock(int on)
{
    if (!m_clock->HasPort())
        return TRANSPORT_S_NOSYNCPORT;
    return on ? m_clock->SwitchOn(Transport_GetPosEx(0)) : m_clock->SwitchOff();
}

int CMidiSyncOutputs::IsClockOff()
{
    return m_clock->IsOn() ? 0 : 1;
}

int64_t CMidiSyncOutputs::GetClockPosition()
{
    return m_clock->Position();
}

// When both generators are on, the clock's result is the one returned.
int32_t CMidiSyncOutputs::OnTransportStarted(int64_t time)
{
    const int32_t mtc = m_mtc->IsOn() ? m_mtc->TransportStarted(time) : 0;
    if (m_clock->IsOn())
        return m_clock->TransportStarted(time);
    return mtc;
}

int32_t CMidiSyncOutputs::OnTransportStopped()
{
    if (m_mtc->IsOn())
        m_mtc->TransportStopped();
    return m_clock->IsOn() ? m_clock->TransportStopped() : 0;
}

int32_t CMidiSyncOutputs::Locate(int64_t time)
{
    // Before zero neither generator moves.
    if (time < 0)
        return 0;
    m_mtc->Locate(time);
    // A playing clock is stopped and started so that the receiver gets Stop, the new pointer and a
    // start byte. TransportStopped clears m_playing, which makes TransportStarted send that byte.
    if (m_clock->Playing()) {
        m_clock->TransportStopped();
        m_clock->TransportStarted(time);
    } else {
        m_clock->LocateStopped(time);
    }
    return 0;
}

int32_t CMidiSyncOutputs::SetTimeOffset(int64_t offset)
{
    m_mtc->SetOffset(offset);
    m_clock->SetOffset(offset);
    return 0;
}

int32_t CMidiSyncOutputs::Resync(int64_t time)
{
    // Just the timecode generator is anchored again; the clock generator's position is left as it
    // is.
    if (m_mtc->IsOn())
        m_mtc->Resync(time);
    return 0;
}

void CMidiSyncOutputs::OnTempoChanged()
{
    m_clock->TempoChanged();
}
