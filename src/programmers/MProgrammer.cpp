#include "programmers/MProgrammer.h"

#include "core/Machine.h"

namespace mod {

void MProgrammer::vision_light_off() { m.Mquibo.port_bit(9, 4, 1); }

}  // namespace mod
