#pragma once
// The former name of ControlHelpers.h, for code written against it.
#include "core/windows/ControlHelpers.h"

namespace wparts = controls;
