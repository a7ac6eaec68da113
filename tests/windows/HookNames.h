#pragma once
#include <QString>

#include <string>
#include <vector>

// A list of hook names as one text, so that a comparison that fails shows them.
inline QString hook_names(const std::vector<std::string>& names) {
    QString out;
    for (const std::string& name : names) out += (out.isEmpty() ? "" : " ") + QString::fromStdString(name);
    return out;
}
