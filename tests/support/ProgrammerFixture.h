#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "DeckBuilder.h"
#include "PexoHost.h"
#include "TestMachine.h"
#include "areas/AreaTypes.h"
#include "areas/ProgrammerSite.h"
#include "jobs/CStdJob.h"
#include "jobs/StatRecords.h"
#include "programmers/CProgrammer.h"

// A machine with `sites` programmer sites (the four-socket ones listed), the programmer object
// set up for the file handshake on the share M:, a stand-in host per programmer and a job
// status file that counts what the programmer interface hands to the statistics.
class ProgrammerTest : public MachineTest {
protected:
    void machine(int sites, std::vector<int> four_socket = {}, bool simulation = false) {
        Machine& mm = m();
        mm.settings.Orvel_MODE = 'A';
        mm.settings.NetWorkDirectory = "M:";
        mm.settings.HandshakeTimer = 100;
        mm.settings.last_area = static_cast<int16_t>(16 + sites);
        for (int n : four_socket) {
            mm.settings.flash_sites[static_cast<size_t>(n)] = VB_TRUE;
            mm.settings.flash_sites_by_area[static_cast<size_t>(areas::site_area(n))] = VB_TRUE;
        }
        mm.core.programmer_simulation = vb(simulation);
        mm.PackageTable.set(101, 1);  // tubes to tubes: more chips come until the run says otherwise
        create_programmer_sites(mm);

        mm.CProgrammer = std::make_unique<CProgrammer>(mm);
        mm.CProgrammer->SetMaxSockets(static_cast<int16_t>(sites));
        mm.CProgrammer->SetNetWorkDirectory(mm.settings.NetWorkDirectory);
        mm.CProgrammer->SetProgrammerManufactury("Pexo");
        hosts.clear();
        std::filesystem::remove_all(mm.paths.to_native("M:\\"));
        for (int n = 1; n <= sites; ++n)
            hosts.push_back(
                std::make_unique<PexoHost>(mm.paths.to_native("M:\\prog" + std::to_string(n) + "\\handshak")));

        const auto stx = dir / "job.STX";
        JobStatRecord job = JobStatRecord::fresh("612345");
        write_file(stx, std::string(job.bytes.begin(), job.bytes.end()));
        mm.CStdJob->Statistic.set_STATFILE(stx.string());
    }

    // The bundled event log, so that what is logged can be read back (event_log_rows).
    void with_event_log() {
        install_event_log(dir.path());
        m().settings.language_offset = 1000;
    }

    PexoHost& host(int n) { return *hosts[static_cast<size_t>(n - 1)]; }
    ProgrammerSite& site(int n) { return *m().sites[static_cast<size_t>(areas::site_area(n))]; }
    ProgrammerState& tables() { return m().programmers; }
    int16_t status(int p, int s) {
        return m().CProgrammer->Getstatus(static_cast<int16_t>(p), static_cast<int16_t>(s));
    }
    int16_t response(int p, int s) {
        return m().CProgrammer->GetResponse(static_cast<int16_t>(p), static_cast<int16_t>(s));
    }
    int16_t reported(int p, int s) { return tables().reported(p, s).value_or(-999); }
    void set_statuses(int p, const std::vector<int16_t>& statuses) {
        for (size_t i = 0; i < statuses.size(); ++i) tables().set_status(p, static_cast<int>(i + 1), statuses[i]);
    }
    std::vector<int16_t> statuses(int p) {
        std::vector<int16_t> out;
        for (int k = 1; k <= 4; ++k) out.push_back(status(p, k));
        return out;
    }
    // What the job status file counts for socket k in all programmers' slot, as the next
    // delivered chip leaves it on the disk.
    int32_t job_count(int socket, ResultClass c) {
        m().CStdJob->Statistic.write_changed_files();
        const auto bytes = read_file(dir / "job.STX");
        JobStatRecord r;
        std::copy(bytes.begin(), bytes.begin() + static_cast<long>(std::min(bytes.size(), r.bytes.size())),
                  r.bytes.begin());
        return r.counter(socket, c, 0);
    }

    std::vector<std::unique_ptr<PexoHost>> hosts;
};
