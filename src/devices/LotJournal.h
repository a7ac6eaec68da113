#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/JournalFile.h"

// The records of the journal beside the machine status image. A state record holds the machine
// as it stood at a delivery, an autosave or a save: the image's bytes, copies of the job's files
// of that moment, each under the job's own name for it, and what the image cannot hold: the job
// that wrote it, the chip on the gantry's cup and where it came from, the chip on the label
// station, whether the job was closed into its period totals, and the state's number, which rises
// from state to state. A journal started anew begins with an anchoring record ('A'): the image
// then on the disk, named by the checksum and length of its bytes, and the number of its state. Older
// journals hold state records without the lot's header ('F'), naming records, which name an
// image by the checksum and length of its bytes ('I', and 'N' with the counter file), and state
// records without ('S') or with ('C') the counter file named by its path; they are still read.
namespace lot_journal {

// A chip on the gantry's cup: its status, and the place it was taken from; lies_on, the place the
// cup let go of it for a while (the precisor, as it aligns the chip), 0 while the cup holds it.
struct ChipInHand {
    int16_t status = 0;
    int16_t area = 0, position = 0;
    int16_t lies_on = 0;
    bool operator==(const ChipInHand&) const = default;
};

// What the lot's header of a state record says.
struct Lot {
    std::string job;  // the order of the job whose state it is; empty when not known
    uint64_t number = 0;
    std::optional<ChipInHand> hand;
    // The status of the chip on the deck's label station (the image keeps no such place); 0: none.
    int16_t label_station = 0;
    bool closed = false;
    int32_t quantity = 0;  // the chips the lot runs to; 0 when not known
    bool operator==(const Lot&) const = default;
};

// One record as read; it views the payload, which must outlive it.
struct Record {
    bool names_image = false;  // the body is an image's name, not an image
    bool paths = false;        // the files are named by paths (older records)
    std::string_view body;
    std::vector<journal::FileCopy> files;
    Lot lot;
};

// A state record of the lot, the files and the image.
std::string state_record(const Lot& lot, const std::vector<journal::FileCopy>& files, std::string_view image);
// The record with which a journal started anew begins: the image that lies on the disk, named,
// with the number of its state. It holds no state: it lets a restart take the journal whether or
// not the image was replaced after it.
std::string anchor_record(uint64_t number, std::string_view image_name);
std::optional<Record> read_record(std::string_view payload);
// The records that read whole, up to the first that does not: a journal is used up to its first
// damage.
std::vector<Record> read_records(const std::vector<std::string>& payloads);

// An image's name: the checksum and the length of its bytes.
std::string image_name(std::string_view image);
// The last record that holds or names this image; nothing when the journal does not follow it.
// An image that carries the number of its state (number) is held only by the record of that
// number: another state with the same bytes is not its state.
std::optional<size_t> anchor_of(const std::vector<Record>& records, std::string_view image,
                                std::optional<uint64_t> number = std::nullopt);
// The newest record that holds a whole state at or after from; nothing when none does.
const Record* newest_state(const std::vector<Record>& records, size_t from);

// The end of an image file written when no journal could take its state: the lot's header and
// the job's files of that state as a state record without an image, framed as the journal frames
// a record. A reader of the image's items never reaches it.
std::string image_end(const Lot& lot, const std::vector<journal::FileCopy>& files);
// What such an end holds (its body empty); nothing unless the bytes are exactly one whole end.
std::optional<Record> read_image_end(std::string_view bytes);

}  // namespace lot_journal
