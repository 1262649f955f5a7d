/*
 * OrvVrxLib: C interface of the sensor driver library.
 *
 * Conventions
 *  - Handles, statuses and values are signed 64-bit; status 0 is success,
 *    any other value is a failure.
 *  - Texts are 8-bit and NUL-terminated.
 *  - Every function accepts unknown handles and null pointers and answers them
 *    with an error status (VRX_ERR_INVALID_HANDLE, VRX_ERR_NULL_POINTER).
 *  - Notification callbacks run on threads of the library, never on the
 *    caller's thread. Callbacks of one session are delivered one at a time and
 *    in order.
 *  - Once VrxCloseSensor(session) has returned, no callback for that session
 *    runs or will run. Once VrxSetNotifyCallback...(NULL, ...) has returned,
 *    the previous callback of that kind is not running and will not run again.
 */
#ifndef ORV_VRX_LIB_H
#define ORV_VRX_LIB_H

#include <stdint.h>

#if defined(_WIN32) && defined(ORVVRX_BUILDING)
#define VRX_API __declspec(dllexport)
#elif defined(_WIN32)
#define VRX_API __declspec(dllimport)
#elif defined(__GNUC__)
#define VRX_API __attribute__((visibility("default")))
#else
#define VRX_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Status values. */
#define VRX_SUCCESS 0
#define VRX_ERR_IN_USE ((int64_t)0xC0000022) /* sensor held by another session */
#define VRX_ERR_INVALID_HANDLE ((int64_t)0xC0000008)
#define VRX_ERR_NULL_POINTER ((int64_t)0xC000000D)
#define VRX_ERR_INVALID_INDEX ((int64_t)0xC000000E)
#define VRX_ERR_NOT_FOUND ((int64_t)0xC0000034) /* no such resource */
#define VRX_ERR_OPEN_FAILED ((int64_t)0xC0000185) /* device did not answer */
#define VRX_ERR_NO_DATA ((int64_t)0xC0000120) /* no datum of the requested kind */
#define VRX_ERR_BUFFER_TOO_SMALL ((int64_t)0xC0000023)
#define VRX_ERR_NOT_OPEN ((int64_t)0xC0000100) /* driver not opened */
#define VRX_ERR_FILE ((int64_t)0xC000003A) /* firmware file missing or invalid */
#define VRX_ERR_INVALID_ARGUMENT ((int64_t)0xC00000EF) /* negative size, length or count */
#define VRX_ERR_TIMEOUT ((int64_t)0xC00000B5) /* the sensor's input queue stayed full */
#define VRX_ERR_INTERNAL ((int64_t)0xC00000E5) /* unexpected failure inside the library */
/* Real instruments: why an open failed, and what their sessions refuse. The
 * time-out of a command on a real instrument is VRX_ERR_IO_TIMEOUT. */
#define VRX_ERR_REFUSED ((int64_t)0xC0000236)     /* the host refused the connection */
#define VRX_ERR_NO_ROUTE ((int64_t)0xC000023D)    /* no route to the host */
#define VRX_ERR_NAME_NOT_FOUND ((int64_t)0xC00000BE) /* the host name is not known */
#define VRX_ERR_CONNECT_TIMEOUT ((int64_t)0xC00000B6) /* the host did not answer in time */
#define VRX_ERR_IO_TIMEOUT ((int64_t)0xC00000B7)  /* the instrument did not answer in time */
#define VRX_ERR_IO ((int64_t)0xC000009C)          /* the instrument's link failed */
#define VRX_ERR_NOT_SUPPORTED ((int64_t)0xC00000BB) /* not possible on this device */
#define VRX_ERR_INVALID_OPTIONS ((int64_t)0xC00000F0) /* resource options not understood */

/* Data types reported by VrxGetData. */
#define VRX_DATA_BINARY 0
#define VRX_DATA_ENUM_LIMIT 1
#define VRX_DATA_ENUM_PARAM 2
#define VRX_DATA_FEATURE 3
#define VRX_DATA_FLOAT_ARRAY 4
#define VRX_DATA_FLOAT_LIMIT 5
#define VRX_DATA_FLOAT_PARAM 6
#define VRX_DATA_RESULT 7
#define VRX_DATA_LONG_LIMIT 8
#define VRX_DATA_LONG_PARAM 9
#define VRX_DATA_STRING 10
#define VRX_DATA_AUX_FLOAT_ARRAY 11

/* Measurement states reported by the state-changed and keep-alive callbacks. */
#define VRX_STATE_IDLE 0
#define VRX_STATE_WAIT_FOR_TRIGGER 2
#define VRX_STATE_MEASURING 3

typedef void (*VrxDeviceChangedCallback)(void* user);
/* (session, value, user): value is the acknowledgement code, unused for data
 * available, the error code, the new state or the keep-alive value. */
typedef void (*VrxNotifyCallback)(int64_t session, int64_t value, void* user);

/* Driver. VrxOpenDriver starts the library's threads; VrxCloseDriver closes
 * every open session and stops them. */
VRX_API int64_t VrxOpenDriver(void);
VRX_API int64_t VrxCloseDriver(void);

/* Device list. VrxLockDeviceList takes a snapshot of the attached devices;
 * the index-based calls below read that snapshot until the next lock. No
 * release is needed and a lock never blocks a later one. */
VRX_API int64_t VrxLockDeviceList(void);
VRX_API int64_t VrxGetDeviceListLength(int64_t* count);
/* Each text buffer receives at most 128 bytes including the NUL. A device may
 * be opened only when flag > 0. */
VRX_API int64_t VrxGetDeviceInfo(int64_t index, char* model, char* serial, char* description,
                                 int64_t* flag);
VRX_API int64_t VrxGetResourceName(int64_t index, char* buffer, int64_t size);

/* Sessions. Besides the listed sensors, VrxOpenSensor opens real SCPI
 * instruments by their resource name: TCPIP[n]::host::port::SOCKET,
 * TCPIP[n]::host[::inst0][::INSTR] (VXI-11), ASRL<device path>::INSTR and
 * the USB[n]::0xVVVV::0xPPPP::serial[::interface]::INSTR listed for USBTMC
 * instruments. Their commands are written with a time-out of the send call's
 * timeout (ms; 0 or less takes 2000). */
VRX_API int64_t VrxOpenSensor(const char* resource, int64_t* session);
VRX_API int64_t VrxCloseSensor(int64_t session);

/* Settings that later opens of a real instrument's resource use, as
 * "key=value" pairs separated by blanks: baud (9600), data (8), parity
 * (none|odd|even|mark|space), stop (1|2), flow (none|xonxoff|rtscts), term
 * (lf|cr|crlf: written after each command and ending each response; lf) and
 * errors (on|off: read the instrument's error queue after every message;
 * on). Empty options restore the defaults. VRX_ERR_INVALID_OPTIONS leaves the
 * resource's settings as they were. */
VRX_API int64_t VrxSetResourceOptions(const char* resource, const char* options);

/* Commands. Each command is acknowledged through the command-accepted
 * callback with group | (parameter << 8) of its header (0 for an unknown
 * header); problems are reported through the error-occurred callback. For
 * one command the error callbacks come first, then the data-available
 * callback of its answer, then the acknowledgement. timeout (ms) bounds the
 * wait for room when the sensor's input queue is full. */
VRX_API int64_t VrxSendCommand(int64_t session, const char* command, int64_t timeout);
VRX_API int64_t VrxSendBinaryBlock(int64_t session, const char* command, const void* data,
                                   int64_t length, int64_t timeout);

/* Data retrieval. After a data-available callback VrxGetData reports the kind
 * (VRX_DATA_...) with the group and parameter of the query it answers; the
 * getter of that kind then reads it. The datum stays current until the next
 * VrxGetData of the session. */
VRX_API int64_t VrxGetData(int64_t session, int64_t* type, int64_t* group, int64_t* param);
VRX_API int64_t VrxGetBinaryResultLength(int64_t session, int64_t* length);
VRX_API int64_t VrxGetBinaryResult(int64_t session, void* buffer, int64_t length, int64_t* written);
VRX_API int64_t VrxGetBitfieldResult(int64_t session, int64_t* value1, int64_t* value2,
                                     int64_t* value3);
VRX_API int64_t VrxGetLongResult(int64_t session, int64_t* value1, int64_t* value2,
                                 int64_t* value3);
VRX_API int64_t VrxGetFloatResult(int64_t session, float* value1, float* value2, float* value3);
VRX_API int64_t VrxGetFloatArrayLength(int64_t session, int64_t* count);
VRX_API int64_t VrxGetFloatArray(int64_t session, float* buffer, int64_t count, int64_t* written);
VRX_API int64_t VrxGetAuxFloatArrayLength(int64_t session, int64_t* count);
VRX_API int64_t VrxGetAuxFloatArray(int64_t session, float* values1, float* values2,
                                    float* values3, int64_t count, int64_t* written);
/* With buffer NULL and size 0: returns the text length in bytes (without the
 * NUL). Otherwise copies at most size - 1 bytes and a NUL, and returns 0, or
 * a negative status on failure: the negated VRX_ERR_ value, e.g.
 * -VRX_ERR_NO_DATA when the current datum is not a string. */
VRX_API int64_t VrxGetStringResult(int64_t session, char* buffer, int64_t size);

/* Text of an error code. Writes at most size bytes; the text ends in a NUL
 * only when it is shorter than size, so callers pass one byte less than their
 * zeroed buffer holds. Texts are at most 127 bytes long. */
VRX_API int64_t VrxGetErrorText(int64_t code, char* buffer, int64_t size);

/* Notifications, each (callback, user pointer); a NULL callback removes it. */
VRX_API int64_t VrxSetNotifyCallbackDeviceChanged(VrxDeviceChangedCallback callback, void* user);
VRX_API int64_t VrxSetNotifyCallbackCommandAccepted(VrxNotifyCallback callback, void* user);
VRX_API int64_t VrxSetNotifyCallbackDataAvailable(VrxNotifyCallback callback, void* user);
VRX_API int64_t VrxSetNotifyCallbackErrorOccurred(VrxNotifyCallback callback, void* user);
VRX_API int64_t VrxSetNotifyCallbackStateChanged(VrxNotifyCallback callback, void* user);
VRX_API int64_t VrxSetNotifyCallbackStillAlive(VrxNotifyCallback callback, void* user);

/* Firmware update. The int32_t results of the getters are 32-bit: a bad
 * handle gives (int32_t)VRX_ERR_INVALID_HANDLE from VrxUpdateGetError and
 * VrxUpdateGetState, -1 from VrxUpdateGetProgress and "" from
 * VrxUpdateGetInfoText. VrxUpdateOpen starts an update of the sensor named by
 * resource (which must not be open) from a firmware file; status 0 means it
 * runs. The update then advances on its own: poll error, state (0 when idle
 * or finished), progress (0 to 100) and an information text. The text stays
 * valid until the next VrxUpdateGetInfoText or VrxUpdateClose of the handle.
 * VrxUpdateClose stops the update if needed and sets *handle to 0. */
VRX_API int64_t VrxUpdateOpen(const char* resource, const char* file, int64_t* handle);
VRX_API int32_t VrxUpdateGetError(int64_t handle);
VRX_API int32_t VrxUpdateGetProgress(int64_t handle);
VRX_API int32_t VrxUpdateGetState(int64_t handle, int32_t* state);
VRX_API const char* VrxUpdateGetInfoText(int64_t handle);
VRX_API int64_t VrxUpdateClose(int64_t* handle);

#ifdef __cplusplus
}
#endif

#endif /* ORV_VRX_LIB_H */
