#include "engines/engine_choice.h"

#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engines/exchange2000/exchange2000_listing.h"
#include "engines/exchange55/exchange55_listing.h"
#include "platform/fault_injecting_os.h"
#include "platform/testing/log_file.h"
#include "platform/testing/scoped_test_directory.h"
#include "simulator/testing/sim_fixture.h"

namespace tarvex {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using sim::CreateOptions;
using sim::Fault;
using sim::FaultKind;
using sim::ServerDescription;
using sim::ServerKind;
using sim::testing::SimNetwork;
using sim::testing::U16;
using testing::ReadLog;

constexpr uint32_t kInjected = 0xC7FF0040;  // a code of ESEBCLI2.DLL's own range
constexpr uint32_t kNobodyKnows = 0xA0001234;

Fault FailCall(const std::string& call, uint32_t code, uint32_t use, bool thereafter = false) {
  Fault fault;
  fault.kind = FaultKind::kFail;
  fault.call = call;
  fault.code = code;
  fault.use = use;
  fault.thereafter = thereafter;
  return fault;
}

std::string Hex8(uint32_t code) {
  char text[16];
  std::snprintf(text, sizeof text, "%08x", code);
  return text;
}

class ComponentListingTest : public ::testing::Test {
 protected:
  // An Exchange 2000 server whose services have these numbers of storage groups.
  ServerDescription Make2000(const std::string& name, const std::vector<uint32_t>& groups,
                             std::vector<Fault> faults = {}) {
    CreateOptions options;
    options.kind = ServerKind::kExchange2000;
    options.name = name;
    options.services = static_cast<uint32_t>(groups.size());
    options.storageGroups = 2;
    options.databases = 1;
    options.databaseSize = 8 << 10;
    options.streamingSize = 0;
    options.logs = 1;
    options.logSize = 4 << 10;
    ServerDescription description = sim::MakeDescription(options);
    for (size_t i = 0; i < groups.size(); ++i) {
      description.services[i].storageGroups.resize(groups[i]);
    }
    description.faults = std::move(faults);
    net_.Create(description, options.logs);
    return description;
  }

  static std::u16string Entry(const ServerDescription& d, size_t service, size_t group) {
    return U16(
        d.services[service].annotation + "|" + d.services[service].storageGroups[group].name);
  }

  // Every conversation ended, every list given back, nothing called out of turn.
  void ExpectCleanTrace(const std::string& server) const {
    EXPECT_THAT(net_.TraceLinesWith(server, "CLIENT-FAULT"), IsEmpty());
  }

  testing::ScopedTestDirectory cwd_;
  SimNetwork net_;
  Os& os_ = Os::Default();
};

struct ServiceCase {
  const char* name;
  std::vector<uint32_t> groups;  // storage groups per service
  std::vector<Fault> faults;
  std::vector<std::pair<size_t, size_t>> entries;  // (service, group), in order
  std::vector<size_t> failing;                     // services whose prepare is logged as failed
};

void PrintTo(const ServiceCase& c, std::ostream* os) { *os << c.name; }

class ServiceListingTest : public ComponentListingTest,
                           public ::testing::WithParamInterface<ServiceCase> {};

TEST_P(ServiceListingTest, ListsTheStorageGroupsOfEveryServiceThatAnswers) {
  const ServiceCase& c = GetParam();
  ServerDescription d = Make2000("EXCH1", c.groups, c.faults);

  ComponentList list;
  ASSERT_EQ(ListComponents(os_, u"EXCH1", &list), kSOk);

  std::vector<std::u16string> expected;
  for (auto [service, group] : c.entries) expected.push_back(Entry(d, service, group));
  EXPECT_THAT(list, ElementsAreArray(expected));

  const std::string log = ReadLog();
  for (size_t service : c.failing) {
    EXPECT_THAT(log, HasSubstr("HrESEBackupPrepare failed (" + d.services[service].annotation +
                               ") " + Hex8(kInjected) + "\n"));
  }
  if (c.failing.empty()) {
    EXPECT_THAT(log, Not(HasSubstr("HrESEBackupPrepare failed")));
  }
  // Some service answered, or none is registered: Exchange 5.5 is never asked.
  EXPECT_THAT(log, Not(HasSubstr("GetInstances failed")));
  const size_t answered = c.groups.size() - c.failing.size();
  EXPECT_EQ(net_.TraceLinesWith("EXCH1", "HrESEBackupEnd(").size(), answered);
  EXPECT_EQ(net_.TraceLinesWith("EXCH1", "ESEBackupFreeInstanceInfo(").size(), answered);
  ExpectCleanTrace("EXCH1");
}

INSTANTIATE_TEST_SUITE_P(
    Servers, ServiceListingTest,
    ::testing::Values(
        ServiceCase{
            "OneAndTwoGroupsGiveThreeEntriesInOrder", {1, 2}, {}, {{0, 0}, {1, 0}, {1, 1}}, {}},
        ServiceCase{"MiddleServiceFailingLosesOnlyItsOwn",
                    {1, 2, 1},
                    {FailCall("HrESEBackupPrepare", kInjected, 2)},
                    {{0, 0}, {2, 0}},
                    {1}},
        ServiceCase{"LastServiceFailingKeepsTheOthers",
                    {1, 2},
                    {FailCall("HrESEBackupPrepare", kInjected, 2)},
                    {{0, 0}},
                    {1}},
        ServiceCase{"FirstServiceFailingKeepsTheOthers",
                    {2, 1},
                    {FailCall("HrESEBackupPrepare", kInjected, 1)},
                    {{1, 0}},
                    {0}},
        ServiceCase{"NoServiceGivesNoEntry", {}, {}, {}, {}},
        ServiceCase{"ServicesWithoutStorageGroupsGiveNoEntry", {0, 0}, {}, {}, {}}),
    [](const ::testing::TestParamInfo<ServiceCase>& info) { return info.param.name; });

TEST_F(ComponentListingTest, EveryServiceFailingAnswersTheLastFailure) {
  Make2000("EXCH1", {1, 2},
           {FailCall("HrESEBackupPrepare", 0xC7FF0041, 1),
            FailCall("HrESEBackupPrepare", kInjected, 2)});
  ComponentList list;
  EXPECT_EQ(ListExchange2000Components(os_, u"EXCH1", &list), MakeHResult(kInjected));
  EXPECT_THAT(list, IsEmpty());
  ExpectCleanTrace("EXCH1");
}

TEST_F(ComponentListingTest, EveryServiceFailingTurnsToExchange55) {
  Make2000("EXCH1", {1, 2}, {FailCall("HrESEBackupPrepare", kInjected, 1, true)});
  ComponentList list;
  const HRESULT hr = ListComponents(os_, u"EXCH1", &list);
  // An Exchange 2000 server does not answer the Exchange 5.5 probe either.
  EXPECT_TRUE(Failed(hr)) << Hex8(static_cast<uint32_t>(hr));
  EXPECT_NE(hr, MakeHResult(kInjected));
  EXPECT_THAT(list, IsEmpty());
  const std::string log = ReadLog();
  EXPECT_THAT(log, HasSubstr("HrESEBackupPrepare failed (Microsoft Information Store) "));
  EXPECT_THAT(log, HasSubstr("HrESEBackupPrepare failed (Microsoft Information Store 2) "));
  EXPECT_THAT(log, HasSubstr("GetInstances failed for EXCH1.\nError: ("));
}

TEST_F(ComponentListingTest, Exchange55ServerGivesExactlyTheTwoDatabaseNames) {
  net_.CreateSmall55("OLD55");
  ComponentList list;
  EXPECT_EQ(ListComponents(os_, u"OLD55", &list), kSOk);
  EXPECT_THAT(list, ElementsAre(u"Exchange MDB Database", u"Exchange DS Database"));
  // The Exchange 2000 library refused the server with a text of its own.
  EXPECT_THAT(ReadLog(), HasSubstr("HrESEBackupRestoreGetRegistered failed - Error: (c7ff"));
  EXPECT_EQ(net_.TraceLinesWith("OLD55", "HrBackupPrepareW(").size(), 1u);
  EXPECT_EQ(net_.TraceLinesWith("OLD55", "HrBackupEnd(").size(), 1u);
  EXPECT_THAT(net_.TraceLinesWith("OLD55", "HrBackupPrepareW("),
              ElementsAre(HasSubstr("\"Exchange MDB Database\"")));
  ExpectCleanTrace("OLD55");
}

TEST_F(ComponentListingTest, CodesWithoutTextLogNull) {
  Make2000("EXCH1", {1}, {FailCall("HrESEBackupRestoreGetRegistered", kNobodyKnows, 1)});
  net_.CreateSmall55("OLD55");
  net_.Edit("OLD55", [](ServerDescription& d) {
    d.faults = {FailCall("HrBackupPrepareW", kNobodyKnows + 1, 1)};
  });

  ComponentList list;
  EXPECT_EQ(ListExchange2000Components(os_, u"EXCH1", &list), MakeHResult(kNobodyKnows));
  EXPECT_EQ(ListExchange55Components(os_, u"OLD55", &list), MakeHResult(kNobodyKnows + 1));
  EXPECT_THAT(list, IsEmpty());

  const std::string log = ReadLog();
  EXPECT_THAT(log, HasSubstr("HrESEBackupRestoreGetRegistered failed - (null) (a0001234)\n"));
  EXPECT_THAT(log, HasSubstr("GetInstances failed for OLD55.\n(null)\n"));
  // A failed prepare leaves nothing to end.
  EXPECT_THAT(net_.TraceLinesWith("OLD55", "HrBackupEnd("), IsEmpty());
}

TEST_F(ComponentListingTest, UnknownServerFailsBothListings) {
  ComponentList list;
  EXPECT_TRUE(Failed(ListComponents(os_, u"NOWHERE", &list)));
  EXPECT_THAT(list, IsEmpty());
  const std::string log = ReadLog();
  EXPECT_THAT(log, HasSubstr("HrESEBackupRestoreGetRegistered failed - "));
  EXPECT_THAT(log, HasSubstr("GetInstances failed for NOWHERE.\n"));
}

TEST_F(ComponentListingTest, NoClientLibraryGivesDllNotFound) {
  Make2000("EXCH1", {1});
  FaultInjectingOs os(os_);
  os.FailFromNow(OsOperation::kLoadLibrary, win32::kModNotFound);
  ComponentList list;
  EXPECT_EQ(ListComponents(os, u"EXCH1", &list), kHrDllNotFound);
  EXPECT_THAT(list, IsEmpty());
  EXPECT_EQ(os.Calls(OsOperation::kLoadLibrary), 2u);  // ESEBCLI2.DLL, then EDBBCLI.DLL
  EXPECT_EQ(ReadLog(), "");
}

TEST_F(ComponentListingTest, PrivilegeFailureStopsBeforeAnyLibrary) {
  Make2000("EXCH1", {1});
  FaultInjectingOs os(os_);
  os.FailOnce(OsOperation::kLookupPrivilegeValue, win32::kNoSuchPrivilege);
  ComponentList list;
  EXPECT_EQ(ListComponents(os, u"EXCH1", &list), HResultFromWin32(win32::kNoSuchPrivilege));
  EXPECT_THAT(list, IsEmpty());
  EXPECT_EQ(os.Calls(OsOperation::kLoadLibrary), 0u);
  EXPECT_THAT(ReadLog(), HasSubstr("SetBackupPrivileges failed 80070521\n"));
  EXPECT_THAT(net_.TraceLines("EXCH1"), IsEmpty());
}

TEST_F(ComponentListingTest, TokenThatCannotBeOpenedFailsWithEFail) {
  FaultInjectingOs os(os_);
  os.FailOnce(OsOperation::kOpenProcessToken, win32::kAccessDenied);
  ComponentList list;
  EXPECT_EQ(ListComponents(os, u"EXCH1", &list), kEFail);
  EXPECT_THAT(ReadLog(), HasSubstr("SetBackupPrivileges failed 80004005\n"));
}

}  // namespace
}  // namespace tarvex
