/*
 * Keeps the number of extra labels as text and ends by taking that entry, opening the job dialog
 * for the next task, or printing an empty label. Every ending goes through close, which adds the
 * seconds since construction to the lot's operator_wait_seconds. While the job dialog is open,
 * busy_ makes the entry, the spin steps and the buttons return at once.
 */
#include "stations/ChangeLabelDialog.h"

#include <algorithm>
#include <cctype>
#include <limits>

#include "stations/MachineStations.h"
#include "core/Running.h"
#include "jobs/CStdJob.h"
#include "stations/LabelPrinting.h"
#include "platform/Utf8.h"

ChangeLabelDialog::ChangeLabelDialog(MachineStations& m) : m(m), opened_(m.clock.now()) {
    entry_ = std::to_string(m.lot.extra_labels);
}

std::string ChangeLabelDialog::label_text() const {
    return m.MWzAdds.res_text(158) + std::to_string(m.MWzAdds.labels_in_loop() - m.lot.extra_labels) +
           m.MWzAdds.res_text(159);
}

int32_t ChangeLabelDialog::value() const {
    // Taken as a number: a leading sign and digits, anything else reads 0.
    size_t i = 0;
    while (i < entry_.size() && entry_[i] == ' ') ++i;
    bool negative = false;
    if (i < entry_.size() && (entry_[i] == '-' || entry_[i] == '+')) negative = entry_[i++] == '-';
    int64_t v = 0;
    // Capping v after each digit keeps v * 10 within int64_t however long the entry is. "12ab"
    // reads 12 and a lone "-" reads 0.
    for (; i < entry_.size() && std::isdigit(static_cast<unsigned char>(entry_[i])); ++i)
        v = std::min<int64_t>(v * 10 + (entry_[i] - '0'), std::numeric_limits<int32_t>::max());
    return static_cast<int32_t>(negative ? -v : v);
}

void ChangeLabelDialog::set_entry(const std::string& text) {
    if (busy_) return;
    entry_ = text;
    // With 4 labels in the loop, 9 becomes 5 and -2 becomes 0; "abc" reads 0 and stays as typed.
    const int32_t most = m.MWzAdds.labels_in_loop() + 1;
    const int32_t v = value();
    if (v < 0)
        entry_ = "0";
    else if (v > most)
        entry_ = std::to_string(most);
}

void ChangeLabelDialog::spin_up() {
    if (busy_) return;
    const int32_t v = value();
    if (v <= m.MWzAdds.labels_in_loop()) set_entry(std::to_string(v + 1));
}

void ChangeLabelDialog::spin_down() {
    if (busy_) return;
    const int32_t v = value();
    // Spinning stops at the labels already accounted for, while a typed entry may go down to 0.
    if (v > m.lot.extra_labels) set_entry(std::to_string(v - 1));
}

void ChangeLabelDialog::close() {
    m.lot.operator_wait_seconds += static_cast<int32_t>(m.clock.now().epoch_seconds() - opened_.epoch_seconds());
    closed_ = true;
}

void ChangeLabelDialog::next_task() {
    if (busy_) return;
    m.CStdJob->set_LoadLabelOnly(VB_TRUE);
    m.CStdJob->set_AutoLoadJob(VB_FALSE);
    next_task_enabled_ = false;
    if (show_job_dialog) {
        const Running running(busy_);
        try {
            show_job_dialog();
        } catch (const std::exception& e) {
            // A fault in the job dialog is only reported: the job flags are already set and the
            // label change still closes.
            m.report_fault(std::string("label change: job dialog: ") + e.what());
        }
    }
    close();
}

void ChangeLabelDialog::continue_with_entry() {
    if (busy_) return;
    m.lot.extra_labels = static_cast<int16_t>(
        std::clamp<int32_t>(value(), std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()));
    close();
}

void ChangeLabelDialog::empty_label() {
    if (busy_) return;
    using label_printing::Printed;
    const Printed p = label_printing::print_blank_label(m);
    if (p == Printed::NotStarted) {
        // The dialog stays open: the operator may mend the batch or choose another button.
        m.MWzAdds.message_box(m.MWzAdds.res_text(3315, {printable_bytes(label_printing::batch_path(m).string())}),
                              MB_STYLE_OK, m.MWzAdds.res_text(1));
        return;
    }
    // A started blank label sets the count to the most that set_entry allows; a missing label file
    // closes the dialog with the count unchanged.
    if (p == Printed::Started) m.lot.extra_labels = static_cast<int16_t>(m.MWzAdds.labels_in_loop() + 1);
    close();
}
