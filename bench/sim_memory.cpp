// Resident memory of a program that drives the driver library for a long
// time: each round sends the same script of commands and 1 MiB binary blocks
// to one session, and the process's resident set is read after each round.
// Runs with the session log off, with a small limit and, for contrast, with
// the largest limit, where the log keeps everything it is sent.
//
// Usage: bench_sim_memory [rounds] [commands per round] [blocks per round]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "OrvVrxLib.h"
#include "OrvVrxSim.h"
#include "bench/ResidentMemory.h"

namespace
{

using Clock = std::chrono::steady_clock;

constexpr const char* kResource = "USB0::0x5652::0x0142::100417::INSTR";
// Two minutes, given to every send and to the wait for idle, so a stalled library ends the run
// with an error instead of hanging it.
constexpr int64_t kTimeoutMs = 120000;
constexpr std::size_t kBlockSize = 1 << 20;
constexpr double kMiB = 1024.0 * 1024.0;

struct Settings
{
    // The defaults put one block after every 1,000 commands (100000 / 100), about 100 MiB of block
    // data a round.
    int rounds = 5;
    long commands = 100000;
    long blocks = 100;
};

// One setting of the session log to measure: its label in the tables and the limit in bytes handed
// to the simulator.
struct Mode
{
    const char* name;
    int64_t limit;
};

struct Round
{
    double rssMiB = 0.0;
    double logMiB = 0.0;
    double seconds = 0.0;
};

double residentMiB()
{
    return ResidentBytes() / kMiB;
}

// Reports a failed call by name on stderr and passes the verdict on, so that calls can be chained
// with && and stop at the first failure.
bool check(int64_t status, const char* what)
{
    if (status != VRX_SUCCESS)
    {
        std::fprintf(stderr, "%s failed: %lld\n", what, static_cast<long long>(status));
    }
    return status == VRX_SUCCESS;
}

// Sets the simulator up afresh for one mode and opens the driver and the sensor, in this order.
// The session is opened by the last call, so it may be used only when this returns true.
bool prepare(const Mode& mode, int64_t& session)
{
    return check(VrxSimReset(), "reset") && check(VrxSimSetAckLatency(0, 0), "latency") &&
           check(VrxSimSetTransferRate(1e9), "transfer rate") &&
           check(VrxSimSetOpenDelay(0), "open delay") &&
           check(VrxSimSetKeepAlivePeriod(0), "keep-alive") &&
           check(VrxSimSetLogLimit(mode.limit), "log limit") && check(VrxOpenDriver(), "open") &&
           check(VrxOpenSensor(kResource, &session), "open sensor");
}

// The script: commands with a block after every commands / blocks of them.
bool runRound(const Settings& settings, int64_t session, std::vector<uint8_t>& block, Round& out)
{
    const auto start = Clock::now();
    // The distance between blocks in commands; 0 means no blocks, and the test below then also
    // keeps the modulo from dividing by zero.
    const long every = settings.blocks > 0 ? settings.commands / settings.blocks : 0;
    for (long i = 0; i < settings.commands; ++i)
    {
        // The number runs from 10000000 to 10999999 and then starts again, so every command is 18
        // characters long and the rounds stay comparable.
        const std::string command = "SENS:FREQ " + std::to_string(10000000 + i % 1000000);
        if (!check(VrxSendCommand(session, command.c_str(), kTimeoutMs), "send"))
        {
            return false;
        }
        if (every > 0 && (i + 1) % every == 0)
        {
            // Changes the first byte so that successive blocks differ: with the defaults i is 999,
            // then 1999, which gives 231, then 207.
            block[0] = static_cast<uint8_t>(i);
            if (!check(VrxSendBinaryBlock(session, "CALibration:DATA", block.data(),
                                          static_cast<int64_t>(block.size()), kTimeoutMs),
                       "send block"))
            {
                return false;
            }
        }
    }
    // Sending can run ahead of the library's work; time and memory are taken only once it is idle.
    // This call answers 1 for success, unlike the status codes that check() handles.
    if (VrxSimWaitIdle(kTimeoutMs) != 1)
    {
        std::fprintf(stderr, "the library did not become idle\n");
        return false;
    }
    int64_t logBytes = 0;
    check(VrxSimGetLogBytes(&logBytes), "log bytes");
    // The clock is read before the resident set, so that reading the memory is not part of the
    // round's time.
    out.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    out.rssMiB = residentMiB();
    out.logMiB = static_cast<double>(logBytes) / kMiB;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    Settings settings;
    if (argc > 1)
    {
        // Text that is no number reads as 0 and is raised to 1, so each mode has at least one
        // round; only the blocks may be 0.
        settings.rounds = std::max(1, std::atoi(argv[1]));
    }
    if (argc > 2)
    {
        settings.commands = std::max(1L, std::atol(argv[2]));
    }
    if (argc > 3)
    {
        settings.blocks = std::max(0L, std::atol(argv[3]));
    }
    const Mode modes[] = {
        {"log off", 0},
        {"limit 4 MiB", 4LL << 20},
        {"limit 1 GiB", 1LL << 30},
    };
    constexpr int kModes = sizeof(modes) / sizeof(modes[0]);

    std::printf("Each round: %ld commands and %ld blocks of 1 MiB to one session.\n",
                settings.commands, settings.blocks);
    std::printf("Resident memory at start: %.1f MiB\n\n", residentMiB());

    // Allocated and filled before the first round, so the block's own 1 MiB is in every reading
    // alike and does not show as growth.
    std::vector<uint8_t> block(kBlockSize);
    for (std::size_t i = 0; i < block.size(); ++i)
    {
        block[i] = static_cast<uint8_t>(i * 131 + 7);
    }
    std::vector<std::vector<Round>> rounds(kModes);
    // All modes run in this one process, so a later one starts with whatever memory the earlier
    // ones left resident. That is why growth is taken between the first and last round of the same
    // mode.
    for (int m = 0; m < kModes; ++m)
    {
        int64_t session = 0;
        if (!prepare(modes[m], session))
        {
            return 1;
        }
        for (int r = 0; r < settings.rounds; ++r)
        {
            Round round;
            if (!runRound(settings, session, block, round))
            {
                return 1;
            }
            rounds[m].push_back(round);
        }
    }
    VrxSimReset();

    std::printf("%-6s", "round");
    for (const auto& mode : modes)
    {
        std::printf(" | %-12s RSS MiB  log MiB      s", mode.name);
    }
    std::printf("\n");
    for (int r = 0; r < settings.rounds; ++r)
    {
        std::printf("%-6d", r + 1);
        for (int m = 0; m < kModes; ++m)
        {
            const Round& round = rounds[m][static_cast<std::size_t>(r)];
            // The widths follow the heading: 20 covers the 12 of the mode's name, a space and "RSS
            // MiB".
            std::printf(" | %20.1f %8.1f %6.1f", round.rssMiB, round.logMiB, round.seconds);
        }
        std::printf("\n");
    }
    std::printf("\n%-12s %28s %16s\n", "", "last / first round RSS", "growth MiB");
    for (int m = 0; m < kModes; ++m)
    {
        // Both exist, as at least one round ran and a failed round has already ended the program.
        const Round& first = rounds[m].front();
        const Round& last = rounds[m].back();
        const double growth = last.rssMiB - first.rssMiB;
        std::printf("%-12s %28.3f %16.1f\n", modes[m].name,
                    first.rssMiB > 0.0 ? last.rssMiB / first.rssMiB : 0.0,
                    std::fabs(growth) < 0.05 ? 0.0 : growth); // no "-0.0"
    }
    return 0;
}
