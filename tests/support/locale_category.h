// Switches one locale category for the duration of a test, since the Data
// texts depend on the C library's locale.
#pragma once

#include <clocale>
#include <string>

namespace vrxtest
{

class LocaleCategory
{
public:
    LocaleCategory(int category, const char* name) : m_category(category)
    {
        const char* previous = std::setlocale(category, nullptr);
        m_previous = previous != nullptr ? previous : "C";
        m_ok = std::setlocale(category, name) != nullptr;
    }
    ~LocaleCategory() { std::setlocale(m_category, m_previous.c_str()); }
    LocaleCategory(const LocaleCategory&) = delete;
    LocaleCategory& operator=(const LocaleCategory&) = delete;
    bool IsOk() const { return m_ok; }

private:
    int m_category;
    std::string m_previous;
    bool m_ok = false;
};

} // namespace vrxtest
