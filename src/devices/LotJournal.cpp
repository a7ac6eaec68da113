/*
 * Turns a lot's state into journal payloads and back, and finds the record that matches an image.
 * A payload is one kind letter, then for lot states and anchors a text header packed as a file
 * copy, then any job files, and last the image or its name. read_records decodes a journal's
 * payloads in order; anchor_of and newest_state then search that list from its end. The same state
 * record, framed and without image bytes, serves as the end of an image.
 */
#include "devices/LotJournal.h"

#include <charconv>

namespace lot_journal {

namespace {

// The first byte of a payload gives its kind. Only L and A are written here; the other five are
// still read. Changing a letter makes records already on the disk unreadable.
constexpr char kLotState = 'L';
constexpr char kAnchor = 'A';
constexpr char kStateWithFiles = 'F';
constexpr char kImageRecord = 'I';
constexpr char kStateRecord = 'S';
constexpr char kImageWithCounters = 'N';
constexpr char kStateWithCounters = 'C';
// The header travels as a file copy of this name before the job's files.
constexpr const char* kHeaderName = "lot";

// One line per item, for example "number 7", "job A17", "hand 1 2 30". Items without a value are
// left out, and read_header refuses an explicit zero for station, quantity or lies_on, so both
// must change together. A newline inside the job name would break the header.
std::string header_text(const Lot& lot) {
    std::string out = "number " + std::to_string(lot.number) + "\n";
    if (!lot.job.empty()) out += "job " + lot.job + "\n";
    if (lot.hand) {
        out += "hand " + std::to_string(lot.hand->status) + " " + std::to_string(lot.hand->area) + " " +
               std::to_string(lot.hand->position);
        if (lot.hand->lies_on != 0) out += " " + std::to_string(lot.hand->lies_on);
        out += "\n";
    }
    if (lot.label_station != 0) out += "station " + std::to_string(lot.label_station) + "\n";
    if (lot.closed) out += "closed\n";
    if (lot.quantity > 0) out += "quantity " + std::to_string(lot.quantity) + "\n";
    return out;
}

template <class T>
bool number_of(std::string_view text, T& v) {
    // The whole text must be the number: "", "12x" and a value out of T's range all fail.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    return ec == std::errc() && end == text.data() + text.size();
}

// A line's word and the rest after one blank.
std::pair<std::string_view, std::string_view> split_word(std::string_view line) {
    // Only the first blank splits, so a job name keeps its own blanks.
    const size_t blank = line.find(' ');
    if (blank == std::string_view::npos) return {line, {}};
    return {line.substr(0, blank), line.substr(blank + 1)};
}

std::optional<Lot> read_header(std::string_view text) {
    Lot lot;
    bool numbered = false;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        // Each line must end in a newline, so a header cut short is refused instead of read in
        // part.
        if (end == std::string_view::npos) return std::nullopt;
        const auto [word, rest] = split_word(text.substr(0, end));
        text.remove_prefix(end + 1);
        if (word == "number") {
            if (!number_of(rest, lot.number)) return std::nullopt;
            numbered = true;
        } else if (word == "job") {
            if (rest.empty()) return std::nullopt;
            lot.job = std::string(rest);
        } else if (word == "hand") {
            ChipInHand hand;
            // Peels one number at a time: "1 2 30 4" gives status 1, area 2, position 30 and
            // lies_on 4. The fourth may be missing.
            const auto [status, places] = split_word(rest);
            const auto [area, at] = split_word(places);
            const auto [position, lies_on] = split_word(at);
            if (!number_of(status, hand.status) || !number_of(area, hand.area) || !number_of(position, hand.position))
                return std::nullopt;
            if (!lies_on.empty() && (!number_of(lies_on, hand.lies_on) || hand.lies_on == 0)) return std::nullopt;
            lot.hand = hand;
        } else if (word == "station") {
            if (!number_of(rest, lot.label_station) || lot.label_station == 0) return std::nullopt;
        } else if (word == "closed" && rest.empty()) {
            lot.closed = true;
        } else if (word == "quantity") {
            if (!number_of(rest, lot.quantity) || lot.quantity <= 0) return std::nullopt;
        } else {
            // One unknown word refuses the whole header, so a new word makes its records
            // unreadable to a program that does not know it.
            return std::nullopt;
        }
    }
    if (!numbered) return std::nullopt;
    return lot;
}

}  // namespace

// The image goes last without a mark of its own: read_record takes whatever is left after the
// header and the files as the image.
std::string state_record(const Lot& lot, const std::vector<journal::FileCopy>& files, std::string_view image) {
    return std::string(1, kLotState)
        .append(journal::with_file({kHeaderName, header_text(lot)}, journal::with_files(files, image)));
}

std::string anchor_record(uint64_t number, std::string_view image_name) {
    Lot lot;
    lot.number = number;
    return std::string(1, kAnchor).append(journal::with_file({kHeaderName, header_text(lot)}, image_name));
}

// Each split takes its part off the front of rest, so the order must be that of the writer. An
// empty payload, an unknown kind or a part that does not split gives nothing.
std::optional<Record> read_record(std::string_view payload) {
    if (payload.empty()) return std::nullopt;
    Record r;
    std::string_view rest = payload.substr(1);
    switch (payload[0]) {
        case kLotState: {
            const std::optional<journal::FileCopy> header = journal::split_file(rest, rest);
            if (!header || header->path != kHeaderName) return std::nullopt;
            std::optional<Lot> lot = read_header(header->bytes);
            if (!lot) return std::nullopt;
            r.lot = std::move(*lot);
            std::optional<std::vector<journal::FileCopy>> files = journal::split_files(rest, rest);
            if (!files) return std::nullopt;
            r.files = std::move(*files);
            break;
        }
        case kAnchor: {
            const std::optional<journal::FileCopy> header = journal::split_file(rest, rest);
            if (!header || header->path != kHeaderName) return std::nullopt;
            std::optional<Lot> lot = read_header(header->bytes);
            if (!lot) return std::nullopt;
            r.lot = std::move(*lot);
            break;
        }
        case kStateWithFiles: {
            std::optional<std::vector<journal::FileCopy>> files = journal::split_files(rest, rest);
            if (!files) return std::nullopt;
            r.files = std::move(*files);
            break;
        }
        case kImageWithCounters:
        case kStateWithCounters: {
            std::optional<journal::FileCopy> counters = journal::split_file(rest, rest);
            if (!counters) return std::nullopt;
            r.files.push_back(std::move(*counters));
            // Here the file is named by its path, which the caller has to know to judge the name.
            r.paths = true;
            break;
        }
        case kImageRecord:
        case kStateRecord: break;
        default: return std::nullopt;
    }
    // For these kinds body is the text from image_name; for the others it is the image itself.
    r.names_image = payload[0] == kImageRecord || payload[0] == kImageWithCounters || payload[0] == kAnchor;
    r.body = rest;
    return r;
}

std::vector<Record> read_records(const std::vector<std::string>& payloads) {
    std::vector<Record> out;
    for (const std::string& payload : payloads) {
        std::optional<Record> r = read_record(payload);
        // Reading stops at the first unreadable record, so no later state is taken across a gap.
        if (!r) break;
        out.push_back(std::move(*r));
    }
    return out;
}

// Checksum and size in decimal: a checksum of 305 over 1200 bytes gives "305 1200".
std::string image_name(std::string_view image) {
    return std::to_string(journal::checksum(image)) + " " + std::to_string(image.size());
}

std::optional<size_t> anchor_of(const std::vector<Record>& records, std::string_view image,
                                std::optional<uint64_t> number) {
    const std::string name = image_name(image);
    // Goes backwards so that the latest of several records with the same image wins; a given
    // number narrows it to that state. The test comes before the decrement, so an empty list ends
    // at once.
    for (size_t i = records.size(); i-- > 0;) {
        const Record& r = records[i];
        if (number && r.lot.number != *number) continue;
        if (r.names_image ? r.body == name : r.body == image) return i;
    }
    return std::nullopt;
}

// The record at from counts as well, so a whole state found by anchor_of is returned when no state
// follows it. The pointer holds only while records is left unchanged.
const Record* newest_state(const std::vector<Record>& records, size_t from) {
    for (size_t i = records.size(); i-- > from;)
        if (!records[i].names_image) return &records[i];
    return nullptr;
}

std::string image_end(const Lot& lot, const std::vector<journal::FileCopy>& files) {
    return journal::frame(state_record(lot, files, {}));
}

std::optional<Record> read_image_end(std::string_view bytes) {
    size_t used = 0;
    const std::vector<std::string> payloads = journal::records(bytes, &used);
    // Exactly one lot state must fill the bytes to the last; anything before or after it means
    // this is not an image's end.
    if (payloads.size() != 1 || used != bytes.size() || payloads[0].empty() || payloads[0][0] != kLotState)
        return std::nullopt;
    std::optional<Record> r = read_record(payloads[0]);
    if (!r || !r->body.empty()) return std::nullopt;
    // Already empty, but a view would still point into payloads, which ends with this function.
    r->body = {};
    return r;
}

}  // namespace lot_journal
