package lumbra.backup.client.cli;

import java.io.FileDescriptor;
import java.io.FileInputStream;
import java.io.FileNotFoundException;
import java.io.IOException;
import java.io.InputStream;
import java.io.PrintWriter;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.security.MessageDigest;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Locale;
import java.util.Map;
import java.util.concurrent.Callable;
import lumbra.backup.client.io.ExchangeBackupVerifier;
import lumbra.backup.client.io.ExchangeVirtualFileOutputStream;
import picocli.CommandLine.Command;
import picocli.CommandLine.Model.CommandSpec;
import picocli.CommandLine.Option;
import picocli.CommandLine.ParameterException;
import picocli.CommandLine.Parameters;
import picocli.CommandLine.Spec;

@Command(name = "restore",
        mixinStandardHelpOptions = true,
        versionProvider = Tarvex.Version.class,
        description = {"Restores a backup from a file or standard input.",
                "",
                "Restores the backup in FILE, or on standard input for FILE '-', onto SERVER;"
                + " the backup names its storage group or component. Dismount the storage"
                + " group (Exchange 2000) or stop the store (Exchange 5.5) first. The digest"
                + " is computed while the backup is read: when FILE.sha256 is beside FILE, or"
                + " --sha256 is given, and the digests differ, the last piece is held back and"
                + " the restore ends as failed, so the server never completes a restore from a"
                + " damaged file. A failed or interrupted restore leaves its storage group or"
                + " component partly restored: restore it again before it is mounted or"
                + " started. Ctrl-C ends the restore as failed. An Exchange 5.5 restore writes"
                + " its files on the computer it runs on: run it there (with the simulator:"
                + " COMPUTERNAME set to the server).",
                "",
                "With --manifest, restores every backup that a manifest of 'tarvex backup"
                + " --all' names, in chain order."},
        footer = {"", Tarvex.EXIT_STATUS})
final class RestoreCommand implements Callable<Integer> {
    private static final long POLL_MILLIS = 100;

    @Spec
    private CommandSpec spec;

    @Parameters(index = "0", paramLabel = "SERVER", description = "the Exchange server")
    private String server;

    @Parameters(index = "1", arity = "0..1", paramLabel = "FILE", description = "the backup;"
            + " '-' for standard input")
    private String file;

    @Option(names = "--sha256", paramLabel = "HEX", description = "the backup's expected"
            + " SHA-256 (instead of FILE.sha256; for a restore from standard input)")
    private String sha256;

    @Option(names = "--manifest", paramLabel = "MANIFEST", description = "restore what"
            + " DIR/manifest.json of 'tarvex backup --all' names, in chain order")
    private String manifest;

    @Option(names = {"-q", "--quiet"}, description = "no progress and no result line")
    private boolean quiet;

    @Option(names = "--json", description = "one JSON object on standard output: server,"
            + " file, what was restored, bytes, seconds, sha256")
    private boolean json;

    @Override
    public Integer call() throws IOException, InterruptedException {
        if (manifest != null) {
            if (file != null || sha256 != null) {
                throw new ParameterException(spec.commandLine(),
                        "--manifest takes no FILE or --sha256");
            }
            Interruption.install();
            TarvexLog.checkOnce(spec.commandLine().getErr());
            return ManifestRestore.run(spec.commandLine(), server, Paths.get(manifest), quiet,
                    json);
        }
        if (file == null) {
            throw new ParameterException(spec.commandLine(),
                    "Missing required parameter: 'FILE' (or --manifest MANIFEST)");
        }
        String expected = null;
        if (sha256 != null) {
            if (!sha256.matches("[0-9A-Fa-f]{64}")) {
                throw new ParameterException(spec.commandLine(),
                        "--sha256 takes 64 hexadecimal digits");
            }
            expected = sha256.toLowerCase(Locale.ROOT);
        }
        if (file.equals("-") && Terminal.stdin()) {
            throw new ParameterException(spec.commandLine(),
                    "standard input is a terminal: redirect it, or name a FILE");
        }
        // From here on, Ctrl-C only asks; list and verify own no server stream and keep the
        // JVM's own handling (they end at once, with 130).
        Interruption.install();
        TarvexLog.checkOnce(spec.commandLine().getErr());
        String digestSource = "--sha256";
        if (expected == null && !file.equals("-")) {
            Path sums = Sha256File.beside(BackupSink.followLinks(Paths.get(file)));
            if (Files.exists(sums)) {
                expected = Sha256File.expected(sums, sums.getFileName().toString()
                        .replaceFirst("\\.sha256$", ""));
                digestSource = sums.toString();
            }
        }
        Restore restore = new Restore(server, file, expected, digestSource);
        int status = restore.run(spec.commandLine().getErr(), quiet);
        if (status == 0) {
            if (json) {
                spec.commandLine().getOut().println(Json.text(restore.record()));
                spec.commandLine().getOut().flush();
            } else if (!quiet) {
                restore.printResult(spec.commandLine().getErr());
            }
        }
        return status;
    }

    /** One restore of one backup, from a file or standard input. */
    static final class Restore {
        final String server;
        final String file;
        final String expected;
        final String digestSource;
        long bytes;
        double seconds;
        String actual;
        StreamCheck check;

        Restore(String server, String file, String expected, String digestSource) {
            this.server = server;
            this.file = file;
            this.expected = expected;
            this.digestSource = digestSource;
        }

        String describeInput() {
            return file.equals("-") ? "standard input" : file;
        }

        String what() {
            return "restore onto " + server;
        }

        void printResult(PrintWriter err) {
            err.printf("%s <- %s: %d bytes (%s) in %s, %s%s%n", what(), describeInput(), bytes,
                    Units.bytes(bytes), Units.seconds(seconds), Units.rate(bytes, seconds),
                    expected != null ? ", sha256 matches" : "");
            err.flush();
        }

        Map<String, Object> record() {
            Map<String, Object> record = new LinkedHashMap<>();
            record.put("server", server);
            record.put("file", describeInput());
            record.put("restored", check != null && check.what() != null
                    ? check.what().replace("\"", "") : null);
            record.put("bytes", bytes);
            record.put("seconds", Math.round(seconds * 1000) / 1000.0);
            record.put("sha256", actual);
            record.put("sha256Checked", expected != null);
            record.put("result", "ok");
            return record;
        }

        /** 0 done, 130/143 interrupted (said on {@code err}); a failure throws. */
        int run(PrintWriter err, boolean quiet) throws IOException, InterruptedException {
            InputStream input = openInput();
            long size = -1;
            if (!file.equals("-") && Files.isRegularFile(Paths.get(file))) {
                size = Files.size(Paths.get(file));
            }
            try {
                return restore(input, err, new Progress(err, Terminal.stderr() && !quiet,
                        "restore", size));
            } finally {
                if (!file.equals("-")) {
                    input.close();
                }
            }
        }

        private int restore(InputStream input, PrintWriter err, Progress progress)
                throws IOException, InterruptedException {
            ExchangeVirtualFileOutputStream out;
            try {
                out = new ExchangeVirtualFileOutputStream(server);
            } catch (FileNotFoundException e) {
                throw new Failure(what() + " could not start: " + Tarvex.messageOf(e), e);
            }
            check = new StreamCheck("tarvex restore check");
            MessageDigest digest = Sha256File.newDigest();
            InputPieces pieces = new InputPieces(input);
            pieces.start("tarvex restore input");
            // Each piece goes to the server only once the next one has come: the last piece
            // waits for the digest, and a damaged file's restore never completes.
            InputPieces.Piece pending = null;
            IOException failed = null;
            String failedDoing = null;
            boolean interrupted = false;
            boolean inputEnded = false;
            while (true) {
                // Seen after each piece; the stream is then closed here, by its own thread.
                if (Interruption.requested()) {
                    interrupted = true;
                    break;
                }
                InputPieces.Piece piece = pieces.next(POLL_MILLIS);
                if (piece == null) {
                    continue;
                }
                if (piece.failure != null) {
                    failed = piece.failure;
                    failedDoing = "reading " + describeInput() + " failed";
                    break;
                }
                if (piece.isEnd()) {
                    inputEnded = true;
                    break;
                }
                digest.update(piece.data, 0, piece.length);
                check.feed(piece.data, 0, piece.length);
                if (pending != null) {
                    try {
                        out.write(pending.data, 0, pending.length);
                    } catch (IOException e) {
                        failed = e;
                        break;
                    }
                    progress.add(pending.length);
                    progress.file(check.lastFile());
                }
                pending = piece;
            }
            boolean damaged = false;
            if (failed == null && !interrupted) {
                actual = Sha256File.hex(digest.digest());
                damaged = expected != null && !expected.equals(actual);
                if (!damaged && pending != null) {
                    try {
                        out.write(pending.data, 0, pending.length);
                        progress.add(pending.length);
                    } catch (IOException e) {
                        failed = e;
                    }
                }
            }
            progress.phase("completing");
            IOException closed = null;
            try {
                // Ends the data; the restore's own verdict. Cut short, the data no longer
                // holds a whole backup, and the restore fails.
                out.close();
            } catch (IOException e) {
                closed = e;
            }
            progress.clear();
            bytes = progress.bytes();
            seconds = progress.seconds();
            if (!interrupted && !damaged && failed == null && closed == null) {
                ExchangeBackupVerifier.Result verdict = check.finish();
                if (verdict != null && !verdict.isSound()) {
                    // The server took it; the user must still hear that the data was not whole.
                    Failure failure = new Failure(what() + " ended without an error, but "
                            + describeInput() + " is not a sound backup: defect at byte "
                            + verdict.offset() + ": " + verdict.message());
                    partlyRestored().forEach(failure::hint);
                    throw failure;
                }
                return 0;
            }
            if (interrupted) {
                check.finish();
                Tarvex.printFailure(err, what() + " interrupted; the restore failed"
                        + (closed != null ? ": " + Tarvex.messageOf(closed) : ""),
                        partlyRestored());
                return Interruption.exitStatus();
            }
            Failure failure;
            if (damaged) {
                failure = new Failure(what() + " failed: " + describeInput() + " is damaged: its"
                        + " sha256 " + actual + " is not the one in " + digestSource + " ("
                        + expected + "); its last piece was held back, so the restore was not"
                        + " completed", closed);
                check.finish();
            } else {
                IOException reason = closed != null ? closed : failed;
                String doing = failedDoing != null ? failedDoing + ": " : "";
                failure = new Failure(what() + " failed: " + doing + Tarvex.messageOf(reason),
                        reason);
                if (failed != null && closed != null && failed != closed) {
                    failure.addSuppressed(failed);
                }
                // The rest of the input goes to the check alone, so it can say where the data
                // went wrong.
                if (failedDoing == null) {
                    if (!inputEnded) {
                        drain(pieces);
                    }
                    ExchangeBackupVerifier.Result verdict = check.finish();
                    if (verdict != null && !verdict.isSound()) {
                        failure.hint(describeInput() + " is not a sound backup: defect at byte "
                                + verdict.offset() + ": " + verdict.message() + " (tarvex verify "
                                + (file.equals("-") ? "-" : file) + ")");
                    }
                }
            }
            if (failedDoing != null) {
                check.finish();
            }
            partlyRestored().forEach(failure::hint);
            throw failure;
        }

        private void drain(InputPieces pieces) throws InterruptedException {
            while (!Interruption.requested()) {
                InputPieces.Piece piece = pieces.next(POLL_MILLIS);
                if (piece == null) {
                    continue;
                }
                if (piece.failure != null || piece.isEnd()) {
                    return;
                }
                check.feed(piece.data, 0, piece.length);
            }
        }

        /** None when the data never named what it restores: then the server was not touched. */
        private List<String> partlyRestored() {
            String what = check.what();
            if (what == null) {
                return List.of();
            }
            return List.of(server + " " + what + " may be partly restored: restore it again (its"
                    + " full backup, then its logs-only backups in chain order) before "
                    + (check.isExchange55() ? "the store is started" : "it is mounted"));
        }

        private InputStream openInput() throws IOException {
            if (file.equals("-")) {
                return new FileInputStream(FileDescriptor.in);
            }
            Path path = Paths.get(file);
            if (Files.isDirectory(path)) {
                throw new Failure(path + " is a directory: name a backup file");
            }
            if (!Files.exists(path)) {
                throw new Failure("cannot read " + path + ": no such file");
            }
            try {
                return new FileInputStream(path.toFile());
            } catch (FileNotFoundException e) {
                throw new Failure("cannot read " + path + ": " + Tarvex.messageOf(e), e);
            }
        }
    }
}
