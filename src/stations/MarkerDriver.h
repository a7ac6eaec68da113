#pragma once
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

class CLaserLoader;
struct MachineStations;

// A call on the marker driver that cannot be made: there is no driver, or the driver has no
// member of that name. The callers go on past it.
class MarkerDriverError : public std::runtime_error {
public:
    // The numbers the late-bound call reports.
    static constexpr int32_t kNoObject = 91;
    static constexpr int32_t kNoSuchMember = 438;

    MarkerDriverError(int32_t number, const std::string& text) : std::runtime_error(text), number(number) {}
    int32_t number;
};

// One step of marking the chip under the marker head, as the shuttle cycle sees it.
struct MarkingStep {
    int16_t result = 0;   // the marker's answer: 0 while it works on the chip
    bool held = false;    // the laser-filter check held the marking: no marker was asked
    bool marked = false;  // the chip counts as marked or labelled from this step on
};

// How the marker service window shows a marker beside its shuttle page.
enum class MarkerServicePages : uint8_t {
    TaskFile,        // every page; the marker's task file and Load Task; no send-chip position
    Subsystem,       // the subsystem page with editable label retries; no task file
    LabelerControl,  // the labeller's control page instead of the subsystem page
};

// The marker service window's Print/Apply and Busy lamps, on or off, as a driver shows them.
struct MarkerServiceLamps {
    bool print_apply = false;
    bool busy = false;
};

// A marker driver on the shuttle. The pure members are what the shuttle cycle and the marker
// service window ask of every marker. The axis members are common and a driver that does more
// around a move overrides them. The other members exist only on some drivers: the rest fail
// the call (MarkerDriverError 438) as a call by member name does.
class MarkerDriver {
public:
    MarkerDriver(MachineStations& m, CLaserLoader& shuttle) : m(m), shuttle_(shuttle) {}
    virtual ~MarkerDriver() = default;
    MarkerDriver(const MarkerDriver&) = delete;
    MarkerDriver& operator=(const MarkerDriver&) = delete;
    MarkerDriver(MarkerDriver&&) = delete;
    MarkerDriver& operator=(MarkerDriver&&) = delete;

    virtual std::string Name() const = 0;
    // One step of marking or labelling the chip under the marker head; it never waits.
    virtual MarkingStep marking_step() = 0;
    // The marked chip goes past the label sensor, when one is set.
    virtual bool checks_label() const = 0;
    virtual MarkerServicePages service_pages() const = 0;
    // Each tick of the marker service window's timer: the marker's state into its state field.
    virtual void service_timer(std::string& state) = 0;
    // The marker service window's lamps; a driver with no signals to show leaves them off.
    virtual MarkerServiceLamps service_lamps() const { return {}; }

    // One homing step that always homes afresh; non-zero when done.
    virtual int16_t LaserPerform_home();
    // Moves by distance and returns once there, letting no window message in. Always 0.
    virtual int16_t MoveRelative(double distance);
    // Moves to the position, processing window messages; true once there.
    virtual int16_t moveto(double position);
    // One step of the move: 0 while moving, 1 when the shuttle stands at the position.
    virtual int16_t move(double position);

    // A marking left part-way (the marking test ended by Exit): the marker's request goes off
    // and the next marking begins afresh.
    virtual void abandon_marking() {}

    virtual int16_t load_job(const std::string& job_name);
    virtual int16_t mark_chip();
    virtual int16_t mark_chip_done();
    virtual int16_t Max_LabelRetries() const;
    virtual void Max_LabelRetries(int16_t n);
    virtual int16_t run_label_system();
    virtual int16_t label_run_cycle();
    virtual void RefreshIndicators();

protected:
    // The shuttle's mark_chip as one marking step: the laser-filter check, then this driver's
    // mark_chip.
    MarkingStep shuttle_marking();
    [[noreturn]] void no_member(const char* member) const;

    MachineStations& m;
    CLaserLoader& shuttle_;
};

// The shuttle's one marker driver, or nothing. A call while it holds nothing fails as a call
// on nothing does (MarkerDriverError 91); what every marker is asked has an answer for nothing
// too.
class MarkerDriverSlot {
public:
    bool is_nothing() const { return !held_; }
    void reset() { held_.reset(); }
    template <class D, class... Args>
    D& emplace(Args&&... args) {
        held_.reset();
        auto d = std::make_unique<D>(std::forward<Args>(args)...);
        D& made = *d;
        held_ = std::move(d);
        return made;
    }
    // The held driver when it is of class D, else null.
    template <class D>
    D* get() {
        return dynamic_cast<D*>(held_.get());
    }
    // The held driver; nothing fails the call of the member.
    MarkerDriver& driver(const char* member);

    std::string Name() { return driver("Name").Name(); }
    int16_t load_job(const std::string& job_name) { return driver("load_job").load_job(job_name); }
    int16_t mark_chip() { return driver("mark_chip").mark_chip(); }
    int16_t mark_chip_done() { return driver("mark_chip_done").mark_chip_done(); }
    int16_t LaserPerform_home() { return driver("LaserPerform_home").LaserPerform_home(); }
    int16_t MoveRelative(double distance) { return driver("MoveRelative").MoveRelative(distance); }
    int16_t moveto(double position) { return driver("moveto").moveto(position); }
    int16_t move(double position) { return driver("move").move(position); }
    int16_t Max_LabelRetries() { return driver("Max_LabelRetries").Max_LabelRetries(); }
    void Max_LabelRetries(int16_t n) { driver("Max_LabelRetries").Max_LabelRetries(n); }
    int16_t run_label_system() { return driver("run_label_system").run_label_system(); }
    int16_t label_run_cycle() { return driver("label_run_cycle").label_run_cycle(); }
    void RefreshIndicators() { driver("RefreshIndicators").RefreshIndicators(); }
    MarkingStep marking_step() { return driver("marking_step").marking_step(); }
    void abandon_marking() {
        if (held_) held_->abandon_marking();
    }

    // Without a driver: no label check, every service page, no state and no lamps to show.
    bool checks_label() const { return held_ && held_->checks_label(); }
    MarkerServicePages service_pages() const { return held_ ? held_->service_pages() : MarkerServicePages::TaskFile; }
    void service_timer(std::string& state) {
        if (held_) held_->service_timer(state);
    }
    MarkerServiceLamps service_lamps() const { return held_ ? held_->service_lamps() : MarkerServiceLamps{}; }

private:
    std::unique_ptr<MarkerDriver> held_;
};
