/*
 * Cuts a range of rows at the hidden ones and hands each stretch between them to VisitRows.
 */
#include "gui/ShownRows.h"

void VisitShownRows(const CResultRows& rows, size_t first, size_t last, const RowKindSet& hidden,
                    bool withChildren, bool dataTextOfValues,
                    const CTranscriptSource::RowVisitor& visit)
{
    if (hidden.none())
    {
        rows.VisitRows(first, last, withChildren, dataTextOfValues, visit);
        return;
    }
    // Runs of shown rows in one visit each.
    size_t row = first;
    // With rows 2 and 3 of [0, 6) hidden, the visits are [0, 2) and [4, 6).
    while (row < last)
    {
        while (row < last && hidden.test(rows.GetRowKind(row)))
        {
            ++row;
        }
        size_t end = row;
        while (end < last && !hidden.test(rows.GetRowKind(end)))
        {
            ++end;
        }
        // Hidden rows at the range's end leave an empty run, which is not visited.
        if (end > row)
        {
            rows.VisitRows(row, end, withChildren, dataTextOfValues, visit);
        }
        row = end;
    }
}
