/*
 * Adds the unloader's own switches, value boxes and cycle buttons to the common tray stack window.
 * Typed values go straight to the service, which judges them; cycles go through run_function, so a
 * press during a running cycle is dropped. The base class calls load_more while loading and
 * more_saved while saving.
 */
#include "windows/areas/FTrayUnloader.h"

#include <QLineEdit>
#include <QPushButton>

#include "areas/CTrayUnLoader.h"

namespace {
// res_text: 1 84 448 454 456 459 460 461 462 463 464 465
const TrayStackWindow::Unit kUnloader{"FTrayUnloader", 448, 5, FTrayUnloader::kHelpTopic, {74, 75, 76}, 84, 1, true};
// Record that the base window's save pairs with the text of Text2.
constexpr int16_t kThicknessRecord = 77;
}  // namespace

FTrayUnloader::FTrayUnloader(Machine& m, QWidget* parent) : TrayStackWindow(m, kUnloader, parent) {
    SSRibbon2 = output_switch("SSRibbon2", 5, 456, CTrayUnLoader::kClamp, QRect(250, 100, 60, 26));
    SSRibbon6 = output_switch("SSRibbon6", 3, 454, CTrayUnLoader::kStackSingulate, QRect(250, 130, 60, 26));
    SSRibbon1 = output_switch("SSRibbon1", 4, 462, CTrayUnLoader::kTrayHolder, QRect(250, 160, 60, 26));
    Text2 = field("Text2", 2, 461, 198);
    Text4 = field("Text4", 7, 463, 226);
    Text5 = field("Text5", 8, 464, 254);
    SSCommand4 = command("SSCommand4", 465, QRect(8, 300, 88, 40));
    SSCommand7 = command("SSCommand7", 460, QRect(100, 300, 88, 40));
    SSCommand6 = command("SSCommand6", 459, QRect(192, 300, 88, 40));

    // Values outside their ranges are ignored; the box keeps what was typed.
    connect(Text2, &QLineEdit::textChanged, this,
            [this](const QString& t) { service.thickness_typed(t.toStdString()); });
    connect(Text4, &QLineEdit::textChanged, this,
            [this](const QString& t) { service.max_trays_typed(t.toStdString()); });
    // The count is taken only on Enter, so typing 12 never passes on a count of 1.
    connect(Text5, &QLineEdit::returnPressed, this,
            [this] { service.stack_count_entered(Text5->text().toStdString()); });
    connect(SSCommand4, &QPushButton::clicked, this, &FTrayUnloader::remove_stack);
    connect(SSCommand7, &QPushButton::clicked, this,
            [this] { run_function([this] { service.run_loader_exchange(); }); });
    connect(SSCommand6, &QPushButton::clicked, this, &FTrayUnloader::run_unloader);
}

QLineEdit* FTrayUnloader::field(const char* name, int label, int16_t caption_text, int y) {
    label_at(label, caption_text, QRect(250, y + 2, 120, 20));
    auto* e = new QLineEdit(this);
    e->setObjectName(name);
    e->setGeometry(372, y, 60, 22);
    return e;
}

void FTrayUnloader::load_more() {
    if (!service.unloader()) return;
    // setText emits textChanged when the text differs, so the value shown also runs through
    // thickness_typed.
    Text2->setText(QString::fromStdString(service.thickness_text()));
    show_stack_count();
    Text4->setText(QString::fromStdString(service.max_trays_text()));
}

std::vector<TrayStackWindow::Saved> FTrayUnloader::more_saved() { return {{Text2, kThicknessRecord}}; }

// Safe to repeat after each cycle: setting the text does not emit returnPressed, so the count is
// not entered again.
void FTrayUnloader::show_stack_count() {
    if (service.unloader()) Text5->setText(QString::fromStdString(service.stack_count_text()));
}

void FTrayUnloader::run_unloader() {
    // Stays false both when run_function refuses because a cycle is running and when the service
    // answers false; the count is then left as shown.
    bool ran = false;
    run_function([this, &ran] { ran = service.run_unloader(); });
    if (ran) show_stack_count();
}

void FTrayUnloader::remove_stack() {
    bool ran = false;
    // Same pattern as run_unloader: the service's answer comes back through ran, since
    // run_function reports only that the call was made.
    run_function([this, &ran] { ran = service.remove_stack(); });
    if (ran) show_stack_count();
}
