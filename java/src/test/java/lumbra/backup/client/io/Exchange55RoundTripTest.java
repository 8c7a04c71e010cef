package lumbra.backup.client.io;

import static lumbra.backup.client.io.BackupStreams.backUp;
import static lumbra.backup.client.io.BackupStreams.restore;
import static lumbra.backup.client.io.NativeAccess.log;
import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.Arrays;
import java.util.List;
import java.util.stream.Collectors;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;

/** Backup then restore of a simulated Exchange 5.5 server, through the real library. */
class Exchange55RoundTripTest {
    private static final String MDB = "Exchange MDB Database";
    private static final String DS = "Exchange DS Database";
    private static final byte[] EXCHANGE_55_WORD = {0x37, 0x00, 0x00, 0x00};
    private static final int LOGS_ONLY = 1;
    private static final int KEEP_LOGS = 2;
    // An Exchange 5.5 restore writes the server's drive paths on this computer, as a client
    // running on the Exchange server does: the simulated server is named as this computer is.
    private static final String SERVER = computerName();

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

    @BeforeEach
    void oneExchange55Server() {
        Sim.clear();
        Sim.run("create", SERVER, "--kind", "55", "--db-size", "100000", "--log-size", "40000");
    }

    private static byte[] backUp55(String component, int flags) throws IOException {
        byte[] backup = backUp(SERVER, component, flags);
        assertArrayEquals(EXCHANGE_55_WORD, Arrays.copyOf(backup, 4));
        return backup;
    }

    /** Writes `backup` until the engine stops taking it; the failure that close reports. */
    private static IOException failedRestore(byte[] backup) throws IOException {
        var stream = new ExchangeVirtualFileOutputStream(SERVER);
        try {
            for (int off = 0; off < backup.length; off += 65536) {
                stream.write(backup, off, Math.min(65536, backup.length - off));
            }
        } catch (IOException e) {
            // The worker stopped reading: its result comes with close.
        }
        return assertThrows(IOException.class, stream::close);
    }

    private static void stopStoreAndWipe() {
        Sim.run("set-state", SERVER, "--store-stopped");
        Sim.run("wipe", SERVER);
        // The check can tell: a wiped server fails it.
        Sim.run(1, "check", SERVER);
    }

    private static List<String> calls(String call) {
        return Sim.trace(SERVER).stream().filter(l -> l.contains(" " + call + "("))
                .collect(Collectors.toList());
    }

    @Test
    void bothComponentsFullAndLogsOnlyRestoreByteForByte() throws IOException {
        byte[] mdbFull = backUp55(MDB, 0);
        byte[] dsFull = backUp55(DS, 0);
        // The full backups truncated logs 1 to 3; logs 4 and 5 come with logs-only backups.
        Sim.run("add-logs", SERVER, "2");
        byte[] mdbLogs = backUp55(MDB, LOGS_ONLY);
        byte[] dsLogs = backUp55(DS, LOGS_ONLY | KEEP_LOGS);
        assertTrue(mdbFull.length > 2 * 100000 + 3 * 40000, "the stream holds the files");
        assertTrue(dsLogs.length > 2 * 40000 && dsLogs.length < 100000, "only the logs");

        stopStoreAndWipe();
        for (byte[] backup : List.of(mdbFull, dsFull, mdbLogs, dsLogs)) {
            restore(SERVER, backup);
        }
        Sim.run("check", SERVER);

        List<String> registered = calls("HrRestoreRegisterW");
        assertEquals(4, registered.size(), String.join("\n", registered));
        String[] ranges = {"lowLog=1, highLog=3", "lowLog=1, highLog=3", "lowLog=4, highLog=5",
            "lowLog=4, highLog=5"};
        String[] directories = {"\\exchsrvr\\MDBDATA", "\\exchsrvr\\DSADATA", "\\exchsrvr\\MDBDATA",
            "\\exchsrvr\\DSADATA"};
        for (int i = 0; i < 4; i++) {
            String line = registered.get(i);
            assertTrue(line.contains(ranges[i]), line);
            assertTrue(line.contains("backupLogPath=\"" + directories[i] + "\""), line);
            assertTrue(line.contains("map=[], mapCount=0"), line);
            assertTrue(line.endsWith(" = 0x00000000"), line);
        }
        assertTrue(Sim.trace(SERVER).stream().noneMatch(l -> l.contains("CLIENT-FAULT")),
                String.join("\n", Sim.trace(SERVER)));
    }

    @Test
    void aFileOfInexactPlaceIsInTheRestoreMapTheServerRecords() throws IOException {
        // PUB.EDB gets a type code with bit 0x40.
        Path description = Sim.root().resolve(SERVER).resolve("server.json");
        String text = Files.readString(description, StandardCharsets.UTF_8);
        String changed = text.replaceFirst("(\"typeCode\"\\s*:\\s*)2\\b", "$166");
        assertTrue(!changed.equals(text), text);
        Files.writeString(description, changed, StandardCharsets.UTF_8);

        byte[] backup = backUp55(MDB, KEEP_LOGS);
        stopStoreAndWipe();
        restore(SERVER, backup);
        String line = calls("HrRestoreRegisterW").get(0);
        assertTrue(line.contains("map=[\"C:\\exchsrvr\\MDBDATA\\PUB.EDB\" -> "
                + "\"C:\\exchsrvr\\MDBDATA\\PUB.EDB\"], mapCount=1"), line);
        assertTrue(line.contains("lowLog=1, highLog=3"), line);
    }

    @Test
    void aRunningStoreServiceRefusesTheRestore() throws IOException {
        byte[] backup = backUp55(MDB, KEEP_LOGS);
        IOException thrown = failedRestore(backup);
        assertTrue(thrown.getMessage().startsWith("Error: (80070020) "), thrown.getMessage());
        assertTrue(log().contains("Unable to open C:\\exchsrvr\\MDBDATA\\PRIV.EDB. Make sure the "
                + "Store service has been stopped before restoring.\n"), log());
        assertTrue(calls("HrRestoreRegisterW").isEmpty());
        assertEquals(1, calls("HrRestoreEnd").size());
    }

    @Test
    void anExtraByteAfterTheLastLogFailsAfterEveryFileIsWritten() throws IOException {
        byte[] backup = backUp55(DS, KEEP_LOGS);
        stopStoreAndWipe();
        byte[] longer = Arrays.copyOf(backup, backup.length + 1);
        longer[backup.length] = 0x5A;
        IOException thrown = failedRestore(longer);
        assertTrue(thrown.getMessage().startsWith("Error: (800703ee) "), thrown.getMessage());
        assertTrue(log().contains("Restrore file has extra data.\n"), log());
        assertTrue(calls("HrRestoreRegisterW").isEmpty());
        // Every file is on the server, whole: only the registration is missing.
        Path logs = Sim.root().resolve(SERVER).resolve("C$").resolve("exchsrvr").resolve("DSADATA");
        assertEquals(100000, Files.size(logs.resolve("DIR.EDB")));
        for (int generation = 1; generation <= 3; generation++) {
            assertEquals(40000, Files.size(logs.resolve(String.format("EDB%05X.LOG", generation))));
        }
    }
}
