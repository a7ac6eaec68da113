#pragma once
#include <cstdint>
#include <string>

// Items of the machine status image read back as free-format fields: an item ends at a comma
// or at the line end (CR LF, CR or LF), and blanks around it are ignored. A read that fails
// (no item left, or not a number where one is expected) returns false; the item is used up,
// so the next read takes the next item.
class ImageReader {
public:
    explicit ImageReader(std::string bytes) : bytes_(std::move(bytes)) {}

    bool number(int32_t& out);
    bool text(std::string& out);
    // The rest of the present line as it stands, commas included, blanks around it removed:
    // for texts written whole on a line of their own, which may hold a comma.
    bool line(std::string& out);
    bool at_end() const { return pos_ >= bytes_.size(); }
    // Where the next item begins.
    size_t position() const { return pos_; }
    // Whether the last item read was ended by a comma or a line break, and not by the end of
    // the bytes: an item at the end of a file cut short may itself be cut.
    bool item_ended() const { return ended_; }

private:
    bool item(std::string& out);
    bool take(std::string& out, bool comma_ends);
    std::string bytes_;
    size_t pos_ = 0;
    bool ended_ = false;
};
