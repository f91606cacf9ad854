// The cost of the SetupDialog's preview on the headless screen: from a changed setting to the
// clock drawn again, for a new position (placed, backdrop captured, composed), a new date
// format (laid out again) and a new font and colour (fonts made, laid out). The X11 frame
// time on top of this is the server's.
#include <benchmark/benchmark.h>

#include <cstring>

#include "app/clock_window.h"
#include "common/app_state.h"
#include "settings/settings_file.h"
#include "settings/setup_dialog.h"
#include "support/session.h"

namespace {

quorvel::test::Session& TheSession() {
  static quorvel::test::Session session(WinMain);
  return session;
}

HWND Clock() {
  return TheSession().FindWindow("QuorvelClass", "Quorvel");
}

// Each iteration switches between two values of a setting and previews the change.
template <class Switch>
void Preview(benchmark::State& state, uint16_t flags, Switch change) {
  const HWND clock = Clock();
  TheSession().OnProgram([&] {
    int turn = 0;
    for (auto _ : state) {
      change(turn ^= 1);
      ApplyDisplayChange(clock, flags);
    }
  });
}

void PositionChange(benchmark::State& state) {
  Preview(state, ChangePosition, [](int turn) { DisplaySettings.ClockPosition = turn ? 1 : 5; });
}

void DateFormatChange(benchmark::State& state) {
  Preview(state, ChangeLayout, [](int turn) { DisplaySettings.DateFormat = turn ? 4 : 0; });
}

void FontAndColourChange(benchmark::State& state) {
  Preview(state, ChangeFont, [](int turn) {
    std::strcpy(FontSettings.font.lfFaceName, turn ? "DejaVu Serif" : "Liberation Sans");
    FontSettings.TextColor = turn ? RGB(255, 0, 0) : RGB(192, 192, 192);
  });
}

BENCHMARK(PositionChange)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(DateFormatChange)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(FontAndColourChange)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
