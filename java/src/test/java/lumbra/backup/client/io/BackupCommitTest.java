package lumbra.backup.client.io;

import static lumbra.backup.client.io.NativeAccess.assertErrorText;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;
import java.io.FileNotFoundException;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicLong;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/**
 * The commit point of a backup: the logs are truncated, and the conversation ends as
 * successful, only when the stream was read to its end (-1) and then closed. Any earlier
 * close fails and truncates nothing, so the next backup holds the same logs.
 */
class BackupCommitTest {
    private static final int KEEP_LOGS = ExchangeVirtualFileInputStream.KEEP_LOGS;
    private static final int ABORTED = 0x80004004;

    /** The two engines: a server of each kind, its component and its truncating call. */
    enum Engine {
        EXCHANGE_2000("EXCH1", "2000", Sim.COMPONENT, "HrESEBackupTruncateLogs("),
        EXCHANGE_55(computerName(), "55", "Exchange MDB Database", "HrBackupTruncateLogs(");

        final String server;
        final String kind;
        final String component;
        final String truncate;

        Engine(String server, String kind, String component, String truncate) {
            this.server = server;
            this.kind = kind;
            this.component = component;
            this.truncate = truncate;
        }

        void create() {
            Sim.clear();
            Sim.run("create", server, "--kind", kind, "--db-size", "1M", "--log-size", "40000");
        }

        long truncations() {
            return Sim.trace(server).stream().filter(l -> l.contains(" " + truncate)).count();
        }
    }

    private static String computerName() {
        String name = System.getenv("COMPUTERNAME");
        if (name != null && !name.isEmpty()) {
            return name;
        }
        try {
            return Files.readString(Paths.get("/proc/sys/kernel/hostname")).trim();
        } catch (IOException e) {
            throw new AssertionError(e);
        }
    }

    /** The names of the log files that `backup` holds, in stream order. */
    private static List<String> logsOf(byte[] backup) throws IOException {
        List<String> logs = new ArrayList<>();
        ExchangeBackupVerifier.Result result = ExchangeBackupVerifier.verify(
                new ByteArrayInputStream(backup), new ExchangeBackupVerifier.Listener() {
                    @Override
                    public void logFile(String name, long size, long offset, int typeCode) {
                        logs.add(name);
                    }
                });
        assertTrue(result.isSound(), result.message());
        return logs;
    }

    /** Reads `limit` bytes (-1: to the end, the -1 included), then closes. */
    private static byte[] readThenClose(Engine engine, int flags, long limit) throws IOException {
        var stream = new ExchangeVirtualFileInputStream(engine.server, engine.component, flags);
        var out = new ByteArrayOutputStream();
        byte[] buffer = new byte[8192];
        try {
            while (limit < 0 || out.size() < limit) {
                int want = limit < 0 ? buffer.length : (int) Math.min(buffer.length, limit - out.size());
                int n = stream.read(buffer, 0, want);
                if (n < 0) {
                    break;
                }
                out.write(buffer, 0, n);
            }
        } finally {
            stream.close();
        }
        return out.toByteArray();
    }

    @ParameterizedTest(name = "{0}")
    @CsvSource({"EXCHANGE_2000", "EXCHANGE_55"})
    void readToTheEndThenClosedTruncatesAndSucceeds(Engine engine) throws IOException {
        engine.create();
        List<String> logs = logsOf(readThenClose(engine, KEEP_LOGS, -1));
        assertTrue(!logs.isEmpty());
        assertEquals(0, engine.truncations(), "keepLogs never truncates");

        readThenClose(engine, 0, -1);
        assertEquals(1, engine.truncations());
        assertFalse(logsOf(readThenClose(engine, KEEP_LOGS, -1)).containsAll(logs),
                "the truncated logs are gone");
    }

    /**
     * Closes after `read` bytes, counted from the end when negative ("-0": every byte, but
     * not the -1). `code` is the failure that close must report, 0 for any: with the last
     * byte unread the worker may still be writing it (its write fails), with every byte read
     * it is surely waiting for the close (the abort).
     */
    @ParameterizedTest(name = "{0}: close after {1} bytes")
    @CsvSource({
        "EXCHANGE_2000, 0, 0", "EXCHANGE_2000, 100000, 0", "EXCHANGE_2000, -1, 0",
        "EXCHANGE_2000, -0, 0x80004004",
        "EXCHANGE_55, 0, 0", "EXCHANGE_55, 100000, 0", "EXCHANGE_55, -1, 0",
        "EXCHANGE_55, -0, 0x80004004",
    })
    void aCloseBeforeTheEndFailsAndTruncatesNothing(Engine engine, String read, String code)
            throws IOException {
        engine.create();
        // An Exchange 2000 backup closes the current log first, so each is one log longer
        // than the one before: two backups tell the length of the next.
        byte[] first = readThenClose(engine, KEEP_LOGS, -1);
        byte[] second = readThenClose(engine, KEEP_LOGS, -1);
        List<String> logs = logsOf(second);
        long length = 2L * second.length - first.length;
        long limit = read.startsWith("-") ? length + Long.parseLong(read) : Long.parseLong(read);

        IOException thrown = assertThrows(IOException.class, () -> readThenClose(engine, 0, limit));
        if (!code.equals("0")) {
            assertErrorText(Integer.parseUnsignedInt(code.substring(2), 16), thrown);
        }
        assertEquals(0, engine.truncations());
        // The conversation was ended: the storage group is free, and its logs are all there
        // (a backup may close the current log, so there can be more).
        List<String> next = logsOf(readThenClose(engine, KEEP_LOGS, -1));
        assertTrue(next.containsAll(logs), () -> logs + " not all in " + next);
    }

    @Test
    void aStreamDroppedUnclosedIsAbortedAndFreesItsStorageGroup() throws Exception {
        Engine engine = Engine.EXCHANGE_2000;
        engine.create();
        openAndDrop(engine);
        long dropped = System.nanoTime();
        byte[] next = null;
        while (next == null && System.nanoTime() - dropped < TimeUnit.SECONDS.toNanos(60)) {
            System.gc();
            try {
                next = readThenClose(engine, KEEP_LOGS, -1);
            } catch (FileNotFoundException e) {
                Thread.sleep(50);  // the dropped stream still holds the storage group
            }
        }
        double seconds = (System.nanoTime() - dropped) / 1e9;
        System.out.printf("dropped stream: storage group free after %.2f s%n", seconds);
        assertTrue(next != null, "the dropped stream was never ended");
        assertEquals(0, engine.truncations());
        assertTrue(NativeAccess.log().contains(NativeAccess.errorTextPrefix(ABORTED)),
                "the abort is logged like any failure");
    }

    // A separate frame, so that no local of the test keeps the stream reachable.
    private static void openAndDrop(Engine engine) throws IOException {
        var stream = new ExchangeVirtualFileInputStream(engine.server, engine.component, 0);
        assertTrue(stream.read(new byte[4096]) > 0);
    }

    @Test
    void aRestoreStreamDroppedUnclosedCompletesNothing() throws Exception {
        Engine engine = Engine.EXCHANGE_2000;
        engine.create();
        byte[] backup = readThenClose(engine, KEEP_LOGS, -1);
        Sim.run("set-state", engine.server, "--dismount");
        Sim.run("wipe", engine.server);
        NativeAccess.clearLog();
        // Half of it written, never closed: the worker waits for the rest.
        writeAndDrop(engine, backup);
        long dropped = System.nanoTime();
        String aborted = NativeAccess.errorTextPrefix(0x800703E3);
        while (!NativeAccess.log().contains(aborted)
                && System.nanoTime() - dropped < TimeUnit.SECONDS.toNanos(60)) {
            System.gc();
            Thread.sleep(50);
        }
        System.out.printf("dropped restore stream: ended after %.2f s%n",
                (System.nanoTime() - dropped) / 1e9);
        assertTrue(NativeAccess.log().contains(aborted), NativeAccess.log());
        Sim.run(1, "check", engine.server);
        BackupStreams.restore(engine.server, backup);
        Sim.run("check", engine.server);
    }

    private static void writeAndDrop(Engine engine, byte[] backup) throws IOException {
        var stream = new ExchangeVirtualFileOutputStream(engine.server);
        stream.write(backup, 0, backup.length / 2);
    }

    @Test
    void aCloseFromAnotherThreadEndsAReadBlockedOnThePipe() throws Exception {
        Engine engine = Engine.EXCHANGE_2000;
        engine.create();
        // The library holds its first read of a database file for 4 s: the pipe stays empty.
        Sim.run("fault", engine.server, "add",
                "{\"kind\":\"slow\",\"call\":\"HrESEBackupReadFile\",\"milliseconds\":4000,"
                        + "\"thereafter\":false}");
        var stream = new ExchangeVirtualFileInputStream(engine.server, engine.component, 0);
        var readEnded = new AtomicLong();
        var reader = new Thread(() -> {
            try {
                byte[] buffer = new byte[65536];
                while (stream.read(buffer) >= 0) {
                    // until the close ends it
                }
            } catch (IOException e) {
                // the interrupted read
            }
            readEnded.set(System.nanoTime());
        });
        reader.start();
        Thread.sleep(500);
        long start = System.nanoTime();
        assertThrows(IOException.class, stream::close);
        double closed = (System.nanoTime() - start) / 1e9;
        reader.join(TimeUnit.SECONDS.toMillis(30));
        System.out.printf("close from another thread: the blocked read ended after %.3f s, the "
                + "close returned after %.3f s (its own worker's held call)%n",
                (readEnded.get() - start) / 1e9, closed);
        assertTrue(!reader.isAlive());
        assertEquals(0, engine.truncations());
    }
}
