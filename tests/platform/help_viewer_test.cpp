// WinHelp: a topic for every help context the program uses, the page for an unknown one,
// HELP_QUIT, one viewer reused, and the viewer's keys, links and wheel while a modal dialog
// of the program is open.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialog_test_program.h"
#include "help/help_internal.h"
#include "platform/help.h"
#include "platform/resources.h"

using namespace dialog_test;
using namespace quorvel::test;
namespace help = platform::help;

namespace {

constexpr const char* kHelpFile = "QUORVEL.HLP";

// Every context the program opens help at: the control ids that have hints, the OK and Cancel
// ids of the main dialogs, and the fixed contexts of the Help buttons.
std::vector<DWORD> ProgramContexts() {
  std::vector<DWORD> contexts;
  for (DWORD c = 256; c <= 272; ++c) contexts.push_back(c);
  for (DWORD c : {275, 277, 301, 302, 304, 306}) contexts.push_back(c);
  for (DWORD c = 278; c <= 299; ++c) contexts.push_back(c);
  for (DWORD c = 307; c <= 320; ++c)
    if (c != 311) contexts.push_back(c);  // 311 is the banner, which takes no focus
  return contexts;
}

const platform::HelpTopic* TopicOf(DWORD context) {
  const platform::ResourceSet& set = platform::CurrentResources();
  for (size_t i = 0; i < set.itemCount; ++i) {
    if (set.items[i].type != platform::kHelpTopicsType) continue;
    auto* topics = static_cast<const platform::HelpTopic*>(set.items[i].data);
    for (size_t t = 0; t < set.items[i].size / sizeof(platform::HelpTopic); ++t)
      if (topics[t].context == context) return &topics[t];
  }
  return nullptr;
}

int ViewerCount() {
  int n = 0;
  EnumWindows(
      [](HWND w, LPARAM count) -> BOOL {
        char name[64] = {};
        GetClassName(w, name, sizeof name);
        if (std::string(name) == kHelpViewerClass) ++*reinterpret_cast<int*>(count);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&n));
  return n;
}

// The program's own help topics, whoever else installed a resource set.
void UseProgramResources() {
  platform::InstallResourceSet(nullptr);  // null: the set the program handed over
}

std::unique_ptr<Session> StartOwner() {
  UseProgramResources();
  program = nullptr;
  return std::make_unique<Session>(dialog_test::WinMain);
}

TEST(WinHelp, ShowsATopicForEveryContextOfTheProgramInOneViewer) {
  auto s = StartOwner();
  for (DWORD context : ProgramContexts()) {
    const platform::HelpTopic* topic = TopicOf(context);
    ASSERT_NE(topic, nullptr) << "no help topic for context " << context;
    BOOL ok = s->OnProgram([&] { return WinHelp(owner, kHelpFile, HELP_CONTEXT, context); });
    EXPECT_TRUE(ok);
    EXPECT_EQ(s->OnProgram(help::ViewerContext), context);
    EXPECT_EQ(s->OnProgram(help::ViewerTitle), topic->title) << context;
    EXPECT_GT(std::string(topic->body).size(), 40u) << "topic " << context << " says too little";
    EXPECT_EQ(s->OnProgram(ViewerCount), 1) << "the open viewer is reused";
  }
  EXPECT_NE(TopicOf(0), nullptr) << "a contents topic";
  // A hint added to the string table later needs its help too.
  const platform::ResourceSet& set = platform::CurrentResources();
  for (size_t i = 0; i < set.stringCount; ++i)
    if (set.strings[i].id >= 256 && set.strings[i].id <= 320) {
      EXPECT_NE(TopicOf(set.strings[i].id), nullptr)
          << "the hint " << set.strings[i].id << " has no help topic";
    }
}

TEST(WinHelp, AnUnknownContextShowsThePageForNoHelp) {
  auto s = StartOwner();
  s->OnProgram([] { WinHelp(owner, kHelpFile, HELP_CONTEXT, 4242); });
  EXPECT_EQ(s->OnProgram(help::ViewerTitle), "No Help for This Item");
  EXPECT_EQ(s->OnProgram(help::ViewerLinkCount), 1) << "it leads to the contents";
}

TEST(WinHelp, QuitClosesTheViewerAndDoesNothingWhenItIsClosed) {
  auto s = StartOwner();
  s->OnProgram([] { WinHelp(owner, kHelpFile, HELP_CONTEXT, 314); });
  HWND viewer = s->OnProgram(help::ViewerWindow);
  ASSERT_TRUE(viewer);
  EXPECT_TRUE(s->IsVisible(viewer));
  EXPECT_TRUE(s->OnProgram([] { return WinHelp(owner, kHelpFile, HELP_QUIT, 0); }));
  EXPECT_FALSE(s->OnProgram([&] { return IsWindow(viewer); }));
  EXPECT_TRUE(s->OnProgram([] { return WinHelp(owner, kHelpFile, HELP_QUIT, 0); }));
  EXPECT_EQ(s->OnProgram(ViewerCount), 0);
}

TEST(WinHelp, TheViewerIsNotTakenForTheProgramsWindow) {
  auto s = StartOwner();
  s->OnProgram([] { WinHelp(owner, kHelpFile, HELP_CONTEXT, 263); });
  HWND viewer = s->OnProgram(help::ViewerWindow);
  EXPECT_FALSE(s->FindWindow("QuorvelClass", "Quorvel"));
  EXPECT_FALSE(s->FindWindow(nullptr, "Quorvel"));
  EXPECT_EQ(s->FindWindow(kHelpViewerClass, nullptr), viewer);
  EXPECT_FALSE(s->OnProgram([&] { return GetWindow(viewer, GW_OWNER); })) << "no owner";
}

// Help opened from a modal dialog: the viewer takes keys, clicks and the wheel while the
// dialog waits, and Escape closes it.
const DialogControl kControls[] = {
    {kButtonClass, "OK", IDOK, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 10, 10, 40, 14},
};
const DialogTemplate kModal = {kDialogStyle, 10, 10, 120, 40, "Modal", "System", 10, kControls, 1};

TEST(WinHelp, TheViewerTakesInputWhileAModalDialogIsOpen) {
  handler = [](HWND d, UINT m, WPARAM, LPARAM) -> BOOL {
    if (m == WM_INITDIALOG) WinHelp(d, kHelpFile, HELP_CONTEXT, 263);
    return FALSE;
  };
  UseProgramResources();
  auto s = StartDialog(kModal);
  HWND viewer = s->OnProgram(help::ViewerWindow);
  ASSERT_TRUE(viewer);
  ASSERT_TRUE(FindDialog(*s, "Modal"));
  RECT r = s->WindowRect(viewer);
  s->Click(r.right - 10, r.bottom - 10);  // on the page, away from any link
  EXPECT_EQ(s->ActiveWindow(), viewer);
  // Scrolling: the window is made small so that the topic does not fit.
  s->OnProgram([&] { SetWindowPos(viewer, HWND(), 0, 0, 300, 150, SWP_NOMOVE | SWP_NOZORDER); });
  HWND bar = s->FindChild(viewer, 1);
  ASSERT_TRUE(bar);
  EXPECT_TRUE(s->IsVisible(bar)) << "a scroll bar beside a page that does not fit";
  RECT b = s->WindowRect(bar);
  s->Click((b.left + b.right) / 2, b.bottom - 3);  // its down arrow
  EXPECT_GT(s->OnProgram(help::ViewerScroll), 0);
  EXPECT_EQ(s->Focus(), viewer) << "the keys stay with the page";
  Press(*s, VK_HOME);
  Press(*s, VK_DOWN);
  int afterDown = s->OnProgram(help::ViewerScroll);
  EXPECT_GT(afterDown, 0);
  Press(*s, VK_END);
  int bottom = s->OnProgram(help::ViewerScroll);
  EXPECT_GT(bottom, afterDown);
  Press(*s, VK_HOME);
  EXPECT_EQ(s->OnProgram(help::ViewerScroll), 0);
  r = s->WindowRect(viewer);
  s->Driver().InjectMouse(platform::EventKind::MouseWheel, r.left + 100, r.top + 100, -1);
  s->Settle();
  EXPECT_GT(s->OnProgram(help::ViewerScroll), 0) << "the wheel scrolls down";
  // Links: Tab reaches the first, Enter follows it, Backspace comes back.
  Press(*s, VK_TAB);
  EXPECT_EQ(s->OnProgram(help::ViewerFocusedLink), 0);
  Press(*s, VK_RETURN);
  EXPECT_EQ(s->OnProgram(help::ViewerContext), 271u) << "the first link of topic 263";
  Press(*s, VK_BACK);
  EXPECT_EQ(s->OnProgram(help::ViewerContext), 263u);
  Press(*s, 'C');
  EXPECT_EQ(s->OnProgram(help::ViewerContext), 0u) << "C: the contents";
  Press(*s, VK_ESCAPE);
  EXPECT_FALSE(s->OnProgram(help::ViewerWindow));
  EXPECT_TRUE(FindDialog(*s, "Modal")) << "the dialog is still open";
  EXPECT_TRUE(s->OnProgram([] { return WinHelp(owner, kHelpFile, HELP_QUIT, 0); }));
}

}  // namespace
