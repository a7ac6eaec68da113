#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "platform/HelpFile.h"
#include "platform/RecordingHelpEngine.h"

namespace {

// A help file at the program's own size limit made of the most topics it can hold: "[n]" for
// n from 1 on, 128,853 of them in 1 MiB.
std::string largest_help() {
    std::string text;
    for (int32_t n = 1;; ++n) {
        const std::string page = "[" + std::to_string(n) + "]\n";
        if (text.size() + page.size() > HelpFile::kMaxBytes) break;
        text += page;
    }
    return text;
}

struct LargestHelpFile {
    TempDir dir;
    std::string file = (dir / "Orvel.HLP").string();
    int32_t topics = 0;
    LargestHelpFile() {
        const std::string text = largest_help();
        write_file(file, text);
        topics = static_cast<int32_t>(HelpFile::parse(text).topics.size());
    }
};

void BM_HelpParseLargestFile(benchmark::State& state) {
    const std::string text = largest_help();
    for (auto _ : state) benchmark::DoNotOptimize(HelpFile::parse(text).topics.size());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_HelpParseLargestFile)->Unit(benchmark::kMillisecond);

// The first request of a program run: the file is read and parsed.
void BM_HelpFirstRequestInLargestFile(benchmark::State& state) {
    LargestHelpFile f;
    for (auto _ : state) {
        RecordingHelpEngine engine;
        benchmark::DoNotOptimize(engine.look_up(1, f.file, f.topics).found);
    }
    state.counters["topics"] = f.topics;
}
BENCHMARK(BM_HelpFirstRequestInLargestFile)->Unit(benchmark::kMillisecond);

// Every later request while the file stays as it is: one look at its stamp and the topic found.
void BM_HelpLaterRequestInLargestFile(benchmark::State& state) {
    LargestHelpFile f;
    RecordingHelpEngine engine;
    engine.look_up(1, f.file, 1);
    int32_t topic = 0;
    for (auto _ : state) {
        topic = topic % f.topics + 1;
        benchmark::DoNotOptimize(engine.look_up(1, f.file, topic).found);
    }
}
BENCHMARK(BM_HelpLaterRequestInLargestFile)->Unit(benchmark::kMicrosecond);

}  // namespace
