#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AxisFixture.h"
#include "motion_io/Cservor.h"
#include "ScriptedSerialPeer.h"
#include "ShuttleRecords.h"
#include "stations/CLaserLoader.h"

// The transfer shuttle over sample shuttle records, on the simulated card and board or in
// hardware simulation, with a scripted device on the serial port COM2.
class ShuttleTest : public AxisTest {
protected:
    ShuttleTest() {
        set_sample_shuttle_records(m().PackageTable);
        m().setup.MSComm1.backend = &peer;
    }
    // The port's line refers to the peer, which goes first.
    ~ShuttleTest() override { m().setup.MSComm1.PortOpen(false); }

    // The shuttle as the machine objects' creation makes it, with the driver of the code.
    CLaserLoader& create(int32_t marker_code) {
        m().settings.marker_system_code = marker_code;
        m().shuttle = std::make_unique<CLaserLoader>(m());
        m().shuttle->SetMarkerType(marker_code);
        return *m().shuttle;
    }
    CLaserLoader& shuttle() { return *m().shuttle; }
    Cservor& axis() { return *m().shuttle->LaserLoader_Motor; }

    // COM2 opened as the set-up window opens it for the serial marker systems.
    void open_port() {
        SerialPort& p = m().setup.MSComm1;
        p.CommPort(2);
        p.Settings("9600,N,8,1");
        p.InputLen(0);
        p.PortOpen(true);
        p.RTSEnable(true);
    }

    // Steps a polled move until it reports non-zero, as the shuttle cycle does; the calls.
    int run_move(double target, int max_calls = 200000) {
        return run([&] { return shuttle().move(target); }, max_calls);
    }

    // An output of the board is on (its line low).
    bool on(int16_t point) { return !board.line_high(point); }

    // Shuttle targets the card was sent to, in inches (4000 steps per inch).
    std::vector<double> shuttle_targets() {
        std::vector<double> out;
        for (const auto& c : card.calls_of("start_move", 6)) out.push_back(c.args.at(0) / 4000.0);
        return out;
    }

    ScriptedSerialPeer peer{clock, 2};
};
