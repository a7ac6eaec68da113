#include "areas/CTrayLoader.h"

#include "core/Machine.h"
#include "core/NotBuiltYet.h"

vbool CTrayLoader::stopLoader() {
    NOT_BUILT_YET();
    return VB_FALSE;
}

void CTrayLoader::resumeAfterStop() { NOT_BUILT_YET(); }
