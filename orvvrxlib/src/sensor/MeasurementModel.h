// What the simulated sensor reads: a noisy power around the input level,
// with a zero offset that zeroing removes and noise that averaging lowers.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

namespace orvvrx
{

struct MeasurementSetup
{
    double inputDbm = -20.0;
    double offsetDb = 0.0;
    double averages = 4.0;
    double aperture = 0.025; // s
};

struct Reading
{
    double power = 0.0;     // W
    double deviation = 0.0; // W, noise estimate
    double peak = 0.0;      // W
};

class MeasurementModel
{
public:
    explicit MeasurementModel(uint64_t seed);

    Reading read(const MeasurementSetup& setup);
    // A pulse over the sweep: on from 20 % to 70 % of the time, noise elsewhere.
    std::vector<float> trace(const MeasurementSetup& setup, int64_t points);
    void zero();

    static double dbmToWatt(double dbm);

private:
    double relativeNoise(const MeasurementSetup& setup) const;
    double floorNoise(const MeasurementSetup& setup) const;
    double gauss();

    std::mt19937_64 random_;
    std::normal_distribution<double> normal_{0.0, 1.0};
    double zeroOffset_; // W
};

} // namespace orvvrx
