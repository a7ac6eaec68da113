#pragma once
#include <cstdint>

// What a programmer site answers, whether it holds one socket (CStdNok) or four (CFlashNok):
// callers reach every site through Machine::sites and rely on these members alone.
class ProgrammerSite {
public:
    virtual ~ProgrammerSite() = default;

    // Device status code of the socket (1..TotalDevice); reading PASS also stops the site's
    // programming clock.
    virtual int16_t Getstatus(int socket) = 0;
};
