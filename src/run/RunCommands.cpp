#include "core/Canvas.h"
#include "core/Machine.h"
#include "core/NotBuiltYet.h"
#include "run/ProductionLoop.h"

void ProductionLoop::Clear_Click() { NOT_BUILT_YET(); }
void ProductionLoop::SSCommand4_Click() { NOT_BUILT_YET(); }
void ProductionLoop::SSCommand5_Click(Canvas&) { NOT_BUILT_YET(); }
void ProductionLoop::SSCommand6_Click() { NOT_BUILT_YET(); }
void ProductionLoop::SSCommand81_Click() { NOT_BUILT_YET(); }
void ProductionLoop::SSRibbon1_Click(bool) { NOT_BUILT_YET(); }
