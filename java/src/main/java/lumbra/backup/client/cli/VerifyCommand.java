package lumbra.backup.client.cli;

import java.io.BufferedInputStream;
import java.io.FileDescriptor;
import java.io.FileInputStream;
import java.io.FileNotFoundException;
import java.io.FilterInputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.io.PrintWriter;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.security.DigestInputStream;
import java.security.MessageDigest;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.concurrent.Callable;
import lumbra.backup.client.io.ExchangeBackupVerifier;
import picocli.CommandLine.Command;
import picocli.CommandLine.Model.CommandSpec;
import picocli.CommandLine.Option;
import picocli.CommandLine.ParameterException;
import picocli.CommandLine.Parameters;
import picocli.CommandLine.Spec;

@Command(name = "verify",
        mixinStandardHelpOptions = true,
        versionProvider = Tarvex.Version.class,
        description = {"Checks a stored backup without any server.",
                "",
                "Reads the backup in FILE, or on standard input for FILE '-', as a restore"
                + " would: the version word, every header and signature, every length, every"
                + " file's bytes, nothing after the end; and checks FILE.sha256 when it is"
                + " there. Prints what the backup holds and, at the first defect, its byte"
                + " offset. Exit status 1 when the backup is not sound."},
        footer = {"", Tarvex.EXIT_STATUS})
final class VerifyCommand implements Callable<Integer> {
    @Spec
    private CommandSpec spec;

    @Parameters(index = "0", paramLabel = "FILE", description = "the backup; '-' for standard"
            + " input")
    private String file;

    @Option(names = {"-q", "--quiet"}, description = "only the result line")
    private boolean quiet;

    @Option(names = "--json", description = "one JSON object on standard output: the verdict,"
            + " the defect with its offset, the digest, what the backup holds")
    private boolean json;

    @Override
    public Integer call() throws IOException {
        PrintWriter out = spec.commandLine().getOut();
        PrintWriter err = spec.commandLine().getErr();
        Path path = null;
        Path sums = null;
        String expected = null;
        InputStream raw;
        if (file.equals("-")) {
            if (Terminal.stdin()) {
                throw new ParameterException(spec.commandLine(),
                        "standard input is a terminal: redirect it, or name a FILE");
            }
            raw = new FileInputStream(FileDescriptor.in);
        } else {
            path = Paths.get(file);
            if (Files.isDirectory(path)) {
                throw new IOException(path + " is a directory: name a backup file");
            }
            try {
                raw = new FileInputStream(path.toFile());
            } catch (FileNotFoundException e) {
                throw new IOException("cannot read " + path + ": " + Tarvex.messageOf(e), e);
            }
            Path target = BackupSink.followLinks(path);
            sums = Sha256File.beside(target);
            if (Files.exists(sums)) {
                try {
                    expected = Sha256File.expected(sums, target.getFileName().toString());
                } catch (IOException e) {
                    raw.close();
                    throw e;
                }
            }
        }

        MessageDigest sha256 = Sha256File.newDigest();
        long size = path != null && Files.isRegularFile(path) ? Files.size(path) : -1;
        Progress progress = new Progress(err, Terminal.stderr() && !quiet && !json, "verify",
                size);
        BackupSummary summary = new BackupSummary();
        ExchangeBackupVerifier.Result result;
        try (InputStream in = new DigestInputStream(
                new Counting(new BufferedInputStream(raw, 1 << 16), progress), sha256)) {
            result = ExchangeBackupVerifier.verify(in, summary);
            if (!result.isSound() && expected != null) {
                // The digest covers the whole file, also past a defect.
                in.transferTo(OutputStream.nullOutputStream());
            }
        } finally {
            progress.clear();
        }
        String actual = Sha256File.hex(sha256.digest());

        String name = path != null ? path.toString() : "standard input";
        boolean digestMatches = expected == null || expected.equals(actual);
        if (json) {
            Map<String, Object> record = new LinkedHashMap<>();
            record.put("file", name);
            record.put("sound", result.isSound() && digestMatches);
            record.put("engine", result.versionWord() == ExchangeBackupVerifier.EXCHANGE_2000
                    || result.versionWord() == ExchangeBackupVerifier.EXCHANGE_55
                    ? engine(result.versionWord()) : null);
            record.put("bytes", result.length());
            List<Map<String, Object>> defects = new ArrayList<>();
            if (!result.isSound()) {
                Map<String, Object> defect = new LinkedHashMap<>();
                defect.put("offset", result.offset());
                defect.put("code", String.format("0x%08x", result.code()));
                defect.put("message", result.message());
                defects.add(defect);
            }
            record.put("defects", defects);
            record.put("sha256", actual);
            record.put("sha256Expected", expected);
            record.put("sha256Matches", expected == null ? null : digestMatches);
            record.put("holds", summary.record());
            out.println(Json.text(record));
            out.flush();
            return result.isSound() && digestMatches ? 0 : Tarvex.FAILED;
        }
        if (!quiet) {
            summary.print(out, result);
            if (!result.isSound()) {
                out.println("DEFECT at byte " + result.offset() + ": " + result.message());
            }
            out.println("  sha256 " + actual + (expected == null ? ""
                    : expected.equals(actual) ? " (matches " + sums + ")"
                    : " (DIFFERS from " + sums + ": " + expected + ")"));
        }
        if (result.isSound() && digestMatches) {
            out.println(name + ": sound " + engine(result.versionWord()) + " backup, "
                    + result.length() + " bytes" + (expected != null ? ", sha256 matches"
                    : " (its structure is sound; with no " + (path != null
                    ? Sha256File.beside(path).getFileName().toString() : "FILE.sha256")
                    + ", its contents were not checked against a digest)"));
            out.flush();
            return 0;
        }
        StringBuilder verdict = new StringBuilder(name).append(": NOT SOUND:");
        if (!result.isSound()) {
            verdict.append(" defect at byte ").append(result.offset()).append(": ")
                    .append(result.message());
            if (!digestMatches) {
                verdict.append(";");
            }
        }
        if (!digestMatches) {
            verdict.append(" its sha256 is not the one in ").append(sums);
        }
        out.println(verdict);
        out.flush();
        return Tarvex.FAILED;
    }

    private static String engine(int versionWord) {
        switch (versionWord) {
            case ExchangeBackupVerifier.EXCHANGE_2000:
                return "Exchange 2000";
            case ExchangeBackupVerifier.EXCHANGE_55:
                return "Exchange 5.5";
            default:
                return "version " + versionWord;
        }
    }

    /** Counts what passes, for the progress line. */
    private static final class Counting extends FilterInputStream {
        private final Progress progress;

        Counting(InputStream in, Progress progress) {
            super(in);
            this.progress = progress;
        }

        @Override
        public int read() throws IOException {
            int b = super.read();
            if (b >= 0) {
                progress.add(1);
            }
            return b;
        }

        @Override
        public int read(byte[] b, int off, int len) throws IOException {
            int n = super.read(b, off, len);
            if (n > 0) {
                progress.add(n);
            }
            return n;
        }
    }
}
