#include "core/Morvel.h"

#include "core/Machine.h"
#include "core/NotBuiltYet.h"

namespace mod {

int32_t Morvel::get_tick() const { return m.clock.tick(); }

void Morvel::read_ini_settings() { NOT_BUILT_YET(); }
void Morvel::check_configuration() { NOT_BUILT_YET(); }
void Morvel::test_directory_access(const std::string&) { NOT_BUILT_YET(); }

}  // namespace mod
