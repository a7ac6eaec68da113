#pragma once
// The machine now stands on its own floor (machine/Machine.h); tests written before include it
// here by its old name. The program's sources never see this header.
#include "machine/Machine.h"
