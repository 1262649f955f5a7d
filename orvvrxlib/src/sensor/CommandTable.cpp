/*
 * Holds the simulated sensor's fixed command table and finds the entry that a split header or a
 * numeric id names. Small builder functions fill the entries and makeTable lists them. On first
 * use the table is built once and its pattern strings are split into nodes, so that findCommand
 * compares node by node without parsing patterns again. The result is never changed or freed
 * afterwards, which is why callers may keep the entry pointers and references they get.
 */
#include "sensor/CommandTable.h"

#include <stdexcept>

#include "sensor/ErrorTexts.h"

namespace orvvrx
{

namespace
{

using K = CommandKind;
using U = UnitFamily;

// Leaves range, unit, choices, keptByReset and cost at their defaults, so a command costs 1 unless
// its builder says otherwise. The table calls it directly where no other builder fits, as for
// *OPC, which is of kind Query and yet settable.
CommandEntry entry(const char* pattern, int64_t group, int64_t param, CommandKind kind,
                   bool settable, bool queryable)
{
    CommandEntry result;
    result.pattern = pattern;
    result.group = group;
    result.param = param;
    result.kind = kind;
    result.settable = settable;
    result.queryable = queryable;
    return result;
}

CommandEntry action(const char* pattern, int64_t group, int64_t param, int64_t cost = 1)
{
    CommandEntry result = entry(pattern, group, param, K::Action, true, false);
    result.cost = cost;
    return result;
}

CommandEntry query(const char* pattern, int64_t group, int64_t param, int64_t cost = 1)
{
    CommandEntry result = entry(pattern, group, param, K::Query, false, true);
    result.cost = cost;
    return result;
}

CommandEntry real(const char* pattern, int64_t group, int64_t param, Range range, UnitFamily unit)
{
    CommandEntry result = entry(pattern, group, param, K::Float, true, true);
    result.range = range;
    result.unit = unit;
    return result;
}

CommandEntry integer(const char* pattern, int64_t group, int64_t param, Range range)
{
    CommandEntry result = entry(pattern, group, param, K::Long, true, true);
    result.range = range;
    return result;
}

CommandEntry onOff(const char* pattern, int64_t group, int64_t param, bool on)
{
    CommandEntry result = entry(pattern, group, param, K::Bool, true, true);
    result.range = {0, 1, on ? 1.0 : 0.0};
    return result;
}

// The first choice is the *RST value.
CommandEntry choice(const char* pattern, int64_t group, int64_t param,
                    std::vector<const char*> choices)
{
    CommandEntry result = entry(pattern, group, param, K::Enum, true, true);
    // Values are indexes into choices: three names give 0 to 2. The size has to be read before the
    // vector is moved from below.
    result.range = {0, static_cast<double>(choices.size()) - 1, 0};
    result.choices = std::move(choices);
    return result;
}

// An 8-bit enable register of the status model.
CommandEntry enableRegister(const char* pattern, int64_t group, int64_t param)
{
    CommandEntry result = integer(pattern, group, param, {0, 255, 0});
    result.keptByReset = true;
    return result;
}

// The group and param numbers repeat those of the cmd constants in the header, so change both
// together: commandById throws for a constant that has no entry here. findCommand takes the first
// pattern that fits, so of two entries that accept the same header it never returns the later one.
std::vector<CommandEntry> makeTable()
{
    return {
        // Common commands and status reporting.
        action("*RST", 11, 1, 8),
        action("*TRG", 11, 2),
        query("*IDN", 11, 3),
        query("*TST", 11, 4, 10),
        action("*CLS", 11, 5),
        enableRegister("*ESE", 11, 6),
        query("*ESR", 11, 7),
        entry("*OPC", 11, 8, K::Query, true, true),
        enableRegister("*SRE", 11, 9),
        query("*STB", 11, 10),
        action("*WAI", 11, 11),
        // Measuring and triggering.
        action("ABORt#", 9, 1),
        onOff("INITiate#:CONTinuous", 9, 2, false),
        action("INITiate#:IMMediate", 9, 3),
        query("FETCh#[:SCALar][:POWer][:AVG]", 9, 4),
        query("READ#[:SCALar][:POWer][:AVG]", 9, 5),
        integer("TRIGger#:COUNt", 9, 7, {1, 1000, 1}),
        real("TRIGger#:DELay", 9, 8, {0, 10, 0}, U::Seconds),
        action("TRIGger#:IMMediate", 9, 11),
        real("TRIGger#:LEVel", 9, 12, {1e-7, 0.2, 1e-6}, U::Watt),
        // Calibration.
        entry("CALibration#:DATA", 1, 1, K::Block, true, true),
        choice("CALibration#:ZERO:AUTO", 1, 2, {"OFF", "ON", "ONCE"}),
        query("CALibration#:DATA:LENGth", 1, 3),
        // Sensing.
        query("SENSe#:BWIDth:VIDeo:LIST", 2, 2),
        query("SENSe#[:POWer][:AVG]:BUFFer:INFO", 2, 12),
        integer("SENSe#:AVERage:COUNt", 3, 1, {1, 65536, 4}),
        onOff("SENSe#:AVERage:COUNt:AUTO", 3, 2, false),
        onOff("SENSe#:AVERage[:STATe]", 3, 4, true),
        real("SENSe#:CORRection:OFFSet", 3, 6, {-100, 100, 0}, U::Decibel),
        real("SENSe#:FREQuency", 3, 9, {1e7, 1.8e10, 1e9}, U::Hertz),
        choice("SENSe#:FUNCtion", 3, 10, {"AVERage", "BURSt", "TIMeslot", "TRACe"}),
        integer("SENSe#:RANGe", 3, 12, {0, 2, 2}),
        real("SENSe#[:POWer][:AVG]:APERture", 4, 1, {1e-5, 1, 0.025}, U::Seconds),
        integer("SENSe#[:POWer][:AVG]:BUFFer:SIZE", 4, 2, {1, 1024, 8}),
        integer("SENSe#:SWEep:POINts", 7, 3, {1, 8192, 200}),
        real("SENSe#:SWEep:TIME", 7, 5, {1e-6, 1, 0.01}, U::Seconds),
        onOff("SENSe#:TRACe:MEASurement:STATe", 16, 1, false),
        choice("SENSe#:TRACe:MEASurement:ALGorithm", 16, 2, {"HISTogram", "INTegration", "PEAK"}),
        // System.
        query("SYSTem:INFO", 8, 1),
        query("SYSTem:MINPower", 8, 5),
        query("SYSTem:FEATures", 8, 10),
        query("SYSTem:LIMits", 8, 11),
        query("SYSTem:ERRor:CODE[:NEXT]", 20, 21),
        query("SYSTem:ERRor[:NEXT]", 20, 30),
        query("SYSTem:ERRor:COUNt", 20, 31),
        entry("SYSTem[:SENSor]:NAME", 20, 27, K::Text, true, true),
    };
}

struct PatternNode
{
    std::string mnemonic;
    bool optional;
    bool numbered; // takes a numeric suffix
};

// "SENSe#[:POWer]:FREQuency" -> SENSe (numbered), [POWer], FREQuency
std::vector<PatternNode> splitPattern(const std::string& pattern)
{
    std::vector<PatternNode> nodes;
    std::size_t pos = 0;
    while (pos < pattern.size())
    {
        // Brackets make just one node optional, so two optional nodes in a row need a pair each,
        // as in [:SCALar][:POWer]. The bracket is looked for before the colon because patterns put
        // the colon inside it.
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
               pattern[end] != ']' && pattern[end] != '#')
        {
            ++end;
        }
        PatternNode node{pattern.substr(pos, end - pos), optional, false};
        pos = end;
        if (pos < pattern.size() && pattern[pos] == '#')
        {
            node.numbered = true;
            ++pos;
        }
        if (pos < pattern.size() && pattern[pos] == ']')
        {
            ++pos;
        }
        nodes.push_back(std::move(node));
    }
    return nodes;
}

// A sensor of one channel: only suffix 1 (or none) names something.
bool matchNodes(const std::vector<PatternNode>& pattern, std::size_t p,
                const std::vector<std::string>& nodes, std::size_t n, bool& suffixOutOfRange)
{
    if (p == pattern.size())
    {
        // A pattern that ends too early is no match: for SYSTem:ERRor:COUNt the pattern
        // SYSTem:ERRor[:NEXT] is used up with COUNt left over, and the search goes on to the COUNt
        // entry.
        return n == nodes.size();
    }
    if (n < nodes.size())
    {
        int64_t suffix = 0;
        const std::string_view mnemonic = splitSuffix(nodes[n], suffix);
        const bool hasSuffix = mnemonic.size() < nodes[n].size();
        // A suffix on a node without '#' makes the node fail to match; it is not reported as out
        // of range.
        if ((!hasSuffix || pattern[p].numbered) && matchesMnemonic(mnemonic, pattern[p].mnemonic) &&
            matchNodes(pattern, p + 1, nodes, n + 1, suffixOutOfRange))
        {
            // Set only once the rest of the header has matched, so a path that fails leaves no
            // error behind. SENSe2:FREQuency thus still matches, with the flag set.
            suffixOutOfRange = suffixOutOfRange || (hasSuffix && suffix != 1);
            return true;
        }
    }
    // Skips an optional node without using up a header node: SENSe:APERture passes over [:POWer]
    // and [:AVG] and then meets APERture.
    return pattern[p].optional && matchNodes(pattern, p + 1, nodes, n, suffixOutOfRange);
}

struct CompiledTable
{
    std::vector<CommandEntry> entries = makeTable();
    // Parallel to entries: patterns[i] is the split form of entries[i].pattern, so both must keep
    // the same order and length.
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
    // Initialised once even if several threads arrive together, and left alive so that entries
    // stay usable during static destruction.
    static const CompiledTable* table = new CompiledTable;
    return *table;
}

} // namespace

const std::vector<CommandEntry>& commandTable()
{
    return compiled().entries;
}

// No match leaves entry null and error 0. A match with a suffix other than 1 sets both entry and
// error, so a non-null entry alone does not mean that the header was accepted.
CommandMatch findCommand(const std::vector<std::string>& nodes)
{
    const auto& table = compiled();
    for (std::size_t i = 0; i < table.entries.size(); ++i)
    {
        bool suffixOutOfRange = false;
        if (matchNodes(table.patterns[i], 0, nodes, 0, suffixOutOfRange))
        {
            CommandMatch match;
            match.entry = &table.entries[i];
            match.error = suffixOutOfRange ? code::kSuffixOutOfRange : 0;
            return match;
        }
    }
    return CommandMatch();
}

// Searches by the packed id, with the group in the low 8 bits and param above: INITiate:IMMediate
// is 9 | (3 << 8) = 777. Ids stay distinct only while groups are below 256.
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
