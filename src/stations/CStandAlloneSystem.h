#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "core/Types.h"

class CComm;
struct MachineStations;

// The tape output unit: a stand-alone machine that takes finished chips from shuttle cup 2 and
// packs them into tape. Three digital lines carry each hand-over; a serial host link to its
// controller answers status queries and free commands. The start window replaces the unit by
// a new one each time it loads.
class CStandAlloneSystem {
public:
    explicit CStandAlloneSystem(MachineStations& m);
    ~CStandAlloneSystem();
    CStandAlloneSystem(const CStandAlloneSystem&) = delete;
    CStandAlloneSystem& operator=(const CStandAlloneSystem&) = delete;

    // The unit is in use; starts from the in-memory setting TapeOutputInstalled.
    vbool UnitUsed = 0;
    // The serial link to the unit's controller is used (setting TapeOutputPLCComm).
    vbool SerCommAvailable = 0;
    // The reply to the last error query "?E", and to the last read of data memory 999.
    std::string ErrorDescriptionNo;
    std::string data_memory_reply;
    // Tape distances; nothing uses them.
    int16_t XDistance = 0;
    int16_t ZDistance() const { return 0; }
    void ZDistance(int16_t) {}
    int16_t z_distance() const { return z_distance_; }

    // The unit-ready (input 36) and unit-error (input 37) lines are active.
    vbool isReady();
    vbool hasError();
    // Output 67 on for true (-1) only, off for any other value.
    void PartReadyAtUnit(vbool v);
    vbool part_ready() const { return part_ready_; }

    // The controller's error code and its text, over the host link; empty without the link
    // or when the controller does not answer.
    std::string getErrorDesc();
    // One command (without its carriage return) and the controller's reply; empty when the
    // command holds a control character or the controller does not answer.
    std::string sendCommand(const std::string& UserCmd);
    // The text of a controller code; the whole text is compared, untrimmed.
    static std::string error_text(const std::string& text);
    // Reads the tape distances of the present job's ini file ([TapeOutput] TapeXDist, TapeZDist).
    void loadDataFromJobfile(const std::string& Jobfile);

    // Command texts of the host link.
    static constexpr const char* kStartCommunication = "CR\r";
    static constexpr const char* kEndCommunication = "CQ\r";
    static constexpr const char* kErrorQuery = "?E\r";
    static constexpr const char* kDataRead = "RD DM";

    std::unique_ptr<CComm> comm;

private:
    MachineStations& m;
    vbool part_ready_ = 0;
    int16_t z_distance_ = 0;
};
