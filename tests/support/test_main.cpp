// The test binary's entry: a real wx application whose run is the test run.
#include <csignal>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/filename.h>
#include <wx/init.h>
#include <wx/log.h>

#include "app/wxWidgetsApp.h"
#include "support/gui_test.h"
#include "support/settings_store.h"

namespace
{

wxString g_homeDir;

// The application under test, minus the window it would open by itself: each
// test creates the windows it needs. The filter and the config installation
// are the real ones, reached through wxWidgetsApp.
class TestApp : public wxWidgetsApp
{
public:
    bool OnInit() override
    {
        // The toolkit's error log goes to the terminal: a log window would
        // wait for a click that no test gives.
        delete wxLog::SetActiveTarget(new wxLogStderr);
        return true;
    }
    int OnRun() override { return RUN_ALL_TESTS(); }

    void SetMainFrame(VrxTermDlg* frame) { m_mainFrame = frame; }
    using wxWidgetsApp::CatchTerminationSignals;
    using wxWidgetsApp::ForgetSignal;
    bool RealOnInit() { return wxWidgetsApp::OnInit(); }
};

void FailOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                  const wxString& msg)
{
    ADD_FAILURE_AT(file.utf8_str().data(), line)
        << "wx assertion in " << func.utf8_str().data() << ": " << cond.utf8_str().data() << " "
        << msg.utf8_str().data();
}

// Configuration written by the tests must never reach the real user's files.
void UseTemporaryHome()
{
    char pattern[] = "/tmp/vrxterm-test-home-XXXXXX";
    const char* dir = mkdtemp(pattern);
    if (dir == nullptr)
    {
        std::abort();
    }
    setenv("HOME", dir, 1);
    setenv("XDG_CONFIG_HOME", (std::string(dir) + "/.config").c_str(), 1);
    g_homeDir = wxString::FromUTF8(dir);
}

} // namespace

namespace vrxtest
{
wxString TestHomeDir()
{
    return g_homeDir;
}
} // namespace vrxtest

wxIMPLEMENT_APP_NO_MAIN(TestApp);

namespace vrxtest
{
void SetAppMainFrame(VrxTermDlg* frame)
{
    wxGetApp().SetMainFrame(frame);
    // The script engine finds the main window as the top window.
    wxGetApp().SetTopWindow(frame);
}
bool RunRealOnInit()
{
    return wxGetApp().RealOnInit();
}
void CatchTerminationSignals()
{
    wxGetApp().CatchTerminationSignals();
}
void ForgetTerminationSignals()
{
    wxGetApp().SetSignalHandler(SIGTERM, SIG_DFL);
    wxGetApp().SetSignalHandler(SIGINT, SIG_DFL);
    wxGetApp().ForgetSignal();
}
} // namespace vrxtest

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    UseTemporaryHome();
    testing::UnitTest::GetInstance()->listeners().Append(new vrxtest::SettingsStoreListener);
    wxSetAssertHandler(FailOnAssert);
    const int result = wxEntry(argc, argv);
    wxFileName::Rmdir(g_homeDir, wxPATH_RMDIR_RECURSIVE);
    return result;
}
