// The rows a filtered view shows, for a copy or a save of that view: the
// rows whose kinds are hidden are passed over, children and all.
#pragma once

#include <memory>

#include "gui/ResultRows.h"
#include "gui/RowTypes.h"

// Visits the rows [first, last) of rows that are not hidden, as VisitRows does.
void VisitShownRows(const CResultRows& rows, size_t first, size_t last, const RowKindSet& hidden,
                    bool withChildren, bool dataTextOfValues,
                    const CTranscriptSource::RowVisitor& visit);

// A snapshot seen through the filter, for a save on a thread of its own.
class CShownRows : public CTranscriptSource
{
public:
    CShownRows(std::unique_ptr<CResultRows> rows, const RowKindSet& hidden)
        : m_rows(std::move(rows)), m_hidden(hidden)
    {
    }
    // All of the snapshot's rows: the hidden ones are visited as none.
    size_t GetRowCount() const override { return m_rows->GetRowCount(); }
    void VisitRows(size_t first, size_t last, bool withChildren, bool dataTextOfValues,
                   const RowVisitor& visit) const override
    {
        VisitShownRows(*m_rows, first, last, m_hidden, withChildren, dataTextOfValues, visit);
    }

private:
    std::unique_ptr<CResultRows> m_rows;
    RowKindSet m_hidden;
};
