#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "kernel/zone_watch.h"

namespace {

// A private zone file in a folder of its own: a link to a zone of the private zone tree, the
// way /etc/localtime links into /usr/share/zoneinfo.
struct ZoneFiles : ::testing::Test {
  std::string root;
  void SetUp() override {
    char tmpl[] = "/tmp/quorvel-zone-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = tmpl;
    mkdir((root + "/etc").c_str(), 0700);
    mkdir((root + "/zones").c_str(), 0700);
    mkdir((root + "/zones/Europe").c_str(), 0700);
    Write("zones/UTC", "utc");
    Write("zones/Europe/Paris", "paris");
    ASSERT_EQ(symlink((root + "/zones/UTC").c_str(), Path("etc/localtime").c_str()), 0);
  }
  void TearDown() override { EXPECT_EQ(std::system(("rm -rf '" + root + "'").c_str()), 0); }
  std::string Path(const std::string& name) const { return root + "/" + name; }
  void Write(const std::string& name, const std::string& text) const {
    std::ofstream(Path(name)) << text;
  }
  // Whether the watch's descriptor says there is something to look at.
  static bool Readable(const platform::kernel::ZoneWatch& w) {
    pollfd p{w.Fd(), POLLIN, 0};
    return poll(&p, 1, 0) == 1;
  }
};

TEST_F(ZoneFiles, RelinkingRewritingAndTzAreChangesOtherFilesAreNot) {
  platform::kernel::ZoneWatch watch(Path("etc/localtime"));
  ASSERT_GE(watch.Fd(), 0);
  EXPECT_FALSE(watch.Changed()) << "nothing yet";

  Write("etc/hostname", "other");  // a neighbour of the zone file
  Write("zones/Europe/Paris", "paris, again");  // a zone not in use
  EXPECT_FALSE(watch.Changed());

  // What timedatectl does: a new link beside the old one, renamed over it.
  ASSERT_EQ(symlink(Path("zones/Europe/Paris").c_str(), Path("etc/localtime.new").c_str()), 0);
  ASSERT_EQ(rename(Path("etc/localtime.new").c_str(), Path("etc/localtime").c_str()), 0);
  EXPECT_TRUE(Readable(watch)) << "a wait wakes";
  EXPECT_TRUE(watch.Changed());
  EXPECT_FALSE(watch.Changed()) << "once per change";

  Write("zones/Europe/Paris", "paris, updated");  // the zone in use, rewritten by an upgrade
  EXPECT_TRUE(watch.Changed()) << "the new link's target is watched";

  const char* old = getenv("TZ");
  std::string saved = old ? old : "";
  setenv("TZ", "Asia/Tokyo", 1);
  EXPECT_TRUE(watch.Changed());
  EXPECT_FALSE(watch.Changed());
  if (old)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  EXPECT_TRUE(watch.Changed()) << "back to the old TZ is a change too";
}

// Once a wait reports on the descriptor, the watch reads it only after a wait found it
// readable: a message loop that runs dry many times between waits reads nothing.
TEST_F(ZoneFiles, AfterAWaitReportedTheDescriptorIsReadOnlyWhenItWasReadable) {
  platform::kernel::ZoneWatch watch(Path("etc/localtime"));
  ASSERT_GE(watch.Fd(), 0);
  watch.Polled(false);
  Write("zones/UTC", "utc, updated");  // the zone in use, rewritten
  EXPECT_FALSE(watch.Changed()) << "the wait saw nothing yet";
  EXPECT_TRUE(Readable(watch)) << "left for the next wait";
  watch.Polled(Readable(watch));
  EXPECT_TRUE(watch.Changed());
  watch.Polled(false);
  EXPECT_FALSE(watch.Changed());
}

}  // namespace
