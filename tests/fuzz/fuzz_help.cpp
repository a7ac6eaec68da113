// The help file: any text parsed without harm; every topic is found by its number, the first
// page of a number counting.
#include "FuzzSupport.h"
#include "platform/HelpFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const HelpFile help = HelpFile::parse(fuzz::text(data, size));
    for (const HelpTopic& t : help.topics) {
        const HelpTopic* found = help.find(t.number);
        FUZZ_CHECK(found != nullptr && found->number == t.number);
    }
    return 0;
}
