// The SetupDialog of the real `quorvel` on a real X server: opened with a left click on the
// clock, driven with keys and clicks through XTest, the clock's pixels read back from the root.
// With QUORVEL_SCREENS naming a folder, the test of the font chooser and the About box writes
// setup.png, font.png and about.png there; QUORVEL_SCREENS_WALLPAPER names a PNG picture to
// put behind them (scripts/make-screenshot sets both).
#include "x11/clock_on_x11.h"

#include <sys/wait.h>

#include <cstdlib>
#include <map>
#include <string>

using xtest::Area;
using xtest::Quorvel;
using xtest::WaitUntil;

namespace {

constexpr uint32_t kLime = 0x00FF00;  // the font chooser's colour after red

// The SetupDialog's template: 238 x 138 dialog units.
constexpr int kSetupWidthDu = 238, kSetupHeightDu = 138;

class SetupOnX11 : public QuorvelOnX11 {
 protected:
  // Opens the SetupDialog with a left click on the clock; its window, or 0.
  Window OpenSetup(Window clock) {
    const Area at = OnScreen(clock);
    Click(1, at.x + 5, at.y + 5);
    return Dialog("Quorvel Setup");
  }
  // Clicks the middle of a button of the SetupDialog, given in dialog units.
  void ClickButton(Window setup, int x, int y, int w, int h) {
    const Area box = OnScreen(setup);
    Click(1, box.x + (x + w / 2) * box.width / kSetupWidthDu,
          box.y + (y + h / 2) * box.height / kSetupHeightDu);
  }
  // Whether the clock shows its text in `rgb`, and none in `gone`, within `limitMs`.
  ::testing::AssertionResult ShowsInk(Window clock, uint32_t rgb, uint32_t gone, int limitMs) {
    std::map<uint32_t, int> c;
    if (WaitUntil(
            [&] {
              c = Colours(OnScreen(clock));
              return c[rgb] > 50 && c[gone] == 0;
            },
            limitMs))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << std::hex << rgb << ": " << std::dec << c[rgb]
                                         << " pixels, " << std::hex << gone << ": " << std::dec
                                         << c[gone];
  }
};

// Where a clock of this size stands at each of the six positions ("Top, Left" to "Bottom,
// Right"): on the left or right edge or centred, at the top or the bottom.
bool PlacedAt(const Area& a, int position, int screenWidth, int screenHeight) {
  const int column = position % 3, row = position / 3;
  const bool across = column == 0   ? a.x >= 0 && a.x <= 8
                      : column == 1 ? std::abs(2 * a.x + a.width - screenWidth) <= 2
                                    : a.x + a.width == screenWidth;
  const bool down = row == 0 ? a.y >= 0 && a.y <= 8 : a.y + a.height == screenHeight;
  return across && down;
}

// Each position chosen in the list moves the clock there at once: its text is where it must
// be and nothing of it is where it was. Cancel puts it back where the file says; OK keeps it
// and writes it.
TEST_F(SetupOnX11, ChoosingAPositionMovesTheClockThereAtOnceCancelPutsItBackAndOkKeepsIt) {
  Quorvel q;
  const Window clock = Clock();
  ASSERT_NE(clock, 0u) << q.Output();
  Settled(clock);
  const Area start = OnScreen(clock);
  ASSERT_TRUE(PlacedAt(start, 5, width, height)) << "the default: bottom right";
  ASSERT_NE(OpenSetup(clock), 0u) << q.Output();
  Key("c", true);  // "&Clock Position:"
  Area was = start;
  for (int position = 0; position < 6; ++position) {
    SCOPED_TRACE(position);
    Key(position == 0 ? "Home" : "Down");
    Area now{};
    EXPECT_TRUE(WaitUntil(
        [&] {
          now = OnScreen(clock);
          return Geometry(clock).map_state == IsViewable && PlacedAt(now, position, width, height) &&
                 Colours(now)[kText] > 50 && Share(was, kWallpaper) > 0.99;
        },
        1000))
        << "at " << now.x << "," << now.y << " " << now.width << "x" << now.height << "; "
        << Colours(now)[kText] << " pixels of text there, the old place "
        << Share(was, kWallpaper) << " wallpaper";
    EXPECT_GT(Share(now, kWallpaper), 0.3) << "the wallpaper shows around the text";
    was = now;
  }

  Key("Home");  // "Top, Left"
  ASSERT_TRUE(WaitUntil([&] { return PlacedAt(OnScreen(clock), 0, width, height); }, 1000));
  Key("Escape");
  ASSERT_TRUE(DialogGone("Quorvel Setup"));
  EXPECT_TRUE(WaitUntil(
      [&] {
        const Area now = OnScreen(clock);
        return PlacedAt(now, 5, width, height) && Colours(now)[kText] > 50;
      },
      1000))
      << "Cancel read the stored position back";
  EXPECT_EQ(q.Ini().find("ClockPosition"), std::string::npos) << q.Ini();

  ASSERT_NE(OpenSetup(clock), 0u) << q.Output();
  Key("c", true);
  Key("Up");  // "Bottom, Center"
  Key("Return");
  ASSERT_TRUE(DialogGone("Quorvel Setup"));
  EXPECT_TRUE(WaitUntil(
      [&] {
        const Area now = OnScreen(clock);
        return PlacedAt(now, 4, width, height) && Colours(now)[kText] > 50 &&
               Share(start, kWallpaper) > 0.99;
      },
      1000));
  // Read until the OK's write is there: the test sees the dialog and the clock through the
  // server, and the file through the disk, each on its own time.
  EXPECT_TRUE(WaitUntil([&] { return q.Ini().find("ClockPosition=4") != std::string::npos; },
                        1000))
      << q.Ini();
}

// "Sh&utdown Clock", clicked, saves the display settings and ends the program with 0.
TEST_F(SetupOnX11, ShutdownClockSavesTheDisplaySettingsAndEndsTheProgramWithZero) {
  Quorvel q;
  const Window clock = Clock();
  ASSERT_NE(clock, 0u) << q.Output();
  Settled(clock);
  const Window setup = OpenSetup(clock);
  ASSERT_NE(setup, 0u) << q.Output();
  Key("c", true);
  Key("Home");
  ASSERT_TRUE(WaitUntil([&] { return PlacedAt(OnScreen(clock), 0, width, height); }, 1000));
  EXPECT_FALSE(q.EndsWithin(200));
  ClickButton(setup, 158, 66, 76, 14);
  ASSERT_TRUE(q.EndsWithin(5000)) << q.Output();
  ASSERT_TRUE(WIFEXITED(q.status)) << q.Output();
  EXPECT_EQ(WEXITSTATUS(q.status), 0) << q.Output();
  EXPECT_EQ(Clock(0), 0u) << "its window is gone";
  EXPECT_TRUE(DialogGone("Quorvel Setup", 0));
  const std::string ini = q.Ini();
  EXPECT_NE(ini.find("ClockPosition=0"), std::string::npos) << ini;
  EXPECT_NE(ini.find("ClockText=1"), std::string::npos) << "the rest of [Display] kept\n" << ini;
}

// The font chooser opens 20 pixels right of and below the SetupDialog's corner; a colour
// applied there is on the clock at once, and Cancel in the chooser brings the stored one back.
TEST_F(SetupOnX11, TheFontChoosersApplyRecoloursTheClockAtOnceAndItsCancelRestoresIt) {
  Quorvel q;
  const Window clock = Clock();
  ASSERT_NE(clock, 0u) << q.Output();
  Settled(clock);
  ASSERT_TRUE(ShowsInk(clock, kText, kLime, 3000));
  const Window setup = OpenSetup(clock);
  ASSERT_NE(setup, 0u) << q.Output();
  Key("f", true);  // "Setup &Font && Color"
  const Window chooser = Dialog("Font");
  ASSERT_NE(chooser, 0u) << q.Output();
  const Area s = OnScreen(setup), f = OnScreen(chooser);
  EXPECT_EQ(f.x - s.x, 20);
  EXPECT_EQ(f.y - s.y, 20);
  EXPECT_FALSE(f.Overlaps(OnScreen(clock))) << "the clock stays in sight";

  Key("c", true);  // "&Color:"
  Key("Down");     // Red, then Lime
  EXPECT_TRUE(ShowsInk(clock, kText, kLime, 300)) << "nothing applied before Apply";
  Key("a", true);  // "&Apply"
  EXPECT_TRUE(ShowsInk(clock, kLime, kText, 1000)) << "Apply recoloured the clock";
  Key("Escape");
  EXPECT_TRUE(DialogGone("Font"));
  EXPECT_TRUE(ShowsInk(clock, kText, kLime, 1000)) << "Cancel brought the stored colour back";
  EXPECT_NE(Dialog("Quorvel Setup"), 0u) << "the SetupDialog is still open";
  Key("Escape");
  EXPECT_TRUE(DialogGone("Quorvel Setup"));
  EXPECT_NE(q.Ini().find("TextColor=255"), std::string::npos) << q.Ini();
}

// The About box opens from the SetupDialog over it and closes with OK or Escape; the screens of
// the SetupDialog, the font chooser over it and the About box are written when asked for.
TEST_F(SetupOnX11, TheAboutBoxOpensOverTheSetupDialogAndClosesWithOkOrEscape) {
  const char* screens = std::getenv("QUORVEL_SCREENS");
  if (const char* picture = std::getenv("QUORVEL_SCREENS_WALLPAPER")) {
    ASSERT_TRUE(xtest::SetRootPicture(picture)) << picture;
  }
  const auto shot = [&](const char* name) {
    if (screens) {
      EXPECT_TRUE(Screenshot(std::string(screens) + "/" + name)) << name;
    }
  };
  Quorvel q;
  const Window clock = Clock();
  ASSERT_NE(clock, 0u) << q.Output();
  Settled(clock);
  const Window setup = OpenSetup(clock);
  ASSERT_NE(setup, 0u) << q.Output();
  shot("setup.png");
  Key("f", true);
  ASSERT_NE(Dialog("Font"), 0u) << q.Output();
  shot("font.png");
  Key("Escape");
  ASSERT_TRUE(DialogGone("Font"));

  for (const char* close : {"Return", "Escape"}) {
    SCOPED_TRACE(close);
    ClickButton(setup, 158, 98, 76, 14);  // "A&bout"
    const Window about = Dialog("About Quorvel");
    ASSERT_NE(about, 0u) << q.Output();
    EXPECT_TRUE(OnScreen(about).Overlaps(OnScreen(setup)));
    if (std::string(close) == "Return") shot("about.png");
    Key(close);
    EXPECT_TRUE(DialogGone("About Quorvel")) << q.Output();
    EXPECT_NE(Dialog("Quorvel Setup", 1000), 0u) << "back in the SetupDialog";
  }
  Key("Escape");
  EXPECT_TRUE(DialogGone("Quorvel Setup"));
  EXPECT_FALSE(q.EndsWithin(200)) << "the clock runs on";
}

}  // namespace
