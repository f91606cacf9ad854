// The sound libraries' loader: what a missing library or function says, and the three real ones.
#include <gtest/gtest.h>

#include "mmsystem/sound_libraries.h"

namespace {

using namespace platform::sound;

// One lookup and its outcome. For a row that is found, the text in said is not looked at; the loop
// checks that error stays empty.
struct Case {
  const char* file;
  const char* function;
  bool found;
  const char* said;  // part of the reason when not found
};
// The second row uses a library that does load, so its message must come from the function lookup
// and not from the load.
const Case kCases[] = {
    {"libquorvel-absent.so.0", "absent_function", false,
     "the sound library libquorvel-absent.so.0 cannot be loaded"},
    {"libm.so.6", "fluid_synth_no_such_function", false,
     "libm.so.6 has no fluid_synth_no_such_function: it is older"},
    {"libm.so.6", "cos", true, ""},
};

TEST(SoundLibraries, AFileOrFunctionThatIsMissingIsNamedWithThePackageToInstall) {
  for (const Case& c : kCases) {
    std::string error;
    EXPECT_EQ(TryLibrary(c.file, "the-package", c.function, error), c.found) << c.file;
    if (c.found) {
      EXPECT_EQ(error, "");
    } else {
      EXPECT_NE(error.find(c.said), std::string::npos) << error;
    }
  }
  std::string error;
  // Only the message matters here, so the result is dropped.
  TryLibrary("libquorvel-absent.so.0", "the-package", "f", error);
  EXPECT_NE(error.find("install the package the-package"), std::string::npos) << error;
}

// Each null check is an ASSERT because the next line reads through the pointer; on failure
// LibraryError() puts the reason in the test's output.
TEST(SoundLibraries, TheThreeLibrariesOpenWithEveryFunctionTheSoundUses) {
  const FluidSynthLibrary* fluid = FluidSynth();
  ASSERT_NE(fluid, nullptr) << LibraryError();
  EXPECT_NE(fluid->fluid_synth_write_float, nullptr);
  ASSERT_NE(Sdl(), nullptr) << LibraryError();
  EXPECT_NE(Sdl()->SDL_OpenAudioDevice, nullptr);
  ASSERT_NE(Sndfile(), nullptr) << LibraryError();
  EXPECT_NE(Sndfile()->sf_open_virtual, nullptr);
  EXPECT_FALSE(FluidSynthMissing());
  // A second call must give the same table, not a fresh one.
  EXPECT_EQ(FluidSynth(), fluid) << "opened once";
}

}  // namespace
