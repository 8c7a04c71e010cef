#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "platform/path_rules.h"
#include "platform/posix/testing/env_guard.h"

namespace tarvex::posix {
namespace {

TEST(PathEnvironmentTest, ReadsRootAndComputerNameAtEachCall) {
  EnvGuard env;
  env.Set("TARVEX_NETWORK_ROOT", "/net/root");
  env.Set("COMPUTERNAME", "EXCH55");
  PathEnvironment first = PathEnvironment::FromProcess();
  EXPECT_EQ(first.networkRoot, "/net/root");
  EXPECT_EQ(first.computerName, "EXCH55");
  env.Set("COMPUTERNAME", "OTHER");
  EXPECT_EQ(PathEnvironment::FromProcess().computerName, "OTHER");
}

TEST(PathEnvironmentTest, ComputerNameDefaultsToTheHostName) {
  EnvGuard env;
  env.Unset("COMPUTERNAME");
  env.Unset("TARVEX_NETWORK_ROOT");
  char host[HOST_NAME_MAX + 1] = {};
  ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
  PathEnvironment environment = PathEnvironment::FromProcess();
  EXPECT_EQ(environment.computerName, host);
  EXPECT_EQ(environment.networkRoot, "");
  env.Set("COMPUTERNAME", "");
  EXPECT_EQ(PathEnvironment::FromProcess().computerName, host);
}

}  // namespace
}  // namespace tarvex::posix
