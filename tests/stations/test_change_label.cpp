#include <gtest/gtest.h>

#include <string>

#include "TestMachine.h"
#include "jobs/CStdJob.h"
#include "stations/ChangeLabelDialog.h"
#include "stations/LabelPrinting.h"

namespace {

// The label change dialog with 10 labels in the loop and 3 accounted for; the label directory
// and the batch on a drive in the program directory, named by its letter, so that no setting
// grows with the program directory's path; outside programs recorded, not started.
class ChangeLabelTest : public MachineTest {
protected:
    ChangeLabelTest() {
        m().settings.language_offset = 1000;
        m().PackageTable.set(341, 10);
        m().lot.extra_labels = 3;
        write_file(dir / "winorvel.ini",
                   "[Orvel]\r\nLabels=L:\\Labels\r\nLabelBatch=L:\\Kopi_Lbl.BAT\r\n[Drives]\r\nL=labelling\r\n");
        m().paths.load_drives();
        std::filesystem::create_directories(labels);
        m().processes.simulate = true;
    }
    const std::filesystem::path labels = dir / "labelling" / "Labels";
    const std::filesystem::path batch = dir / "labelling" / "Kopi_Lbl.BAT";
};

TEST_F(ChangeLabelTest, TheEntryStaysWithinTheLabelsOfTheLoop) {
    ChangeLabelDialog d(m());
    EXPECT_EQ(d.label_text(),
              "Task done within 7 Chips. \nEnter Amount of extra Labels  or \nload Label of next Task  or \nload empty "
              "Label ?");
    EXPECT_EQ(d.entry(), "3");
    d.spin_down();
    EXPECT_EQ(d.entry(), "3");
    for (int i = 0; i < 20; ++i) d.spin_up();
    EXPECT_EQ(d.entry(), "11");
    struct Case {
        const char* typed;
        const char* shown;
    } cases[] = {{"15", "11"}, {"-2", "0"}, {"5", "5"}, {"abc", "abc"}, {"11", "11"}};
    for (const Case& c : cases) {
        d.set_entry(c.typed);
        EXPECT_EQ(d.entry(), c.shown) << c.typed;
    }
    d.set_entry("5");
    clock.advance(4200);
    d.continue_with_entry();
    EXPECT_TRUE(d.closed());
    EXPECT_EQ(m().lot.extra_labels, 5);
    EXPECT_EQ(m().lot.operator_wait_seconds, 4);
}

TEST_F(ChangeLabelTest, NextTaskLoadsOnlyTheNextJobsLabel) {
    ChangeLabelDialog d(m());
    int shown = 0;
    d.show_job_dialog = [&] {
        ++shown;
        EXPECT_EQ(m().CStdJob->LoadLabelOnly(), VB_TRUE);
        EXPECT_EQ(m().CStdJob->AutoLoadJob(), VB_FALSE);
    };
    d.next_task();
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(d.next_task_enabled());
    EXPECT_TRUE(d.closed());
}

// While the job dialog of "next Task" is open, what reaches this dialog anyway does nothing.
TEST_F(ChangeLabelTest, WhileTheJobDialogIsOpenEveryOtherButtonIsRefused) {
    write_file(labels / "blank.prn", "blank");
    ChangeLabelDialog d(m());
    d.show_job_dialog = [&] {
        EXPECT_TRUE(d.busy());
        d.set_entry("7");
        d.spin_up();
        d.spin_down();
        d.continue_with_entry();
        d.empty_label();
        EXPECT_FALSE(d.closed());
    };
    d.next_task();
    EXPECT_FALSE(d.busy());
    EXPECT_TRUE(d.closed());
    EXPECT_EQ(d.entry(), "3");
    EXPECT_EQ(m().lot.extra_labels, 3);
    EXPECT_TRUE(m().processes.calls.empty());
}

TEST_F(ChangeLabelTest, AnEmptyLabelWritesTheDefaultBatchOnlyWhenThereIsNone) {
    write_file(labels / "blank.prn", "");
    // The batch does not start: the default one is written and started once more.
    m().processes.simulated_start_result = 0;
    {
        ChangeLabelDialog d(m());
        // The second failure is told and leaves the dialog open.
        op.expect("could not be started", 1);
        d.empty_label();
        EXPECT_FALSE(d.closed());
        ASSERT_EQ(op.shown.size(), 1u);
        EXPECT_NE(op.shown[0].text.find(batch.string()), std::string::npos);
    }
    EXPECT_EQ(read_file(batch), "copy %1.prn /b LPT1:\r\n");
    ASSERT_EQ(m().processes.calls.size(), 2u);
    EXPECT_EQ(m().processes.calls[1].program, batch);
    EXPECT_EQ(m().processes.calls[1].args, (std::vector<std::string>{"BLANK"}));
    EXPECT_EQ(m().lot.extra_labels, 3);

    // A batch of the site's own is never replaced; when it does not start, the operator is told.
    write_file(batch, "custom\r\n");
    {
        ChangeLabelDialog d(m());
        op.expect("could not be started", 1);
        d.empty_label();
        EXPECT_FALSE(d.closed());
        EXPECT_EQ(op.shown.size(), 2u);
    }
    EXPECT_EQ(read_file(batch), "custom\r\n");

    m().processes.simulated_start_result = 9;
    ChangeLabelDialog d(m());
    d.empty_label();
    EXPECT_TRUE(d.closed());
    EXPECT_EQ(m().lot.extra_labels, 11);
}

TEST_F(ChangeLabelTest, WithoutBlankPrnNothingIsPrintedAndTheDialogCloses) {
    ChangeLabelDialog d(m());
    d.empty_label();
    EXPECT_TRUE(d.closed());
    EXPECT_TRUE(m().processes.calls.empty());
    EXPECT_EQ(m().lot.extra_labels, 3);
}

TEST_F(ChangeLabelTest, AnOrderLabelIsAPlainNameInsideTheLabelDirectory) {
    using label_printing::Printed;
    m().processes.simulated_start_result = 9;
    write_file(labels / "1234.prn", "");
    EXPECT_EQ(label_printing::print_order_label(m(), "12.34"), Printed::Started);
    EXPECT_EQ(m().processes.calls.back().args, (std::vector<std::string>{"1234"}));
    EXPECT_EQ(label_printing::print_order_label(m(), "4711"), Printed::NoLabel);
    for (const char* order : {"..\\..\\x", "a/b", "C:evil", "ok\r"})
        EXPECT_EQ(label_printing::print_order_label(m(), order), Printed::Refused) << order;
    // A name with a blank or an ampersand is one argument, never a command.
    write_file(labels / "x & del.prn", "");
    EXPECT_EQ(label_printing::print_order_label(m(), "x & del"), Printed::Started);
    EXPECT_EQ(m().processes.calls.back().args, (std::vector<std::string>{"x & del"}));
}

}  // namespace
