// The fixture of the chime tests: the real program in a headless session whose clocked sound
// sink records every note played, and the real ChimesSetupDialog over the ClockWindow.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/clock_window.h"
#include "chimes/chime_player.h"
#include "chimes/chimes_setup_dialog.h"
#include "common/app_state.h"
#include "platform/sound_test_files.h"
#include "support/app_test_support.h"
#include "support/session.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using quorvel::test::Session;
using quorvel::test::SessionOptions;
namespace fs = std::filesystem;

// 2026-01-05 12:14:50 UTC: ten seconds before the quarter past twelve.
constexpr int64_t kBeforeQuarterMs = 1767615290000;
constexpr int64_t kQuarterMs = kBeforeQuarterMs + 10000;

struct ChimePlayerSession : ::testing::Test {
  quorvel::test::TempDir dir;  // $TMPDIR of the program: where its temporary chimes go
  std::unique_ptr<Session> session;
  std::string ini = "[Midi]\nEnable=1\nMute=0\n";
  SessionOptions options;

  void Start(const std::function<void(platform::HeadlessDriver&)>& prepare = nullptr) {
    setenv("QUORVEL_SOUNDFONT", quorvel::test::kTestSoundFont, 1);
    unsetenv("QUORVEL_MIDI_CHANNELS");
    setenv("TMPDIR", dir.path().c_str(), 1);
    options.startMs = kBeforeQuarterMs;
    options.windowsFiles = {{"QUORVEL.INI", ini}};
    options.prepare = prepare;
    session = std::make_unique<Session>(WinMain, options);
    ASSERT_TRUE(Clock());
  }
  void TearDown() override {
    session.reset();
    unsetenv("TMPDIR");
  }
  Session& S() { return *session; }
  platform::ClockedSink& Sink() { return S().Driver().Sound(); }
  HWND Clock() { return S().FindWindow(kClockClassName, kClockWindowTitle); }
  ChimePlayerRecord Player() {
    return S().OnProgram([] { return ChimePlayer; });
  }
  // The program's temporary chime files that exist now.
  int TempFiles() {
    int n = 0;
    for (const auto& e : fs::directory_iterator(dir.path()))
      if (e.path().filename().string().rfind("~MID", 0) == 0) ++n;
    return n;
  }
  // The file the writer makes now for `quarter` with the program's settings and table.
  std::vector<quorvel::test::FileNote> ExpectedNotes(int quarter) {
    const std::string path = dir / "expected.mid";
    S().OnProgram([&] {
      char buffer[kChimePathSize];
      std::snprintf(buffer, sizeof buffer, "%s", path.c_str());
      char* const saved = ChimeFilePath;
      const uint16_t mask = ChannelsUsedMask;
      ChimeFilePath = buffer;
      WriteChimeFile(static_cast<ChimeQuarter>(quarter));
      ChimeFilePath = saved;
      ChannelsUsedMask = mask;
    });
    auto notes = quorvel::test::NotesOfFile(path);
    fs::remove(path);
    return notes;
  }
  // The notes the sink played match the file's, event for event.
  void ExpectPlayed(const std::vector<quorvel::test::FileNote>& expected) {
    const auto& played = Sink().Notes();
    ASSERT_EQ(played.size(), expected.size());
    ASSERT_GT(played.size(), 8u);
    for (size_t i = 0; i < played.size(); ++i) {
      EXPECT_EQ(played[i].channel, expected[i].channel) << i;
      EXPECT_EQ(played[i].note, expected[i].note) << i;
      EXPECT_EQ(played[i].velocity, expected[i].velocity) << i;
    }
  }
  // Opens the chimes setup dialog over the ClockWindow; the program parks in its loop.
  void OpenSetupDialog() {
    const HWND clock = Clock();
    S().RunOnProgramThread([clock] { OpenChimesSetupDialog(clock); });
    ASSERT_TRUE(S().OnProgram([] { return static_cast<bool>(OpenDialogs.chimesSetupDialog); }));
  }
  HWND MessageBoxWindow() { return apptest::FindTopLevel(S(), "Quorvel", Clock()); }
  std::string MessageText(HWND box) {
    std::string all;
    for (const std::string& t : apptest::ChildTexts(box)) all += t + "\n";
    return all;
  }
  void PlayTest(int quarter) {
    S().RunOnProgramThread([quarter] { PlayChime(static_cast<ChimeQuarter>(quarter), 0); });
  }
};

}  // namespace
