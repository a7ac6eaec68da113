/*
 * Finds which button stands at a position counted from the left among the visible ones, and trims
 * trailing blanks and colons off a caption.
 */
#include "core/Operator.h"

#include <algorithm>
#include <vector>

int Prompt::button_at(int position) const {
    std::vector<int> shown;
    for (int i = 0; i < static_cast<int>(buttons.size()); ++i)
        if (buttons[static_cast<size_t>(i)].visible) shown.push_back(i + 1);
    std::stable_sort(shown.begin(), shown.end(), [this](int a, int b) {
        return buttons[static_cast<size_t>(a - 1)].left < buttons[static_cast<size_t>(b - 1)].left;
    });
    // 0 stands for no such button, which MessageWindow::click() ignores.
    if (position < 1 || position > static_cast<int>(shown.size())) return 0;
    return shown[static_cast<size_t>(position - 1)];
}

std::string Prompt::title() const {
    std::string t = caption;
    while (!t.empty() && (t.back() == ' ' || t.back() == ':')) t.pop_back();
    return t;
}
