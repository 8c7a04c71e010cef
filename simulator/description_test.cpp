/*
 * Checks a server description from three sides: its trip through JSON, the values derived from it
 * (restore locations, GUID text, log and patch file names) and the refusal of malformed files. The
 * round-trip tests start from what MakeDescription builds out of CreateOptions, the rest from
 * literals or a temporary directory.
 */
#include "simulator/description.h"
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/testing/scoped_temp_dir.h"
#include "simulator/logs.h"
#include "simulator/server_tools.h"

namespace tarvex::sim {
namespace {

// ServerDescription declares no equality, so both sides are compared as JSON. A field that to_json
// dropped would be absent from both and go unnoticed, hence the direct checks after it.
TEST(Description, ExchangeTwoThousandSurvivesTheRoundTrip) {
  CreateOptions o;
  o.name = "EXCH1";
  o.services = 2;
  o.storageGroups = 2;
  o.databases = 3;
  ServerDescription d = MakeDescription(o);
  d.services[0].storageGroups[0].databases[0].files[0].restorePath = "E:\\elsewhere\\priv1.edb";
  Fault fault;
  fault.call = "HrESEBackupReadFile";
  fault.use = 3;
  fault.code = 0xC7FF1234;
  d.faults.push_back(fault);
  ServerDescription back = nlohmann::json(d).get<ServerDescription>();
  EXPECT_EQ(nlohmann::json(back), nlohmann::json(d));
  ASSERT_EQ(back.services.size(), 2u);
  EXPECT_EQ(back.services[1].storageGroups[1].databases.size(), 3u);
  EXPECT_EQ(back.faults[0].code, 0xC7FF1234u);
  EXPECT_FALSE(back.faults[0].thereafter);
}

TEST(Description, ExchangeFiveFiveHasBothComponentsAndTheirLocations) {
  CreateOptions o;
  o.kind = ServerKind::kExchange55;
  o.name = "OLD55";
  ServerDescription d = nlohmann::json(MakeDescription(o)).get<ServerDescription>();
  ASSERT_EQ(d.components.size(), 2u);
  EXPECT_EQ(d.components[0].name, "Exchange MDB Database");
  EXPECT_EQ(d.components[1].name, "Exchange DS Database");
  auto locations = d.components[0].Locations();
  // Codes 130 and 131 plus one entry for each of two database files.
  ASSERT_EQ(locations.size(), 4u);
  EXPECT_EQ(locations[0].code, 130);
  EXPECT_EQ(locations[1].code, 131);
  for (const auto& f : d.components[0].files) {
    EXPECT_NE(f.typeCode, 0);
    EXPECT_EQ(f.typeCode & 0x60, 0);
  }
  EXPECT_EQ(d.components[0].logs.typeCode & 0x20, 0x20);
}

TEST(Description, GuidTextKeepsWindowsMemoryOrder) {
  // The first three groups are stored little-endian, so 00112233 becomes 33 22 11 00; the last
  // eight bytes keep their written order.
  auto g = ParseGuid("{00112233-4455-6677-8899-aabbccddeeff}");
  ASSERT_TRUE(g);
  EXPECT_EQ((*g)[0], 0x33);
  EXPECT_EQ((*g)[3], 0x00);
  EXPECT_EQ((*g)[4], 0x55);
  EXPECT_EQ((*g)[6], 0x77);
  EXPECT_EQ((*g)[8], 0x88);
  EXPECT_EQ((*g)[15], 0xFF);
  EXPECT_EQ(FormatGuid(*g), "00112233-4455-6677-8899-aabbccddeeff");
  // Still 32 digits, but the groups are 7 and 13 long instead of 8 and 12.
  EXPECT_FALSE(ParseGuid("0011223-4455-6677-8899-aabbccddeeff0"));
  EXPECT_FALSE(ParseGuid("00112233-4455-6677-8899-aabbccddeegg"));
}

TEST(Description, MalformedDescriptionsAreRefusedWithAReason) {
  ScopedTempDir dir;
  ServerDescription d;
  std::string error;
  EXPECT_FALSE(LoadDescription(dir.path(), &d, &error));
  EXPECT_NE(error.find("server.json"), std::string::npos);
  for (const char* text :
       {"{", R"({"kind":"exchange3000"})", R"({"kind":"exchange2000","faults":[{"kind":"fail"}]})",
        R"({"kind":"exchange2000","faults":[{"kind":"shortRead","call":"x"}]})"}) {
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // LoadDescription reads it.
    std::ofstream(dir.path() / "server.json") << text;
    EXPECT_FALSE(LoadDescription(dir.path(), &d, &error)) << text;
  }
}

TEST(Description, LogNamesCarryFiveHexDigits) {
  LogSeries l{"C:\\logs", "E00", ".log", 1, 0};
  // 0x1F is padded to 0001F and follows the base name E00 directly.
  EXPECT_EQ(LogFileName(l, 0x1F), "E000001F.log");
  EXPECT_EQ(CurrentLogPath(l), "C:\\logs\\E00.log");
  Database db{"Mailbox", {}, {{"D:\\a\\priv1.edb", 1, "", 0}}};
  EXPECT_EQ(PatchFilePath(db), "D:\\a\\priv1.pat");
}

}  // namespace
}  // namespace tarvex::sim
