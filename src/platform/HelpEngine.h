#pragma once
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "platform/FileCalls.h"
#include "platform/HelpFile.h"

// What the help engine shows for one request: a page, or a plain message why there is none.
struct HelpPage {
    int32_t owner = 0;  // window the help was asked for
    std::string file;   // help file as given
    int32_t topic = 0;
    bool found = false;  // false: text says why nothing could be shown
    std::string title;
    std::string text;
};

// The help engine behind the windows' context help. One entry point, after the platform's
// help call: a command for a help file on behalf of an owner window. Backends decide how a
// page is shown; finding it in the file and the messages for what is missing are common.
class HelpEngine {
public:
    static constexpr uint32_t HELP_CONTEXT = 1;  // data: topic number
    static constexpr uint32_t HELP_QUIT = 2;     // data: not used

    virtual ~HelpEngine() = default;

    // The words of what the engine says itself (the titles, what is missing) in the operator's
    // language: a text number and the values it takes. The machine's context help gives them;
    // without them a page names its text numbers.
    using Words = std::function<std::string(int16_t number, std::initializer_list<std::string_view> values)>;
    void use_words(Words words) { words_ = std::move(words); }

    // True when the command was carried out; a page that could not be found is still shown,
    // as a message, and answers false.
    virtual bool win_help(int32_t owner, const std::string& file, uint32_t command, int32_t data);

    // The page the engine shows for a topic of a help file.
    HelpPage look_up(int32_t owner, const std::string& file, int32_t topic);

protected:
    virtual void show(const HelpPage& page) = 0;
    virtual void quit() = 0;
    const Words& words() const { return words_; }

private:
    // The help file as parsed, while the file on the disk is still the one read: one parse per
    // file, not per request.
    struct Parsed {
        std::string file;
        file_calls::Status stamp;
        HelpFile help;
    };
    HelpFile::Load parsed(const std::string& file, const HelpFile*& help);
    std::optional<Parsed> parsed_;
    Words words_ = [](int16_t number, std::initializer_list<std::string_view>) {
        return std::to_string(number) + "=???";
    };
};
