/*
 * Measures texts in shares of the picture's type and sets lines of text into free regions of the
 * deck. stack_texts measures all lines at one share, tries each layout in order, and only then
 * goes to the next smaller share. It sets only the corners; the caller prints the lines.
 */
#include "areas/DeckText.h"

#include <algorithm>

#include "core/Canvas.h"

DeckRect DeckRect::joined(const DeckRect& o) const {
    return {std::min(left, o.left), std::min(lower, o.lower), std::max(right, o.right), std::max(upper, o.upper)};
}

// The scale is back at 1.0 afterwards, so a caller of stack_texts must set the returned share
// itself before printing.
void text_extent_at(Canvas& picture, double share, const std::string& text, double& width, double& height) {
    picture.set_text_scale(share);
    picture.text_extent(text, width, height);
    picture.set_text_scale(1.0);
}

double stack_texts(Canvas& picture, const std::vector<std::vector<DeckRect>>& layouts, std::vector<PlacedText>& lines,
                   double pitch) {
    std::vector<double> widths(lines.size());
    double line = 0;
    auto measure = [&](double share) {
        line = 0;
        for (size_t i = 0; i < lines.size(); ++i) {
            double h = 0;
            text_extent_at(picture, share, lines[i].text, widths[i], h);
            line = std::max(line, h);
        }
    };
    // The tallest line sets the spacing of them all; without a font that height is 0 and pitch
    // takes its place.
    auto step = [&] { return line > 0 ? line : pitch; };
    // Lines from `first` on into region r, from its top; the number that went in.
    auto fill = [&](const DeckRect& r, size_t first) {
        size_t i = first;
        double used = 0;
        // The first line that does not fit ends the region, which keeps the order. A height of 1.0
        // takes four lines of 0.25.
        while (i < lines.size() && widths[i] <= r.width() && used + line <= r.height()) {
            lines[i].x = r.left;
            lines[i].y = r.upper - used;
            used += step();
            ++i;
        }
        return i - first;
    };

    for (double share : kTextScales) {
        measure(share);
        for (const auto& layout : layouts) {
            // Each layout starts again from the first line, overwriting corners set by a failed
            // try.
            size_t placed = 0;
            for (const DeckRect& r : layout) placed += fill(r, placed);
            if (placed == lines.size()) return share;
        }
    }
    const double smallest = kTextScales.back();
    measure(smallest);
    // Here lines may run past the region's edges; without any region they start at 0, 0.
    const DeckRect r = layouts.empty() || layouts.front().empty() ? DeckRect{} : layouts.front().front();
    for (size_t i = 0; i < lines.size(); ++i) {
        lines[i].x = r.left;
        lines[i].y = r.upper - static_cast<double>(i) * step();
    }
    return smallest;
}
