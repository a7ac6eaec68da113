/*
 * Each item adds its line and one flag, so bytes and layout stay in step.
 */
#include "core/ImageWriter.h"

#include "core/PrintForm.h"

void ImageWriter::number(int64_t v) {
    bytes_ += number_print_form(v);
    bytes_ += "\r\n";
    numbers_.push_back(true);
}

void ImageWriter::text(std::string_view s) {
    bytes_ += s;
    bytes_ += "\r\n";
    numbers_.push_back(false);
}
