// Takes CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH out of the calling thread's
// effective set, so that a file's or folder's mode stops root too (CI runs
// as root); threads started meanwhile inherit that. Puts the earlier set
// back when it goes. Nothing to do for a normal user. Header only: the
// toolkit-free suites use it as well as the window's.
#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vrxtest
{

class WithoutOverride
{
public:
    WithoutOverride()
    {
        m_header.version = _LINUX_CAPABILITY_VERSION_3;
        m_header.pid = 0;
        m_read = syscall(SYS_capget, &m_header, m_saved) == 0;
        if (m_read)
        {
            __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
            reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
            m_set = syscall(SYS_capset, &m_header, reduced) == 0;
        }
    }
    ~WithoutOverride()
    {
        if (m_set)
        {
            syscall(SYS_capset, &m_header, m_saved);
        }
    }
    WithoutOverride(const WithoutOverride&) = delete;
    WithoutOverride& operator=(const WithoutOverride&) = delete;
    // False only where the set could not be changed: then a mode may not
    // stop this thread, and a test that relies on it cannot run.
    bool Ready() const { return m_read && m_set; }

private:
    __user_cap_header_struct m_header = {};
    __user_cap_data_struct m_saved[2] = {};
    bool m_read = false;
    bool m_set = false;
};

} // namespace vrxtest
