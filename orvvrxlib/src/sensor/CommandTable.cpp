#include "sensor/CommandTable.h"

#include <stdexcept>

namespace orvvrx
{

namespace
{

using K = CommandKind;
using U = UnitFamily;

// Kept as a table: the formatter would spread an entry with choices over
// eleven lines.
// clang-format off
std::vector<CommandEntry> makeTable()
{
    return {
        {"*RST", 11, 1, K::Action, true, false},
        {"*TRG", 11, 2, K::Action, true, false},
        {"*IDN", 11, 3, K::Query, false, true},
        {"*TST", 11, 4, K::Query, false, true},
        {"ABORt", 9, 1, K::Action, true, false},
        {"INITiate:CONTinuous", 9, 2, K::Bool, true, true, 0, 1, 0},
        {"INITiate:IMMediate", 9, 3, K::Action, true, false},
        {"TRIGger:COUNt", 9, 7, K::Long, true, true, 1, 1000, 1},
        {"TRIGger:DELay", 9, 8, K::Float, true, true, 0, 10, 0, U::Seconds},
        {"TRIGger:IMMediate", 9, 11, K::Action, true, false},
        {"TRIGger:LEVel", 9, 12, K::Float, true, true, 1e-7, 0.2, 1e-6, U::Watt},
        {"CALibration:DATA", 1, 1, K::Block, true, true},
        {"CALibration:ZERO:AUTO", 1, 2, K::Enum, true, true, 0, 2, 0, U::None,
         {"OFF", "ON", "ONCE"}},
        {"CALibration:DATA:LENGth", 1, 3, K::Query, false, true},
        {"SENSe:BWIDth:VIDeo:LIST", 2, 2, K::Query, false, true},
        {"SENSe[:POWer][:AVG]:BUFFer:INFO", 2, 12, K::Query, false, true},
        {"SENSe:AVERage:COUNt", 3, 1, K::Long, true, true, 1, 65536, 4},
        {"SENSe:AVERage:COUNt:AUTO", 3, 2, K::Bool, true, true, 0, 1, 0},
        {"SENSe:AVERage[:STATe]", 3, 4, K::Bool, true, true, 0, 1, 1},
        {"SENSe:CORRection:OFFSet", 3, 6, K::Float, true, true, -100, 100, 0, U::Decibel},
        {"SENSe:FREQuency", 3, 9, K::Float, true, true, 1e7, 1.8e10, 1e9, U::Hertz},
        {"SENSe:FUNCtion", 3, 10, K::Enum, true, true, 0, 3, 0, U::None,
         {"AVERage", "BURSt", "TIMeslot", "TRACe"}},
        {"SENSe:RANGe", 3, 12, K::Long, true, true, 0, 2, 2},
        {"SENSe[:POWer][:AVG]:APERture", 4, 1, K::Float, true, true, 1e-5, 1, 0.025, U::Seconds},
        {"SENSe[:POWer][:AVG]:BUFFer:SIZE", 4, 2, K::Long, true, true, 1, 1024, 8},
        {"SENSe:SWEep:POINts", 7, 3, K::Long, true, true, 1, 8192, 200},
        {"SENSe:SWEep:TIME", 7, 5, K::Float, true, true, 1e-6, 1, 0.01, U::Seconds},
        {"SYSTem:INFO", 8, 1, K::Query, false, true},
        {"SYSTem:MINPower", 8, 5, K::Query, false, true},
        {"SYSTem:FEATures", 8, 10, K::Query, false, true},
        {"SYSTem:LIMits", 8, 11, K::Query, false, true},
        {"SENSe:TRACe:MEASurement:STATe", 16, 1, K::Bool, true, true, 0, 1, 0},
        {"SENSe:TRACe:MEASurement:ALGorithm", 16, 2, K::Enum, true, true, 0, 2, 0, U::None,
         {"HISTogram", "INTegration", "PEAK"}},
        {"SYSTem:ERRor:CODE[:NEXT]", 20, 21, K::Query, false, true},
        {"SYSTem[:SENSor]:NAME", 20, 27, K::Text, true, true},
    };
}
// clang-format on

struct PatternNode
{
    std::string mnemonic;
    bool optional;
};

// "SENSe[:POWer]:FREQuency" -> SENSe, [POWer], FREQuency
std::vector<PatternNode> splitPattern(const std::string& pattern)
{
    std::vector<PatternNode> nodes;
    std::size_t pos = 0;
    while (pos < pattern.size())
    {
        bool optional = false;
        if (pattern[pos] == '[')
        {
            optional = true;
            ++pos;
        }
        if (pos < pattern.size() && pattern[pos] == ':')
        {
            ++pos;
        }
        std::size_t end = pos;
        while (end < pattern.size() && pattern[end] != ':' && pattern[end] != '[' &&
               pattern[end] != ']')
        {
            ++end;
        }
        nodes.push_back({pattern.substr(pos, end - pos), optional});
        pos = end;
        if (pos < pattern.size() && pattern[pos] == ']')
        {
            ++pos;
        }
    }
    return nodes;
}

bool matchNodes(const std::vector<PatternNode>& pattern, std::size_t p,
                const std::vector<std::string>& nodes, std::size_t n)
{
    if (p == pattern.size())
    {
        return n == nodes.size();
    }
    if (n < nodes.size() && matchesMnemonic(nodes[n], pattern[p].mnemonic) &&
        matchNodes(pattern, p + 1, nodes, n + 1))
    {
        return true;
    }
    return pattern[p].optional && matchNodes(pattern, p + 1, nodes, n);
}

struct CompiledTable
{
    std::vector<CommandEntry> entries = makeTable();
    std::vector<std::vector<PatternNode>> patterns;

    CompiledTable()
    {
        for (const auto& entry : entries)
        {
            patterns.push_back(splitPattern(entry.pattern));
        }
    }
};

const CompiledTable& compiled()
{
    static const CompiledTable* table = new CompiledTable;
    return *table;
}

} // namespace

const std::vector<CommandEntry>& commandTable()
{
    return compiled().entries;
}

const CommandEntry* findCommand(const std::vector<std::string>& nodes)
{
    const auto& table = compiled();
    for (std::size_t i = 0; i < table.entries.size(); ++i)
    {
        if (matchNodes(table.patterns[i], 0, nodes, 0))
        {
            return &table.entries[i];
        }
    }
    return nullptr;
}

const CommandEntry& commandById(int64_t id)
{
    for (const auto& entry : commandTable())
    {
        if (entry.id() == id)
        {
            return entry;
        }
    }
    throw std::out_of_range("unknown command id");
}

} // namespace orvvrx
