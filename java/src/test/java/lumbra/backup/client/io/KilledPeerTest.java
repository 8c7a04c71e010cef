package lumbra.backup.client.io;

import static lumbra.backup.client.io.BackupStreams.backUp;
import static lumbra.backup.client.io.BackupStreams.restore;
import static lumbra.backup.client.io.Sim.COMPONENT;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.BufferedReader;
import java.io.IOException;
import java.io.InputStreamReader;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Map;
import java.util.TreeSet;
import java.util.concurrent.TimeUnit;
import java.util.stream.Collectors;
import java.util.stream.Stream;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/** A JVM killed (SIGKILL) in the middle of a backup or a restore: the server is left as after
 *  a crash of the client, so the next backup of that storage group succeeds, the killed
 *  backup truncated nothing, and the restore can be run again to a checked result. */
class KilledPeerTest {
    private static final String SERVER = "EXCH1";

    @TempDir
    Path work;

    @BeforeEach
    void aServerWhoseDataCallsTakeAMoment() {
        Sim.clear();
        Sim.run("create", SERVER, "--db-size", "4M", "--stm-size", "1M", "--logs", "3",
                "--log-size", "256K");
    }

    @Test
    void aBackupKilledMidStreamTruncatesNothingAndTheNextBackupSucceeds() throws Exception {
        TreeSet<String> logs = closedLogs();
        assertEquals(3, logs.size());
        Sim.run("fault", SERVER, "add",
                "{\"kind\":\"slow\",\"call\":\"HrESEBackupReadFile\",\"milliseconds\":10}");
        killWhenUnderWay("backup", SERVER, COMPONENT);

        assertTrue(closedLogs().containsAll(logs), "the killed backup truncated nothing");
        Sim.run("fault", SERVER, "clear");
        // No stale "backup in progress": the mark went with the killed process.
        byte[] backup = backUp(SERVER, COMPONENT, 0);
        assertTrue(Sim.trace(SERVER).stream().anyMatch(l -> l.contains("HrESEBackupTruncateLogs(")));
        Sim.run("set-state", SERVER, "--dismount");
        Sim.run("wipe", SERVER);
        restore(SERVER, backup);
        Sim.run("check", SERVER);
    }

    @Test
    void aRestoreKilledMidStreamCanBeRunAgainToACheckedResult() throws Exception {
        byte[] backup = backUp(SERVER, COMPONENT, 0);
        Path stored = Files.write(work.resolve("backup.tvx"), backup);
        Sim.run("set-state", SERVER, "--dismount");
        Sim.run("wipe", SERVER);
        Sim.run("fault", SERVER, "add",
                "{\"kind\":\"slow\",\"call\":\"HrESERestoreWriteFile\",\"milliseconds\":10}");
        killWhenUnderWay("restore", SERVER, stored.toString());

        Sim.run(1, "check", SERVER);
        Sim.run("fault", SERVER, "clear");
        restore(SERVER, backup);
        Sim.run("check", SERVER);
    }

    /** Starts the child, waits until a megabyte has moved, kills it (SIGKILL). */
    private void killWhenUnderWay(String... args) throws Exception {
        Process child = ChildJvm.start(work, Map.of(), PeerUntilKilled.class, args);
        try (var lines = new BufferedReader(
                new InputStreamReader(child.getInputStream(), StandardCharsets.UTF_8))) {
            String line;
            while ((line = lines.readLine()) != null && !line.equals("under way")) {
                if (line.equals("ended")) {
                    throw new AssertionError("the child ended before it was killed");
                }
            }
            assertEquals("under way", line, "the child's output ended early");
            child.destroyForcibly();
            assertTrue(child.waitFor(60, TimeUnit.SECONDS), "the killed child did not end");
        }
        assertEquals(137, child.exitValue(), "killed by SIGKILL");
    }

    private static TreeSet<String> closedLogs() throws IOException {
        Path directory = Sim.root().resolve(SERVER).resolve("C$/Program Files/Exchsrvr/SG1");
        try (Stream<Path> files = Files.list(directory)) {
            return files.map(p -> p.getFileName().toString())
                    .filter(n -> n.matches("E00[0-9A-F]{5}\\.log"))
                    .collect(Collectors.toCollection(TreeSet::new));
        }
    }
}
