// Error records render the driver library's own text for their code, read
// into a bounded buffer.
#include <cstdint>
#include <cstring>
#include <string>

#include <gtest/gtest.h>
#include <OrvVrxLib.h>
#include <OrvVrxSim.h>

#include "data/SensorData.h"
#include "support/gui_test.h"

namespace
{

// What the library says for a code, read with room to spare.
std::string LibraryText(int64_t code)
{
    char buffer[512];
    std::memset(buffer, 0, sizeof(buffer));
    VrxGetErrorText(code, buffer, sizeof(buffer) - 1);
    return buffer;
}

wxString DataText(int64_t code)
{
    return CSensorError(code, 0).GetDataString();
}

TEST(SensorError, ShowsTheLibraryTextOfItsCode)
{
    const CSensorError record(-113, 42);
    EXPECT_EQ(SDT_ERROR, record.GetType());
    EXPECT_EQ(wxString("Err"), record.GetTypeName());
    EXPECT_EQ(42, record.GetTime());
    EXPECT_EQ(-113, record.m_errorCode);
    EXPECT_EQ(wxString("Undefined header"), record.GetDataString());
}

TEST(SensorError, AddsNothingToTheLibraryText)
{
    const int64_t codes[] = {
        -100, -113, -241, 0, VRX_ERR_IN_USE, VRX_ERR_NO_DATA, 987654321, INT64_MIN,
    };
    for (const int64_t code : codes)
    {
        SCOPED_TRACE(code);
        const std::string expected = LibraryText(code);
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(wxString(expected.c_str(), wxConvLibc), DataText(code));
    }
}

// Texts of any length can be injected for a code; the library cuts them at
// the size it is given, without a terminating zero at exactly that size.
class InjectedErrorText : public testing::Test
{
protected:
    static constexpr const char* kResource = "TEST::ERROR-TEXT::INSTR";
    static constexpr int64_t kCode = -9001;

    void SetUp() override
    {
        ASSERT_EQ(0, VrxSimReset());
        ASSERT_EQ(0, VrxOpenDriver());
        ASSERT_EQ(0, VrxSimAddDevice(kResource, 1));
        ASSERT_EQ(0, VrxOpenSensor(kResource, &m_session));
        ASSERT_NE(0, m_session);
    }

    void TearDown() override
    {
        if (m_session != 0)
        {
            VrxCloseSensor(m_session);
        }
        // Forgets the injected texts and the added device.
        VrxSimReset();
    }

    void Inject(const std::string& text)
    {
        ASSERT_EQ(0, VrxSimInjectError(m_session, kCode, text.c_str()));
        ASSERT_EQ(1, VrxSimWaitIdle(5000));
    }

    int64_t m_session = 0;
};

TEST_F(InjectedErrorText, IsCutAt127Bytes)
{
    const struct
    {
        const char* name;
        size_t length;
        size_t shown;
    } cases[] = {
        {"short", 20, 20},
        {"one byte below the bound", 126, 126},
        {"exactly the bound", 127, 127},
        {"one byte beyond", 128, 127},
        {"far beyond", 400, 127},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string text;
        for (size_t i = 0; i < c.length; ++i)
        {
            text += static_cast<char>('a' + i % 26);
        }
        Inject(text);
        const wxString shown = DataText(kCode);
        EXPECT_EQ(c.shown, shown.length());
        EXPECT_EQ(wxString(text.substr(0, c.shown)), shown);
    }
}

TEST_F(InjectedErrorText, EmptyTextGivesEmptyData)
{
    Inject("");
    EXPECT_EQ(wxString(), DataText(kCode));
}

} // namespace
