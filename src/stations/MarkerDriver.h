#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "stations/CLabel_Brady_Apollo.h"
#include "stations/CLabel_MR.h"
#include "stations/CLabel_Pro_Automation.h"
#include "stations/CLaser_Lasermark.h"
#include "stations/CLaser_RofinSinar.h"
#include "stations/CLaser_Synrad.h"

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

// The shuttle's marker driver, held by value: one of six classes with no common base, or
// nothing. Callers reach a member by its name; a driver without it fails the call with
// MarkerDriverError rather than doing something else.
class MarkerDriver {
public:
    using Held = std::variant<std::monostate, CLabel_MR, CLabel_Brady_Apollo, CLaser_Lasermark, CLaser_Synrad,
                              CLaser_RofinSinar, CLabel_Pro_Automation>;

    MarkerDriver() = default;
    MarkerDriver(const MarkerDriver&) = delete;
    MarkerDriver& operator=(const MarkerDriver&) = delete;

    bool is_nothing() const { return std::holds_alternative<std::monostate>(held_); }
    void reset() { held_.emplace<std::monostate>(); }
    template <class D, class... Args>
    D& emplace(Args&&... args) {
        return held_.emplace<D>(std::forward<Args>(args)...);
    }
    // The held driver when it is of class D, else null.
    template <class D>
    D* get() {
        return std::get_if<D>(&held_);
    }

    // Members by name (the union of what the drivers offer).
    std::string Name();
    int16_t load_job(const std::string& job_name);
    int16_t mark_chip();
    int16_t mark_chip_done();
    int16_t LaserPerform_home();
    int16_t MoveRelative(double distance);
    int16_t moveto(double position);
    int16_t move(double position);
    int16_t Max_LabelRetries();
    void Max_LabelRetries(int16_t n);
    int16_t run_label_system();
    int32_t ApplyLabelTimeBrady(int16_t index);
    int16_t label_run_cycle();
    void RefreshIndicators();

private:
    // Calls f on the held driver when f can be called on it; otherwise fails as a late-bound
    // call does. f's return type must name the member (-> decltype(d.member(...))) so that a
    // driver without the member is told apart.
    template <class R, class F>
    R call(const char* member, F&& f) {
        return std::visit(
            [&](auto& d) -> R {
                using D = std::decay_t<decltype(d)>;
                if constexpr (std::is_same_v<D, std::monostate>) {
                    throw MarkerDriverError(MarkerDriverError::kNoObject,
                                            std::string("LaserSystem is nothing: no marker driver for ") + member);
                } else if constexpr (std::is_invocable_v<F&, D&>) {
                    if constexpr (std::is_void_v<R>)
                        f(d);
                    else
                        return static_cast<R>(f(d));
                } else {
                    throw MarkerDriverError(MarkerDriverError::kNoSuchMember,
                                            std::string(D::kName) + " has no member " + member);
                }
            },
            held_);
    }

    Held held_;
};
