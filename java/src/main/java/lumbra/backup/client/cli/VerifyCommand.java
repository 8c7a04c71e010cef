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
        version = "tarvex 1.0",
        description = {"Checks a stored backup without any server.",
                "",
                "Reads the backup in FILE, or on standard input for FILE '-', as a restore"
                + " would: the version word, every header and signature, every length, every"
                + " file's bytes, nothing after the end; and checks FILE.sha256 when it is"
                + " there. Prints what the backup holds and, at the first defect, its byte"
                + " offset. Exit status 1 when the backup is not sound."})
final class VerifyCommand implements Callable<Integer> {
    @Spec
    private CommandSpec spec;

    @Parameters(index = "0", paramLabel = "FILE", description = "the backup; '-' for standard"
            + " input")
    private String file;

    @Option(names = {"-q", "--quiet"}, description = "only the result line")
    private boolean quiet;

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
                throw new IOException(path + " is a directory");
            }
            try {
                raw = new FileInputStream(path.toFile());
            } catch (FileNotFoundException e) {
                throw new IOException("cannot read " + path + ": " + Tarvex.messageOf(e), e);
            }
            sums = Sha256File.beside(path);
            if (Files.exists(sums)) {
                try {
                    expected = Sha256File.expected(sums, path.getFileName().toString());
                } catch (IOException e) {
                    raw.close();
                    throw e;
                }
            }
        }

        MessageDigest sha256 = Sha256File.newDigest();
        Progress progress = new Progress(err, Terminal.stderr() && !quiet, "verify");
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

        if (!quiet) {
            summary.print(out, result);
            if (!result.isSound()) {
                out.println("DEFECT at byte " + result.offset() + ": " + result.message());
            }
            out.println("  sha256 " + actual + (expected == null ? ""
                    : expected.equals(actual) ? " (matches " + sums + ")"
                    : " (DIFFERS from " + sums + ": " + expected + ")"));
        }
        String name = path != null ? path.toString() : "standard input";
        boolean digestMatches = expected == null || expected.equals(actual);
        if (result.isSound() && digestMatches) {
            out.println(name + ": sound " + engine(result.versionWord()) + " backup, "
                    + result.length() + " bytes" + (expected != null ? ", sha256 matches" : ""));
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
