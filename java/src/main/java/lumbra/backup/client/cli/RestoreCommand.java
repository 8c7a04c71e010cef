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
import java.util.concurrent.Callable;
import lumbra.backup.client.io.ExchangeVirtualFileOutputStream;
import picocli.CommandLine.Command;
import picocli.CommandLine.Model.CommandSpec;
import picocli.CommandLine.Option;
import picocli.CommandLine.ParameterException;
import picocli.CommandLine.Parameters;
import picocli.CommandLine.Spec;

@Command(name = "restore",
        mixinStandardHelpOptions = true,
        version = "tarvex 1.0",
        description = {"Restores a backup from a file or standard input.",
                "",
                "Restores the backup in FILE, or on standard input for FILE '-', onto SERVER;"
                + " the backup names its storage group or component. Ctrl-C ends the restore"
                + " as failed. An Exchange 5.5 restore writes its files on the computer it runs"
                + " on: run it there (with the simulator: COMPUTERNAME set to the server)."})
final class RestoreCommand implements Callable<Integer> {
    private static final long POLL_MILLIS = 100;

    @Spec
    private CommandSpec spec;

    @Parameters(index = "0", paramLabel = "SERVER", description = "the Exchange server")
    private String server;

    @Parameters(index = "1", paramLabel = "FILE", description = "the backup; '-' for standard"
            + " input")
    private String file;

    @Option(names = {"-q", "--quiet"}, description = "no progress and no result line")
    private boolean quiet;

    @Override
    public Integer call() throws IOException, InterruptedException {
        // From here on, Ctrl-C only asks; list and verify own no server stream and keep the
        // JVM's own handling (they end at once, with 130).
        Interruption.install();
        PrintWriter err = spec.commandLine().getErr();
        InputStream input = openInput();
        String what = "restore onto " + server;
        try {
            ExchangeVirtualFileOutputStream out;
            try {
                out = new ExchangeVirtualFileOutputStream(server);
            } catch (FileNotFoundException e) {
                throw new IOException(what + " could not start: " + Tarvex.messageOf(e), e);
            }
            InputPieces pieces = new InputPieces(input);
            pieces.start("tarvex restore input");
            Progress progress = new Progress(err, Terminal.stderr() && !quiet, "restore");
            boolean interrupted = false;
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
                    progress.clear();
                    closeAfterFailure(out, null);
                    throw new IOException(what + " failed: reading " + describeInput()
                            + " failed: " + Tarvex.messageOf(piece.failure), piece.failure);
                }
                if (piece.isEnd()) {
                    break;
                }
                try {
                    out.write(piece.data, 0, piece.length);
                } catch (IOException e) {
                    progress.clear();
                    throw closeAfterFailure(out, e);
                }
                progress.add(piece.length);
            }
            progress.clear();
            try {
                // Ends the data; the restore's own verdict. Cut short by an interruption, the
                // data no longer holds a whole backup, and the restore fails.
                out.close();
            } catch (IOException e) {
                if (interrupted) {
                    err.println("tarvex: " + what + " interrupted; the restore failed: "
                            + Tarvex.messageOf(e));
                    return Interruption.exitStatus();
                }
                throw new IOException(what + " failed: " + Tarvex.messageOf(e), e);
            }
            if (!quiet) {
                err.printf("%s <- %s: %d bytes (%s) in %s, %s%n", what, describeInput(),
                        progress.bytes(), Units.bytes(progress.bytes()),
                        Units.seconds(progress.seconds()),
                        Units.rate(progress.bytes(), progress.seconds()));
            }
            err.flush();
            return 0;
        } finally {
            if (!file.equals("-")) {
                input.close();
            }
        }
    }

    private InputStream openInput() throws IOException {
        if (file.equals("-")) {
            if (Terminal.stdin()) {
                throw new ParameterException(spec.commandLine(),
                        "standard input is a terminal: redirect it, or name a FILE");
            }
            return new FileInputStream(FileDescriptor.in);
        }
        Path path = Paths.get(file);
        if (Files.isDirectory(path)) {
            throw new IOException(path + " is a directory");
        }
        try {
            return new FileInputStream(path.toFile());
        } catch (FileNotFoundException e) {
            throw new IOException("cannot read " + path + ": " + Tarvex.messageOf(e), e);
        }
    }

    private String describeInput() {
        return file.equals("-") ? "standard input" : file;
    }

    /** As for a backup: the close says how the restore ended, which says more. */
    private IOException closeAfterFailure(ExchangeVirtualFileOutputStream out, IOException cause) {
        String what = "restore onto " + server + " failed: ";
        try {
            out.close();
        } catch (IOException closed) {
            IOException failure = new IOException(what + Tarvex.messageOf(closed), closed);
            if (cause != null) {
                failure.addSuppressed(cause);
            }
            return failure;
        }
        return cause == null ? null : new IOException(what + Tarvex.messageOf(cause), cause);
    }
}
