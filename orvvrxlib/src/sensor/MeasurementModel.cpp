/*
 * Produces simulated power readings and traces, in watts, from an input level in dBm. A reading is
 * the true level with noise that shrinks as averaging and aperture grow, plus a zero offset that
 * the constructor draws and zero() replaces, all scaled by the correction gain. Random draws
 * advance one shared generator, so results depend on the seed and on the order of calls.
 */
#include "sensor/MeasurementModel.h"

#include <algorithm>
#include <cmath>

namespace orvvrx
{

namespace
{
constexpr double kNoiseFloor = 5e-11;        // W, at 20 ms aperture without averaging
constexpr double kRelativeNoise = 0.004;     // of the level, same conditions
constexpr double kReferenceAperture = 0.025; // s
} // namespace

MeasurementModel::MeasurementModel(uint64_t seed) : random_(seed)
{
    // An unzeroed sensor reads a little high.
    zeroOffset_ = 1e-10 + 4e-10 * std::uniform_real_distribution<double>(0.0, 1.0)(random_);
}

double MeasurementModel::dbmToWatt(double dbm)
{
    return std::pow(10.0, dbm / 10.0) / 1000.0;
}

double MeasurementModel::relativeNoise(const MeasurementSetup& setup) const
{
    // Noise falls with the square root of the averaging: 4 averages at the reference aperture
    // halve it to 0.002. Fewer than one average counts as one, and the 1e-3 bound keeps the root
    // away from zero.
    const double samples = std::max(1.0, setup.averages) * setup.aperture / kReferenceAperture;
    return kRelativeNoise / std::sqrt(std::max(samples, 1e-3));
}

double MeasurementModel::floorNoise(const MeasurementSetup& setup) const
{
    const double samples = std::max(1.0, setup.averages) * setup.aperture / kReferenceAperture;
    return kNoiseFloor / std::sqrt(std::max(samples, 1e-3));
}

double MeasurementModel::gauss()
{
    return normal_(random_);
}

Reading MeasurementModel::read(const MeasurementSetup& setup)
{
    const double level = dbmToWatt(setup.inputDbm);
    const double gain = std::pow(10.0, setup.offsetDb / 10.0);
    const double relative = relativeNoise(setup);
    const double floor = floorNoise(setup);
    Reading reading;
    const double sensed = level * (1.0 + relative * gauss()) + floor * gauss() + zeroOffset_;
    reading.power = sensed * gain;
    // Leaves out the zero offset, which shifts readings alike and adds no spread.
    reading.deviation = (level * relative + floor) * gain;
    reading.peak = reading.power + 3.0 * reading.deviation * (1.0 + 0.2 * std::abs(gauss()));
    return reading;
}

std::vector<float> MeasurementModel::trace(const MeasurementSetup& setup, int64_t points)
{
    const double level = dbmToWatt(setup.inputDbm);
    const double gain = std::pow(10.0, setup.offsetDb / 10.0);
    // Each trace point sees a fraction of the averaging.
    MeasurementSetup pointSetup = setup;
    // With 200 points, an aperture of 0.025 s leaves 0.000125 s for each, so at one average a
    // point is about 14 times as noisy as a reading.
    pointSetup.aperture = setup.aperture / std::max<int64_t>(points, 1);
    const double relative = std::min(0.2, relativeNoise(pointSetup));
    const double floor = floorNoise(pointSetup);
    std::vector<float> values(static_cast<std::size_t>(std::max<int64_t>(points, 0)));
    for (std::size_t i = 0; i < values.size(); ++i)
    {
        const double t = (static_cast<double>(i) + 0.5) / static_cast<double>(values.size());
        // A pulse that is on from 20 % to 70 % of the trace and 30 dB lower elsewhere: of 10
        // points, indexes 2 to 6 are on.
        const double on = (t >= 0.2 && t < 0.7) ? level : level * 1e-3;
        const double sensed = on * (1.0 + relative * gauss()) + floor * gauss() + zeroOffset_;
        values[i] = static_cast<float>(sensed * gain);
    }
    return values;
}

void MeasurementModel::zero()
{
    // Set afresh and not added to, so repeated zeroing does not drift; a small remainder of either
    // sign stays.
    zeroOffset_ = 2e-12 * gauss();
}

} // namespace orvvrx
