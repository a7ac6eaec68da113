#pragma once

class Machine;

namespace mod {

// Context help of the windows.
class ContextIDs {
public:
    explicit ContextIDs(Machine& m) : m(m) {}

private:
    [[maybe_unused]] Machine& m;
};

}  // namespace mod
