#include "gui/ResultSearch.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>

#include "data/SensorData.h"
#include "gui/CommandNames.h"

namespace
{

// Rows searched between two looks at the cancel flag.
constexpr size_t kRowsBetweenCancelLooks = 1024;

// The texts a kind of cell can show, written as a small regular expression:
// bytes, [classes] with ranges, (alternatives|...), and ? * + {n} {n,} {n,m}
// after an item; a backslash takes the next byte as it is. Made into an
// automaton that tells whether a query can occur in any such text at all, so
// that a cell whose text cannot hold the query is never made.
class CTextShape
{
public:
    explicit CTextShape(const std::string& pattern) : m_pattern(pattern)
    {
        size_t at = 0;
        const Fragment whole = Alternatives(at);
        Patch(whole.holes, Add(State{kEnd, -1, -1}));
    }

    // Whether some text of this shape holds the matcher's text.
    bool CanHold(const CSearchMatcher& matcher) const
    {
        const std::string& text = matcher.GetText();
        if (text.empty())
        {
            return false;
        }
        // A class takes a query byte when one of its bytes folds to it.
        std::vector<std::array<bool, 256>> folded(m_classes.size());
        for (size_t index = 0; index < m_classes.size(); ++index)
        {
            folded[index].fill(false);
            for (unsigned byte = 0; byte < 256; ++byte)
            {
                if (m_classes[index][byte])
                {
                    folded[index][matcher.Fold(static_cast<uint8_t>(byte))] = true;
                }
            }
        }
        // The query may begin anywhere in a text: every state is a start, and
        // every state leads on to the end of some text.
        std::vector<char> current(m_states.size(), 1);
        std::vector<char> next(m_states.size());
        for (const char byte : text)
        {
            std::fill(next.begin(), next.end(), 0);
            bool any = false;
            for (size_t state = 0; state < m_states.size(); ++state)
            {
                const State& step = m_states[state];
                if (current[state] && step.what >= 0 &&
                    folded[step.what][static_cast<uint8_t>(byte)])
                {
                    Close(next, step.out);
                    any = true;
                }
            }
            if (!any)
            {
                return false;
            }
            current.swap(next);
        }
        return true;
    }

private:
    // A state takes a byte of class what on to out, or (kSplit) leads on to
    // out and out2 without one; kEnd ends a text.
    static constexpr int kSplit = -1;
    static constexpr int kEnd = -2;
    struct State
    {
        int what;
        int out;
        int out2;
    };
    // A way out of a fragment still to be led somewhere: a state's out, or
    // its out2.
    struct Hole
    {
        int state;
        bool second;
    };
    struct Fragment
    {
        int start;
        std::vector<Hole> holes;
    };

    int Add(const State& state)
    {
        m_states.push_back(state);
        return static_cast<int>(m_states.size() - 1);
    }

    void Patch(const std::vector<Hole>& holes, int target)
    {
        for (const Hole& hole : holes)
        {
            (hole.second ? m_states[hole.state].out2 : m_states[hole.state].out) = target;
        }
    }

    void Close(std::vector<char>& states, int state) const
    {
        if (state < 0 || states[state])
        {
            return;
        }
        states[state] = 1;
        if (m_states[state].what == kSplit)
        {
            Close(states, m_states[state].out);
            Close(states, m_states[state].out2);
        }
    }

    Fragment Empty()
    {
        const int state = Add(State{kSplit, -1, -1});
        return Fragment{state, {Hole{state, false}}};
    }

    Fragment Concat(Fragment first, Fragment second)
    {
        Patch(first.holes, second.start);
        return Fragment{first.start, std::move(second.holes)};
    }

    Fragment Either(Fragment first, Fragment second)
    {
        const int state = Add(State{kSplit, first.start, second.start});
        first.holes.insert(first.holes.end(), second.holes.begin(), second.holes.end());
        return Fragment{state, std::move(first.holes)};
    }

    Fragment Optional(Fragment item)
    {
        const int state = Add(State{kSplit, item.start, -1});
        item.holes.push_back(Hole{state, true});
        return Fragment{state, std::move(item.holes)};
    }

    Fragment Repeated(Fragment item)
    {
        const int state = Add(State{kSplit, item.start, -1});
        Patch(item.holes, state);
        return Fragment{state, {Hole{state, true}}};
    }

    Fragment Alternatives(size_t& at)
    {
        Fragment result = Sequence(at);
        while (at < m_pattern.size() && m_pattern[at] == '|')
        {
            ++at;
            result = Either(std::move(result), Sequence(at));
        }
        return result;
    }

    Fragment Sequence(size_t& at)
    {
        Fragment result = Empty();
        while (at < m_pattern.size() && m_pattern[at] != '|' && m_pattern[at] != ')')
        {
            result = Concat(std::move(result), Item(at));
        }
        return result;
    }

    Fragment Item(size_t& at)
    {
        const size_t itemStart = at;
        Fragment atom = Atom(at);
        if (at >= m_pattern.size())
        {
            return atom;
        }
        size_t least = 1;
        size_t most = 1;
        bool unbounded = false;
        switch (m_pattern[at])
        {
        case '?':
            ++at;
            return Optional(std::move(atom));
        case '*':
            ++at;
            return Repeated(std::move(atom));
        case '+':
            ++at;
            return Concat(std::move(atom), Repeated(Copy(itemStart)));
        case '{':
            ++at;
            least = Number(at);
            most = least;
            if (at < m_pattern.size() && m_pattern[at] == ',')
            {
                ++at;
                unbounded = at < m_pattern.size() && m_pattern[at] == '}';
                most = unbounded ? least : Number(at);
            }
            ++at;
            break;
        default:
            return atom;
        }
        // The atom's copies are made from its text again: each needs states
        // of its own.
        Fragment result = Empty();
        for (size_t copy = 0; copy < least; ++copy)
        {
            result = Concat(std::move(result), copy == 0 ? std::move(atom) : Copy(itemStart));
        }
        for (size_t copy = least; copy < most; ++copy)
        {
            result =
                Concat(std::move(result), Optional(copy == 0 ? std::move(atom) : Copy(itemStart)));
        }
        if (unbounded)
        {
            result =
                Concat(std::move(result), Repeated(least == 0 ? std::move(atom) : Copy(itemStart)));
        }
        return result;
    }

    Fragment Copy(size_t itemStart) { return Atom(itemStart); }

    size_t Number(size_t& at) const
    {
        size_t number = 0;
        while (at < m_pattern.size() && m_pattern[at] >= '0' && m_pattern[at] <= '9')
        {
            number = number * 10 + static_cast<size_t>(m_pattern[at++] - '0');
        }
        return number;
    }

    Fragment Atom(size_t& at)
    {
        std::array<bool, 256> bytes{};
        const char first = m_pattern[at++];
        if (first == '(')
        {
            Fragment inner = Alternatives(at);
            ++at;
            return inner;
        }
        if (first == '[')
        {
            while (at < m_pattern.size() && m_pattern[at] != ']')
            {
                const uint8_t low = static_cast<uint8_t>(m_pattern[at++]);
                uint8_t high = low;
                if (at + 1 < m_pattern.size() && m_pattern[at] == '-' && m_pattern[at + 1] != ']')
                {
                    high = static_cast<uint8_t>(m_pattern[at + 1]);
                    at += 2;
                }
                for (unsigned byte = low; byte <= high; ++byte)
                {
                    bytes[byte] = true;
                }
            }
            ++at;
        }
        else
        {
            const char byte = first == '\\' ? m_pattern[at++] : first;
            bytes[static_cast<uint8_t>(byte)] = true;
        }
        m_classes.push_back(bytes);
        const int state = Add(State{static_cast<int>(m_classes.size() - 1), -1, -1});
        return Fragment{state, {Hole{state, false}}};
    }

    const std::string m_pattern;
    std::vector<State> m_states;
    std::vector<std::array<bool, 256>> m_classes;
};

// The numbers' texts as the list writes them (DataText, AppendTimeText and
// the children's index), named in the shapes below by these marks.
const std::map<char, std::string>& NumberShapes()
{
    static const std::map<char, std::string> shapes = {
        // "%e" of a float: a digit, the point, six digits and the exponent.
        {'f', "(-?([0-9][.][0-9]{6}e[-+][0-9]{2,3}|inf|nan))"},
        {'x', "(0x[0-9a-f]{8,16})"},
        {'d', "(-?[0-9]+)"},
        {'t', "(-?[0-9]{2,}:[0-9]{2}:[0-9]{2}:[0-9]{3})"},
    };
    return shapes;
}

std::string Expanded(const char* shape)
{
    std::string pattern;
    for (const char* at = shape; *at != '\0'; ++at)
    {
        if (at[0] == '%' && at[1] != '\0')
        {
            pattern += NumberShapes().at(*++at);
        }
        else
        {
            pattern += *at;
        }
    }
    return pattern;
}

// Any text at all: the cell is made and scanned.
constexpr const char* kAnyText = nullptr;
constexpr const char kNoText[] = "";

// The Data cell of a kind's rows and of its children, where it has any.
// Kinds not listed keep the Data text they came with (sends, errors, codes
// beyond the known ones) and have no children.
struct KindCells
{
    std::vector<uint8_t> kinds;
    const char* data;
    bool children;
    const char* childData;
};

const std::vector<KindCells>& KindCellTable()
{
    static const std::vector<KindCells> table = {
        {{SDT_CMD_ACK}, kNoText, false, kNoText},
        {{SDT_STRING}, kAnyText, true, kAnyText},
        {{SDT_RESULT, SDT_FLOAT_LIMIT}, "%f; %f; %f", false, kNoText},
        {{SDT_FLOAT_PARAM}, "%f", false, kNoText},
        {{SDT_RESULT_ARRAY}, "Array\\[%d\\]", true, "%f"},
        {{SDT_AUX_RESULT_ARRAY}, "Array\\[%d\\]", true, "%f; %f; %f"},
        {{SDT_ENUM_PARAM, SDT_FEATURE}, "%x", false, kNoText},
        {{SDT_LONG_PARAM}, "%d", false, kNoText},
        {{SDT_ENUM_LIMIT}, "%x; %x", false, kNoText},
        {{SDT_LONG_LIMIT}, "%x; %x; %x", false, kNoText},
        {{SDT_BIN_BLOCK}, "Binblock\\[%d\\]", false, kNoText},
    };
    return table;
}

// Which cells of a kind's rows are made for a query.
struct KindPlan
{
    bool searched = false;
    // Own cells to make and scan, a bit per column; the Type cell is not
    // among them.
    unsigned ownColumns = 0;
    // The Type cell follows from the kind alone: scanned for the kind's first
    // row, -1 until then.
    int typeHolds = -1;
    bool childTime = false;
    bool childData = false;
};

class CPlanner
{
public:
    explicit CPlanner(const CSearchMatcher& matcher) : m_matcher(matcher)
    {
        for (const CommandNameEntry* entry = g_commandNames; entry->name != nullptr; ++entry)
        {
            m_commandHolds =
                m_commandHolds || matcher.Matches(entry->name, std::strlen(entry->name));
        }
    }

    std::array<KindPlan, 256> Plans(const RowKindSet& kinds)
    {
        std::array<KindPlan, 256> plans;
        for (unsigned kind = 0; kind < 256; ++kind)
        {
            if (!kinds.test(kind))
            {
                continue;
            }
            KindPlan& plan = plans[kind];
            plan.searched = true;
            const KindCells* cells = nullptr;
            for (const KindCells& entry : KindCellTable())
            {
                if (std::find(entry.kinds.begin(), entry.kinds.end(), kind) != entry.kinds.end())
                {
                    cells = &entry;
                }
            }
            const bool dataHolds = cells == nullptr || CanHold(cells->data);
            plan.ownColumns = dataHolds ? 1u << COLUMN_DATA : 0;
            if (kind == ResultArena::kNoteKind)
            {
                // A note has its Data text only.
                plan.typeHolds = 0;
                continue;
            }
            const std::pair<unsigned, bool> others[] = {
                {COLUMN_TIME, CanHold("%t")},
                {COLUMN_GROUP_PARAM, CanHold("%d/%d")},
                {COLUMN_COMMAND, m_commandHolds},
            };
            for (const auto& [column, holds] : others)
            {
                plan.ownColumns |= holds ? 1u << column : 0;
            }
            if (cells != nullptr && cells->children)
            {
                plan.childTime = CanHold("%d:");
                plan.childData = CanHold(cells->childData);
            }
        }
        return plans;
    }

private:
    bool CanHold(const char* shape)
    {
        if (shape == kAnyText)
        {
            return true;
        }
        if (*shape == '\0')
        {
            return false;
        }
        const auto known = m_canHold.find(shape);
        if (known != m_canHold.end())
        {
            return known->second;
        }
        const bool holds = CTextShape(Expanded(shape)).CanHold(m_matcher);
        m_canHold.emplace(shape, holds);
        return holds;
    }

    const CSearchMatcher& m_matcher;
    bool m_commandHolds = false;
    std::map<std::string, bool> m_canHold;
};

} // namespace

CSearchMatcher::CSearchMatcher(const std::string& text, bool matchCase) : m_matchCase(matchCase)
{
    for (unsigned byte = 0; byte < 256; ++byte)
    {
        const bool upper = byte >= 'A' && byte <= 'Z';
        m_fold[byte] = static_cast<uint8_t>(!matchCase && upper ? byte - 'A' + 'a' : byte);
    }
    for (const char byte : text)
    {
        m_text += static_cast<char>(m_fold[static_cast<uint8_t>(byte)]);
    }
    const size_t length = m_text.size();
    const uint32_t longest = static_cast<uint32_t>(std::min<size_t>(length, UINT32_MAX));
    std::fill(std::begin(m_shift), std::end(m_shift), longest);
    for (size_t index = 0; index + 1 < length; ++index)
    {
        m_shift[static_cast<uint8_t>(m_text[index])] =
            static_cast<uint32_t>(std::min<size_t>(length - 1 - index, UINT32_MAX));
    }
}

template <bool Folded> bool CSearchMatcher::Scan(const uint8_t* data, size_t size) const
{
    const size_t length = m_text.size();
    const auto* text = reinterpret_cast<const uint8_t*>(m_text.data());
    const uint8_t lastByte = text[length - 1];
    for (size_t end = length - 1; end < size;)
    {
        const uint8_t byte = Folded ? m_fold[data[end]] : data[end];
        if (byte == lastByte)
        {
            const uint8_t* start = data + end + 1 - length;
            size_t index = 0;
            while (index + 1 < length &&
                   (Folded ? m_fold[start[index]] : start[index]) == text[index])
            {
                ++index;
            }
            if (index + 1 == length)
            {
                return true;
            }
        }
        end += m_shift[byte];
    }
    return false;
}

bool CSearchMatcher::Matches(const char* data, size_t size) const
{
    if (m_text.empty() || size < m_text.size())
    {
        return false;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(data);
    return m_matchCase ? Scan<false>(bytes, size) : Scan<true>(bytes, size);
}

void FindInRows(const CResultRows& rows, size_t first, size_t last, uint64_t firstNumber,
                const SearchQuery& query, std::vector<SearchMatch>& out,
                const std::atomic<bool>& cancel)
{
    if (query.text.empty())
    {
        return;
    }
    const CSearchMatcher matcher(query.text, query.matchCase);
    std::array<KindPlan, 256> plans = CPlanner(matcher).Plans(query.kinds);
    std::string cell;
    auto holds = [&](size_t row, int64_t child, unsigned column)
    {
        cell.clear();
        rows.AppendText(cell, row, child, column);
        return matcher.Matches(cell);
    };
    // The cheaper cells first: a row that matches in one makes no more.
    static constexpr unsigned kOwnOrder[] = {COLUMN_COMMAND, COLUMN_GROUP_PARAM, COLUMN_TIME,
                                             COLUMN_DATA};
    last = std::min(last, rows.GetRowCount());
    for (size_t row = first; row < last; ++row)
    {
        if ((row - first) % kRowsBetweenCancelLooks == 0 && cancel.load(std::memory_order_relaxed))
        {
            return;
        }
        KindPlan& plan = plans[rows.GetRowKind(row)];
        if (!plan.searched)
        {
            continue;
        }
        if (plan.typeHolds < 0)
        {
            plan.typeHolds = holds(row, CResultRows::OWN_ROW, COLUMN_TYPE) ? 1 : 0;
        }
        bool found = plan.typeHolds > 0;
        for (const unsigned column : kOwnOrder)
        {
            found = found || ((plan.ownColumns & (1u << column)) != 0 &&
                              holds(row, CResultRows::OWN_ROW, column));
        }
        const uint64_t number = firstNumber + (row - first);
        if (found)
        {
            out.push_back(SearchMatch{number, CResultRows::OWN_ROW});
        }
        if (!plan.childTime && !plan.childData)
        {
            continue;
        }
        const int64_t children = static_cast<int64_t>(rows.GetChildCount(row));
        for (int64_t child = 0; child < children; ++child)
        {
            if ((plan.childTime && holds(row, child, COLUMN_TIME)) ||
                (plan.childData && holds(row, child, COLUMN_DATA)))
            {
                out.push_back(SearchMatch{number, child});
            }
        }
    }
}
