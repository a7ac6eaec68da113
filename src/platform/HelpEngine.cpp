#include "platform/HelpEngine.h"

#include "platform/AtomicFile.h"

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

namespace {

// The same file, unchanged since: the same inode on the same device, its size and its time
// of change.
bool same_file(const file_calls::Status& a, const file_calls::Status& b) {
    return a.regular && b.regular && a.device == b.device && a.inode == b.inode && a.size == b.size &&
           a.mtime_ns == b.mtime_ns;
}

}  // namespace

HelpFile::Load HelpEngine::parsed(const std::string& file, const HelpFile*& help) {
    const file_calls::Status stamp = file_calls::status(file);
    if (parsed_ && parsed_->file == file && same_file(parsed_->stamp, stamp)) {
        help = &parsed_->help;
        return HelpFile::Load::ok;
    }
    parsed_.reset();
    HelpFile fresh;
    const HelpFile::Load loaded = HelpFile::load(file, fresh);
    if (loaded != HelpFile::Load::ok) return loaded;
    // Stamped as it was before the reading: a change while it was read gives a new stamp and
    // the next request reads the file again.
    parsed_ = Parsed{file, stamp, std::move(fresh)};
    help = &parsed_->help;
    return loaded;
}

HelpPage HelpEngine::look_up(int32_t owner, const std::string& file, int32_t topic) {
    HelpPage page;
    page.owner = owner;
    page.file = file;
    page.topic = topic;
    // res_text: 3906 3912 3913 3914 3915 3916 3917
    page.title = words_(3906, {});
    if (file.empty()) {
        page.text = words_(3913, {});
        return page;
    }
    const HelpFile* help = nullptr;
    switch (parsed(file, help)) {
        case HelpFile::Load::ok: break;
        case HelpFile::Load::missing: page.text = words_(3914, {file}); return page;
        case HelpFile::Load::unreadable: page.text = words_(3915, {file}); return page;
        case HelpFile::Load::too_large: page.text = words_(3916, {file, too_large(HelpFile::kMaxBytes)}); return page;
    }
    const HelpTopic* t = help->find(topic);
    if (!t) {
        page.text = words_(3917, {std::to_string(topic), file});
        return page;
    }
    page.found = true;
    page.title = t->title.empty() ? words_(3912, {std::to_string(topic)}) : t->title;
    page.text = t->text;
    return page;
}
