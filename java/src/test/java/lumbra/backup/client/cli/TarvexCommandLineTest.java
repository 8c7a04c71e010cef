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

    @Test
    void noCommandShowsTheOverviewAsWrongUsage() {
        assertEquals(2, run());
        assertTrue(err.toString().startsWith("Usage: tarvex"), err::toString);
        assertEquals("", out.toString());
    }

    /** One line naming the problem, one saying where the help is; never the whole help. */
    @ParameterizedTest
    @ValueSource(strings = {"frobnicate", "list", "list a b", "backup S", "backup S C",
            "backup --bogus S C F", "backup --bogus S", "backup S C F --jobs 2",
            "backup S --all D --jobs 0", "restore S", "restore",
            "restore --sha256 12 S -", "restore --manifest m S F", "verify", "verify a b",
            "chain", "-x"})
    void wrongUsageIsOneLineAndWhereTheHelpIs(String line) {
        assertEquals(2, run(line.split(" ")), err::toString);
        String[] lines = err.toString().split("\n");
        assertEquals(2, lines.length, err::toString);
        assertTrue(lines[0].startsWith("tarvex: "), err::toString);
        assertTrue(lines[1].startsWith("see 'tarvex"), err::toString);
        assertEquals("", out.toString());
    }

    @ParameterizedTest
    @ValueSource(strings = {"backup --bogus S", "backup S --bogus=1", "restore -z S"})
    void anUnknownOptionIsNamedFirst(String line) {
        assertEquals(2, run(line.split(" ")));
        assertTrue(err.toString().startsWith("tarvex: Unknown option: '-"), err::toString);
    }

    @ParameterizedTest
    @ValueSource(strings = {"list", "backup", "restore", "verify", "chain"})
    void everyCommandHasHelp(String command) {
        assertEquals(0, run(command, "--help"));
        assertTrue(out.toString().startsWith("Usage: tarvex " + command), out::toString);
        assertTrue(out.toString().contains(Tarvex.EXIT_STATUS.substring(0, 40)), out::toString);
        out.getBuffer().setLength(0);
        assertEquals(0, run("help", command));
        assertTrue(out.toString().startsWith("Usage: tarvex " + command), out::toString);
        assertEquals("", err.toString());
    }

    @Test
    void theVersionNamesItsCommit() {
        assertEquals(0, run("--version"));
        assertTrue(out.toString().matches("tarvex \\S+ \\(commit \\S+\\)\\s*"), out::toString);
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
        assertTrue(err.toString().startsWith("tarvex: cannot write " + target + ": "),
                err::toString);
        assertTrue(err.toString().contains(" is not a directory"), err::toString);
    }

    @Test
    void nearestNamesComeFromTheListing() {
        String[] listed = {"Microsoft Information Store|First Storage Group",
                "Microsoft Information Store|Second Storage Group"};
        assertEquals("did you mean \"" + listed[0] + "\"?",
                BackupCommand.nearest("Microsoft Information Store|First Storage Grup", listed));
        assertEquals("did you mean \"" + listed[1] + "\"?",
                BackupCommand.nearest("microsoft information store|second storage group ", listed));
        assertEquals("it has \"" + listed[0] + "\", \"" + listed[1] + "\"",
                BackupCommand.nearest("Exchange MDB Database", listed));
        assertEquals(3, BackupCommand.distance("kitten", "sitting"));
        assertEquals(0, BackupCommand.distance("", ""));
    }

    private static ChainCommand.Stored stored(String file, boolean full, long from, long to) {
        ChainCommand.Stored s = new ChainCommand.Stored(file);
        s.key = "SG";
        s.full = full;
        for (long g = from; g <= to; g++) {
            s.generations.add(g);
        }
        return s;
    }

    @Test
    void aChainRunsFromTheNewestFullBackupThroughItsLogs() {
        ChainCommand.Chain chain = ChainCommand.work("SG", java.util.List.of(
                stored("l2", false, 7, 9), stored("old", true, 1, 2), stored("f", true, 1, 3),
                stored("l1", false, 4, 6), stored("l0", false, 3, 3)));
        assertTrue(chain.continuous());
        assertEquals(java.util.List.of("f", "l1", "l2"),
                chain.order.stream().map(s -> s.file).collect(java.util.stream.Collectors.toList()));
        assertEquals(2, chain.notNeeded.size());
        assertEquals(1, chain.first);
        assertEquals(9, chain.last);

        ChainCommand.Chain gap = ChainCommand.work("SG", java.util.List.of(
                stored("f", true, 1, 3), stored("l2", false, 7, 9)));
        assertEquals(java.util.List.of("generations 4-6 are missing between f and l2"), gap.gaps);
        ChainCommand.Chain overlap = ChainCommand.work("SG", java.util.List.of(
                stored("f", true, 1, 3), stored("l", false, 3, 5)));
        assertTrue(overlap.continuous());
        assertEquals(java.util.List.of("l repeats generations 3 of f"), overlap.overlaps);
        assertEquals("no full backup: a chain starts with one",
                ChainCommand.work("SG", java.util.List.of(stored("l", false, 1, 2))).problem);
    }

    @Test
    void logGenerationsComeFromTheStoredNames() {
        assertEquals(1L, StreamCheck.generationOf("C:\\Program Files\\Exchsrvr\\SG1\\E0000001.log"));
        assertEquals(0x1FL, StreamCheck.generationOf("C:\\exchsrvr\\MDBDATA\\EDB0001F.LOG"));
        assertEquals(2L, StreamCheck.generationOf("E0100002.log"));
        assertEquals(null, StreamCheck.generationOf("D:\\Exchsrvr\\SG1\\priv1.pat"));
        assertEquals(null, StreamCheck.generationOf("E00.log"));
    }

    @Test
    void jsonReadsBackAsWritten() {
        java.util.Map<String, Object> record = new java.util.LinkedHashMap<>();
        record.put("name", "a \"b\"\\c\n\u0001");
        record.put("n", 12L);
        record.put("x", 1.5);
        record.put("ok", true);
        record.put("none", null);
        record.put("list", java.util.List.of(1L, 2L));
        record.put("maps", java.util.List.of(java.util.Map.of("k", "v")));
        record.put("empty", java.util.List.of());
        assertEquals(record, JsonReader.parse(Json.text(record)));
    }

    @Test
    void adviceFollowsTheCodesUsersMeet() {
        assertEquals(0x80070485, Failure.codeOf(new IOException("x",
                new IOException("Error: (80070485) A library..."))));
        assertEquals(0, Failure.codeOf(new IOException("no code")));
        assertTrue(Failure.adviceFor(0x80070485, false).get(0).contains("ESEBCLI2.DLL"));
        assertTrue(Failure.adviceFor(0x80070003, true).get(0).contains("COMPUTERNAME"));
        assertTrue(Failure.adviceFor(0x80070003, false).isEmpty());
        assertTrue(Failure.adviceFor(0x80070020, true).get(0).contains("stop the store"));
        assertTrue(Failure.adviceFor(0x80004005, true).isEmpty());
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
        Progress quiet = new Progress(new PrintWriter(text), false, "backup", -1);
        quiet.add(1000);
        Thread.sleep(300);
        quiet.add(1000);
        quiet.clear();
        assertEquals("", text.toString());
        assertEquals(2000, quiet.bytes());

        Progress drawn = new Progress(new PrintWriter(text), true, "backup", -1);
        Thread.sleep(300);
        drawn.add(2048);
        assertTrue(text.toString().startsWith("\rbackup  2.00 KiB  "), text::toString);
        drawn.phase("committing");
        assertTrue(text.toString().endsWith("  committing"), text::toString);
        drawn.clear();
        assertTrue(text.toString().endsWith("\r"), text::toString);
    }

    @Test
    void aKnownSizeGivesTheTotalThePercentageAndTheTimeLeft() throws InterruptedException {
        StringWriter text = new StringWriter();
        Progress drawn = new Progress(new PrintWriter(text), true, "restore", 4096);
        drawn.file("priv1.edb");
        Thread.sleep(300);
        drawn.add(1024);
        String line = text.toString();
        assertTrue(line.startsWith("\rrestore  1.00 KiB of 4.00 KiB (25%)  "), line);
        assertTrue(line.contains(" left  priv1.edb"), line);
    }
}
