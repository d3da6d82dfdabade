// Appends COUNT whole entries (a before and an after line each) to JOURNAL, as one program
// among several sharing it, rotating it past ROTATE bytes when given:
// journal_appender JOURNAL COUNT [ROTATE]
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

#include "journal/Journal.h"

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) return 2;
    try {
        const int count = std::atoi(argv[2]);
        const std::uint64_t rotate = argc == 4 ? std::strtoull(argv[3], nullptr, 10) : 0;
        for (int i = 0; i < count; ++i) {
            telk::JournalBefore before = telk::NewJournalBefore("journal_appender", "program");
            // Long enough that a line needs more than one small write to land.
            before.model = std::string(3000, 'M');
            before.resource = "VXI0::17::INSTR";
            telk::AppendBefore(argv[1], before, rotate);
            telk::JournalAfter after = telk::NewJournalAfter(before.id);
            after.result = "PASS";
            telk::AppendAfter(argv[1], after, rotate);
        }
    } catch (const std::exception& error) {
        std::cerr << error.what() << '\n';
        return 1;
    }
    return 0;
}
