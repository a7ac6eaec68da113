#pragma once
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "EveryControl.h"
#include "TrayStacks.h"
#include "WindowRig.h"
#include "areas/CTrayLoader.h"
#include "areas/CTrayUnLoader.h"
#include "jobs/CStdJob.h"
#include "motion_io/Cservor.h"

// A machine of variant "B" with both tray stacks on the simulated card and board, and a job
// whose package file lies in the program directory; and the window W.
template <class W>
struct TrayWindowRig : WindowRig<W> {
    using WindowRig<W>::m;
    using WindowRig<W>::dir;

    void init() {
        WindowRig<W>::init();
        m->settings.Orvel_MODE = 'B';
        this->with_board();
        this->with_card();
        std::filesystem::create_directories(dir() / "package");
        std::filesystem::create_directories(dir() / "log");
        for (const char* name :
             {"log.BAK", "log1.MDB", "log2.MDB", "log3.MDB", "log4.MDB", "log5.MDB", "log6.MDB", "log7.MDB"})
            std::filesystem::copy_file(source_dir() / "demo" / "log" / "log.BAK", dir() / "log" / name);
        m->CStdJob->set_Package("TRAYS.txt");
        tray_stacks::fill_records(*m);
        tray_stacks::create(*m);
        this->board->log.clear();
        this->card->forget_calls();
    }

    bool on(int16_t point) { return !this->board->line_high(point); }

    // Starts the function behind the control named start (a button, or a position box) and,
    // from inside its loop, clicks every control of every visible window once, tries to close
    // the window and presses Escape. Answers the controls there were to click, or "not inside"
    // when the function let no click in.
    QString click_everything_while(const QString& start) {
        QString reached = "not inside";
        this->at(50, [this, &reached] {
            if (!this->w->service.busy()) return;
            reached = every_control::click_each_and_try_to_close(this->w.get());
        });
        if (start.startsWith("Text3"))
            this->click_box(start);
        else
            this->click(start);
        this->stop_later();
        return reached;
    }
    std::filesystem::path package_file() { return dir() / "package" / "TRAYS.txt"; }
    // The value of a record in the package file; nullopt when the file or the record is missing.
    std::optional<long> in_package_file(int record) {
        const std::string file = read_file(dir() / "package" / "TRAYS.txt");
        const std::string key = "\n#" + std::to_string(record) + " ";
        const size_t at = file.find(key);
        if (at == std::string::npos) return std::nullopt;
        return std::strtol(file.c_str() + at + key.size(), nullptr, 10);
    }
};
