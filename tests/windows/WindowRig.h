#pragma once
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "TestMachine.h"
#include "platform/SimulatedBoard.h"
#include "platform/SimulatedCard.h"

// The diagnostic lines a machine writes, each of which the test must claim: while the test
// runs and while its windows and machine are torn down.
struct DiagLines {
    std::vector<std::string> lines;
    std::vector<std::string> claims;

    void attach(Machine& m) {
        m.diag = [this](const std::string& line) { lines.push_back(line); };
    }
    // Claims every line that contains part, written before or after the claim.
    void claim(std::string part) { claims.push_back(std::move(part)); }
    // True when every line was claimed; each other one is warned of. Starts afresh.
    bool check() {
        bool clean = true;
        for (const std::string& line : lines) {
            bool claimed = false;
            for (const std::string& part : claims) claimed = claimed || line.find(part) != std::string::npos;
            if (claimed) continue;
            qWarning("unclaimed diagnostic: %s", line.c_str());
            clean = false;
        }
        lines.clear();
        claims.clear();
        return clean;
    }
};

// What every window test stands on: a fresh machine on a virtual clock with a scripted operator
// and English texts in an empty program directory, and the window W over it. A test fails on a
// prompt it did not expect, on a scripted prompt that never came, and on a diagnostic line it
// did not claim. The tests of the prompt windows themselves put the operator at the screen
// (Op = QtOperator) instead of the script.
template <class W, class Op = ScriptedOperator>
struct WindowRig {
    static constexpr bool scripted = std::is_same_v<Op, ScriptedOperator>;

    std::unique_ptr<TempDir> temp;
    VirtualClock clock;
    Pump pump{clock};
    Op op;
    // The simulated I/O board and motion card, for the tests that put them in (with_board,
    // with_card); they outlive the machine.
    std::unique_ptr<SimulatedBoard> board;
    std::unique_ptr<SimulatedCard> card;
    std::unique_ptr<Machine> m;
    std::unique_ptr<W> w;
    DiagLines diags;
    // Something to do at a virtual time while a loop of the window runs.
    MachineTimer later;

    const std::filesystem::path& dir() const { return temp->path(); }

    // For init: the bundled program directory as it ships.
    static void demo_files(const std::filesystem::path& to) {
        std::filesystem::copy(source_dir() / "demo", to, std::filesystem::copy_options::recursive);
    }

    // Claims every diagnostic line that contains part, written before or after the claim.
    void claim_diag(std::string part) { diags.claim(std::move(part)); }

    // prepare fills the program directory before the machine starts on it.
    void init(const std::function<void(const std::filesystem::path&)>& prepare = {}) {
        temp = std::make_unique<TempDir>();
        if (prepare) prepare(dir());
        m = std::make_unique<Machine>(MachineEnv{clock, pump, op, dir()});
        diags.attach(*m);
        m->settings.language_offset = 1000;
        pump.add(later);
    }

    // The simulated board as the machine's I/O board, opened.
    void with_board() {
        board = std::make_unique<SimulatedBoard>(&clock);
        m->port_io = board.get();
        m->core.io_board_present = VB_TRUE;
        QCOMPARE(m->Mquibo.init_quibo(), VB_TRUE);
    }
    // The simulated card as the machine's motion card.
    void with_card() {
        card = std::make_unique<SimulatedCard>(clock);
        m->motion_card = card.get();
        m->core.motion_card_present = 1;
    }

    void cleanup() {
        bool prompts_clean = true;
        if constexpr (scripted) {
            for (const auto& p : op.unexpected) qWarning("unexpected prompt: %s", p.text.c_str());
            prompts_clean = op.unexpected.empty() && op.script.empty();
            op = ScriptedOperator{};
        }
        // Torn down before the lines are checked: what goes wrong on the way out counts too.
        w.reset();
        pump.remove(later);
        m.reset();
        card.reset();
        board.reset();
        temp.reset();
        const bool diags_clean = diags.check();
        QVERIFY2(prompts_clean, "prompts did not go as scripted");
        QVERIFY2(diags_clean, "diagnostic lines that the test did not claim");
    }

    // Makes the window (with these arguments after the machine), shows it and waits until it
    // is on the screen.
    template <class... A>
    void open(A&&... args) {
        w = std::make_unique<W>(*m, std::forward<A>(args)...);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QCoreApplication::processEvents();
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
    // Runs fn every ms while a loop of the window runs, until it returns true.
    void every(int32_t ms, std::function<bool()> fn) {
        later.interval = ms;
        later.handler = [this, fn] {
            if (fn()) pump.enable(later, false);
        };
        pump.enable(later, false);
        pump.enable(later, true);
    }
    void stop_later() { pump.enable(later, false); }
    void at(int32_t ms_from_now, std::function<void()> fn) {
        later.interval = ms_from_now;
        later.handler = [this, fn] {
            pump.enable(later, false);
            fn();
        };
        pump.enable(later, true);
    }

    // With ORVEL_SCREENSHOT_DIR set, the window (or another one the test names) as it shows
    // now, for a look by eye.
    void save_screenshot(const QString& name, QWidget* of = nullptr) {
        const char* out = std::getenv("ORVEL_SCREENSHOT_DIR");
        if (!out) return;
        std::filesystem::create_directories(out);
        QWidget* shown = of ? of : w.get();
        QVERIFY(shown->grab().save(QString("%1/%2.png").arg(out, name)));
    }
};
