package lumbra.backup.client.cli;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.io.PrintWriter;
import java.io.StringWriter;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

/** The command line's own handling, in this JVM: nothing here reaches a server. */
class TarvexCommandLineTest {
    private final StringWriter out = new StringWriter();
    private final StringWriter err = new StringWriter();

    private int run(String... args) {
        return Tarvex.run(args, new PrintWriter(out, true), new PrintWriter(err, true));
    }

    @ParameterizedTest
    @ValueSource(strings = {"", "frobnicate", "list", "list a b", "backup S", "backup S C",
            "backup --bogus S C F", "restore S", "restore", "verify", "verify a b", "-x"})
    void wrongUsageExitsWithTwoAndSaysWhy(String line) {
        String[] args = line.isEmpty() ? new String[0] : line.split(" ");
        assertEquals(2, run(args), err::toString);
        assertTrue(err.toString().contains("Usage: tarvex"), err::toString);
        assertEquals("", out.toString());
    }

    @ParameterizedTest
    @ValueSource(strings = {"list", "backup", "restore", "verify"})
    void everyCommandHasHelp(String command) {
        assertEquals(0, run(command, "--help"));
        assertTrue(out.toString().startsWith("Usage: tarvex " + command), out::toString);
        assertEquals("", err.toString());
    }

    @Test
    void aMissingFileFailsWithItsName(@TempDir Path dir) {
        Path missing = dir.resolve("none.tvx");
        assertEquals(1, run("verify", missing.toString()));
        assertTrue(err.toString().startsWith("tarvex: cannot read " + missing), err::toString);
        assertEquals(1, run("verify", dir.toString()));
        assertTrue(err.toString().contains(dir + " is a directory"), err::toString);
    }

    @Test
    void backupIntoAMissingDirectoryFailsBeforeAnyServerIsAsked(@TempDir Path dir) {
        Path target = dir.resolve("no/such/dir/b.tvx");
        assertEquals(1, run("backup", "SERVER", "C", target.toString()));
        assertTrue(err.toString().startsWith("tarvex: cannot write in "), err::toString);
    }

    @Test
    void digestLinesAreWhatSha256sumReadsAndWrites(@TempDir Path dir) throws IOException {
        String digest = "0123456789abcdef".repeat(4);
        assertEquals(digest + "  b.tvx\n", Sha256File.line(digest, "b.tvx"));
        assertEquals("\\" + digest + "  a\\\\b\\nc\n", Sha256File.line(digest, "a\\b\nc"));

        Path sums = dir.resolve("x.sha256");
        Files.writeString(sums, "junk\n" + digest.toUpperCase() + " *other\n" + digest
                + "  some/dir/b.tvx\n" + Sha256File.line("f".repeat(64), "a\\b\nc"),
                StandardCharsets.UTF_8);
        assertEquals(digest, Sha256File.expected(sums, "other"));
        assertEquals(digest, Sha256File.expected(sums, "b.tvx"));
        assertEquals("f".repeat(64), Sha256File.expected(sums, "a\\b\nc"));
        IOException missing = assertThrows(IOException.class, () -> Sha256File.expected(sums, "c"));
        assertTrue(missing.getMessage().endsWith("has no SHA-256 line for c"));
    }

    @Test
    void writtenDigestFileSitsBesideItsFile(@TempDir Path dir) throws IOException {
        Path file = dir.resolve("b.tvx");
        Sha256File.write(file, "ab".repeat(32));
        assertEquals("ab".repeat(32) + "  b.tvx\n",
                Files.readString(dir.resolve("b.tvx.sha256"), StandardCharsets.UTF_8));
        try (var entries = Files.list(dir)) {
            assertEquals(1, entries.count(), "no temporary file is left");
        }
    }

    @Test
    void sizesRatesAndGuidsReadAsPeopleWriteThem() {
        assertEquals("512 B", Units.bytes(512));
        assertEquals("4.00 MiB", Units.bytes(4L << 20));
        assertEquals("768.5 KiB", Units.bytes(786944));
        assertEquals("8.00 EiB", Units.bytes(Long.MAX_VALUE));
        assertEquals("2.00 MiB/s", Units.rate(4L << 20, 2.0));
        assertEquals("0.420 s", Units.seconds(0.42));
        assertEquals("3:05", Units.seconds(185.2));
        byte[] guid = {0x2a, 0x3e, 0x1f, 0x6b, 0x4d, 0x0c, 0x5f, 0x4e, (byte) 0x8a, (byte) 0x9b,
                0x01, 0x23, 0x45, 0x67, (byte) 0x89, (byte) 0xab};
        assertEquals("{6b1f3e2a-0c4d-4e5f-8a9b-0123456789ab}", BackupSummary.guidText(guid));
    }

    @Test
    void progressIsDrawnOnlyWhenAskedAndClearedAfter() throws InterruptedException {
        StringWriter text = new StringWriter();
        Progress quiet = new Progress(new PrintWriter(text), false, "backup");
        quiet.add(1000);
        Thread.sleep(300);
        quiet.add(1000);
        quiet.clear();
        assertEquals("", text.toString());
        assertEquals(2000, quiet.bytes());

        Progress drawn = new Progress(new PrintWriter(text), true, "backup");
        Thread.sleep(300);
        drawn.add(2048);
        assertTrue(text.toString().startsWith("\rbackup  2.00 KiB  "), text::toString);
        drawn.clear();
        assertTrue(text.toString().endsWith("\r"), text::toString);
    }
}
