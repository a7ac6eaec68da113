#include "areas/CTrayUnLoader.h"

#include "core/Machine.h"
#include "core/NotBuiltYet.h"

int16_t CTrayUnLoader::StackCounts() {
    NOT_BUILT_YET();
    return 0;
}

int16_t CTrayUnLoader::MaxNumberOfTrays() {
    NOT_BUILT_YET();
    return 0;
}

vbool CTrayUnLoader::stopUnloader() {
    NOT_BUILT_YET();
    return VB_FALSE;
}

vbool CTrayUnLoader::resumeAfterStop() {
    NOT_BUILT_YET();
    return VB_FALSE;
}
