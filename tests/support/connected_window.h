// A main window connected to a simulated sensor, the way "Connect" connects
// it: a session of the window's registry, posting to the window's result
// queue, bound to the window's script engine.
#pragma once

#include <cstdint>
#include <string>

#include "support/main_window.h"

class CSensor;

namespace vrxtest
{
// Text of command number index that the simulated sensor received.
std::string SimCommand(int64_t session, int64_t index);
int64_t SimCommandCount(int64_t session);
} // namespace vrxtest

class ConnectedWindowTest : public MainWindowTest
{
protected:
    // One simulated sensor, no keep-alive notices, command log on.
    void PrepareSensors() override;
    // Builds the window, which connects the sensor as it starts.
    void SetUp() override;
    void TearDown() override;

    // Lets the window run until its result list shows at least rows rows.
    bool WaitForRows(size_t rows, int timeoutMs = 5000);
    // Waits until the library has delivered everything due, then shows every
    // posted record in the result list at once.
    void SettleAndDrain();
    // Shows every record already in the result queue.
    void DrainResults();

    CSensor* m_sensor = nullptr;
    int64_t m_session = 0;
};
