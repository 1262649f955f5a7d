// Real instruments through the library, against the instrument server on
// loopback: the round trip of "*IDN?" over the raw socket and VXI-11 through
// the library's C API, through pyvisa with pyvisa-py, and through bare
// clients (a C program writing and reading the socket: the floor; a bare
// libtirpc VXI-11 client), and the throughput of reading 64 MiB in blocks of
// 1 MiB (the server's simulated sensor holds a block of at most 1 MiB).
// Prints medians of the rounds and the ratios to the floors, all measured in
// this run.
//   bench_real_instrument [round trips] [rounds]   (default 2000 and 3; VXI-11
//                                                   needs a portmapper on 127.0.0.1:111)
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <rpc/rpc.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include <OrvVrxLib.h>

#include "vxi11.h"

namespace
{

using Clock = std::chrono::steady_clock;
// One block is 1,048,576 bytes. The upload, the throughput sums and the check of the library's
// last answer all rest on this one size.
constexpr std::size_t kBlock = 1 << 20;
constexpr int kBlocks = 64;

double seconds(Clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

// Takes its vector by value, so the sort leaves the caller's order alone. With an even number of
// values it picks the upper of the two in the middle rather than their mean: 3 values give index
// 1, 4 give index 2. It needs at least one value.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The server as a child process, on free ports, with a quick sensor.
class Server
{
public:
    // Forks the server with its stdout on a pipe, then blocks until its banner is complete. When
    // the constructor returns, the port is known and the server has reported itself ready, so a
    // client can connect at once.
    Server()
    {
        int out[2];
        if (pipe(out) != 0)
        {
            throw std::runtime_error("pipe");
        }
        pid_ = fork();
        if (pid_ == 0)
        {
            dup2(out[1], STDOUT_FILENO);
            // Set after the fork, so the settings reach the server through exec and the
            // benchmark's own environment stays as it was.
            setenv("ORVVRX_SIM_ACK_LATENCY", "0..0", 1);
            setenv("ORVVRX_SIM_OPEN_DELAY", "0", 1);
            setenv("ORVVRX_SIM_TRANSFER_RATE", "1073741824", 1);
            // Port 0 lets the kernel pick a free port, which is why the parent has to learn the
            // real one from the banner.
            execl(VRX_INSTRUMENT_PATH, "orvvrx-instrument", "--socket=127.0.0.1:0",
                  "--vxi11=127.0.0.1:0", static_cast<char*>(nullptr));
            // Reached when exec failed. _exit skips the exit handlers and stdio buffers copied
            // from the parent. The pipe then closes, the parent's read returns 0, and the missing
            // address line turns into the exception below.
            _exit(127);
        }
        // The parent has to give up its copy of the write end. While it stayed open, read would
        // not report end of file after a child that died early, and the loop below would hang.
        close(out[1]);
        std::string banner;
        char buffer[256];
        ssize_t got = 0;
        // A read may end anywhere in the banner, so the search runs over all the text gathered so
        // far, not over the latest piece.
        while (banner.find("ready\n") == std::string::npos &&
               (got = read(out[0], buffer, sizeof buffer)) > 0)
        {
            banner.append(buffer, static_cast<std::size_t>(got));
        }
        close(out[0]);
        std::smatch match;
        if (!std::regex_search(banner, match, std::regex(R"(socket TCPIP::127.0.0.1::(\d+)::SOCKET)")))
        {
            throw std::runtime_error("the server did not start: " + banner);
        }
        port = static_cast<uint16_t>(std::stoi(match[1]));
        vxi11 = banner.find("portmapper registered") != std::string::npos;
    }
    ~Server()
    {
        // Asks the server to end and waits until it has, so that the next Server in main starts
        // after this process is gone and no zombie is left behind.
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
    }

    uint16_t port = 0;
    bool vxi11 = false;

private:
    pid_t pid_ = -1;
};

// The floor: a blocking socket, a write and reads to the LF.
class BareSocket
{
public:
    explicit BareSocket(uint16_t port)
    {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int on = 1;
        // Switches Nagle's algorithm off, so that a short command leaves at once instead of
        // waiting for the acknowledgement of earlier data.
        setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        {
            throw std::runtime_error("connect");
        }
    }
    ~BareSocket() { close(fd_); }

    void write(const std::string& text)
    {
        // The leading :: selects the system call instead of this member. The socket is blocking,
        // so a count below the full size is treated as a failure and not resumed.
        if (::write(fd_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        {
            throw std::runtime_error("write");
        }
    }
    // Reads to the LF, or a block with its LF.
    std::size_t readResponse()
    {
        std::size_t total = 0;
        std::size_t blockEnd = 0;
        std::string head;
        while (true)
        {
            const ssize_t got = ::read(fd_, buffer_.data(), buffer_.size());
            if (got <= 0)
            {
                throw std::runtime_error("read");
            }
            // The first byte of an answer decides how its end is found. A block may hold LF bytes
            // in its data, so its end is computed from its header; any other answer ends with a
            // piece whose last byte is LF.
            if (total == 0 && buffer_[0] == '#')
            {
                const std::size_t digits = static_cast<std::size_t>(buffer_[1] - '0');
                // The sum is "#" and the digit count, the length digits, the data and the closing
                // LF. A header of "#71048576" gives 2 + 7 + 1048576 + 1 = 1048586, ten bytes more
                // than the buffer holds, so such a block takes at least two reads.
                blockEnd = 2 + digits + std::stoul(std::string(&buffer_[2], digits)) + 1;
            }
            total += static_cast<std::size_t>(got);
            // Looking at the last byte alone is enough for text because main reads each answer
            // before it sends the next command, so nothing follows the LF.
            if (blockEnd != 0 ? total >= blockEnd : buffer_[static_cast<std::size_t>(got) - 1] == '\n')
            {
                return total;
            }
        }
    }

private:
    int fd_ = -1;
    std::vector<char> buffer_ = std::vector<char>(1 << 20);
};

// The library: each command sent once the one before it was acknowledged.
class LibraryClient
{
public:
    LibraryClient(const std::string& resource, const std::string& options)
    {
        VrxOpenDriver();
        // The library hands this pointer back to the static callbacks, so the object must stay
        // where it is until the destructor clears them. Both callbacks are set before the sensor
        // is opened, so they are in place for the first command.
        VrxSetNotifyCallbackCommandAccepted(&LibraryClient::onAck, this);
        VrxSetNotifyCallbackDataAvailable(&LibraryClient::onData, this);
        VrxSetResourceOptions(resource.c_str(), options.c_str());
        const int64_t status = VrxOpenSensor(resource.c_str(), &session_);
        if (status != VRX_SUCCESS)
        {
            throw std::runtime_error("open " + resource + ": " + std::to_string(status));
        }
    }
    ~LibraryClient()
    {
        // Takes down in the reverse order of the constructor: first the session, then the
        // callbacks that point at this object, last the driver.
        VrxCloseSensor(session_);
        VrxSetNotifyCallbackCommandAccepted(nullptr, nullptr);
        VrxSetNotifyCallbackDataAvailable(nullptr, nullptr);
        VrxCloseDriver();
    }

    // Until the acknowledgement's callback: what the caller does after it
    // (here: waking up) is the caller's own cost.
    Clock::duration send(const std::string& command)
    {
        // The flag is cleared before the command goes out; cleared afterwards, it could wipe out
        // an acknowledgement that had already come, and the wait would not end. The lock is
        // released for the send itself, so that onAck can take the mutex while the call is still
        // running.
        std::unique_lock<std::mutex> lock(mutex_);
        acked_ = false;
        lock.unlock();
        const auto sent = Clock::now();
        VrxSendCommand(session_, command.c_str(), 10000);
        lock.lock();
        // The condition covers both an acknowledgement that came before the wait began and a
        // spurious wakeup. There is no time limit here: the wait ends when onAck runs.
        acked_condition_.wait(lock, [this] { return acked_; });
        return ackedAt_ - sent;
    }
    void sendBlock(const std::vector<uint8_t>& data)
    {
        // The same handshake as in send, without the timing. The library gets the plain bytes,
        // whereas main writes the block's header by hand for the bare client.
        std::unique_lock<std::mutex> lock(mutex_);
        acked_ = false;
        lock.unlock();
        VrxSendBinaryBlock(session_, "CAL:DATA", data.data(), static_cast<int64_t>(data.size()), 10000);
        lock.lock();
        acked_condition_.wait(lock, [this] { return acked_; });
    }
    // For a binary answer this is the number of data bytes; for a string it includes the
    // terminating zero, as onData makes room for it.
    std::size_t lastAnswer() const { return answer_.size(); }

private:
    static void onAck(int64_t, int64_t, void* user)
    {
        auto* self = static_cast<LibraryClient*>(user);
        // The time is taken before the lock, so that waiting for the mutex does not count as part
        // of the round trip.
        const auto now = Clock::now();
        std::lock_guard<std::mutex> lock(self->mutex_);
        self->ackedAt_ = now;
        self->acked_ = true;
        self->acked_condition_.notify_all();
    }
    // As the program does: the answer copied out of the library.
    static void onData(int64_t session, int64_t, void* user)
    {
        auto* self = static_cast<LibraryClient*>(user);
        int64_t type = 0, group = 0, param = 0;
        VrxGetData(session, &type, &group, &param);
        if (type == VRX_DATA_BINARY)
        {
            int64_t length = 0, written = 0;
            VrxGetBinaryResultLength(session, &length);
            // The vector keeps its capacity, so repeated reads of the same size allocate once and
            // later rounds measure the copy alone.
            self->answer_.resize(static_cast<std::size_t>(length));
            VrxGetBinaryResult(session, self->answer_.data(), length, &written);
        }
        else
        {
            // The first call, without a buffer, asks for the length; the second copies the text
            // into a buffer with one more byte for the terminator.
            const int64_t length = VrxGetStringResult(session, nullptr, 0);
            self->answer_.resize(static_cast<std::size_t>(length) + 1);
            VrxGetStringResult(session, self->answer_.data(), length + 1);
        }
    }

    int64_t session_ = 0;
    // Guards acked_ and ackedAt_, which onAck writes and the sending thread reads.
    std::mutex mutex_;
    std::condition_variable acked_condition_;
    bool acked_ = false;
    Clock::time_point ackedAt_;
    std::vector<char> answer_;
};

// A bare VXI-11 client: libtirpc through the portmapper, write then read.
class BareVxi11
{
public:
    BareVxi11()
    {
        // Asks the portmapper for the port of the VXI-11 core program, so no port is passed in. It
        // reaches whichever server is registered at that moment, hence one server at a time in
        // main.
        client_ = clnt_create("127.0.0.1", DEVICE_CORE, DEVICE_CORE_VERSION, "tcp");
        if (client_ == nullptr)
        {
            throw std::runtime_error("clnt_create");
        }
        Create_LinkParms parms{};
        parms.device = const_cast<char*>("inst0");
        Create_LinkResp response{};
        call(create_link, reinterpret_cast<xdrproc_t>(xdr_Create_LinkParms), &parms,
             reinterpret_cast<xdrproc_t>(xdr_Create_LinkResp), &response);
        link_ = response.lid;
    }
    ~BareVxi11()
    {
        // The link is given back while the RPC client still exists, because this call itself
        // travels through client_.
        Device_Error error{};
        call(destroy_link, reinterpret_cast<xdrproc_t>(xdr_Device_Link), &link_,
             reinterpret_cast<xdrproc_t>(xdr_Device_Error), &error);
        clnt_destroy(client_);
    }
    std::size_t query(const std::string& text)
    {
        std::string message = text + "\n";
        Device_WriteParms write{};
        write.lid = link_;
        write.io_timeout = 10000;
        write.flags = 8; // END
        write.data.data_len = static_cast<u_int>(message.size());
        // Points into message without copying it, so the string has to live until the call has
        // returned.
        write.data.data_val = message.data();
        Device_WriteResp written{};
        call(device_write, reinterpret_cast<xdrproc_t>(xdr_Device_WriteParms), &write,
             reinterpret_cast<xdrproc_t>(xdr_Device_WriteResp), &written);
        std::size_t total = 0;
        while (true)
        {
            Device_ReadParms read{};
            read.lid = link_;
            read.requestSize = 1 << 24;
            read.io_timeout = 10000;
            // Zeroed anew for each read: a null data pointer makes the XDR decoder allocate the
            // buffer itself, and xdr_free below releases it.
            Device_ReadResp response{};
            call(device_read, reinterpret_cast<xdrproc_t>(xdr_Device_ReadParms), &read,
                 reinterpret_cast<xdrproc_t>(xdr_Device_ReadResp), &response);
            total += response.data.data_len;
            // Bit 4 of the reason is VXI-11's END mark, the last piece of an answer. An error ends
            // the loop as well, and the total then counts what had arrived before it.
            const bool end = (response.reason & 4) != 0 || response.error != 0;
            xdr_free(reinterpret_cast<xdrproc_t>(xdr_Device_ReadResp), reinterpret_cast<char*>(&response));
            if (end)
            {
                return total;
            }
        }
    }

private:
    void call(u_long procedure, xdrproc_t in, void* parms, xdrproc_t out, void* result)
    {
        // Longer than the 10000 ms given as the device's I/O timeout, so that a device that times
        // out can still report it before the RPC call gives up.
        const timeval timeout{25, 0};
        // RPC_SUCCESS says that the exchange worked; an error of the device itself comes back
        // inside the result structure.
        if (clnt_call(client_, procedure, in, static_cast<char*>(parms), out,
                      static_cast<char*>(result), timeout) != RPC_SUCCESS)
        {
            throw std::runtime_error("clnt_call");
        }
    }

    CLIENT* client_ = nullptr;
    Device_Link link_ = 0;
};

// The process's processor time, all its threads.
double cpuSeconds()
{
    timespec now{};
    // Counts this process alone: the server and Python are processes of their own, while threads
    // the library runs in here are included.
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// pyvisa with pyvisa-py: seconds per query, as its own loop measures them,
// and the processor time per query of its process.
double pyvisaRoundTrip(const std::string& resource, int count, double* cpu = nullptr)
{
    // The script times its loop itself, after one untimed query, so starting the interpreter and
    // opening the resource stay out of both figures.
    const std::string script =
        "import sys, time, pyvisa\n"
        "r = pyvisa.ResourceManager('@py').open_resource(sys.argv[1], read_termination='\\n',"
        " write_termination='\\n', timeout=10000)\n"
        "r.query('*IDN?')\n"
        "n = int(sys.argv[2]); t = time.perf_counter(); c = time.process_time()\n"
        "for _ in range(n): r.query('*IDN?')\n"
        "print((time.perf_counter() - t) / n, (time.process_time() - c) / n)\n";
    // The script stands in double quotes for the shell, so double quotes inside it are escaped. A
    // backslash before n passes through the shell unchanged and is read by Python as its own
    // escape.
    const std::string command = "/usr/bin/python3 -W ignore -c \"" +
                                std::regex_replace(script, std::regex("\""), "\\\"") + "\" '" +
                                resource + "' " + std::to_string(count);
    FILE* pipe = popen(command.c_str(), "r");
    double perCall = 0;
    double perCallCpu = 0;
    // popen succeeds even when Python or pyvisa is missing, so the two numbers are the real test.
    // A failed run gives 0 for the round trip and does not stop the benchmark.
    if (pipe == nullptr || std::fscanf(pipe, "%lf %lf", &perCall, &perCallCpu) != 2)
    {
        perCall = 0;
    }
    if (cpu != nullptr)
    {
        *cpu = perCallCpu;
    }
    if (pipe != nullptr)
    {
        pclose(pipe);
    }
    return perCall;
}

// Seconds per query, as the library's callback saw each one end.
double perLibraryCall(int count, LibraryClient& client, const std::string& command)
{
    // One untimed command first, as in perCall. The sum then holds the times from send to
    // callback, leaving out the wakeup of this thread between two commands.
    client.send(command);
    Clock::duration total{};
    for (int i = 0; i < count; ++i)
    {
        total += client.send(command);
    }
    return seconds(total) / count;
}

// Runs the query count + 1 times and times the last count of them by the wall clock, which suits
// clients that do all their work in the calling thread.
template <typename Query> double perCall(int count, Query&& query)
{
    query(); // the first one pays for what is set up lazily
    const auto started = Clock::now();
    for (int i = 0; i < count; ++i)
    {
        query();
    }
    return seconds(Clock::now() - started) / count;
}

void row(const char* what, double value, double floor, const char* unit)
{
    std::printf("%-46s %12.1f %s   %6.2f x floor\n", what, value, unit, value / floor);
}

} // namespace

int main(int argc, char** argv)
{
    const int count = argc > 1 ? std::atoi(argv[1]) : 2000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    const std::string vxi11 = "TCPIP::127.0.0.1::inst0::INSTR";
    auto socketOf = [](const Server& server) {
        return "TCPIP::127.0.0.1::" + std::to_string(server.port) + "::SOCKET";
    };

    std::vector<double> bare, library, libraryErrors, bareVxi, libraryVxi, pySocket, pyVxi;
    std::vector<double> bareBlock, libraryBlock;
    std::vector<double> bareCpu, libraryCpu, pyCpu; // processor time per query, raw socket
    std::vector<uint8_t> block(kBlock);
    for (std::size_t i = 0; i < block.size(); ++i)
    {
        // As 7 is odd, the bytes run through all 256 values, including those of the protocol:
        // index 5 gives 35, a "#", and index 38 gives 266 - 256 = 10, an LF. A reader that stopped
        // at the first LF would cut the block short.
        block[i] = static_cast<uint8_t>(i * 7);
    }
    bool haveVxi11 = false;
    // A server of its own for each client: it serves one client at a time,
    // and a client that follows another must not race its farewell.
    for (int round = 0; round < rounds; ++round)
    {
        {
            // In each of these scopes the server is declared before its client, so the client is
            // destroyed first and takes its leave of a server that is still running.
            Server server;
            BareSocket floor(server.port);
            const std::string length = std::to_string(block.size());
            // The length "1048576" has 7 digits, so the message starts with "CAL:DATA #71048576".
            // The *OPC? behind the block asks for an answer, which shows that the server has got
            // past the data.
            floor.write("CAL:DATA #" + std::to_string(length.size()) + length +
                        std::string(block.begin(), block.end()) + "\n*OPC?\n");
            // Takes the answer to *OPC? off the socket; left there, it would be read as the answer
            // to the first *IDN?.
            floor.readResponse();
            const double cpuBefore = cpuSeconds();
            bare.push_back(perCall(count, [&] {
                floor.write("*IDN?\n");
                floor.readResponse();
            }));
            // The processor time spans the untimed first query too, so it is divided by one more
            // than the count: 2001 for 2000 round trips.
            bareCpu.push_back((cpuSeconds() - cpuBefore) / (count + 1));
            const auto started = Clock::now();
            for (int i = 0; i < kBlocks; ++i)
            {
                floor.write("CAL:DATA?\n");
                floor.readResponse();
            }
            // Bytes per second: 64 blocks in 0.05 s are 67108864 / 0.05, which the table prints as
            // 1280 MiB/s.
            bareBlock.push_back(kBlocks * static_cast<double>(kBlock) / seconds(Clock::now() - started));
        }
        {
            Server server;
            LibraryClient client(socketOf(server), "errors=off");
            client.sendBlock(block);
            const double cpuBefore = cpuSeconds();
            library.push_back(perLibraryCall(count, client, "*IDN?"));
            libraryCpu.push_back((cpuSeconds() - cpuBefore) / (count + 1));
            Clock::duration reading{};
            for (int i = 0; i < kBlocks; ++i)
            {
                reading += client.send("CAL:DATA?");
            }
            libraryBlock.push_back(kBlocks * static_cast<double>(kBlock) / seconds(reading));
            // The throughput above assumes that each answer was a full block; the size of the last
            // one is checked, and a mismatch ends the run before a table is printed.
            if (client.lastAnswer() != kBlock)
            {
                std::fprintf(stderr, "the library read %zu bytes, not %zu\n", client.lastAnswer(), kBlock);
                return 1;
            }
        }
        {
            Server server;
            LibraryClient client(socketOf(server), "");
            libraryErrors.push_back(perLibraryCall(count, client, "*IDN?"));
        }
        {
            Server server;
            double cpu = 0;
            pySocket.push_back(pyvisaRoundTrip(socketOf(server), count, &cpu));
            pyCpu.push_back(cpu);
        }
        // A temporary server, started just to learn whether it could register with the portmapper.
        // It is gone at the end of this statement, before the next one starts.
        haveVxi11 = Server().vxi11;
        if (haveVxi11)
        {
            {
                Server server;
                BareVxi11 floor;
                // This client takes no port from the server: it finds it through the portmapper,
                // as the other two VXI-11 clients do with an address that names none.
                bareVxi.push_back(perCall(count, [&] { floor.query("*IDN?"); }));
            }
            {
                Server server;
                LibraryClient client(vxi11, "errors=off");
                libraryVxi.push_back(perLibraryCall(count, client, "*IDN?"));
            }
            {
                Server server;
                pyVxi.push_back(pyvisaRoundTrip(vxi11, count));
            }
        }
    }

    // The vectors hold seconds; the factor 1e6 turns them into the microseconds of the table.
    const double floor = median(bare) * 1e6;
    std::printf("*IDN? round trip, median of %d rounds of %d (us per query)\n", rounds, count);
    row("raw socket, bare C client (floor)", floor, floor, "us");
    row("raw socket, library", median(library) * 1e6, floor, "us");
    row("raw socket, library, error queue read", median(libraryErrors) * 1e6, floor, "us");
    row("raw socket, pyvisa-py", median(pySocket) * 1e6, floor, "us");
    std::printf("%-46s %12.2f\n", "pyvisa-py / library (raw socket)", median(pySocket) / median(library));
    const double cpuFloor = median(bareCpu) * 1e6;
    std::printf("\nProcessor time of the client per *IDN? over the raw socket (us, all its threads)\n");
    row("bare C client (floor)", cpuFloor, cpuFloor, "us");
    row("library", median(libraryCpu) * 1e6, cpuFloor, "us");
    row("pyvisa-py", median(pyCpu) * 1e6, cpuFloor, "us");
    std::printf("%-46s %12.2f\n", "pyvisa-py / library", median(pyCpu) / median(libraryCpu));
    std::printf("\n");
    if (haveVxi11)
    {
        const double vxiFloor = median(bareVxi) * 1e6;
        // The VXI-11 rows are set against the raw socket's floor, so the cost of the protocol
        // shows; the line after the library's compares it with the bare libtirpc client.
        row("VXI-11, bare libtirpc client", vxiFloor, floor, "us");
        row("VXI-11, library", median(libraryVxi) * 1e6, floor, "us");
        std::printf("%-46s %12.2f\n", "VXI-11 library / bare libtirpc client",
                    median(libraryVxi) * 1e6 / vxiFloor);
        row("VXI-11, pyvisa-py", median(pyVxi) * 1e6, floor, "us");
        std::printf("%-46s %12.2f\n", "pyvisa-py / library (VXI-11)", median(pyVxi) / median(libraryVxi));
    }
    else
    {
        std::printf("VXI-11 skipped: no portmapper answered on 127.0.0.1:111 (start rpcbind)\n");
    }
    const double blockFloor = median(bareBlock) / (1 << 20);
    std::printf("\nReading %d blocks of 1 MiB over the raw socket (MiB/s)\n", kBlocks);
    std::printf("%-46s %12.1f MiB/s\n", "bare C client (floor)", blockFloor);
    // More is better here, so the library's result is given as a share of the floor and not as a
    // multiple of it.
    std::printf("%-46s %12.1f MiB/s   %5.0f %% of the floor\n", "library",
                median(libraryBlock) / (1 << 20), 100.0 * median(libraryBlock) / median(bareBlock));
    return 0;
}
