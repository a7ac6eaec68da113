#pragma once
#include <optional>
#include <string>
#include <type_traits>
#include <variant>

// A value of the legacy variant kind: empty, null, a number or a text. It carries only what
// the shared comparisons need; a number keeps 32-bit integers exactly.
class Variant {
public:
    enum class Kind { Empty, Null, Number, Text };

    Variant() = default;
    template <class T>
    requires(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>) Variant(T n) : v_(static_cast<double>(n)) {}
    Variant(bool) = delete;  // the machine's booleans are 16-bit numbers; pass those
    Variant(std::string s) : v_(std::move(s)) {}
    Variant(const char* s) : v_(std::string(s)) {}
    static Variant null() {
        Variant v;
        v.v_ = NullTag{};
        return v;
    }

    Kind kind() const { return static_cast<Kind>(v_.index()); }
    // The number held; 0 for any other kind.
    double number() const { return kind() == Kind::Number ? std::get<double>(v_) : 0.0; }
    // The text held; empty for any other kind.
    const std::string& text() const;

    bool operator==(const Variant&) const = default;

    // How two variants compare: below 0, 0 or above 0. Numbers compare by value, texts
    // character by character, a number is less than any text, empty counts as 0 against a
    // number and as "" against a text. No answer when the comparison fails (a null).
    static std::optional<int> compare(const Variant& a, const Variant& b);

private:
    struct NullTag {
        bool operator==(const NullTag&) const = default;
    };
    std::variant<std::monostate, NullTag, double, std::string> v_;
};

// a when a < b, else b; a when the two cannot be compared.
Variant min_of(const Variant& a, const Variant& b);
// a when a > b, else b; a when the two cannot be compared.
Variant max_of(const Variant& a, const Variant& b);
