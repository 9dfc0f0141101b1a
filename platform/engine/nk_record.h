// The engine's record ports: what a recording run hands the record callback, cycle by cycle.
#pragma once

#include <windows.h>

#include <stdint.h>

#include <vector>

namespace nkengine {

// A run starts: the callback learns each port's format and opens its tap. Ports whose rate is not
// the run's are left out of the run.
void RecordPorts_BeginRun(uint32_t flags, uint32_t rate, int32_t blockFrames);
// One cycle: the next count frames of every port of the run, at the record clock (which runs on
// through loop wraps) and the timeline position.
void RecordPorts_Cycle(int64_t clock, int64_t position, int32_t count);
// The run ends: flushes and closes the taps.
void RecordPorts_EndRun();

// True while the run's ports are monitored (the host is asked for the live input then).
bool RecordPorts_Monitoring();
// True while the input is to be monitored (a monitor mask is set and a record callback installed).
bool RecordPorts_MonitorWanted();
// The engine runs the input alone while it is monitored and nothing plays (defined with the engine).
void Engine_SyncMonitorRun();
// Keeps the monitor run stopped until the matching release (which starts it again when wanted).
void Engine_HoldMonitorRun(bool hold);
// The engine's rate, taken by ports that follow it (devices, and tones opened at rate 0).
void RecordPorts_SetEngineRate(uint32_t rate);
// A counted strip of every open port (kind NKSTRIP_INPUTPORT, the port's number as id).
void RecordPorts_EnumStrips(std::vector<IUnknown*>* out);

} // namespace nkengine
