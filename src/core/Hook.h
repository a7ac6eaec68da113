#pragma once
#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

// A callback through which a lower floor reaches a higher one, installed by the higher floor
// when the machine is made, or by the windows where the logic opens one. A hook that nobody
// installed is a wiring fault: the machine's creation looks for it (installed()), the test of
// the program's wiring looks for the windows' ones, and a call that still reaches it takes the
// fallback, which for a safety hook is the safe answer, or otherwise fails loudly, naming the
// hook. Headless, the logic asks installed() before it opens a window.
template <class Signature>
class Hook;

template <class R, class... Args>
class Hook<R(Args...)> {
public:
    // Without a fallback a call before installation throws std::logic_error.
    explicit Hook(const char* name) : name_(name) {}
    Hook(const char* name, std::function<R(Args...)> fallback) : name_(name), fallback_(std::move(fallback)) {}

    template <class F>
    requires(!std::is_same_v<std::decay_t<F>, Hook> && std::is_invocable_r_v<R, F&, Args...>) Hook& operator=(F&& f) {
        installed_ = std::forward<F>(f);
        return *this;
    }
    // Back to not installed.
    void reset() { installed_ = nullptr; }
    Hook& operator=(std::nullptr_t) {
        reset();
        return *this;
    }

    R operator()(Args... args) const {
        if (installed_) return installed_(std::forward<Args>(args)...);
        if (fallback_) return fallback_(std::forward<Args>(args)...);
        throw std::logic_error(std::string("the hook ") + name_ + " was never installed");
    }
    bool installed() const { return static_cast<bool>(installed_); }
    explicit operator bool() const { return installed(); }
    const char* name() const { return name_; }

private:
    const char* name_;
    std::function<R(Args...)> fallback_;
    std::function<R(Args...)> installed_;
};

// The names of those of the hooks that nobody installed, in the order given.
template <class... Hooks>
std::vector<std::string> hooks_not_installed(const Hooks&... hooks) {
    std::vector<std::string> out;
    ((hooks.installed() ? void() : void(out.emplace_back(hooks.name()))), ...);
    return out;
}
