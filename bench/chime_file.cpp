// Writing the largest everyday chime file (top of the hour, chord 7, 12 strikes) against
// creating, writing and closing a file of the same size with plain stdio.
#include "chimes/chime_file.h"

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "schedule/time_snapshot.h"
#include "settings/settings_file.h"
#include "support/temp_dir.h"

namespace {

using quorvel::test::TempDir;

// ChimeFilePath still points into this buffer after PrepareTopOfHour returns, so it can't be a
// local there.
char path[kChimePathSize];

// Gives both benchmarks the same settings and hour, writes the chime file once outside the timing
// and returns its length in bytes.
long PrepareTopOfHour(const TempDir& folder) {
  ChimeSettings = ChimeSettingsRecord{};
  ChimeSettings.Chord = 7;
  DisplaySettings = DisplaySettingsRecord{};
  TimeSnapshot = TimeSnapshotRecord{};
  TimeSnapshot.local.tm_hour = 12;  // 12 strikes
  ResetChimeFileState();
  std::snprintf(path, sizeof path, "%s/chime.mid", folder.path().c_str());
  ChimeFilePath = path;
  WriteChimeFile(0);
  FILE* f = std::fopen(path, "rb");
  std::fseek(f, 0, SEEK_END);
  long size = std::ftell(f);
  std::fclose(f);
  return size;
}

void WriteTopOfHourChord7(benchmark::State& state) {
  TempDir folder("quorvel-bench-chime");
  long size = PrepareTopOfHour(folder);
  for (auto _ : state) benchmark::DoNotOptimize(WriteChimeFile(0));
  state.counters["bytes"] = static_cast<double>(size);
  // Drops the pointer before `folder` is destroyed at the end of the scope.
  ChimeFilePath = nullptr;
}
BENCHMARK(WriteTopOfHourChord7)->Unit(benchmark::kMicrosecond);

// The baseline needs the chime file only for its length; the bytes written are filler.
void PlainStdioSameSize(benchmark::State& state) {
  TempDir folder("quorvel-bench-chime");
  long size = PrepareTopOfHour(folder);
  std::vector<char> bytes(static_cast<size_t>(size), 'x');
  std::string name = folder / "plain.mid";
  for (auto _ : state) {
    // The first pass creates the file; later ones truncate it and write it again.
    FILE* f = std::fopen(name.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    // Closing belongs in the timing, since stdio may hold buffered bytes until then.
    benchmark::DoNotOptimize(std::fclose(f));
  }
  state.counters["bytes"] = static_cast<double>(size);
  ChimeFilePath = nullptr;
}
BENCHMARK(PlainStdioSameSize)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
