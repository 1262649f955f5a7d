// The window on a real transport: the instrument server's raw socket, listed
// through VRXTERM_INSTRUMENTS, connected at start as the only entry, and a
// script paced by the acknowledgements that come over the socket.
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "InstrumentProcess.h"
#include "script/ScriptEngine.h"
#include "support/main_window.h"
#include "support/result_rows.h"
#include "support/sim_sensors.h"

namespace
{

class RealInstrumentWindowTest : public MainWindowTest
{
protected:
    void PrepareSensors() override
    {
        vrxtest::ResetSensors({});
        setenv("VRX_INSTRUMENT", VRX_INSTRUMENT_EXECUTABLE, 1);
        m_server = std::make_unique<realtest::InstrumentProcess>(
            std::vector<std::string>{"--socket=127.0.0.1:0"});
        setenv("VRXTERM_INSTRUMENTS", m_server->socketResource().c_str(), 1);
    }
    void TearDown() override
    {
        MainWindowTest::TearDown();
        unsetenv("VRXTERM_INSTRUMENTS");
        m_server.reset();
    }

    std::vector<std::string> Rows() const { return vrxtest::TopLevelRecordRows(*m_frame); }

    std::unique_ptr<realtest::InstrumentProcess> m_server;
};

TEST_F(RealInstrumentWindowTest, AScriptIsPacedByTheInstrumentsAcknowledgements)
{
    ASSERT_EQ(1U, m_frame->m_choiceSensor->GetCount());
    EXPECT_EQ(wxString(m_server->socketResource()), m_frame->m_choiceSensor->GetString(0));
    ASSERT_TRUE(vrxtest::WaitFor([this] { return m_frame->m_currentSensor != nullptr; }, 20000))
        << "the only entry is connected at start";

    m_frame->m_textCtrlScript->SetValue("*IDN?\n*RST\nNOSUCH:HEADER\n*IDN?");
    Click(m_frame->m_buttonSendScript);
    ASSERT_TRUE(vrxtest::WaitFor(
        [this] {
            size_t acks = 0;
            for (const std::string& row : Rows())
            {
                acks += row.rfind("Ack|", 0) == 0 ? 1 : 0;
            }
            return acks == 4 && !m_frame->m_scriptEngine->IsWaitingForAck();
        },
        20000));

    // Each command went out after the one before it was acknowledged, its
    // answer and errors before its own acknowledgement.
    std::vector<std::string> kinds;
    for (const std::string& row : Rows())
    {
        const std::string kind = row.substr(0, row.find('|'));
        if (kind == "Send" || kind == "Ack" || kind == "Txt" || kind == "Err")
        {
            kinds.push_back(kind == "Send" ? row.substr(0, row.find('|', 5)) : kind);
        }
    }
    const std::vector<std::string> expected = {
        "Send|*IDN?", "Txt", "Ack",        "Send|*RST", "Ack", "Send|NOSUCH:HEADER",
        "Err",        "Ack", "Send|*IDN?", "Txt",       "Ack"};
    EXPECT_EQ(expected, kinds) << ::testing::PrintToString(Rows());
    bool identity = false;
    for (const std::string& row : Rows())
    {
        identity = identity || row.rfind(std::string("Txt|") + realtest::kIdentityPrefix, 0) == 0;
    }
    EXPECT_TRUE(identity) << ::testing::PrintToString(Rows());
}

} // namespace
