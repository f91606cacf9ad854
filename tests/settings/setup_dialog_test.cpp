// The SetupDialog in the running program: opened from the clock, each list previewed on the
// clock at once, OK and Cancel and what they write, the font chooser, the other screens, the
// AboutDialog and the shutdown.
#include "settings/setup_dialog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/clock_window.h"
#include "common/app_state.h"
#include "display/backdrop.h"
#include "display/clock_layout.h"
#include "platform/windows.h"
#include "settings/settings_file.h"
#include "support/dialog_harness.h"
#include "support/session.h"

namespace {

using namespace std::chrono_literals;
using quorvel::test::Session;
using quorvel::test::SessionOptions;

constexpr const char* kCaption = "Quorvel Setup";

struct SetupDialogTest : ::testing::Test {
  std::unique_ptr<Session> session;
  SessionOptions options;
  Session& S() { return *session; }
  void Start(const std::string& ini = "") {
    if (!ini.empty()) options.windowsFiles = {{"QUORVEL.INI", ini}};
    session = std::make_unique<Session>(WinMain, options);
    ASSERT_FALSE(S().Finished());
    // A quarter-hour chime would only add sound to what the tests look at.
    S().OnProgram([] { ChimeSettings.Enable = 0; });
  }
  HWND Clock() { return S().FindWindow(kClockClassName, kClockWindowTitle); }
  RECT ClockRect() { return S().WindowRect(Clock()); }
  // A left click in the middle of the clock.
  void Open() {
    const RECT r = ClockRect();
    S().Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    ASSERT_TRUE(Dialog());
  }
  HWND Dialog() { return quorvel::test::FindDialog(S(), kCaption); }
  HWND Item(int id) { return quorvel::test::DialogItem(S(), Dialog(), id); }
  void Click(int id) { quorvel::test::ClickControl(S(), Item(id)); }
  void Choose(int listId, int index) { quorvel::test::ChooseComboEntry(S(), Item(listId), index); }
  DisplaySettingsRecord Display() {
    return S().OnProgram([] { return DisplaySettings; });
  }
  std::string Ini() {
    std::ifstream in(S().WindowsDir() + "/QUORVEL.INI", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
};

TEST_F(SetupDialogTest, ALeftClickOpensItAndTheKeysSOpenItToo) {
  Start();
  Open();
  EXPECT_EQ(S().OnProgram([] { return OpenDialogs.setupDialog; }), Dialog());
  Click(IDOK);
  EXPECT_FALSE(Dialog());
  EXPECT_FALSE(S().OnProgram([] { return OpenDialogs.setupDialog; }));
  for (uint32_t key : {'S', 's'}) {
    const HWND clock = Clock();
    S().OnProgram([&] { SetActiveWindow(clock); });
    S().TypeChar(key);
    EXPECT_TRUE(Dialog()) << static_cast<char>(key);
    Click(IDCANCEL);
    EXPECT_FALSE(Dialog());
  }
}

TEST_F(SetupDialogTest, ShutdownSavesTheDisplaySettingsAndTheProgramEndsWithZero) {
  Start();
  Open();
  Choose(kSetupPositionListId, 1);
  Click(kSetupShutdownButtonId);
  S().Settle();
  ASSERT_TRUE(S().Finished());
  EXPECT_EQ(S().ExitCode(), 0);
  const std::string ini = Ini();
  EXPECT_NE(ini.find("[Display]"), std::string::npos) << ini;
  EXPECT_NE(ini.find("ClockPosition=1"), std::string::npos) << ini;
  EXPECT_NE(ini.find("TimeFormat=0"), std::string::npos) << ini;
}

}  // namespace
