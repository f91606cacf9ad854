// Every dialog of the program, taken from its resources: each control that can take the
// focus shows its hint on the hint line and has a help topic under the same id.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <string>

#include "alarms/alarm_dialog.h"
#include "alarms/alarm_session_support.h"
#include "alarms/alarm_setup_dialog.h"
#include "app/clock_window.h"
#include "chimes/chimes_setup_dialog.h"
#include "common/app_state.h"
#include "common/dialog_services.h"
#include "common/help.h"
#include "common/text_ring.h"
#include "platform/resources.h"
#include "platform/sound_test_files.h"
#include "platform/windows.h"
#include "resources/about_resources.h"
#include "resources/help_topics.h"
#include "resources/resources.h"
#include "schedule/time_snapshot.h"
#include "settings/settings_file.h"
#include "settings/setup_dialog.h"
#include "support/dialog_harness.h"
#include "support/session.h"

namespace {

using namespace std::chrono_literals;
using quorvel::test::Session;

constexpr WORD kDialogType = 5;  // RT_DIALOG

bool HasTopic(int context) {
  for (size_t i = 0; i < resources::kHelpTopicCount; ++i)
    if (static_cast<int>(resources::kHelpTopics[i].context) == context) return true;
  return false;
}

// Controls a user can reach; labels, frames, pictures and the hint line are not among them.
bool TakesTheFocus(const DialogControl& c) {
  return std::strcmp(c.className, kStaticClass) != 0 &&
         !(std::strcmp(c.className, kButtonClass) == 0 && (c.style & 0x0F) == BS_GROUPBOX);
}

// How each main dialog is opened over the clock; the program parks inside its loop.
struct Opening {
  const char* caption;
  std::function<void(HWND clock)> open;
};

TEST(DialogHints, EveryControlOfEveryDialogHasItsHintOnTheHintLineAndAHelpTopic) {
  setenv("QUORVEL_SOUNDFONT", quorvel::test::kTestSoundFont, 1);
  Session s(WinMain);
  s.OnProgram([] { ChimeSettings.Enable = 0; });
  const HWND clock = s.FindWindow(kClockClassName, kClockWindowTitle);
  ASSERT_TRUE(clock);
  const std::map<int, Opening> openings = {
      {359, {"Quorvel Setup", [](HWND c) { OpenSetupDialog(c); }}},
      {356, {"Quorvel Alarm Setup", [](HWND c) { OpenAlarmSetup(c); }}},
      {357, {"Quorvel Chimes Setup", [](HWND c) { OpenChimesSetupDialog(c); }}},
      // Two alarms due now, so that the flush button shows beside OK.
      {358,
       {"Quorvel Alarm",
        [](HWND) {
          for (int slot : {0, 1}) alarmtest::Store(slot, alarmtest::OneShot(TimeSnapshot.now + 30));
        }}},
  };
  const platform::ResourceSet& set = resources::kProgramResources;
  int dialogs = 0;
  for (size_t item = 0; item < set.itemCount; ++item) {
    if (set.items[item].type != kDialogType) continue;
    ++dialogs;
    const int templateId = set.items[item].id;
    const auto& t = *static_cast<const DialogTemplate*>(set.items[item].data);
    SCOPED_TRACE("dialog " + std::to_string(templateId));
    if (templateId == resources::kAboutTemplateId) {
      // No hint line and no F1 there: OK is all a user reaches.
      for (int i = 0; i < t.controlCount; ++i) {
        EXPECT_NE(t.controls[i].id, kHintLineId);
        if (TakesTheFocus(t.controls[i])) {
          EXPECT_EQ(t.controls[i].id, IDOK);
        }
      }
      continue;
    }
    const auto opening = openings.find(templateId);
    ASSERT_NE(opening, openings.end()) << "a dialog this test does not know how to open";
    s.RunOnProgramThread([&] { opening->second.open(clock); });
    if (templateId == 358) s.AdvanceBy(31s);
    const HWND dialog = quorvel::test::FindDialog(s, opening->second.caption);
    ASSERT_TRUE(dialog);
    const HWND hintLine = quorvel::test::DialogItem(s, dialog, kHintLineId);
    ASSERT_TRUE(hintLine);
    int checkedOnTheLine = 0;
    for (int i = 0; i < t.controlCount; ++i) {
      const DialogControl& c = t.controls[i];
      if (!TakesTheFocus(c)) continue;
      SCOPED_TRACE("control " + std::to_string(c.id));
      const int id = s.OnProgram([&] { return OkCancelHelpId(dialog, c.id); });
      EXPECT_GE(id, 256) << "OK and Cancel have ids of their own in every main dialog";
      EXPECT_TRUE(HasTopic(id)) << "no help topic " << id;
      const std::string hint = s.OnProgram([&] {
        char text[256];
        const char* format = StringTableText(id);
        wsprintf(text, format, TimeSnapshot.local.tm_year + 1900);  // only 277 has a number
        return std::string(text);
      });
      EXPECT_FALSE(hint.empty()) << "no hint " << id;
      const HWND control = quorvel::test::DialogItem(s, dialog, c.id);
      if (!s.IsVisible(control) || !s.IsEnabled(control)) continue;
      s.OnProgram([&] { SetFocus(control); });
      s.Settle();
      EXPECT_EQ(quorvel::test::ControlText(s, hintLine), hint);
      ++checkedOnTheLine;
    }
    EXPECT_GE(checkedOnTheLine, 3);
    s.Post(dialog, WM_COMMAND, templateId == 358 ? IDOK : IDCANCEL);
    if (templateId == 358) s.Post(dialog, WM_COMMAND, IDOK);
    EXPECT_FALSE(quorvel::test::FindDialog(s, opening->second.caption));
  }
  EXPECT_EQ(dialogs, 5);
}

}  // namespace
