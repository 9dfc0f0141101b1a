// The MIDI timecode and MIDI clock generators: each runs on its own multimedia timer and counts
// elapsed time itself, so that it keeps sending between the transport's position reports.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <stdint.h>

#include "nkmidi.h"
#include "nktime.h"
#include "result.h"

class CMidiSyncEngine;

// The timecode record of one frame: format, the fields and the quarter-frame piece (0-7).
struct tMTCTIME {
    int32_t format;      // 1 30 fps, 2 29.97 drop, 3 25, 4 24 (5, 29.97 non-drop, works as 1)
    int32_t hours, minutes, seconds, frames;
    int32_t piece;
};

// Messages of the timecode: a quarter frame's data byte and the full-frame hours byte.
uint8_t Mtc_QuarterFrameByte(const tMTCTIME& tc, int32_t piece);
uint8_t Mtc_FullFrameHours(const tMTCTIME& tc);
// Two frames on, with drop-frame numbering in format 2.
void    Mtc_AdvanceTwoFrames(tMTCTIME* tc);
// A time (100-ns) as the timecode of a format (1-5), and back (the frame's start).
void    Mtc_FromTime(int64_t time, int32_t format, tMTCTIME* tc);
int64_t Mtc_ToTime(const tMTCTIME& tc, int32_t format);
// The frames a second of a format counts (30, 30, 25, 24, 30) and one frame's length (100-ns).
int32_t Mtc_FrameLimit(int32_t workingFormat);
double  Mtc_FrameLength(int32_t format);

// The millisecond counter the generators count by (null: the kernel's), for tests.
void MidiSyncOut_SetClock(uint32_t (*millisec)());

class CMtcGenerator;
class CMidiClockGenerator;

class CMidiSyncOutputs final : public IUnknown {
public:
    explicit CMidiSyncOutputs(CMidiSyncEngine* owner);
    ~CMidiSyncOutputs();
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    bool Valid() const { return m_mtc && m_clock; }
    // Both generators read their settings and find their ports by name.
    HRESULT ApplySettings();
    HRESULT MtcHasPort();
    HRESULT EnableMtc(int on);
    int     IsMtcOff();
    int64_t GetMtcOutputTime();
    HRESULT ClockHasPort();
    HRESULT EnableClock(int on);
    int     IsClockOff();
    int64_t GetClockPosition();
    int32_t OnTransportStarted(int64_t time);
    int32_t OnTransportStopped();
    int32_t Locate(int64_t time);
    int32_t SetTimeOffset(int64_t offset);
    int32_t Resync(int64_t time);
    void    OnTempoChanged();

private:
    LONG m_refs = 1;
    CMidiSyncEngine* m_owner;
    CMtcGenerator* m_mtc = nullptr;
    CMidiClockGenerator* m_clock = nullptr;
};
