/*
 * Runs one session with the driver library and turns its traffic into records for a target window.
 * Sends start on the caller's side: a "Send" record is posted first, then the library gets the
 * same text, and a refusal adds an error record. Answers come back on the library's threads, where
 * a datum is fetched by its type, written to a file if one is pending, and posted. PostData is the
 * common exit: it passes a record on or deletes it. One lock guards the session's error and
 * pending file name, another, shared by all sessions, guards target and posting; the two are not
 * held together.
 */
#include "sensor/Sensor.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <new>
#include <string>
#include <system_error>
#include <utility>
#include <unistd.h>

#include <OrvVrxLib.h>
#include <wx/app.h>
#include <wx/utils.h>

#include "data/RecordCounters.h"
#include "data/SensorData.h"
#include "data/SensorEvent.h"
#include "sensor/BusyInfo.h"
#include "sensor/LibraryText.h"

// Shared by all sessions and held by PostData throughout, so once SetTarget returns, no post to
// the former target is still running.
wxCriticalSection CSensor::s_dataListLock;

namespace
{

// How long the busy notice stays: this many passes of a 100 ms pause each.
constexpr int BUSY_NOTICE_PASSES = 15;
// 15 passes of 100 ms make 1500 ms, the 1.5 s the constructor's declaration promises.
constexpr unsigned long BUSY_NOTICE_PASS_MS = 100;

// Checked before a length is used to allocate. Both ends count as within: 0 passes, so an empty
// answer still makes a record, while -1 is refused.
bool LengthWithin(int64_t length, int64_t limit)
{
    return length >= 0 && length <= limit;
}

// An "Err" row of the program's own: a received block that did not reach its
// file. The text is made on the library's thread, shown on the GUI thread.
class CBinaryFileError : public CSensorError
{
public:
    // A file failure has no library status, so the base gets 0 and the words come from the
    // override below.
    CBinaryFileError(std::string text, int64_t time)
        : CSensorError(0, time), m_text(std::move(text))
    {
    }
    // UTF-8, because WriteBinaryResult puts the file name into the text with utf8_str().
    wxString GetDataString() const override { return wxString::FromUTF8(m_text); }

private:
    std::string m_text;
};

} // namespace

// A failed open still leaves an object: GetError() holds the status and GetResource() stays empty.
CSensor::CSensor(const wxString& resource, const wxPoint& noticePosition, bool busyNotice)
{
    // A name that cannot be converted gives a null pointer; the open then gets an empty name
    // instead.
    const wxCharBuffer name = resource.mb_str(wxConvLibc);
    int64_t session = 0;
    const int64_t status = VrxOpenSensor(name.data() != nullptr ? name.data() : "", &session);
    {
        wxCriticalSectionLocker locker(m_stateLock);
        m_session = session;
        m_error = status;
    }
    if (status == VRX_ERR_IN_USE && busyNotice)
    {
        // The notice lives until this block is left, so the constructor holds its caller for all
        // the passes.
        CBusyInfo notice("Sensor is in use!", noticePosition);
        for (int pass = 0; pass < BUSY_NOTICE_PASSES; ++pass)
        {
            wxMilliSleep(BUSY_NOTICE_PASS_MS);
            // Yielding lets the notice be drawn between the pauses. It also runs other pending
            // event handlers while this object is still being constructed. The argument true makes
            // a nested yield return quietly instead of raising an assertion.
            if (wxTheApp != nullptr)
            {
                wxTheApp->Yield(true);
            }
        }
        return;
    }
    // A zero status without a session handle counts as not opened too, so GetError() may be 0
    // while GetResource() is empty.
    if (status != 0 || session == 0)
    {
        return;
    }
    m_resource = resource;
}

// Closes before any member goes away, since a running callback still uses them. Do not destroy a
// session while holding s_dataListLock: the callback being waited for may need it in PostData.
CSensor::~CSensor()
{
    // Waits for a callback of this session that is still running.
    const int64_t status = VrxCloseSensor(m_session);
    // Taken after the close, not before: the callback the close waits for may itself need this
    // lock, in OnErrorOccurred or WriteBinaryResult, and both would then wait for good.
    wxCriticalSectionLocker locker(m_stateLock);
    m_error = status;
}

// Needs no lock: the handle is set in the constructor and not changed afterwards.
int64_t CSensor::GetSession() const
{
    return m_session;
}

// The status of the open, or the code of the latest error callback since. A refused send is
// returned and posted but not kept here.
int64_t CSensor::GetError() const
{
    wxCriticalSectionLocker locker(m_stateLock);
    return m_error;
}

wxString CSensor::GetResource() const
{
    return m_resource;
}

wxString CSensor::GetBinFile() const
{
    wxCriticalSectionLocker locker(m_stateLock);
    return m_binFile;
}

// A null target is allowed and makes PostData delete what it gets. A target must be taken off here
// before it is destroyed.
void CSensor::SetTarget(wxEvtHandler* target)
{
    wxCriticalSectionLocker locker(s_dataListLock);
    m_target = target;
}

// Milliseconds since this object was made: 2500 means 2.5 s after that. PostData adds the wall
// clock start that turns it into a date.
int64_t CSensor::TimeStamp() const
{
    return static_cast<int64_t>(m_stopWatch.Time());
}

// Takes over the record; the caller must not touch it afterwards, as it may already be deleted or
// in the hands of the target's thread.
void CSensor::PostData(CSensorData* record)
{
    wxCriticalSectionLocker locker(s_dataListLock);
    if (m_target == nullptr)
    {
        AddRecordCount(COUNT_DROPPED_NO_TARGET);
        delete record;
        return;
    }
    AddRecordCount(COUNT_POSTED);
    record->SetClockStart(m_clockStart);
    m_pendingDataList.push_back(record);
    // The event borrows the button event type, so the receiver has to tell it from a real button
    // by ID_SENSOR_DATA.
    CSensorEvent event(wxEVT_BUTTON, ID_SENSOR_DATA);
    event.SetEventObject(this);
    event.SetSensorDataList(m_pendingDataList);
    // Drops the pointers, not the records. Without this the next event would carry this record a
    // second time.
    m_pendingDataList.clear();
    // Queues a copy of the event and returns, so the target's handler does not run on the
    // library's thread.
    wxPostEvent(m_target, event);
}

// The record is counted here and again in PostData as posted or dropped, so the counters overlap.
void CSensor::PostProgramRecord(CSensorData* record)
{
    AddRecordCount(COUNT_PROGRAM_RECORDS);
    PostData(record);
}

void CSensor::ReportRefusedSend(int64_t status)
{
    // The library calls back nothing for a command it did not take, so the
    // refusal is shown here.
    PostProgramRecord(new CSensorError(status, TimeStamp()));
}

// Posted before the library gets the command, so that the "Send" row comes ahead of any answer.
// Callers send the returned buffer, which keeps row and sent bytes the same.
wxCharBuffer CSensor::PostSendRecord(const wxString& command)
{
    const wxCharBuffer sent = ToLibraryText(command);
    // The row shows what went out, not what was typed.
    auto* record = new CSensorCmdSend(wxString::FromAscii(sent.data()), TimeStamp());
    // Judged from the typed text, since the converted one no longer shows what was lost.
    record->m_replaced = LosesCharacters(command);
    PostProgramRecord(record);
    return sent;
}

int64_t CSensor::SendCommand(const wxString& command, int64_t timeout)
{
    const wxCharBuffer sent = PostSendRecord(command);
    const int64_t status = VrxSendCommand(m_session, sent.data(), timeout);
    {
        // A plain command gives up a file still pending from ReadBinaryToFile, even when the
        // command is refused.
        wxCriticalSectionLocker locker(m_stateLock);
        m_binFile.clear();
    }
    if (status != 0)
    {
        ReportRefusedSend(status);
    }
    return status;
}

int64_t CSensor::ReadBinaryToFile(const wxString& command, const wxString& fileName,
                                  int64_t timeout)
{
    const wxCharBuffer sent = PostSendRecord(command);
    {
        // Set before the send, because the answer may arrive on a library thread before
        // VrxSendCommand returns. A name still pending is replaced; there is room for one.
        wxCriticalSectionLocker locker(m_stateLock);
        m_binFile = fileName;
    }
    const int64_t status = VrxSendCommand(m_session, sent.data(), timeout);
    if (status != 0)
    {
        // No answer will come for it; a later binary answer must not land there.
        {
            wxCriticalSectionLocker locker(m_stateLock);
            // Another call may have named a different file meanwhile; that one must stay pending.
            if (m_binFile == fileName)
            {
                m_binFile.clear();
            }
        }
        ReportRefusedSend(status);
    }
    return status;
}

// Leaves m_binFile alone, so a file awaited from an earlier command stays pending.
int64_t CSensor::SendBinaryBlock(const wxString& command, const void* data, int64_t length,
                                 int64_t timeout)
{
    const wxCharBuffer sent = PostSendRecord(command);
    const int64_t status = VrxSendBinaryBlock(m_session, sent.data(), data, length, timeout);
    if (status != 0)
    {
        std::fputs("Error sending binary data\n", stderr);
        ReportRefusedSend(status);
    }
    return status;
}

void CSensor::OnCommandAccepted(int64_t value)
{
    auto* record = new CSensorCmdAck(TimeStamp());
    // The low byte is the group and the next one the parameter: 0x0302 gives group 2, parameter 3.
    // Higher bits are ignored.
    record->SetGroupParam(value & 0xFF, (value >> 8) & 0xFF);
    PostData(record);
}

void CSensor::OnErrorOccurred(int64_t code)
{
    {
        wxCriticalSectionLocker locker(m_stateLock);
        m_error = code;
    }
    PostData(new CSensorError(code, TimeStamp()));
}

void CSensor::OnStateChanged(int64_t state)
{
    PostData(new CSensorState(state, TimeStamp()));
}

void CSensor::OnStillAlive(int64_t value)
{
    PostData(new CSensorStillAlive(value, TimeStamp()));
}

// Fetches the datum, adds group and parameter, writes a pending file, then posts. Each way out
// without a record raises a drop counter.
void CSensor::OnDataAvailable()
{
    int64_t type = 0;
    int64_t group = 0;
    int64_t param = 0;
    // Without a datum the zeroed outputs would read as a binary result.
    if (VrxGetData(m_session, &type, &group, &param) != 0)
    {
        AddRecordCount(COUNT_DROPPED_NO_DATUM);
        return;
    }
    int64_t binaryWritten = 0;
    CSensorData* record = nullptr;
    try
    {
        record = FetchDatum(type, &binaryWritten);
    }
    catch (const std::bad_alloc&)
    {
        // A datum too large for memory is lost, not the program.
        record = nullptr;
    }
    if (record == nullptr)
    {
        // The cast makes a negative type a huge number, so it counts as unknown. A known type ends
        // up as unreadable, whether its length was refused or memory ran out.
        AddRecordCount(static_cast<uint64_t>(type) > VRX_DATA_AUX_FLOAT_ARRAY
                           ? COUNT_DROPPED_UNKNOWN_TYPE
                           : COUNT_DROPPED_UNREADABLE);
        return;
    }
    // The four kinds listed keep no group and parameter; the others get those VrxGetData returned.
    switch (type)
    {
    case VRX_DATA_FLOAT_ARRAY:
    case VRX_DATA_RESULT:
    case VRX_DATA_STRING:
    case VRX_DATA_AUX_FLOAT_ARRAY:
        break;
    default:
        record->SetGroupParam(group, param);
        break;
    }
    if (type == VRX_DATA_BINARY)
    {
        // The cast holds because FetchDatum makes a CSensorBinBlock for this type. The write must
        // come before PostData, which gives the record away.
        WriteBinaryResult(static_cast<CSensorBinBlock*>(record)->m_data, binaryWritten);
    }
    PostData(record);
}

// The caller owns the record. *binaryWritten is set for binary data alone, and an allocation may
// throw std::bad_alloc, which OnDataAvailable catches.
CSensorData* CSensor::FetchDatum(int64_t type, int64_t* binaryWritten)
{
    // Outputs the library leaves alone read as zero; statuses of the value
    // getters are not checked, as a failed getter leaves the zeroes.
    int64_t scratch1 = 0;
    int64_t scratch2 = 0;
    float floatScratch1 = 0;
    float floatScratch2 = 0;
    switch (static_cast<uint64_t>(type))
    {
    case VRX_DATA_BINARY:
    {
        int64_t length = 0;
        if (VrxGetBinaryResultLength(m_session, &length) != 0 ||
            !LengthWithin(length, MAX_BINARY_RESULT_BYTES))
        {
            return nullptr;
        }
        auto* record = new CSensorBinBlock(length, TimeStamp());
        // Kept within 0 to length below, as WriteBinaryResult reads that many bytes from m_data:
        // for a length of 100, a reported 120 becomes 100 and -1 becomes 0.
        int64_t written = 0;
        VrxGetBinaryResult(m_session, record->m_data, length, &written);
        *binaryWritten = std::min(std::max<int64_t>(written, 0), length);
        return record;
    }
    case VRX_DATA_ENUM_LIMIT:
    {
        auto* record = new CSensorEnumLimit(TimeStamp());
        VrxGetBitfieldResult(m_session, &record->m_value1, &record->m_value2, &scratch1);
        return record;
    }
    case VRX_DATA_ENUM_PARAM:
    {
        auto* record = new CSensorEnumParam(TimeStamp());
        VrxGetBitfieldResult(m_session, &record->m_value, &scratch1, &scratch2);
        return record;
    }
    case VRX_DATA_FEATURE:
    {
        auto* record = new CSensorFeature(TimeStamp());
        int64_t value = 0;
        VrxGetBitfieldResult(m_session, &value, &scratch1, &scratch2);
        record->m_value = static_cast<uint64_t>(value);
        return record;
    }
    case VRX_DATA_FLOAT_ARRAY:
    {
        int64_t count = 0;
        if (VrxGetFloatArrayLength(m_session, &count) != 0 ||
            !LengthWithin(count, MAX_FLOAT_ARRAY_COUNT))
        {
            return nullptr;
        }
        auto* record = new CSensorResultArray(count, false, TimeStamp());
        int64_t written = 0;
        VrxGetFloatArray(m_session, record->m_values1, count, &written);
        return record;
    }
    case VRX_DATA_FLOAT_LIMIT:
    {
        auto* record = new CSensorFloatLimit(TimeStamp());
        VrxGetFloatResult(m_session, &record->m_value1, &record->m_value2, &record->m_value3);
        return record;
    }
    case VRX_DATA_FLOAT_PARAM:
    {
        auto* record = new CSensorFloatParam(TimeStamp());
        VrxGetFloatResult(m_session, &record->m_value, &floatScratch1, &floatScratch2);
        return record;
    }
    case VRX_DATA_RESULT:
    {
        auto* record = new CSensorResult(TimeStamp());
        VrxGetFloatResult(m_session, &record->m_value1, &record->m_value2, &record->m_value3);
        return record;
    }
    case VRX_DATA_LONG_LIMIT:
    {
        auto* record = new CSensorLongLimit(TimeStamp());
        VrxGetLongResult(m_session, &record->m_value1, &record->m_value2, &record->m_value3);
        return record;
    }
    case VRX_DATA_LONG_PARAM:
    {
        auto* record = new CSensorLongParam(TimeStamp());
        VrxGetLongResult(m_session, &record->m_value, &scratch1, &scratch2);
        return record;
    }
    case VRX_DATA_STRING:
    {
        // A first call without a buffer asks for the length. It excludes the closing zero, so a
        // text of 5 bytes gets a buffer of 6.
        const int64_t length = VrxGetStringResult(m_session, nullptr, 0);
        if (!LengthWithin(length, MAX_STRING_RESULT_BYTES))
        {
            return nullptr;
        }
        auto* record = new CSensorString(length + 1, TimeStamp());
        VrxGetStringResult(m_session, record->m_buffer, length + 1);
        return record;
    }
    case VRX_DATA_AUX_FLOAT_ARRAY:
    {
        int64_t count = 0;
        if (VrxGetAuxFloatArrayLength(m_session, &count) != 0 ||
            !LengthWithin(count, MAX_FLOAT_ARRAY_COUNT))
        {
            return nullptr;
        }
        auto* record = new CSensorResultArray(count, true, TimeStamp());
        int64_t written = 0;
        VrxGetAuxFloatArray(m_session, record->m_values1, record->m_values2, record->m_values3,
                            count, &written);
        return record;
    }
    default:
        // Types the program does not know make no record.
        return nullptr;
    }
}

void CSensor::WriteBinaryResult(const unsigned char* data, int64_t written)
{
    wxString fileName;
    {
        // Name taken and cleared under one lock, so one request receives one answer and a later
        // block cannot overwrite the file.
        wxCriticalSectionLocker locker(m_stateLock);
        fileName = m_binFile;
        m_binFile.clear();
    }
    if (fileName.empty())
    {
        return;
    }
    // A file that cannot take the block gets an "Err" row of its own, posted
    // like every record, so the GUI thread shows it (before the "Bin" row).
    const auto report = [&](const char* what, int error)
    {
        PostProgramRecord(new CBinaryFileError(std::string(what) + " '" +
                                                   std::string(fileName.utf8_str()) +
                                                   "': " + std::generic_category().message(error),
                                               TimeStamp()));
    };
    // Without blocking: a FIFO with no reader would hold this library thread,
    // and with it the session's close, for good.
    const wxCharBuffer path = fileName.fn_str();
    // An existing file is emptied at once, even if the write then fails. A FIFO without a reader
    // makes this open fail, which is reported below.
    const int fd =
        open(path.data(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0)
    {
        report("Cannot create destination file", errno);
        return;
    }
    int64_t done = 0;
    int failure = 0;
    // write() may take less than asked: of 1000 bytes it may take 600, and the next pass offers
    // the other 400. With nothing written by the library the loop is skipped and the file stays
    // empty.
    while (done < written)
    {
        const ssize_t chunk = write(fd, data + done, static_cast<size_t>(written - done));
        if (chunk < 0 && errno == EINTR)
        {
            continue;
        }
        if (chunk <= 0)
        {
            // A write that returns 0 sets no errno, so it is reported as a full disk; trying again
            // could loop without end.
            failure = chunk < 0 ? errno : ENOSPC;
            break;
        }
        done += chunk;
    }
    // A full disk may show only when the file is closed.
    if (close(fd) != 0 && failure == 0 && errno != EINTR)
    {
        failure = errno;
    }
    // What was written before the failure stays in the file. The first failure is the one
    // reported, not a later one from close().
    if (failure != 0)
    {
        report("Cannot write destination file", failure);
    }
}
