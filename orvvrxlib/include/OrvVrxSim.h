/*
 * OrvVrxSim: control interface of the simulated sensors behind OrvVrxLib.
 *
 * Meant for tests and demos; the program itself never needs it. Every call
 * returns a status like the driver's calls (0 = success) unless said
 * otherwise. Settings made here last until VrxSimReset. From inside a driver
 * callback VrxSimReset refuses with VRX_ERR_IN_USE and VrxSimWaitIdle
 * returns 0 at once; the other calls work anywhere. docs/simulated-sensor.md
 * describes the simulated sensor in full.
 */
#ifndef ORV_VRX_SIM_H
#define ORV_VRX_SIM_H

#include "OrvVrxLib.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Acknowledgement modes for VrxSimSetAckMode. */
#define VRX_SIM_ACK_NORMAL 0          /* after the command's errors and answer */
#define VRX_SIM_ACK_LATE 1            /* lateMs after the rest of the command's callbacks */
#define VRX_SIM_ACK_NEVER 2           /* commands are carried out but never acknowledged */
#define VRX_SIM_ACK_UNLESS_REJECTED 3 /* a message that raised an error is not acknowledged */

/* Actions of an acknowledgement plan (VrxSimPlanAcks). */
#define VRX_SIM_PLAN_DROP 1  /* not acknowledged at all */
#define VRX_SIM_PLAN_DELAY 2 /* acknowledged value ms after the rest of its callbacks */
#define VRX_SIM_PLAN_EARLY 3 /* acknowledged before its errors and answers */
#define VRX_SIM_PLAN_VALUE 4 /* acknowledged with value instead of its own */

/* Which sends VrxSimFailNextSend fails. */
#define VRX_SIM_SEND_COMMAND 1 /* VrxSendCommand */
#define VRX_SIM_SEND_BLOCK 2   /* VrxSendBinaryBlock */
#define VRX_SIM_SEND_ANY 3     /* whichever comes first */

/* Faults for VrxSimInjectFault. */
#define VRX_SIM_FAULT_SESSION_THREAD 1 /* the session's thread meets an exception */
#define VRX_SIM_FAULT_WATCH_THREAD 2   /* the device-watch thread meets an exception */
#define VRX_SIM_FAULT_SESSION_START 3  /* the next VrxOpenSensor cannot start its session */

/* Closes the driver as VrxCloseDriver does, releases held callbacks,
 * removes every callback, forgets logs, update handles, plans, faults and
 * injected error texts, and restores the devices (ORVVRX_SIM_DEVICES or the
 * one default sensor) and every option below to its default or to its
 * ORVVRX_SIM_... environment variable (docs/simulated-sensor.md). */
VRX_API int64_t VrxSimReset(void);

/* Hot-plug. Adding or removing fires the device-changed callback on a
 * library thread while the driver is open. Adding a resource that exists
 * fails with VRX_ERR_IN_USE; removing an open sensor ends its session with
 * error -241 ("Hardware missing"), and the removal's device-changed callback
 * comes after that session's callbacks. */
VRX_API int64_t VrxSimAddDevice(const char* resource, int64_t flag);
VRX_API int64_t VrxSimRemoveDevice(const char* resource);
/* A busy sensor is held by another program: opening it gives VRX_ERR_IN_USE.
 * A failing sensor does not answer: opening it gives VRX_ERR_OPEN_FAILED. */
VRX_API int64_t VrxSimSetDeviceBusy(const char* resource, int64_t busy);
VRX_API int64_t VrxSimSetDeviceFailing(const char* resource, int64_t failing);
/* The open session of a resource (for tests of code that opened it). */
VRX_API int64_t VrxSimGetSession(const char* resource, int64_t* session);

/* Timing. Latencies, periods and durations are in milliseconds; 0 is
 * allowed. Negative values are refused with VRX_ERR_INVALID_ARGUMENT; others
 * are clamped: latencies and the open delay to 60 s, the late delay and the
 * update duration to 1 h, a keep-alive period that is not 0 to 10 ms..1 h, a
 * stream rate that is not 0 to 0.01..5000 per second, the transfer rate to
 * 1 KiB..1 GiB per second. */
VRX_API int64_t VrxSimSetAckLatency(int64_t minMs, int64_t maxMs); /* default 5..20 */
VRX_API int64_t VrxSimSetAckMode(int64_t mode, int64_t lateMs);    /* default NORMAL */
VRX_API int64_t VrxSimSetOpenDelay(int64_t ms);                    /* default 20 */
VRX_API int64_t VrxSimSetKeepAlivePeriod(int64_t ms);              /* default 1500, 0 = none */
/* 0 paces results by the measurement model (aperture times averaging count,
 * 10 per second on a fresh sensor); a positive rate overrides the model. */
VRX_API int64_t VrxSimSetStreamRate(double resultsPerSecond); /* default 0 */
VRX_API int64_t VrxSimSetTransferRate(double bytesPerSecond); /* default 4 MiB/s */
VRX_API int64_t VrxSimSetUpdateDuration(int64_t ms);          /* default 4000 */

/* Signal and noise. The input level is the power at every sensor's input
 * (default -20 dBm). The seed makes the readings of sessions opened from now
 * on repeatable: each session's generator starts from seed and its
 * resource name. */
VRX_API int64_t VrxSimSetInputLevel(double dbm);
VRX_API int64_t VrxSimSetSeed(uint64_t seed);

/* Injections: delivered on the session's own thread, in order with its
 * other callbacks, as soon as possible. A non-NULL text of an injected error
 * becomes what VrxGetErrorText gives for that code (cut to 127 bytes). */
VRX_API int64_t VrxSimInjectError(int64_t session, int64_t code, const char* text);
VRX_API int64_t VrxSimInjectState(int64_t session, int64_t state);
VRX_API int64_t VrxSimInjectStillAlive(int64_t session, int64_t value);
VRX_API int64_t VrxSimInjectAck(int64_t session, int64_t value);

/* Injected answers raise data-available; VrxGetData then reports the type
 * with group and param. Long answers take the types 1, 2, 3, 8 and 9; float
 * answers 5, 6 and 7. A raw answer carries only its type, which may be any
 * value (e.g. 12 or -1): every getter then fails with VRX_ERR_NO_DATA. A
 * binary answer with lengthStatus != 0 makes VrxGetBinaryResultLength and
 * VrxGetBinaryResult fail with that status. */
VRX_API int64_t VrxSimInjectLongAnswer(int64_t session, int64_t type, int64_t group,
                                       int64_t param, int64_t value1, int64_t value2,
                                       int64_t value3);
VRX_API int64_t VrxSimInjectFloatAnswer(int64_t session, int64_t type, int64_t group,
                                        int64_t param, float value1, float value2,
                                        float value3);
VRX_API int64_t VrxSimInjectStringAnswer(int64_t session, int64_t group, int64_t param,
                                         const char* text);
VRX_API int64_t VrxSimInjectBinaryAnswer(int64_t session, int64_t group, int64_t param,
                                         const void* data, int64_t length,
                                         int64_t lengthStatus);
VRX_API int64_t VrxSimInjectArrayAnswer(int64_t session, int64_t group, int64_t param,
                                        const float* values, int64_t count);
VRX_API int64_t VrxSimInjectAuxArrayAnswer(int64_t session, int64_t group, int64_t param,
                                           const float* values1, const float* values2,
                                           const float* values3, int64_t count);
VRX_API int64_t VrxSimInjectRawAnswer(int64_t session, int64_t type, int64_t group,
                                      int64_t param);

/* What a session received, in order, kept after it closes until
 * VrxSimReset. The log is off by default: VrxSimSetLogLimit(bytes) turns it
 * on and bounds what all sessions' logs hold together; the oldest entries go
 * first when it is full. 0 turns it off and forgets what it held. The command
 * log holds VrxSendCommand texts; the block log VrxSendBinaryBlock headers
 * and bytes. Indexes count the entries still held, oldest first. Text buffers
 * receive at most size - 1 bytes and a NUL (VRX_ERR_BUFFER_TOO_SMALL when
 * cut); *length receives the block's full length. VrxSimGetLogBytes gives
 * the bytes the log holds now. */
VRX_API int64_t VrxSimSetLogLimit(int64_t bytes);
VRX_API int64_t VrxSimGetLogBytes(int64_t* bytes);
VRX_API int64_t VrxSimGetCommandCount(int64_t session, int64_t* count);
VRX_API int64_t VrxSimGetCommand(int64_t session, int64_t index, char* buffer, int64_t size);
VRX_API int64_t VrxSimGetBinaryBlockCount(int64_t session, int64_t* count);
VRX_API int64_t VrxSimGetBinaryBlock(int64_t session, int64_t index, char* command,
                                     int64_t commandSize, void* data, int64_t dataSize,
                                     int64_t* length);

/* Acknowledgement plans: the next count commands sent to the session (each
 * VrxSendCommand or VrxSendBinaryBlock, from the call on) are acknowledged
 * as action says. Plans queue up: a second call applies to the commands
 * after those of the first. Fixed when the command is sent, whatever the
 * timing. */
VRX_API int64_t VrxSimPlanAcks(int64_t session, int64_t count, int64_t action, int64_t value);

/* The next send of the kind given (VRX_SIM_SEND_...) to the session returns
 * status instead of queuing anything; status must not be 0. */
VRX_API int64_t VrxSimFailNextSend(int64_t session, int64_t which, int64_t status);

/* Holding a session's callbacks (session 0: the device-changed callback).
 * The next callback stops inside the library's call into the program: it
 * counts as running, so VrxCloseSensor, VrxCloseDriver and removing the
 * callback wait for it, but the program's function is not entered until
 * VrxSimReleaseCallbacks. VrxSimWaitHeld returns 1 once a callback is held
 * (0 on timeout). VrxSimReset and process exit release every hold. */
VRX_API int64_t VrxSimHoldCallbacks(int64_t session);
VRX_API int64_t VrxSimWaitHeld(int64_t session, int64_t timeoutMs);
VRX_API int64_t VrxSimReleaseCallbacks(int64_t session);

/* Firmware updates opened from now on stall at the state and progress
 * given (state 0 and progress 0: they never start), or fail when they reach
 * phase (0 at once, 1 erasing, 2 writing, 3 verifying) with the error given.
 * -1 for the state or phase turns the control off. */
VRX_API int64_t VrxSimStallUpdates(int64_t state, int64_t progress);
VRX_API int64_t VrxSimFailUpdates(int64_t phase, int64_t error);

/* Faults (VRX_SIM_FAULT_...). The thread faults make the next event of that
 * thread throw inside the library: it is caught, reported through the
 * error-occurred callback with VRX_ERR_INTERNAL (session 0 for the watch
 * thread), and the thread goes on. session is ignored but for
 * VRX_SIM_FAULT_SESSION_THREAD. */
VRX_API int64_t VrxSimInjectFault(int64_t fault, int64_t session);

/* Counters for VrxSimGetCount: callbacks delivered to the program (counted
 * as its function is entered, so never behind what the program has seen
 * of them), and unread data that a full queue of a session pushed out (each
 * also raises error -350, "Queue overflow"). */
#define VRX_SIM_COUNT_COMMAND_ACCEPTED 0
#define VRX_SIM_COUNT_DATA_AVAILABLE 1
#define VRX_SIM_COUNT_ERROR_OCCURRED 2
#define VRX_SIM_COUNT_STATE_CHANGED 3
#define VRX_SIM_COUNT_STILL_ALIVE 4
#define VRX_SIM_COUNT_DEVICE_CHANGED 5 /* counted for session 0 */
#define VRX_SIM_COUNT_DATA_DISCARDED 6
#define VRX_SIM_ALL_SESSIONS (-1)

/* What a counter reached for a session (0: device changes and the errors of
 * the device-watch thread; VRX_SIM_ALL_SESSIONS: the sum over all), since the
 * start or the last VrxSimReset. Sessions stay counted after they close.
 * VrxSimGetCountedSessions fills up to size handles of the sessions counted,
 * oldest first, and sets *count to how many there are. */
VRX_API int64_t VrxSimGetCount(int64_t session, int64_t counter, int64_t* count);
VRX_API int64_t VrxSimGetCountedSessions(int64_t* sessions, int64_t size, int64_t* count);

/* Waits until no callback is due or running: every sent command is
 * acknowledged (or dropped by VRX_SIM_ACK_NEVER), every answer, injection,
 * single measurement and device change delivered. Periodic keep-alives and
 * continuous results do not count. Returns 1 when idle, 0 on timeout or
 * when called from a library thread. */
VRX_API int64_t VrxSimWaitIdle(int64_t timeoutMs);

#ifdef __cplusplus
}
#endif

#endif /* ORV_VRX_SIM_H */
