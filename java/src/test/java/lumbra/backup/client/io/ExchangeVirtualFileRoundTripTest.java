package lumbra.backup.client.io;

import static lumbra.backup.client.io.BackupStreams.backUp;
import static lumbra.backup.client.io.BackupStreams.restore;
import static lumbra.backup.client.io.NativeAccess.handleOf;
import static lumbra.backup.client.io.Sim.COMPONENT;
import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.FileNotFoundException;
import java.io.IOException;
import java.util.Arrays;
import java.util.List;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/** Backup then restore of simulated Exchange 2000 storage groups, through the real library. */
class ExchangeVirtualFileRoundTripTest {
    private static final String SERVER = "EXCH1";
    private static final byte[] EXCHANGE_2000_WORD = {(byte) 0xD0, 0x07, 0x00, 0x00};

    @BeforeEach
    void emptyNetwork() {
        Sim.clear();
    }

    private static void create(String... options) {
        String[] args = new String[options.length + 2];
        args[0] = "create";
        args[1] = SERVER;
        System.arraycopy(options, 0, args, 2, options.length);
        Sim.run(args);
    }

    @ParameterizedTest(name = "edb {0} bytes, stm {1} bytes, {2} database(s), {3} log(s)")
    @CsvSource({
        "0, 1, 1, 3",
        "16384, 16385, 2, 1",
        "1, 0, 3, 0",
        "3145735, 1048576, 1, 2",
    })
    void aFullBackupRestoresTheStorageGroupByteForByte(long edb, long stm, int databases, int logs)
            throws IOException {
        create("--db-size", Long.toString(edb), "--stm-size", Long.toString(stm),
                "--databases", Integer.toString(databases), "--logs", Integer.toString(logs));
        byte[] backup = backUp(SERVER, COMPONENT, 0);
        assertArrayEquals(EXCHANGE_2000_WORD, Arrays.copyOf(backup, 4));
        assertTrue(backup.length > edb + stm, "the stream holds the files");

        Sim.run("set-state", SERVER, "--dismount");
        Sim.run("wipe", SERVER);
        // The check can tell: a wiped server fails it.
        Sim.run(1, "check", SERVER);

        restore(SERVER, backup);
        Sim.run("check", SERVER);
    }

    @Test
    void aRestoreThatTheLibraryLeavesToTheClientIsWrittenThroughTheAdminShare() throws IOException {
        create("--db-size", "20000", "--databases", "2", "--restore-writes", "client");
        byte[] backup = backUp(SERVER, COMPONENT, 0);
        Sim.run("set-state", SERVER, "--dismount");
        Sim.run("wipe", SERVER);
        restore(SERVER, backup);
        Sim.run("check", SERVER);
    }

    @ParameterizedTest(name = "flags {0}: backup type {1}, logs truncated: {2}")
    @CsvSource({"0, 1, true", "1, 2, true", "2, 1, false", "3, 2, false", "4, 1, true", "7, 2, false"})
    void theFlagsChooseTheBackupTypeAndWhetherLogsAreTruncated(int flags, int type, boolean truncated)
            throws IOException {
        create("--db-size", "4096", "--stm-size", "0");
        backUp(SERVER, COMPONENT, flags);
        List<String> trace = Sim.trace(SERVER);
        String setup = lineOf(trace, "HrESEBackupSetup(");
        assertTrue(setup.matches(".*\\btype=(0x)?" + type + "\\b.*"), setup);
        assertEquals(truncated, trace.stream().anyMatch(l -> l.contains("HrESEBackupTruncateLogs(")),
                String.join("\n", trace));
    }

    @Test
    void aFullBackupTalksToTheLibraryInTheConversationsOrder() throws IOException {
        create("--db-size", "4096", "--stm-size", "0");
        backUp(SERVER, COMPONENT, 0);
        List<String> trace = Sim.trace(SERVER);
        String prepare = lineOf(trace, "HrESEBackupPrepare(");
        assertTrue(prepare.contains("\"EXCH1\"") && prepare.contains("\"Microsoft Information Store\""),
                prepare);
        assertTrue(lineOf(trace, "HrESEBackupInstanceEnd(").matches(".*succeeded=(0x)?1\\b.*"),
                String.join("\n", trace));
        String[] order = {"HrESEBackupPrepare(", "HrESEBackupSetup(", "HrESEBackupOpenFile(",
            "HrESEBackupReadFile(", "HrESEBackupCloseFile(", "HrESEBackupGetLogAndPatchFiles(",
            "HrESEBackupTruncateLogs(", "HrESEBackupInstanceEnd(", "HrESEBackupEnd("};
        int previous = -1;
        for (String call : order) {
            int at = indexOf(trace, call);
            assertTrue(at > previous, call + " out of order:\n" + String.join("\n", trace));
            previous = at;
        }
        assertTrue(trace.stream().noneMatch(l -> l.contains("CLIENT-FAULT")), String.join("\n", trace));
    }

    @Test
    void openTwiceRefusesTheSecondAndTheFirstBackupGoesOn() throws IOException {
        create("--db-size", "20000", "--stm-size", "0");
        var stream = new ExchangeVirtualFileInputStream(SERVER, COMPONENT, 0);
        int handle = handleOf(stream);
        FileNotFoundException thrown = assertThrows(FileNotFoundException.class,
                () -> stream.open(SERVER, COMPONENT, 0));
        assertEquals("Failed to create backup object", thrown.getMessage());
        assertEquals(handle, handleOf(stream));
        byte[] all = stream.readAllBytes();
        assertArrayEquals(EXCHANGE_2000_WORD, Arrays.copyOf(all, 4));
        assertTrue(all.length > 20000);
        stream.close();
        assertThrows(IOException.class, stream::close);
    }

    @Test
    void aComponentWithoutABarFailsToOpenAndAGoodOneCanFollow() throws IOException {
        create("--db-size", "4096", "--stm-size", "0");
        var stream = new ExchangeVirtualFileInputStream();
        FileNotFoundException thrown = assertThrows(FileNotFoundException.class,
                () -> stream.open(SERVER, "First Storage Group", 0));
        assertTrue(thrown.getMessage().startsWith("Error: (80004005) "), thrown.getMessage());
        assertEquals(0, handleOf(stream));
        stream.open(SERVER, COMPONENT, 0);
        assertNotEquals(0, handleOf(stream));
        assertTrue(stream.readAllBytes().length > 4096);
        stream.close();
    }

    @Test
    void aServerThatDoesNotExistFailsToOpen() {
        var stream = new ExchangeVirtualFileInputStream();
        FileNotFoundException thrown = assertThrows(FileNotFoundException.class,
                () -> stream.open("NOSUCHSERVER", COMPONENT, 0));
        assertTrue(thrown.getMessage().startsWith("Error: ("), thrown.getMessage());
        assertEquals(0, handleOf(stream));
    }

    @Test
    void closingInTheMiddleOfABackupReportsTheFailure() throws IOException {
        create("--db-size", "8M", "--stm-size", "0");
        var stream = new ExchangeVirtualFileInputStream(SERVER, COMPONENT, 0);
        byte[] some = new byte[4096];
        assertTrue(stream.read(some) > 0);
        // The worker is blocked on a full pipe; closing makes its write fail.
        IOException thrown = assertThrows(IOException.class, stream::close);
        assertTrue(thrown.getMessage().startsWith("Error: ("), thrown.getMessage());
        assertEquals(0, handleOf(stream));
        // The aborted conversation left the storage group free for the next backup.
        assertTrue(backUp(SERVER, COMPONENT, 0).length > 8 << 20);
    }

    @Test
    void shutdownDuringABackupAbortsItAndCloseReportsTheFailure() throws Exception {
        create("--db-size", "8M", "--stm-size", "0");
        ChildJvm.Result result = ChildJvm.run(ShutdownDuringBackup.class, SERVER, COMPONENT);
        assertEquals(0, result.exitCode, result.output);
        assertTrue(result.output.contains("Shutting down 1\n"), result.output);
        assertTrue(result.output.contains("Closing Microsoft Information Store\n"), result.output);
        assertTrue(result.output.contains("close threw Error: ("), result.output);
    }

    @Test
    void aRestoreThatFailsInTheMiddleRefusesLaterWritesAndCloseReportsTheFailure()
            throws IOException {
        create("--db-size", "8M", "--stm-size", "0");
        byte[] backup = backUp(SERVER, COMPONENT, 0);
        Sim.run("set-state", SERVER, "--dismount");
        Sim.run("wipe", SERVER);
        Sim.run("fault", SERVER, "add",
                "{\"kind\":\"fail\",\"call\":\"HrESERestoreWriteFile\",\"use\":2,\"code\":\"0xC7FF0033\"}");

        var stream = new ExchangeVirtualFileOutputStream(SERVER);
        IOException refused = null;
        for (int off = 0; off < backup.length && refused == null; off += 65536) {
            try {
                stream.write(backup, off, Math.min(65536, backup.length - off));
            } catch (IOException e) {
                refused = e;
            }
        }
        assertTrue(refused != null, "writes after the engine failed must fail");
        IOException thrown = assertThrows(IOException.class, stream::close);
        assertTrue(thrown.getMessage().startsWith("Error: (c7ff0033) "), thrown.getMessage());
        Sim.run(1, "check", SERVER);
    }

    @Test
    void aBackupThatFailsInTheMiddleEndsTheStreamAndCloseReportsTheFailure() throws IOException {
        create("--db-size", "1M", "--stm-size", "0");
        Sim.run("fault", SERVER, "add",
                "{\"kind\":\"fail\",\"call\":\"HrESEBackupReadFile\",\"use\":3,\"code\":\"0xC7FF0026\"}");
        var stream = new ExchangeVirtualFileInputStream(SERVER, COMPONENT, 0);
        byte[] got = stream.readAllBytes();
        assertArrayEquals(EXCHANGE_2000_WORD, Arrays.copyOf(got, 4));
        assertTrue(got.length < 1 << 20, "the stream ends at the failure");
        assertEquals(-1, stream.read());
        IOException thrown = assertThrows(IOException.class, stream::close);
        assertTrue(thrown.getMessage().startsWith("Error: (c7ff0026) "), thrown.getMessage());
    }

    private static int indexOf(List<String> trace, String call) {
        for (int i = 0; i < trace.size(); i++) {
            if (trace.get(i).contains(" " + call)) {
                return i;
            }
        }
        return -1;
    }

    private static String lineOf(List<String> trace, String call) {
        int at = indexOf(trace, call);
        assertTrue(at >= 0, call + " not called:\n" + String.join("\n", trace));
        return trace.get(at);
    }
}
