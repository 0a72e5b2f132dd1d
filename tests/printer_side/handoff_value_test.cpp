// The hand-off value's name, which the printer side writes and the agent
// reads by the one rule in core/handoff_value_name.h.
#include <gtest/gtest.h>

#include "printer_side/handoff_value.h"

TEST(HandOffValueNameTest, NamesTheValueForEachKind)
{
    struct Case {
        JobKind kind;
        bool legacyNaming;
        const wchar_t* name;
    } cases[] = {
        {kPersonalJob, false, L"alice"},
        {kSharedJob, false, L"Shared"},
        {kSystemJob, false, L"SYSTEM"},
        {kPersonalJob, true, L"Print Job"},
        {kSharedJob, true, L"Print Job"},
        {kSystemJob, true, L"SYSTEM"},  // "SYSTEM" whatever the naming: the agent's fallback
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << (c.legacyNaming ? ", legacy naming" : ""));
        EXPECT_STREQ(c.name, HandOffValueName(c.kind, c.legacyNaming, L"alice"));
    }
}
