#pragma once

// A data table ("dv.nez", "dv.nec", "dv.nei") of one record, damaged in each
// way the table reader must refuse, whatever its records hold.

#include <vector>

#include "Game/core/GameParts.h"

struct TDamagedTable {
    const char* what;
    std::vector<char> table;
};

inline std::vector<TDamagedTable> DamagedTables(const std::vector<char>& record) {
    const std::vector<char> whole = MakeDataTable({record});
    std::vector<TDamagedTable> cases = {
        {"count beyond the records", whole},
        {"record cut short", whole},
        {"bytes left over", whole},
        {"count only half there", {1, 0}},
    };
    cases[0].table[0] = 2;
    cases[1].table.pop_back();
    cases[2].table.push_back(0);
    return cases;
}
