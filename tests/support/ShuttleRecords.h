#pragma once
#include <utility>

#include "core/PackageTable.h"

// Sample records of the transfer shuttle: 4000 steps per inch, 5 in/s; travel -0.2 .. 12 in;
// cups 1.5 in apart (the record's sign is ignored); get-chip 1.0 / 2.5, mark 4.0 / 5.5, park and
// send-chip 9.0 in.
inline void set_sample_shuttle_records(PackageTable& t) {
    for (auto [n, v] : {std::pair{238, 4000},
                        {239, 200000},
                        {240, 20000},
                        {241, 100000},
                        {242, 20000},
                        {243, 12000},
                        {244, -200},
                        {245, 0},
                        {235, -15000},
                        {236, 1000},
                        {237, 2500},
                        {246, 9000},
                        {247, 4000},
                        {248, 5500}})
        t.set(n, v);
}
