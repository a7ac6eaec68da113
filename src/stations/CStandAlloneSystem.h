#pragma once
#include <string>

#include "core/Types.h"

class Machine;

// The tape output unit. The start window replaces it by a new one each time it loads.
class CStandAlloneSystem {
public:
    explicit CStandAlloneSystem(Machine& m);

    // The unit is in use; starts from the in-memory setting TapeOutputInstalled.
    vbool UnitUsed = 0;
    // The serial link to the unit's controller is used (setting TapeOutputPLCComm).
    vbool SerCommAvailable = 0;

    // The unit's error text, asked over the serial link; empty when the exchange failed.
    std::string getErrorDesc();
    // Sends one command over the serial link and returns the unit's reply.
    std::string sendCommand(const std::string& command);

private:
    Machine& m;
};
