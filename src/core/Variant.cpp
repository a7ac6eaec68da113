/*
 * Orders two legacy variants by kind first and by value second, and picks the smaller or larger of
 * a pair from that order.
 */
#include "core/Variant.h"

#include <cmath>

const std::string& Variant::text() const {
    static const std::string none;
    return kind() == Kind::Text ? std::get<std::string>(v_) : none;
}

std::optional<int> Variant::compare(const Variant& a, const Variant& b) {
    const Kind ka = a.kind(), kb = b.kind();
    if (ka == Kind::Null || kb == Kind::Null) return std::nullopt;
    // A number facing a text is settled without looking at either value: 5 against "4" gives -1.
    if (ka == Kind::Text || kb == Kind::Text) {
        if (ka == Kind::Number) return -1;
        if (kb == Kind::Number) return 1;
        int c = a.text().compare(b.text());  // empty reads as ""
        return (c > 0) - (c < 0);
    }
    const double x = a.number(), y = b.number();  // empty reads as 0
    if (std::isnan(x) || std::isnan(y)) return std::nullopt;
    return (x > y) - (x < y);
}

Variant min_of(const Variant& a, const Variant& b) {
    auto c = Variant::compare(a, b);
    // A tie returns b, which shows when the kinds differ: empty against 0 gives the 0.
    return !c || *c < 0 ? a : b;
}

Variant max_of(const Variant& a, const Variant& b) {
    auto c = Variant::compare(a, b);
    return !c || *c > 0 ? a : b;
}
