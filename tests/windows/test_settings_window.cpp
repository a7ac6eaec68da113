/*
 * Reads the demo directory's settings into a machine and checks the rows that the settings window
 * shows for them. The settings are read before the window is built, so the first checks see the
 * values from the files. A field is then changed in memory and refresh() has to bring the new
 * value into the table.
 */
#include <QTableWidget>
#include <QtTest>

#include <filesystem>

#include "TestMachine.h"
#include "core/Machine.h"
#include "core/windows/SettingsWindow.h"

class TestSettingsWindow : public QObject {
    Q_OBJECT
private slots:
    void showsTheSettingsAsRead() {
        TempDir dir;
        std::filesystem::copy(source_dir() / "demo", dir.path(), std::filesystem::copy_options::recursive);
        VirtualClock clock;
        Pump pump(clock);
        ScriptedOperator op;
        op.default_button = 1;  // the event log's first entry repairs its day file
        Machine m({clock, pump, op, dir.path()});
        m.diag = [](const std::string&) {};
        m.Morvel.read_ini_settings();

        SettingsWindow w(m);
        w.show();
        auto* table = w.findChild<QTableWidget*>("SettingsTable");
        QVERIFY(table);
        QCOMPARE(table->editTriggers(), QAbstractItemView::NoEditTriggers);
        // Column 0 holds the setting's name and column 1 its text. A name without a row gives an
        // empty string here, so a missing row fails its comparison.
        QMap<QString, QString> rows;
        for (int r = 0; r < table->rowCount(); ++r) rows[table->item(r, 0)->text()] = table->item(r, 1)->text();
        // The site count shown is last_area less 16: 20 gives 4 here, and 40 gives 24 after the
        // refresh.
        QCOMPARE(rows.value("last_area"), QString("20 (4 sites)"));
        QCOMPARE(rows.value("ProgrammerManufactury"), QString("Pexo"));
        QCOMPARE(rows.value("PassWord"), QString("(none)"));
        QCOMPARE(rows.value("language_offset"), QString("1000"));
        QCOMPARE(rows.value("tray_count"), QString("3"));

        // The table follows the settings when they are read again.
        m.settings.last_area = 40;
        w.refresh();
        for (int r = 0; r < table->rowCount(); ++r)
            if (table->item(r, 0)->text() == "last_area") QCOMPARE(table->item(r, 1)->text(), QString("40 (24 sites)"));

        if (const char* shots = std::getenv("ORVEL_SCREENSHOT_DIR")) {
            std::filesystem::create_directories(shots);
            w.grab().save(QString::fromStdString((std::filesystem::path(shots) / "SettingsWindow.png").string()));
        }
    }
};

QTEST_MAIN(TestSettingsWindow)
#include "test_settings_window.moc"
