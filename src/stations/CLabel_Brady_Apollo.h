#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/Types.h"
#include "stations/MarkerDriver.h"

class CLaserLoader;
struct MachineStations;

// The Brady labeller on the serial port ("BRADY_APOLLO"): prints the job's label text and
// applies each label on the shuttle with its own label cycle. The apply pulse goes out on
// output 76, the labeller's busy signal comes in on input 3.4; when it does not answer in time
// its status is asked over the port and shown to the operator.
class CLabel_Brady_Apollo : public MarkerDriver {
public:
    static constexpr const char* kName = "Brady Labeler";
    // The label layout sent to the labeller.
    static constexpr const char* kLayoutFile = "C:\\Label.PRN";
    // Longest wait for a whole status reply, unanswered requests
    // before the operator is told, and longest wait for one layout byte to leave the port.
    static constexpr int32_t kStatusReplyMs = 1000;
    static constexpr int kUnansweredRequests = 3;
    static constexpr int32_t kByteTimeoutMs = 1000;

    CLabel_Brady_Apollo(MachineStations& m, CLaserLoader& shuttle) : MarkerDriver(m, shuttle) {}

    std::string Name() const override { return kName; }
    // A step of its own label cycle; the label is on once the cycle confirmed it.
    MarkingStep marking_step() override;
    void abandon_marking() override;
    bool checks_label() const override { return true; }
    MarkerServicePages service_pages() const override { return MarkerServicePages::Subsystem; }
    void service_timer(std::string&) override {}

    // Prints the label text and sends the label layout; the job name is not used. 0. A missing
    // layout file (std::runtime_error) or a port failure (SerialPortError) reaches the caller.
    int16_t load_job(const std::string& job_name) override;
    // Sends the layout file to the labeller byte by byte; a byte that does not leave the port
    // in time ends the sending with a message.
    void send_label_file();
    // One step of the label cycle: 0 while busy, 2 when it has finished.
    int16_t run_label_system() override;
    // Entry index (0 to 2) of the apply-time table, ms; 0 for another index. Its own: no other
    // marker has the table.
    int32_t ApplyLabelTimeBrady(int16_t index) const;
    // The present label step.
    int16_t label_run_cycle() override;
    int16_t Max_LabelRetries() const override { return max_label_retries_; }
    void Max_LabelRetries(int16_t n) override { max_label_retries_ = n; }

    // Whether its label cycle has confirmed a label.
    vbool label_confirmed() const { return label_confirmed_; }
    // The last status reply and the message made of it.
    const std::string& status_reply() const { return reply_; }
    const std::string& status_message() const { return message_; }
    // The status message of a reply; empty when the reply is shorter than 2 characters.
    static std::string status_text(const std::string& reply);
    // The status reply in what has come since the request, without its line end, once it has
    // ended with a carriage return, a line feed or both; nothing before. A line feed ahead of
    // it is the rest of an earlier reply's line end.
    static std::optional<std::string> whole_status_reply(std::string_view collected);

private:
    // The label cycle's states, as kept in step_ (label_run_cycle).
    enum class LabelStep : int16_t {
        Begin = 0,        // the apply pulse starts once the doors are closed
        Pulse = 1,        // the apply pulse
        WaitBusy = 2,     // the labeller reports busy, or is asked for its status after a while
        AskStatus = 3,    // the status request
        StatusReply = 4,  // its reply, shown to the operator, or asked again
        WaitApplied = 5,  // until the labeller is no longer busy: the label is on
    };
    void go(LabelStep next) { step_ = static_cast<int16_t>(next); }
    void evaluate_status();
    void show_status();
    void finish_cycle();

    int16_t max_label_retries_ = 1;
    int16_t step_ = 0;
    int32_t stamp_ = 0;
    int32_t cycle_start_ = 0;
    int32_t request_time_ = 0;
    int16_t result_ = 0;
    vbool label_confirmed_ = VB_FALSE;
    int unanswered_ = 0;
    std::string reply_;
    std::string message_;
    std::array<int32_t, 3> apply_times_{};
};
