#include "platform/HelpEngine.h"

#include "platform/HelpFile.h"

bool HelpEngine::win_help(int32_t owner, const std::string& file, uint32_t command, int32_t data) {
    switch (command) {
        case HELP_CONTEXT: {
            HelpPage page = look_up(owner, file, data);
            show(page);
            return page.found;
        }
        case HELP_QUIT: quit(); return true;
        default: return false;
    }
}

HelpPage HelpEngine::look_up(int32_t owner, const std::string& file, int32_t topic) {
    HelpPage page;
    page.owner = owner;
    page.file = file;
    page.topic = topic;
    page.title = "Help";
    if (file.empty()) {
        page.text = "No help file has been set.";
        return page;
    }
    HelpFile help;
    switch (HelpFile::load(file, help)) {
        case HelpFile::Load::ok: break;
        case HelpFile::Load::missing: page.text = "Cannot find the help file " + file + "."; return page;
        case HelpFile::Load::unreadable: page.text = "Cannot read the help file " + file + "."; return page;
        case HelpFile::Load::too_large:
            page.text = "The help file " + file + " is too large to be a help file.";
            return page;
    }
    const HelpTopic* t = help.find(topic);
    if (!t) {
        page.text = "Topic " + std::to_string(topic) + " is not in the help file " + file + ".";
        return page;
    }
    page.found = true;
    page.title = t->title.empty() ? "Help topic " + std::to_string(topic) : t->title;
    page.text = t->text;
    return page;
}
