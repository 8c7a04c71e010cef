// What a Java client does with Tarvex.dll, against the simulated servers: listings, backups
// read to -1 in 64 KiB pieces and closed, their restores checked by tarvex-sim, the texts of
// the exceptions, ShutdownExchange in the middle of a backup, two streams on two threads, a
// stale handle, and a stream dropped unclosed that the Cleaner abandons.
#include "tests/jnihost/scenarios.h"

#include <cstdio>
#include <cstring>
#include <latch>
#include <thread>

#include "tests/jnihost/java_client.h"

namespace jnihost {

namespace {

// Size of the byte[] passed to readBytes and writeBytes.
constexpr int32_t kPiece = 65536;
// The full component name as getInstances lists it; Listing compares the whole string, and open
// takes it unchanged.
constexpr const char* kStorageGroup = "Microsoft Information Store|First Storage Group";
constexpr const char* kMdb = "Exchange MDB Database";
constexpr const char* kDs = "Exchange DS Database";
constexpr const char* kExchange2000 = "EXCH1";
constexpr const char* kExchange55 = "OLD55";
constexpr const char* kLarger2000 = "EXCH2";  // more than the pipe holds many times over
constexpr const char* kDropped = "EXCH3";     // its logs are looked at before and after

using Bytes = std::vector<uint8_t>;

// Runs the scenarios one after another against four simulated servers made once at the start. They
// share those servers, so the order matters: a scenario that wipes or dismounts a server must
// bring it back before the next one uses it. Failed expectations are counted and the run goes on,
// so one broken scenario doesn't hide the results of those after it.
class Scenarios {
 public:
  Scenarios(const NativeLibrary& library, const SimTool& tool) : library_(library), tool_(tool) {}

  // Without the servers no scenario can say anything, so a failure there returns 1 at once. The
  // client made here belongs to the main thread; TwoThreads gets none because each of its threads
  // builds its own.
  int Run() {
    Thread& main = Vm::Get().AttachCurrentThread("main");
    JavaClient java(library_, main);
    if (!MakeServers()) return 1;
    Scenario("listing", [&] { Listing(java); });
    Scenario("exchange2000 backup and restore", [&] { Exchange2000RoundTrip(java); });
    Scenario("exchange55 backups and restores", [&] { Exchange55RoundTrip(java); });
    Scenario("error texts", [&] { ErrorTexts(java); });
    Scenario("ShutdownExchange during a backup", [&] { ShutdownDuringBackup(java); });
    Scenario("two streams on two threads", [&] { TwoThreads(); });
    Scenario("stale handle", [&] { StaleHandle(java); });
    Scenario("a dropped stream, abandoned", [&] { DroppedStream(java); });
    return failures_;
  }

 private:
  template <typename Body>
  void Scenario(const char* name, Body&& body) {
    // Remembers both counters, because a body can get the results it expects and still break a JNI
    // rule on the way. The failed JNI checks are compared here but not added to failures_; main
    // judges them separately.
    const int before = failures_;
    const int checksBefore = Vm::Get().checkFailures;
    body();
    const bool ok = failures_ == before && Vm::Get().checkFailures == checksBefore;
    std::printf("jnihost: scenario %-36s %s\n", name, ok ? "ok" : "FAILED");
    std::fflush(stdout);
  }

  // Records a failure and carries on. The result is returned for callers that can't sensibly
  // continue, as in DroppedStream.
  bool Expect(bool condition, const std::string& what) {
    if (!condition) {
      ++failures_;
      std::fprintf(stderr, "jnihost: FAILED: %s\n", what.c_str());
    }
    return condition;
  }
  void ExpectNothingThrown(const Thrown& thrown, const std::string& where) {
    Expect(!thrown, where + " threw " + thrown.Text());
  }
  void ExpectThrown(const Thrown& thrown, const char* className, const std::string& prefix,
                    const std::string& where) {
    // Matches the class name exactly but the message only at its start, as the text after an error
    // code comes from message tables that differ between systems. The message is printed on
    // success too, so the log shows its full wording.
    if (Expect(thrown.className == className && thrown.message.rfind(prefix, 0) == 0,
               where + ": expected " + className + " \"" + prefix + "...\", got " +
                   (thrown ? thrown.Text() : std::string("nothing")))) {
      std::printf("jnihost:   %s: %s\n", where.c_str(), thrown.Text().c_str());
    }
  }
  // Runs the simulator tool and counts an unexpected outcome as one failure. Some callers expect
  // 1, as the check of a wiped server does.
  void Tool(int expected, const std::vector<std::string>& args, std::string* output = nullptr) {
    if (!tool_.Expect(expected, args, output)) ++failures_;
  }

  // Stops at the first server that can't be made. The sizes are relied on later: the round trip
  // adds up 300001, 70001 and 3 * 40000. The first two are no multiples of 64 KiB, so reads can't
  // line up with the ends of the files: 300001 is 4 * 65536 + 37857.
  bool MakeServers() {
    return tool_.Expect(0, {"create", kExchange2000, "--seed", "7", "--db-size", "300001",
                            "--stm-size", "70001", "--logs", "3", "--log-size", "40000",
                            "--restore-writes", "library"}) &&
           tool_.Expect(0, {"create", kExchange55, "--kind", "55", "--seed", "9", "--db-size",
                            "100000", "--log-size", "40000"}) &&
           tool_.Expect(0, {"create", kLarger2000, "--seed", "8", "--db-size", "8M"}) &&
           tool_.Expect(0, {"create", kDropped, "--seed", "5", "--db-size", "4M", "--logs", "3"});
  }

  // A backup as the Java client stores it: read() once, then readBytes to -1, then close.
  // `opened`, when given, is counted down once the stream is open.
  Bytes Backup(JavaClient& java, const char* server, const char* component, int32_t flags,
               Thrown* closed, std::latch* opened = nullptr) {
    Bytes bytes;
    Object* in = java.NewInputStream();
    Thrown thrown = java.Open(in, server, component, flags);
    // Comes before the check for a failed open on purpose: a thread that returned without arriving
    // would leave the other one waiting on the latch for good.
    if (opened != nullptr) opened->arrive_and_wait();
    if (thrown) {
      *closed = thrown;
      return bytes;
    }
    Expect(java.Available(in) == 1, "available is 1");
    // Takes one byte through the single-byte read, so the stored stream is complete only with this
    // byte put in front of what ReadAll delivers. It also shows that the two kinds of read share
    // one position.
    const int32_t first = java.Read(in, &thrown);
    if (thrown || first < 0) {
      *closed = thrown;
      return bytes;
    }
    bytes.push_back(static_cast<uint8_t>(first));
    *closed = java.ReadAll(
        in, kPiece, [&](const uint8_t* p, size_t n) { bytes.insert(bytes.end(), p, p + n); });
    // ReadAll has closed the stream by now, so `closed` holds an exception from either the reading
    // or the close.
    return bytes;
  }

  // A restore as the Java client writes it: write() of the first byte, then writeBytes in
  // 64 KiB pieces from one byte[], then close.
  Thrown Restore(JavaClient& java, const char* server, const Bytes& backup) {
    Object* out = java.NewOutputStream();
    Thrown thrown = java.OpenOutput(out, server);
    if (thrown) return thrown;
    // Sets a bit above the byte to show that the DLL ignores it: a first byte of 0xD0 is passed as
    // 0x1D0 and must be written as 0xD0.
    if (!backup.empty()) thrown = java.Write(out, 0x100 | backup[0]);  // only the low 8 bits count
    Object* buffer = java.vm().NewByteArray(kPiece);
    // Starts at 1 because write() has already sent byte 0. A backup of 100000 bytes goes out as 1,
    // then 65536, then 34463 bytes. An empty backup skips both kinds of write, and a thrown
    // exception ends the loop.
    for (size_t off = 1; !thrown && off < backup.size(); off += kPiece) {
      const size_t n = std::min<size_t>(kPiece, backup.size() - off);
      // Overwrites the same array for each piece, so a DLL that kept using the array after
      // writeBytes returned would store the wrong data.
      std::memcpy(buffer->bytes.data(), backup.data() + off, n);
      thrown = java.WriteBytes(out, buffer, 0, static_cast<int32_t>(n));
    }
    // Closes even after a failed write, so the stream isn't left open. The write's exception takes
    // precedence, being the earlier cause.
    const Thrown closed = java.CloseOutput(out);
    return thrown ? thrown : closed;
  }

  // Reads the word as 32 bits, low byte first, with the upper half zero: 2000 (0x07D0) is D0 07 00
  // 00 and 55 is 37 00 00 00. The size must exceed 4, so a stream holding nothing but the word
  // fails.
  void ExpectVersionWord(const Bytes& bytes, uint32_t word, const std::string& what) {
    Expect(bytes.size() > 4 && bytes[0] == (word & 0xFF) && bytes[1] == (word >> 8) &&
               bytes[2] == 0 && bytes[3] == 0,
           what + " begins with the version word " + std::to_string(word));
  }

  void ExpectCheck(const char* server) {
    std::string output;
    Tool(0, {"check", server}, &output);
    // The leading space matters: without it "10 differences" would match as well.
    Expect(output.find(" 0 differences") != std::string::npos,
           std::string("check of ") + server + ": " + output);
  }

  void Listing(JavaClient& java) {
    bool isNull = false;
    Thrown thrown;
    auto names = java.GetInstances(kExchange2000, &isNull, &thrown);
    ExpectNothingThrown(thrown, "getInstances(EXCH1)");
    Expect(names == std::vector<std::string>{kStorageGroup}, "EXCH1 lists its storage group");
    names = java.GetInstances(kExchange55, &isNull, &thrown);
    ExpectNothingThrown(thrown, "getInstances(OLD55)");
    Expect(names == std::vector<std::string>{kMdb, kDs}, "OLD55 lists both components");
    // Neither library serves it: the Exchange 5.5 library's own text reaches the exception.
    names = java.GetInstances("NOWHERE", &isNull, &thrown);
    // Checked apart from the list, since an empty array and a null one would both give no names.
    Expect(isNull, "no array for a missing server");
    ExpectThrown(thrown, "java/io/IOException", "Error: (c7fe", "getInstances(NOWHERE)");
  }

  void Exchange2000RoundTrip(JavaClient& java) {
    Thrown closed;
    const Bytes backup = Backup(java, kExchange2000, kStorageGroup, 0, &closed);
    ExpectNothingThrown(closed, "the Exchange 2000 backup");
    ExpectVersionWord(backup, 2000, "the Exchange 2000 stream");
    // The files come to 300001 + 70001 + 120000 = 490002 bytes; the stream must be larger, as it
    // also carries at least the version word.
    Expect(backup.size() > 300001 + 70001 + 3 * 40000, "the stream holds the files");
    std::printf("jnihost:   Exchange 2000 stream: %zu bytes\n", backup.size());
    Tool(0, {"set-state", kExchange2000, "--dismount"});
    Tool(0, {"wipe", kExchange2000});
    // Proves that the wipe worked. Otherwise the check after the restore could pass on files that
    // had never been touched.
    Tool(1, {"check", kExchange2000});
    ExpectNothingThrown(Restore(java, kExchange2000, backup), "the Exchange 2000 restore");
    ExpectCheck(kExchange2000);
    // Mounted again because later scenarios back up this same server.
    Tool(0, {"set-state", kExchange2000, "--mount"});
  }

  void Exchange55RoundTrip(JavaClient& java) {
    Bytes backups[2];
    const char* components[2] = {kMdb, kDs};
    // Both components are backed up before anything is wiped, since the wipe names the whole
    // server and not one component.
    for (int i = 0; i < 2; ++i) {
      Thrown closed;
      backups[i] = Backup(java, kExchange55, components[i], 0, &closed);
      ExpectNothingThrown(closed, std::string("the backup of ") + components[i]);
      ExpectVersionWord(backups[i], 55, components[i]);
      std::printf("jnihost:   %s stream: %zu bytes\n", components[i], backups[i].size());
    }
    Tool(0, {"set-state", kExchange55, "--store-stopped"});
    Tool(0, {"wipe", kExchange55});
    Tool(1, {"check", kExchange55});
    // Restores both parts first; the check that follows also covers the server as a whole.
    for (int i = 0; i < 2; ++i) {
      ExpectNothingThrown(Restore(java, kExchange55, backups[i]),
                          std::string("the restore of ") + components[i]);
    }
    ExpectCheck(kExchange55);
    // Undoes the stop above, as TwoThreads backs up this server later.
    Tool(0, {"set-state", kExchange55, "--store-running"});
  }

  void ErrorTexts(JavaClient& java) {
    Thrown thrown;
    // Never opened, so the calls on it find no stream behind the object.
    Object* never = java.NewInputStream();
    java.Skip(never, 0, &thrown);
    ExpectThrown(thrown, "java/io/IOException", "Not supported", "skip");
    // The system's own message table gives the text of 0x8007001F.
    Expect(java.Read(never, &thrown) == -1, "read of a stream never opened is -1");
    ExpectThrown(thrown, "java/io/IOException", "Error: (8007001f) ", "read, never opened");
    // The prefix test above would also accept a message that ends after the code.
    Expect(thrown.message.size() > std::strlen("Error: (8007001f) "), "the system's text is there");
    Object* buffer = java.vm().NewByteArray(16);
    Expect(java.ReadBytes(never, buffer, 0, 16, &thrown) == -1,
           "readBytes of a stream never opened is -1");
    ExpectThrown(thrown, "java/io/IOException", "Error: (8007001f) ", "readBytes, never opened");
    ExpectThrown(java.CloseInput(never), "java/io/IOException", "Error: (8007001f) ",
                 "close, never opened");
    Object* out = java.NewOutputStream();
    ExpectThrown(java.Write(out, 1), "java/io/IOException", "Error: (8007001f) ",
                 "write, never opened");
    Object* in = java.NewInputStream();
    ExpectThrown(java.Open(in, kExchange2000, "Microsoft Information Store|No Such Group", 0),
                 "java/io/FileNotFoundException", "Error: (80004005) ",
                 "open of a missing storage group");
    Expect(in->ints["_nativeObjectPtr"] == 0, "a failed open leaves nothing bound");
    // Uses the object whose open has just failed, which shows that a failure doesn't spoil it.
    // This stream stays open through the next two attempts; the first of them fails only because
    // the group is under backup.
    ExpectNothingThrown(java.Open(in, kExchange2000, kStorageGroup, 0), "open");
    // The Exchange 2000 library's own table explains why a second backup of the group fails.
    Object* second = java.NewInputStream();
    ExpectThrown(java.Open(second, kExchange2000, kStorageGroup, 0),
                 "java/io/FileNotFoundException", "Error: (c7ff0020) ",
                 "open of a storage group under backup");
    // A second open on a bound object fails and leaves the first stream usable.
    ExpectThrown(java.Open(in, kExchange2000, kStorageGroup, 0), "java/io/FileNotFoundException",
                 "Failed to create backup object", "second open");
    // Reads to the end to show that neither refused open disturbed the running backup.
    size_t total = 0;
    ExpectNothingThrown(java.ReadAll(in, kPiece, [&](const uint8_t*, size_t n) { total += n; }),
                        "the first stream, read to the end");
    Expect(total > 300001, "the first stream was whole");
    // ReadAll has already closed the stream, so this is the second close.
    ExpectThrown(java.CloseInput(in), "java/io/IOException", "Error: (8007001f) ", "second close");
  }

  void ShutdownDuringBackup(JavaClient& java) {
    Object* in = java.NewInputStream();
    // Takes the server with the 8 MB database: after one piece of 64 KiB most of the backup is
    // still to come, so the shutdown really lands in the middle.
    ExpectNothingThrown(java.Open(in, kLarger2000, kStorageGroup, 0), "open");
    Object* buffer = java.vm().NewByteArray(kPiece);
    Thrown thrown;
    Expect(java.ReadBytes(in, buffer, 0, kPiece, &thrown) > 0, "the backup is under way");
    // From another Java thread, as the client's shutdown hook would.
    std::thread other([&] {
      Thread& t = Vm::Get().AttachCurrentThread("shutdown");
      JavaClient(library_, t).ShutdownExchange();
    });
    // Waits until ShutdownExchange has returned, so the reads below run after it and not beside
    // it.
    other.join();
    // Drains what was already on its way until -1. The reads must end without an exception; it is
    // the close that tells the client the backup is incomplete, so a client that ignored close
    // would take a partial stream for a whole one.
    for (int n = 0; n >= 0 && !thrown;) n = java.ReadBytes(in, buffer, 0, kPiece, &thrown);
    ExpectNothingThrown(thrown, "reads after ShutdownExchange");
    // The worker ends with E_ABORT, whose text Wine's system table lacks (Windows has one).
    const Thrown closed = java.CloseInput(in);
    if (closed.message == "Unknown Error") {
      ExpectThrown(closed, "java/io/IOException", "Unknown Error", "close of the aborted backup");
    } else {
      ExpectThrown(closed, "java/io/IOException", "Error: (80004004) ",
                   "close of the aborted backup");
    }
  }

  void TwoThreads() {
    struct Result {
      Bytes bytes;
      Thrown closed;
    } results[2];
    // Both streams are open before either is read.
    std::latch opened(2);
    // Each thread attaches itself and builds its own client, because EnterNative reports a call
    // made on a Thread that isn't the caller's. The latch count of 2 must match the number of
    // threads that pass it to Backup.
    auto run = [&](int i, const char* server, const char* component) {
      Thread& t = Vm::Get().AttachCurrentThread(i == 0 ? "first" : "second");
      JavaClient java(library_, t);
      // Each thread writes to its own element, and the main thread looks at them only after both
      // joins.
      results[i].bytes = Backup(java, server, component, 0, &results[i].closed, &opened);
    };
    std::thread first(run, 0, kExchange2000, kStorageGroup);
    std::thread second(run, 1, kExchange55, kMdb);
    first.join();
    second.join();
    ExpectNothingThrown(results[0].closed, "the Exchange 2000 backup on the first thread");
    ExpectNothingThrown(results[1].closed, "the Exchange 5.5 backup on the second thread");
    // The two servers have different version words, 2000 and 55, so streams delivered to the wrong
    // thread would show up here.
    ExpectVersionWord(results[0].bytes, 2000, "the first thread's stream");
    ExpectVersionWord(results[1].bytes, 55, "the second thread's stream");
  }

  void StaleHandle(JavaClient& java) {
    Object* in = java.NewInputStream();
    ExpectNothingThrown(java.Open(in, kExchange2000, kStorageGroup, 0), "open");
    // Read while the stream is open, since closing sets the field back to 0.
    const int32_t handle = in->ints["_nativeObjectPtr"];
    Expect(handle != 0, "open binds a handle");
    // The other class's object with this handle: not its stream.
    Object* out = java.NewOutputStream();
    out->ints["_nativeObjectPtr"] = handle;
    ExpectThrown(java.Write(out, 1), "java/io/IOException", "Error: (8007001f) ",
                 "write through an input stream's handle");
    // Takes the borrowed handle out again before the input stream goes on. The full read that
    // follows shows that the refused write did the backup no harm.
    out->ints["_nativeObjectPtr"] = 0;
    ExpectNothingThrown(java.ReadAll(in, kPiece, [](const uint8_t*, size_t) {}), "the backup");
    Expect(in->ints["_nativeObjectPtr"] == 0, "close clears the field");
    // The closed stream's handle put back, and one never handed out.
    for (int32_t stale : {handle, 0x5A5A1234}) {
      // Writes straight into the Java field, as if the object still held an old handle. Both
      // values must be refused in the same way by readBytes and by close.
      in->ints["_nativeObjectPtr"] = stale;
      Thrown thrown;
      Object* buffer = java.vm().NewByteArray(16);
      Expect(java.ReadBytes(in, buffer, 0, 16, &thrown) == -1, "readBytes of a stale handle is -1");
      ExpectThrown(thrown, "java/io/IOException", "Error: (8007001f) ", "readBytes, stale handle");
      ExpectThrown(java.CloseInput(in), "java/io/IOException", "Error: (8007001f) ",
                   "close, stale handle");
    }
  }

  // A backup stream that Java dropped without close: the Cleaner runs abandon(handle) on its
  // own thread, which ends it as an aborted backup.
  void DroppedStream(JavaClient& java) {
    std::string before;
    Tool(0, {"describe", kDropped}, &before);
    std::vector<Watch>& watches = java.vm().watches;
    // Earlier scenarios opened streams too, so the growth of the list is tested and not its
    // length.
    const size_t watched = watches.size();
    Object* in = java.NewInputStream();
    ExpectNothingThrown(java.Open(in, kDropped, kStorageGroup, 0), "open");
    const int32_t handle = in->ints["_nativeObjectPtr"];
    // Gives up here on a mismatch, because watches.back() would then be another stream's entry or,
    // on an empty list, not exist at all.
    if (!Expect(watches.size() == watched + 1, "open asks DroppedStreams.watch once")) return;
    Expect(handle != 0 && watches.back().stream == in && watches.back().handle == handle,
           "the stream is watched with its handle");
    Object* buffer = java.vm().NewByteArray(kPiece);
    Thrown thrown;
    Expect(java.ReadBytes(in, buffer, 0, kPiece, &thrown) > 0, "the backup is under way");
    ExpectNothingThrown(thrown, "the first read");
    std::thread cleaner([&] {
      Thread& t = Vm::Get().AttachCurrentThread("Cleaner-0");
      JavaClient(library_, t).Abandon(handle);
      // An exception stays pending on the thread that made the call, so it has to be fetched from
      // the cleaner's own Thread before that thread ends.
      ExpectNothingThrown(Vm::Get().TakePending(t), "abandon");
    });
    // The abandon must be over before the server is described again, or the comparison would prove
    // nothing.
    cleaner.join();
    std::string after;
    Tool(0, {"describe", kDropped}, &after);
    // Compares the entire description, so any other change that the abandoned backup made to it
    // would be noticed as well.
    Expect(after == before, "the abandoned backup truncated nothing: " + after);
    // Its handle is gone; a second abandon of it (a handle never comes back) ends nothing.
    Expect(java.ReadBytes(in, buffer, 0, kPiece, &thrown) == -1, "readBytes after abandon is -1");
    ExpectThrown(thrown, "java/io/IOException", "Error: (8007001f) ", "readBytes after abandon");
    // Uses the same handle once more, now from the main thread. Nothing may be thrown, and the
    // backup that follows must still work.
    java.Abandon(handle);
    ExpectNothingThrown(java.vm().TakePending(java.thread()), "the second abandon");
    // The storage group is free: the next backup of it runs to the end, and commits.
    Thrown closed;
    const Bytes next = Backup(java, kDropped, kStorageGroup, 0, &closed);
    ExpectNothingThrown(closed, "the next backup");
    // 4u << 20 is 4194304, the 4M given to this server as its database size; the shift binds
    // tighter than the comparison.
    Expect(next.size() > 4u << 20, "the next backup holds the database");
    Tool(0, {"describe", kDropped}, &after);
    // Looks at both descriptions, so the text counts only if this backup brought it about and it
    // wasn't there from the start.
    Expect(after.find("truncated through") != std::string::npos &&
               before.find("truncated through") == std::string::npos,
           "the next backup, read to the end and closed, truncated the logs: " + after);
  }

  // Both members are references, so the library and the tool must outlive this object;
  // RunScenarios keeps it only for a single expression.
  const NativeLibrary& library_;
  const SimTool& tool_;
  // Counts failed expectations and unexpected tool results.
  int failures_ = 0;
};

}  // namespace

// Returns the number of failures, 0 when the expectations held; main combines it with the count of
// failed JNI checks to choose the exit status.
int RunScenarios(const NativeLibrary& library, const SimTool& tool) {
  return Scenarios(library, tool).Run();
}

}  // namespace jnihost
