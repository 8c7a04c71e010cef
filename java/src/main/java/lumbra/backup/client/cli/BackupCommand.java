package lumbra.backup.client.cli;

import java.io.FileNotFoundException;
import java.io.IOException;
import java.io.PrintWriter;
import java.nio.file.Paths;
import java.security.MessageDigest;
import java.util.concurrent.Callable;
import lumbra.backup.client.io.ExchangeVirtualFileInputStream;
import picocli.CommandLine.Command;
import picocli.CommandLine.Model.CommandSpec;
import picocli.CommandLine.Option;
import picocli.CommandLine.ParameterException;
import picocli.CommandLine.Parameters;
import picocli.CommandLine.Spec;

@Command(name = "backup",
        mixinStandardHelpOptions = true,
        version = "tarvex 1.0",
        description = {"Backs up a component into a file or to standard output.",
                "",
                "Backs up COMPONENT of SERVER into FILE, or to standard output for FILE '-'."
                + " Beside a FILE goes FILE.sha256, for sha256sum -c. FILE is written under a"
                + " temporary name and takes its name only when the backup has succeeded."
                + " Ctrl-C ends the backup as failed, so the server truncates no logs."})
final class BackupCommand implements Callable<Integer> {
    @Spec
    private CommandSpec spec;

    @Parameters(index = "0", paramLabel = "SERVER", description = "the Exchange server")
    private String server;

    @Parameters(index = "1", paramLabel = "COMPONENT",
            description = "as 'tarvex list' names it, e.g. \"Microsoft Information Store|First"
                    + " Storage Group\" or \"Exchange MDB Database\"")
    private String component;

    @Parameters(index = "2", paramLabel = "FILE", description = "where the backup goes; '-' for"
            + " standard output")
    private String file;

    @Option(names = "--logs-only", description = "back up the transaction logs only")
    private boolean logsOnly;

    @Option(names = "--keep-logs", description = "do not truncate the logs after the backup")
    private boolean keepLogs;

    @Option(names = {"-q", "--quiet"}, description = "no progress and no result line")
    private boolean quiet;

    @Override
    public Integer call() throws IOException {
        // From here on, Ctrl-C only asks; list and verify own no server stream and keep the
        // JVM's own handling (they end at once, with 130).
        Interruption.install();
        PrintWriter err = spec.commandLine().getErr();
        boolean toStandardOutput = file.equals("-");
        if (toStandardOutput && Terminal.stdout()) {
            throw new ParameterException(spec.commandLine(),
                    "standard output is a terminal: redirect it, or name a FILE");
        }
        BackupSink sink = toStandardOutput ? BackupSink.standardOutput()
                : BackupSink.file(Paths.get(file));
        int flags = (logsOnly ? ExchangeVirtualFileInputStream.LOGS_ONLY : 0)
                | (keepLogs ? ExchangeVirtualFileInputStream.KEEP_LOGS : 0);
        String what = "backup of " + server + " \"" + component + "\"";

        ExchangeVirtualFileInputStream in;
        try {
            in = new ExchangeVirtualFileInputStream(server, component, flags);
        } catch (FileNotFoundException e) {
            sink.discard();
            throw new IOException(what + " could not start: " + Tarvex.messageOf(e), e);
        }

        Progress progress = new Progress(err, Terminal.stderr() && !quiet, "backup");
        MessageDigest sha256 = Sha256File.newDigest();
        byte[] buffer = new byte[65536];
        while (true) {
            // Seen after each piece; the stream is then closed here, by its own thread.
            if (Interruption.requested()) {
                progress.clear();
                closeAfterFailure(in, null);
                sink.discard();
                err.println("tarvex: " + what + " interrupted; nothing was kept");
                return Interruption.exitStatus();
            }
            int n;
            try {
                n = in.read(buffer, 0, buffer.length);
            } catch (IOException e) {
                progress.clear();
                sink.discard();
                throw closeAfterFailure(in, e);
            }
            if (n < 0) {
                break;
            }
            try {
                sink.write(buffer, 0, n);
            } catch (IOException e) {
                progress.clear();
                closeAfterFailure(in, null);
                sink.discard();
                throw new IOException(what + " failed writing " + sink.describe() + ": "
                        + Tarvex.messageOf(e), e);
            }
            sha256.update(buffer, 0, n);
            progress.add(n);
        }
        progress.clear();
        try {
            // The server's own verdict on the backup.
            in.close();
        } catch (IOException e) {
            sink.discard();
            throw new IOException(what + " failed: " + Tarvex.messageOf(e), e);
        }
        sink.commit(Sha256File.hex(sha256.digest()));
        if (!quiet) {
            err.printf("%s (%s) -> %s: %d bytes (%s) in %s, %s%n", what,
                    logsOnly ? "logs only" : "full", sink.describe(), progress.bytes(),
                    Units.bytes(progress.bytes()), Units.seconds(progress.seconds()),
                    Units.rate(progress.bytes(), progress.seconds()));
        }
        err.flush();
        return 0;
    }

    /**
     * Closes the stream after a failed transfer: its close reports how the server's side
     * ended, which says more than a broken pipe; the transfer's own failure is kept with it.
     */
    private IOException closeAfterFailure(ExchangeVirtualFileInputStream in, IOException cause) {
        String what = "backup of " + server + " \"" + component + "\" failed: ";
        try {
            in.close();
        } catch (IOException closed) {
            if (cause == null) {
                return closed;
            }
            IOException failure = new IOException(what + Tarvex.messageOf(closed), closed);
            failure.addSuppressed(cause);
            return failure;
        }
        return cause == null ? null : new IOException(what + Tarvex.messageOf(cause), cause);
    }
}
