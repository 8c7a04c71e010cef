package lumbra.backup.client.io;

import static lumbra.backup.client.io.BackupStreams.backUp;
import static lumbra.backup.client.io.Sim.COMPONENT;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.util.List;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;

/** Slow and stopped peers: a reader that stops reading, and a writer that stops writing, in
 *  the middle of the stream for a while (TARVEX_STALL_SECONDS, 10 in the long run, 2 by
 *  default), do not break their streams; a writer that then closes mid-stream gets a failing
 *  close and an abandoned restore. */
class StalledPeerTest {
    private static final String SERVER = "EXCH1";
    private static final int HALF = 3 << 20;  // well beyond what the pipe holds

    private static long stallMillis() {
        String seconds = System.getenv("TARVEX_STALL_SECONDS");
        return 1000L * (seconds == null ? 2 : Integer.parseInt(seconds));
    }

    @BeforeEach
    void aServerLargerThanThePipe() {
        Sim.clear();
        Sim.run("create", SERVER, "--db-size", "4M", "--stm-size", "2M", "--logs", "2",
                "--log-size", "256K");
    }

    @Test
    void aReaderThatStopsForAWhileGetsTheWholeBackup() throws Exception {
        var out = new ByteArrayOutputStream();
        var stream = new ExchangeVirtualFileInputStream(SERVER, COMPONENT, 0);
        byte[] buffer = new byte[65536];
        boolean stalled = false;
        for (int n; (n = stream.read(buffer)) >= 0; ) {
            out.write(buffer, 0, n);
            if (!stalled && out.size() >= HALF) {
                Thread.sleep(stallMillis());
                stalled = true;
            }
        }
        stream.close();
        assertTrue(stalled);
        Sim.run("set-state", SERVER, "--dismount");
        Sim.run("wipe", SERVER);
        BackupStreams.restore(SERVER, out.toByteArray());
        Sim.run("check", SERVER);
    }

    @Test
    void aWriterThatStopsForAWhileStillRestores() throws Exception {
        byte[] backup = wipedAfterBackup();
        var stream = new ExchangeVirtualFileOutputStream(SERVER);
        stream.write(backup, 0, HALF);
        Thread.sleep(stallMillis());
        stream.write(backup, HALF, backup.length - HALF);
        stream.close();
        Sim.run("check", SERVER);
    }

    @Test
    void aWriterThatClosesMidStreamGetsAFailingCloseAndAnAbandonedRestore() throws Exception {
        byte[] backup = wipedAfterBackup();
        var stream = new ExchangeVirtualFileOutputStream(SERVER);
        stream.write(backup, 0, HALF);
        Thread.sleep(stallMillis());
        assertThrows(IOException.class, stream::close);
        List<String> trace = Sim.trace(SERVER);
        assertTrue(trace.stream().anyMatch(l -> l.contains("HrESERestoreClose(")
                && l.contains("abandon=1")), () -> String.join("\n", trace));
        assertTrue(trace.stream().noneMatch(l -> l.contains("HrESERestoreComplete(")));
        Sim.run(1, "check", SERVER);
    }

    private static byte[] wipedAfterBackup() throws IOException {
        byte[] backup = backUp(SERVER, COMPONENT, 0);
        assertTrue(backup.length > 2 * HALF - (1 << 20));
        Sim.run("set-state", SERVER, "--dismount");
        Sim.run("wipe", SERVER);
        return backup;
    }
}
