#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "core/ImageReader.h"
#include "core/Types.h"

struct MachineDevices;

// The machine status image machstat.img: the job's package, the lot counters and the blocks of
// the work areas, one item per line, as the areas write and read them. What keeps it durable and
// whose state it is belongs to DurableLot.
namespace machine_image {

inline constexpr const char* kFileName = "machstat.img";
inline constexpr size_t kFileLimit = 16u << 20;  // far beyond any image

// A place of the deck: its area and its position there.
struct Place {
    int16_t area = 0, position = 0;
};

// The whole image as the save writes it. The sockets take what the programmer interface holds
// first: a result that came in since the deck was last drawn is saved as the result. Only the
// place the chip on the gantry's cup came from (in_hand) is saved empty (or out of use, as the
// deck shows it): a chip lifted to be seated again leaves its contact fail with the programmer
// interface, which is not told that it left, yet it is on the cup and not in its socket. Throws
// the RunError of an area that is missing.
std::string bytes_of(MachineDevices& m, std::optional<Place> in_hand = std::nullopt);

// An image's header read, and the reader at its first block.
struct Header {
    std::string package;  // as the comparison takes it: at most 20 characters, trimmed
    std::array<int32_t, 5> counters{};
    ImageReader blocks{""};
    size_t end = 0;  // where the items the writer writes for the areas end
};
// Reads the header; with the job's package given, a package other than it ends the reading there
// (nothing). Otherwise the image must begin with whole what the writer writes for the areas as
// they stand: one cut short or damaged anywhere throws its RunError. What follows those items is
// the caller's to judge.
std::optional<Header> read_header(MachineDevices& m, std::string bytes, const std::string* job_package);
// An image's header items, whatever deck it was written for: the package as the comparison takes
// it and the five counters; nothing when the bytes do not begin with them.
struct HeaderItems {
    std::string package;
    std::array<int32_t, 5> counters{};
};
std::optional<HeaderItems> header_items(const std::string& bytes);
// Whether the bytes begin with an image's header that names another package than the job's: an
// image of another deck, which is not loaded and is no damage.
bool of_another_package(const std::string& bytes, const std::string& job_package);
// Whether the bytes are exactly what the writer writes for the areas as they stand.
bool is_whole(MachineDevices& m, const std::string& bytes);
// The blocks of every area from the header's reader on; with_sites false skips the sites'.
void read_blocks(MachineDevices& m, ImageReader& file, vbool with_sites);

}  // namespace machine_image
