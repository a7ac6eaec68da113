#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/HelpEngine.h"

// Help engine of headless runs and tests: records every call and every page it would show.
class RecordingHelpEngine final : public HelpEngine {
public:
    struct Call {
        int32_t owner = 0;
        std::string file;
        uint32_t command = 0;
        int32_t data = 0;
    };

    bool win_help(int32_t owner, const std::string& file, uint32_t command, int32_t data) override {
        calls.push_back({owner, file, command, data});
        return HelpEngine::win_help(owner, file, command, data);
    }

    std::vector<Call> calls;
    std::vector<HelpPage> shown;
    bool open = false;  // a page is showing and no quit has come since

protected:
    void show(const HelpPage& page) override {
        shown.push_back(page);
        open = true;
    }
    void quit() override { open = false; }
};
