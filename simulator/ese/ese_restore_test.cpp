/*
 * Runs whole and broken restores through the library's exported calls against a simulated server,
 * then judges them by the returned codes, the trace, the stored state and the files on the host.
 * The fixture prepares a dismounted, wiped server and wraps the calls; its RestoreAll goes through
 * them in the order a client needs: open, add each database, write its files, write logs, save the
 * environment, complete, free, close. The other tests stop at one step of that path and check what
 * is refused, reported or left behind.
 */
#include <cstring>
#include <filesystem>
#include <fstream>

#include "simulator/ese/testing/ese_fixture.h"
#include "simulator/logs.h"
#include "simulator/write_behind_file.h"

namespace tarvex::sim::ese {
namespace {

namespace fs = std::filesystem;

class EseRestoreTest : public EseTest {
 protected:
  // A dismounted, wiped server, ready for a restore.
  Server Staged(const std::string& name, RestoreWrites writes = RestoreWrites::kLibrary) {
    // The dismount is needed because opening a restore of mounted stores is refused. The wipe
    // makes sure that whatever a test finds later was put there by the restore.
    Server s = net.CreateSmall2000(name);
    std::string error;
    EXPECT_TRUE(SetMounted(s, false, "", &error)) << error;
    EXPECT_TRUE(SetRestoreWrites(s, writes, &error)) << error;
    EXPECT_TRUE(WipeServer(s, &error)) << error;
    return s;
  }

  // Passes a null log path, so the restore uses the storage group's own. A failed open is recorded
  // by the EXPECT and returns null; the test goes on.
  void* Open(const std::string& server) {
    void* context = nullptr;
    EXPECT_EQ(ese.RestoreOpen(U16(server).c_str(), u"Microsoft Information Store",
                              u"First Storage Group", nullptr, &context),
              0);
    return context;
  }

  // Returns the code unchecked, so tests can also use it for databases that must be refused.
  int32_t Add(void* context, const Database& db, const std::u16string& sources,
              char16_t** destinations) {
    EseGuid guid;
    std::memcpy(guid.bytes, db.guid.data(), 16);
    return ese.AddDatabase(context, U16(db.name).c_str(), guid, sources.c_str(), destinations);
  }

  // Lists the original paths, not the restore places, as a client that knows only the backup
  // would.
  static std::u16string Sources(const Database& db) {
    std::vector<std::u16string> files;
    for (const auto& f : db.files) files.push_back(U16(f.path));
    return JoinMultiString(files);
  }

  // Writes `size` bytes of content `key` through the library (or, when it answers
  // 0xC7FF0FA5, to the file itself as the client does).
  int32_t Put(const Server& s, void* context, const std::string& destination, uint64_t key,
              uint64_t size) {
    void* file = nullptr;
    int32_t hr = ese.RestoreOpenFile(context, U16(destination).c_str(), 1, &file);
    std::vector<uint8_t> data(size);
    FillContent(key, 0, data.data(), data.size());
    // Must come before the test for hr < 0: this code is negative too, but here it asks for
    // another way of writing.
    if (hr == kCallerWritesFile) {
      fs::path host;
      EXPECT_TRUE(s.HostPath(destination, &host));
      std::ofstream(host, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), size);
      return 0;
    }
    if (hr < 0) return hr;
    // Writes in pieces of 16384 bytes: 40000 bytes go out as 16384, 16384 and 7232. Size 0 makes
    // no write, and the open and close alone leave an empty file.
    for (uint64_t done = 0; done < size; done += 16384) {
      uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(16384, size - done));
      if ((hr = ese.RestoreWriteFile(context, file, data.data() + done, n)) < 0) break;
    }
    // Closes even after a failed write, so the handle isn't left open. The write's error comes
    // first in the answer because it happened first.
    int32_t closed = ese.RestoreCloseFile(context, file);
    return hr < 0 ? hr : closed;
  }

  // Restores everything the description names, as Tarvex does, and completes.
  int32_t RestoreAll(const Server& s) {
    void* context = Open(s.name());
    const StorageGroup& g = Group(s);
    for (const auto& db : g.databases) {
      char16_t* destinations = nullptr;
      if (int32_t hr = Add(context, db, Sources(db), &destinations)) return hr;
      auto list = SplitMultiString(destinations);
      EXPECT_EQ(list.size(), db.files.size());
      // Pairs destination i with file i, which relies on the library answering in the
      // description's order. The content key comes from the original path, so it doesn't depend on
      // where the file is put.
      for (size_t i = 0; i < list.size(); ++i) {
        uint64_t key =
            ContentKey(s.description().contentSeed, DatabaseFileIdentity(db.files[i].path));
        if (int32_t hr = Put(s, context, ToUtf8(list[i]), key, db.files[i].size)) return hr;
      }
    }
    EseRestoreEnvironment* env = nullptr;
    EXPECT_EQ(ese.GetEnvironment(context, &env), 0);
    std::string logPath = U8(env->logPath);
    // The share path below takes the first character as the drive letter and drops the first two,
    // so the path must begin with a drive.
    EXPECT_EQ(logPath[1], ':');
    EXPECT_EQ(ese.SaveEnvironment(context), 0);
    for (uint32_t gen = 1; gen <= 3; ++gen) {
      // Turns the drive path into a share path: "C:\Logs" on EXCH1 becomes "\\EXCH1\C$\Logs\"
      // followed by the log's file name. This also exercises destinations that no AddDatabase call
      // announced.
      std::string target = "\\\\" + s.name() + "\\" + logPath[0] + "$" + logPath.substr(2) + "\\" +
                           LogFileName(g.logs, gen);
      EXPECT_EQ(Put(s, context, target, LogContentKey(s.description(), g.logs, gen), g.logs.size),
                0)
          << target;
    }
    EXPECT_EQ(ese.SaveEnvironment(context), 0);
    // env->logPath points into the environment block, so the block can be freed only after this
    // call.
    int32_t hr =
        ese.Complete(context, env->logPath, env->logPath, u"Microsoft Information Store", 0x10000);
    ese.FreeEnvironment(env);
    // A failed completion is abandoned, which drops the record; a successful one keeps it for the
    // tests to read.
    int32_t closed = ese.RestoreClose(context, hr < 0 ? 1 : 0);
    return hr < 0 ? hr : closed;
  }
};

TEST_F(EseRestoreTest, ARestoreThroughTheLibraryBringsTheServerBack) {
  Server s = Staged("EXCH1");
  // Shows that the check can fail on this server, without which the later success would prove
  // nothing.
  ASSERT_FALSE(CheckServer(s).ok());
  ASSERT_EQ(RestoreAll(s), 0);
  CheckReport report = CheckServer(s);
  // The message is built only when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(report.ok()) << report.differences.front();
  // The file calls are left out because their number depends on file sizes. What remains is the
  // fixed order of the conversation, with one AddDatabase for each of the two databases.
  auto calls = Without(Calls("EXCH1"),
                       {"HrESERestoreOpenFile", "HrESERestoreWriteFile", "HrESERestoreCloseFile"});
  EXPECT_EQ(calls, (std::vector<std::string>{
                       "HrESERestoreOpen", "HrESERestoreAddDatabase", "HrESERestoreAddDatabase",
                       "HrESERestoreGetEnvironment", "HrESERestoreSaveEnvironment",
                       "HrESERestoreSaveEnvironment", "HrESERestoreComplete",
                       "ESERestoreFreeEnvironment", "HrESERestoreClose"}));
  auto complete = net.TraceLinesWith("EXCH1", "HrESERestoreComplete(");
  ASSERT_EQ(complete.size(), 1u);
  EXPECT_NE(complete[0].find("flags=0x10000) = 0x00000000"), std::string::npos) << complete[0];
  auto record = net.State("EXCH1")["ese"]["restores"];
  ASSERT_EQ(record.size(), 1u);
  EXPECT_EQ(record.begin().value()["status"], "complete");
  // RestoreAll saves once before the logs and once after them.
  EXPECT_EQ(record.begin().value()["environmentSaved"], 2);
  EXPECT_EQ(net.TraceLinesWith("EXCH1", "CLIENT-FAULT").size(), 0u);
}

TEST_F(EseRestoreTest, AServerThatLeavesTheWriteToTheClientAnswersCallerWritesFile) {
  Server s = Staged("EXCH1", RestoreWrites::kClient);
  ASSERT_EQ(RestoreAll(s), 0);
  EXPECT_TRUE(CheckServer(s).ok());
  // Equal counts mean that each open was answered with this code, and that no other call was.
  EXPECT_EQ(net.TraceLinesWith("EXCH1", "HrESERestoreOpenFile(").size(),
            net.TraceLinesWith("EXCH1", ") = 0xC7FF0FA5").size());
  EXPECT_NE(ese.MessageTableLookup(0xC7FF0FA5), nullptr);
}

TEST_F(EseRestoreTest, OpeningARestoreOfMountedStoresFails) {
  net.CreateSmall2000("EXCH1");
  void* context = nullptr;
  EXPECT_EQ(ese.RestoreOpen(u"EXCH1", u"Microsoft Information Store", u"First Storage Group",
                            nullptr, &context),
            kStoresMounted);
  EXPECT_EQ(context, nullptr);
}

TEST_F(EseRestoreTest, ASecondRestoreOfAStorageGroupFailsWhileTheFirstIsOpen) {
  Staged("EXCH1");
  void* first = Open("EXCH1");
  void* second = nullptr;
  EXPECT_EQ(ese.RestoreOpen(u"EXCH1", u"Microsoft Information Store", u"First Storage Group",
                            nullptr, &second),
            kRestoreInProgress);
  // Closing releases the group's mark, so the open after it succeeds in the same process.
  EXPECT_EQ(ese.RestoreClose(first, 1), 0);
  second = Open("EXCH1");
  EXPECT_EQ(ese.RestoreClose(second, 1), 0);
}

TEST_F(EseRestoreTest, DestinationsComeFromTheDescription) {
  CreateOptions o;
  o.name = "EXCH1";
  o.databases = 2;
  o.databaseSize = 4096;
  o.streamingSize = 2048;
  o.mounted = false;
  o.logs = 1;
  o.logSize = 4096;
  ServerDescription d = MakeDescription(o);
  // Moves one file of the first database, so the answer must mix an original place with a changed
  // one.
  d.services[0].storageGroups[0].databases[0].files[1].restorePath = "E:\\moved\\priv1.stm";
  Server s = net.Create(d, 1);
  const auto& dbs = Group(s).databases;
  void* context = Open("EXCH1");
  char16_t* destinations = nullptr;
  // The request's paths don't matter; the description's do.
  ASSERT_EQ(Add(context, dbs[0], JoinMultiString({u"X:\\a.edb", u"X:\\a.stm"}), &destinations), 0);
  auto list = SplitMultiString(destinations);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(ToUtf8(list[0]), "D:\\Exchsrvr\\SG1\\priv1.edb");
  EXPECT_EQ(ToUtf8(list[1]), "E:\\moved\\priv1.stm");
  // An empty source list: an empty destination list, never null.
  char16_t* none = nullptr;
  // One explicit zero plus the string's own terminator gives the two zeros of an empty list.
  ASSERT_EQ(Add(context, dbs[1], std::u16string(1, u'\0'), &none), 0);
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none[0], u'\0');
  // Name and GUID must both match.
  Database wrongGuid = dbs[1];
  // Flips a single bit, so the GUIDs differ in one byte while the name still matches.
  wrongGuid.guid[0] ^= 1;
  Database wrongName = dbs[1];
  wrongName.name += "x";
  EXPECT_EQ(Add(context, wrongGuid, Sources(dbs[1]), &none), kDatabaseNotFound);
  EXPECT_EQ(Add(context, wrongName, Sources(dbs[1]), &none), kDatabaseNotFound);
  // The destination lists are the library's: a free through ESEBackupFree is a client fault.
  ese.Free(destinations);
  EXPECT_EQ(net.TraceLinesWith("EXCH1", "free through the wrong function: destination list").size(),
            1u);
  // The close has to give back both lists, or the unload would report them as not freed.
  EXPECT_EQ(ese.RestoreClose(context, 1), 0);
  library.Unload();
  EXPECT_EQ(net.TraceLinesWith("EXCH1", "not freed").size(), 0u);
}

TEST_F(EseRestoreTest, OnlyDestinationsAndLogTargetsCanBeOpened) {
  Server s = Staged("EXCH1");
  void* context = Open("EXCH1");
  void* file = nullptr;
  // The right path, but no AddDatabase has announced it in this restore.
  EXPECT_EQ(ese.RestoreOpenFile(context, u"D:\\Exchsrvr\\SG1\\priv1.edb", 1, &file),
            kNotADestination);
  // A plausible log name isn't enough: the file must lie in the log directory, as the next one
  // does.
  EXPECT_EQ(ese.RestoreOpenFile(context, u"\\\\EXCH1\\C$\\elsewhere\\E0000001.log", 1, &file),
            kNotADestination);
  EXPECT_EQ(ese.RestoreOpenFile(
                context, u"\\\\EXCH1\\C$\\Program Files\\Exchsrvr\\SG1\\E0000001.log", 1, &file),
            0);
  EXPECT_EQ(ese.RestoreCloseFile(context, file), 0);
  EXPECT_EQ(ese.RestoreClose(context, 1), 0);
}

TEST_F(EseRestoreTest, CompletionChecksEveryAnnouncedFileWasWrittenInFull) {
  Server s = Staged("EXCH1");
  void* context = Open("EXCH1");
  const auto& db = Group(s).databases[0];
  char16_t* destinations = nullptr;
  ASSERT_EQ(Add(context, db, Sources(db), &destinations), 0);
  uint64_t key = ContentKey(s.description().contentSeed, DatabaseFileIdentity(db.files[0].path));
  ASSERT_EQ(Put(s, context, db.files[0].path, key, db.files[0].size), 0);
  // One byte short is enough to be refused. The first file is complete, so only this one may
  // appear in the list of unfinished files.
  ASSERT_EQ(Put(s, context, db.files[1].path, key, db.files[1].size - 1), 0);
  EXPECT_EQ(ese.Complete(context, u"C:\\x", u"C:\\x", u"Microsoft Information Store", 0x10000),
            kRestoreIncomplete);
  auto line = net.TraceLinesWith("EXCH1", "HrESERestoreComplete(");
  ASSERT_EQ(line.size(), 1u);
  // The trace escapes the quotes around the path but writes its backslashes singly, which is why
  // the expected text looks uneven.
  EXPECT_NE(line[0].find("unfinished=\"[\\\"D:\\Exchsrvr\\SG1\\priv1.stm\\\"]\""),
            std::string::npos)
      << line[0];
  EXPECT_EQ(ese.RestoreClose(context, 1), 0);
}

TEST_F(EseRestoreTest, ClosingWithAbandonDropsTheRecordAndKeepsTheFiles) {
  Server s = Staged("EXCH1");
  void* context = Open("EXCH1");
  const auto& db = Group(s).databases[0];
  char16_t* destinations = nullptr;
  ASSERT_EQ(Add(context, db, Sources(db), &destinations), 0);
  // Writes 100 bytes, a size that is easy to recognise on the host after the close.
  ASSERT_EQ(Put(s, context, db.files[0].path, 1, 100), 0);
  EXPECT_EQ(net.State("EXCH1")["ese"]["restores"].size(), 1u);
  EXPECT_EQ(ese.RestoreClose(context, 1), 0);
  EXPECT_EQ(net.State("EXCH1")["ese"]["restores"].size(), 0u);
  fs::path host;
  ASSERT_TRUE(s.HostPath(db.files[0].path, &host));
  EXPECT_EQ(fs::file_size(host), 100u);
  // The handle is still known after the close, but its conversation has ended, so a second close
  // gets a code of its own.
  EXPECT_EQ(ese.RestoreClose(context, 1), kContextEnded);
}

TEST_F(EseRestoreTest, AFileStillOpenAtCompletionIsAClientFault) {
  Server s = Staged("EXCH1");
  void* context = Open("EXCH1");
  const auto& db = Group(s).databases[0];
  char16_t* destinations = nullptr;
  ASSERT_EQ(Add(context, db, Sources(db), &destinations), 0);
  void* file = nullptr;
  ASSERT_EQ(ese.RestoreOpenFile(context, U16(db.files[0].path).c_str(), 1, &file), 0);
  // Completion reports the open file and still goes on to the sizes. Nothing was written to either
  // file, so it answers incomplete.
  EXPECT_EQ(ese.Complete(context, u"C:\\x", u"C:\\x", u"Microsoft Information Store", 0x10000),
            kRestoreIncomplete);
  EXPECT_EQ(
      net.TraceLinesWith("EXCH1", "CLIENT-FAULT file still open: D:\\Exchsrvr\\SG1\\priv1.edb")
          .size(),
      1u);
  EXPECT_EQ(ese.RestoreClose(context, 1), 0);
}

// Writes gather in memory and reach the disk in blocks, behind the client: one the disk
// refuses fails a later write, at the latest once every block waits, else the close.
TEST_F(EseRestoreTest, AWriteTheDiskRefusesFailsAtTheCloseAtTheLatest) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  Server s = Staged("EXCH1");
  void* context = Open("EXCH1");
  const auto& db = Group(s).databases[0];
  char16_t* destinations = nullptr;
  ASSERT_EQ(Add(context, db, Sources(db), &destinations), 0);
  fs::path host;
  ASSERT_TRUE(s.HostPath(db.files[0].path, &host));
  // Opening the destination follows the link to a device that accepts an open but refuses written
  // data for lack of space.
  fs::create_symlink("/dev/full", host);  // a destination whose disk is full
  std::vector<uint8_t> piece(16384, 0x5A);
  // Two blocks more than the writer can hold, counted in pieces. With 4 blocks of 1 MiB it would
  // be 6 MiB / 16 KiB = 384 pieces.
  const size_t enough = (WriteBehindFile::kBlocks + 2) * WriteBehindFile::kBlockSize / piece.size();
  // One piece stays in memory, so its write succeeds and the close has to report the error. The
  // longer run fills the blocks, so a write must fail before the loop ends.
  for (size_t pieces : {size_t{1}, enough}) {
    void* file = nullptr;
    ASSERT_EQ(ese.RestoreOpenFile(context, U16(db.files[0].path).c_str(), 1, &file), 0);
    int32_t failed = 0;
    for (size_t i = 0; i < pieces && failed == 0; ++i) {
      failed =
          ese.RestoreWriteFile(context, file, piece.data(), static_cast<uint32_t>(piece.size()));
    }
    int32_t closed = ese.RestoreCloseFile(context, file);
    if (pieces == 1) {
      EXPECT_EQ(failed, 0);
      EXPECT_EQ(closed, kWriteFailed);
    } else {
      EXPECT_EQ(failed, kWriteFailed);
    }
  }
  // The first close belongs to the run with one piece. It counts 16384 bytes as written because
  // the file accepted them, though the disk did not.
  const std::string close = net.TraceLinesWith("EXCH1", "HrESERestoreCloseFile(").front();
  EXPECT_NE(close.find("= 0xC7FF0033 written=16384"), std::string::npos) << close;
  // The loop stops at the first failure, so the last write traced is the refused one.
  const std::string write = net.TraceLinesWith("EXCH1", "HrESERestoreWriteFile(").back();
  EXPECT_NE(write.find("= 0xC7FF0033"), std::string::npos) << write;
  EXPECT_EQ(ese.RestoreClose(context, 1), 0);
}

}  // namespace
}  // namespace tarvex::sim::ese
