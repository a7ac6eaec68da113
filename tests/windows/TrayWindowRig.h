#pragma once
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "TestMachine.h"
#include "TrayStacks.h"
#include "areas/CTrayLoader.h"
#include "areas/CTrayUnLoader.h"
#include "jobs/CStdJob.h"
#include "motion_io/Cservor.h"
#include "platform/SimulatedBoard.h"
#include "platform/SimulatedCard.h"

// A machine of variant "B" with both tray stacks on the simulated card and board, English
// texts, and a job whose package file lies in the program directory; and the window W.
template <class W>
struct TrayWindowRig {
    std::unique_ptr<TempDir> temp;
    VirtualClock clock;
    Pump pump{clock};
    ScriptedOperator op;
    std::unique_ptr<SimulatedBoard> board;
    std::unique_ptr<SimulatedCard> card;
    std::unique_ptr<Machine> m;
    std::unique_ptr<W> w;
    // Something to do at a virtual time while a loop of the window runs.
    MachineTimer later;
    void at(int32_t ms_from_now, std::function<void()> fn) {
        later.interval = ms_from_now;
        later.handler = [this, fn] {
            pump.enable(later, false);
            fn();
        };
        pump.enable(later, true);
    }

    const std::filesystem::path& dir() const { return temp->path(); }

    void init() {
        temp = std::make_unique<TempDir>();
        board = std::make_unique<SimulatedBoard>(&clock);
        card = std::make_unique<SimulatedCard>(clock);
        m = std::make_unique<Machine>(MachineEnv{clock, pump, op, dir()});
        m->diag = [](const std::string&) {};
        m->settings.language_offset = 1000;
        m->settings.Orvel_MODE = 'B';
        m->port_io = board.get();
        m->core.io_board_present = VB_TRUE;
        m->motion_card = card.get();
        m->core.motion_card_present = 1;
        QCOMPARE(m->Mquibo.init_quibo(), VB_TRUE);
        std::filesystem::create_directories(dir() / "package");
        std::filesystem::create_directories(dir() / "log");
        for (const char* name : {"log.BAK", "log1.MDB", "log2.MDB", "log3.MDB", "log4.MDB", "log5.MDB", "log6.MDB", "log7.MDB"})
            std::filesystem::copy_file(source_dir() / "demo" / "log" / "log.BAK", dir() / "log" / name);
        m->CStdJob->set_Package("TRAYS.txt");
        tray_stacks::fill_records(*m);
        tray_stacks::create(*m);
        board->log.clear();
        card->forget_calls();
        pump.add(later);
    }

    // Fails the test on prompts that were not expected or not shown.
    void cleanup() {
        for (const auto& p : op.unexpected) qWarning("unexpected prompt: %s", p.text.c_str());
        const bool clean = op.unexpected.empty() && op.script.empty();
        op = ScriptedOperator{};
        w.reset();
        pump.remove(later);
        m.reset();
        card.reset();
        board.reset();
        temp.reset();
        QVERIFY2(clean, "prompts did not go as scripted");
    }

    void open() {
        w = std::make_unique<W>(*m);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    }

    template <class T>
    T* get(const QString& name) {
        T* c = w->template findChild<T*>(name);
        if (!c) qFatal("no control %s", qPrintable(name));
        return c;
    }
    QLineEdit* box(const QString& name) { return get<QLineEdit>(name); }
    QPushButton* button(const QString& name) { return get<QPushButton>(name); }
    QString label(const QString& name) { return get<QLabel>(name)->text(); }
    void click(const QString& name) { QTest::mouseClick(button(name), Qt::LeftButton); }
    void click_box(const QString& name) { QTest::mouseClick(box(name), Qt::LeftButton); }
    void type(const QString& name, const QString& text) {
        box(name)->clear();
        QTest::keyClicks(box(name), text);
    }
    void pump_for(int32_t ms) {
        const int32_t start = clock.tick();
        while (Clock::elapsed(start, clock.tick()) < ms) pump.process_pending();
    }
    bool on(int16_t point) { return !board->line_high(point); }
    // The value of a record in the package file; nullopt when the file or the record is missing.
    std::optional<long> in_package_file(int record) {
        const std::string file = read_file(dir() / "package" / "TRAYS.txt");
        const std::string key = "\n#" + std::to_string(record) + " ";
        const size_t at = file.find(key);
        if (at == std::string::npos) return std::nullopt;
        return std::strtol(file.c_str() + at + key.size(), nullptr, 10);
    }

    void save_screenshot(const QString& name) {
        const char* out = std::getenv("ORVEL_SCREENSHOT_DIR");
        if (!out) return;
        std::filesystem::create_directories(out);
        QVERIFY(w->grab().save(QString("%1/%2.png").arg(out, name)));
    }
};
