#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ProgrammerFixture.h"
#include "platform/ProfileFile.h"
#include "platform/SimulatedProgrammerHost.h"

namespace {

namespace fs = std::filesystem;

// The stand-in for the programmers' host software against the machine's own file handshake.
class SimulatedHostTest : public ProgrammerTest {
protected:
    void start_host(int pass_percent, int contact_percent = 0) {
        SimulatedProgrammerHost::Options o;
        o.programming_ms = 1000;
        o.pass_percent = pass_percent;
        o.contact_fail_percent = contact_percent;
        sim = std::make_unique<SimulatedProgrammerHost>(
            pump, [this] { return m().M_Pexo.host_places(); }, o);
    }
    // A Pexo job on a network share, with two sites, the second with four sockets.
    void pexo_job_on_two_programmers() {
        ASSERT_TRUE(profile::write(dir / "winorvel.ini", "Orvel", "BATCHDEST", "M:\\PROG"));
        m().settings.NetIsNetware = VB_TRUE;
        m().settings.ProgrammerManufactury = "Pexo";
        m().new_job();
        machine(2, {2});
    }
    void pump_for(int32_t ms) {
        const int32_t end = Clock::after(clock.tick(), ms);
        while (!Clock::reached(end, clock.tick())) pump.process_pending();
    }
    fs::path job_report(int n) {
        return m().paths.to_native_matching_case("M:\\PROG" + std::to_string(n) + "\\default.rpt");
    }
    std::unique_ptr<SimulatedProgrammerHost> sim;
};

TEST_F(SimulatedHostTest, AStartIsAnsweredAfterTheProgrammingTimeAsTheHostDoes) {
    ASSERT_NO_FATAL_FAILURE(pexo_job_on_two_programmers());
    start_host(100);
    m().MProgInterface.insert_chip(1, 1);
    pump_for(500);
    EXPECT_EQ(host(1).command(), "CONTINUE\r\n") << "still at work: the command stays";
    m().M_Pexo.read_report(1);
    EXPECT_EQ(status(1, 1), PROGRAMMING);
    pump_for(700);
    EXPECT_FALSE(host(1).command());
    m().M_Pexo.read_report(1);
    EXPECT_EQ(status(1, 1), PASS);
    EXPECT_EQ(response(1, 1), 1);
    EXPECT_NE(read_file(job_report(1)).find("programmed devices : 1\r\n"), std::string::npos);

    // A four-socket start: an entry per socket up to the last one started.
    m().MProgInterface.insert_chip(2, 1);
    m().run.input_exhausted = VB_TRUE;
    m().MProgInterface.insert_chip(2, 3);
    EXPECT_EQ(host(2).command(), "CONTINUE 5\r\n");
    pump_for(1200);
    EXPECT_EQ(read_file(host(2).report_file()), "PASS 1\r\nEMPTY\r\nPASS 1\r\n");
    m().M_Pexo.read_report(2);
    EXPECT_EQ(statuses(2), (std::vector<int16_t>{PASS, EMPTY, PASS, EMPTY}));

    // The order report takes default.rpt: the count starts again.
    fs::remove(job_report(1));
    m().MProgInterface.remove_chip(1, 1);
    m().MProgInterface.insert_chip(1, 1);
    pump_for(1200);
    EXPECT_NE(read_file(job_report(1)).find("programmed devices : 1\r\n"), std::string::npos);

    // QUIT and the job's start command line are answered at once.
    EXPECT_EQ(m().CProgrammer->sendCommand(1, "QUIT"), VB_TRUE);
    pump_for(150);
    EXPECT_EQ(read_file(host(1).report_file()), "PASS 0\r\n");
    EXPECT_EQ(m().CProgrammer->sendCommand(1, "PROM -MS:\\DEFAULT.JOB"), VB_TRUE);
    pump_for(150);
    EXPECT_EQ(read_file(host(1).report_file()), "PASS PROM\r\n");
    EXPECT_EQ(sim->taken()[1].size(), 4u);
}

// Every programmer keeps a default.rpt: one the order report took comes back at the host's
// next look, with none programmed, so that the next gathering lists that programmer too. Before,
// a programmer without work since the last gathering had none and was left out.
TEST_F(SimulatedHostTest, EveryProgrammerKeepsAReportWithNoneProgrammedUntilItWorks) {
    ASSERT_NO_FATAL_FAILURE(pexo_job_on_two_programmers());
    start_host(100);
    pump_for(150);
    for (int n = 1; n <= 2; ++n)
        EXPECT_NE(read_file(job_report(n)).find("Total\r\nprogrammed devices : 0\r\nESC Key"), std::string::npos) << n;
    m().MProgInterface.insert_chip(1, 1);
    pump_for(1200);
    EXPECT_NE(read_file(job_report(1)).find("programmed devices : 1\r\n"), std::string::npos);
    fs::remove(job_report(1));
    pump_for(150);
    EXPECT_NE(read_file(job_report(1)).find("programmed devices : 0\r\n"), std::string::npos);
    EXPECT_NE(read_file(job_report(2)).find("programmed devices : 0\r\n"), std::string::npos);
}

TEST_F(SimulatedHostTest, FailuresAreContactFailsFirstThenProgramOrVerifyFails) {
    machine(1);
    start_host(0, 50);
    std::vector<std::string> answers;
    for (int i = 0; i < 40; ++i) {
        m().MProgInterface.insert_chip(1, 1);
        pump_for(1200);
        answers.push_back(read_file(host(1).report_file()));
        m().MProgInterface.remove_chip(1, 1);
    }
    int contact = 0, other = 0;
    for (const std::string& a : answers) {
        contact += a == "FAIL 16\r\n" ? 1 : 0;
        other += a == "FAIL 26\r\n" || a == "FAIL 27\r\n" ? 1 : 0;
    }
    EXPECT_EQ(contact + other, 40);
    EXPECT_GT(contact, 10);
    EXPECT_GT(other, 10);
}

}  // namespace
