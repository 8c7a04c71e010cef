package lumbra.backup.client.cli;

import java.io.FileNotFoundException;
import java.io.IOException;
import java.security.MessageDigest;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import lumbra.backup.client.io.ExchangeBackupVerifier;
import lumbra.backup.client.io.ExchangeVirtualFileInputStream;

/**
 * One backup of one component into one sink. The check reads the stream beside the sink and
 * says when every file of the backup has passed; only then, and only once the stored copy is
 * durable (on the disk under its name, or flushed), is the stream read to its end and closed,
 * which is what lets the server truncate its logs. Any failure before that closes the stream
 * before its end, so nothing is truncated, and leaves a file as it was.
 */
final class BackupJob {
    /** The run ended because of Ctrl-C or SIGTERM; nothing was kept. */
    static final int INTERRUPTED = -1;

    final String server;
    final String component;
    final boolean logsOnly;
    final boolean keepLogs;
    long bytes;
    double seconds;
    String sha256;
    StreamCheck check;

    BackupJob(String server, String component, boolean logsOnly, boolean keepLogs) {
        this.server = server;
        this.component = component;
        this.logsOnly = logsOnly;
        this.keepLogs = keepLogs;
    }

    String what() {
        return "backup of " + server + " \"" + component + "\"";
    }

    String kind() {
        return logsOnly ? "logs only" : "full";
    }

    /** 0 done, or {@link #INTERRUPTED}; a failure throws. */
    int run(BackupSink sink, Progress progress) throws IOException, InterruptedException {
        int flags = (logsOnly ? ExchangeVirtualFileInputStream.LOGS_ONLY : 0)
                | (keepLogs ? ExchangeVirtualFileInputStream.KEEP_LOGS : 0);
        ExchangeVirtualFileInputStream in;
        try {
            in = new ExchangeVirtualFileInputStream(server, component, flags);
        } catch (FileNotFoundException e) {
            sink.undo();
            throw new Failure(what() + " could not start: " + Tarvex.messageOf(e), e);
        }
        check = new StreamCheck("tarvex backup check");
        MessageDigest digest = Sha256File.newDigest();
        byte[] buffer = new byte[65536];
        boolean committing = false;
        while (true) {
            // Seen after each piece; the stream is then closed here, by its own thread.
            if (Interruption.requested()) {
                progress.clear();
                closeEarly(in);
                sink.undo();
                return INTERRUPTED;
            }
            if (check.ended()) {
                // The check stopped before the data did: what comes is no backup.
                IOException closed = closeEarly(in);
                progress.clear();
                sink.undo();
                throw notWhole(check.finish(), closed);
            }
            if (!committing && check.complete()) {
                // Every file is stored; the read that gives the end, and with it the close
                // that lets the server truncate, wait until the file is durable.
                committing = true;
                seconds = progress.seconds();
                progress.phase("committing");
                try {
                    sink.makeDurable();
                } catch (IOException e) {
                    closeEarly(in);
                    progress.clear();
                    sink.undo();
                    throw new Failure(what() + " failed storing " + sink.describe() + ": "
                            + Tarvex.messageOf(e) + "; nothing was kept and no logs were"
                            + " truncated", e);
                }
                continue;
            }
            int n;
            try {
                n = in.read(buffer, 0, buffer.length);
            } catch (IOException e) {
                progress.clear();
                sink.undo();
                throw failure(closeEarly(in), e, null);
            }
            if (n < 0) {
                break;
            }
            if (committing) {
                // Bytes after the end of a whole backup: the stream is not one.
                check.feed(buffer, 0, n);
                IOException closed = closeEarly(in);
                progress.clear();
                sink.undo();
                throw notWhole(check.finish(), closed);
            }
            // The check reads the piece while it is stored and digested.
            check.lend(buffer, 0, n);
            try {
                sink.write(buffer, 0, n);
            } catch (IOException e) {
                check.awaitChecked();
                progress.clear();
                IOException closed = closeEarly(in);
                sink.undo();
                throw failure(closed, e, "writing " + sink.describe());
            }
            digest.update(buffer, 0, n);
            check.awaitChecked();
            progress.file(check.lastFile());
            progress.add(n);
        }
        bytes = progress.bytes();
        sha256 = Sha256File.hex(digest.digest());
        if (!committing) {
            // The stream ended before the whole backup: the worker failed, and its close says
            // why (a failed worker truncates nothing).
            IOException closed = closeEarly(in);
            progress.clear();
            sink.undo();
            throw notWhole(check.finish(), closed);
        }
        ExchangeBackupVerifier.Result verdict = check.finish();
        try {
            // The server's own verdict; with it the logs are truncated.
            in.close();
        } catch (IOException e) {
            progress.clear();
            sink.undo();
            throw new Failure(what() + " failed: the server did not acknowledge it: "
                    + Tarvex.messageOf(e) + "; " + (sink.keepsDigest()
                    ? sink.describe() + " is as it was before" : "what was written to "
                    + sink.describe() + " is no backup"), e);
        }
        progress.clear();
        if (verdict == null || !verdict.isSound()) {
            // Not expected once the check saw every file; said rather than kept quiet.
            sink.undo();
            throw notWhole(verdict, null);
        }
        try {
            sink.acknowledged(sha256);
        } catch (IOException e) {
            throw new Failure(what() + " is stored in " + sink.describe() + ", but its digest"
                    + " could not be written beside it: " + Tarvex.messageOf(e) + "; sha256 "
                    + sha256, e);
        }
        return 0;
    }

    private Failure notWhole(ExchangeBackupVerifier.Result verdict, IOException closed) {
        String why = verdict == null
                ? "its check could not run" + (check.failure() != null ? " ("
                        + Tarvex.messageOf(check.failure()) + ")" : "")
                : verdict.isSound() ? "it ended early"
                : "defect at byte " + verdict.offset() + ": " + verdict.message();
        if (closed != null) {
            return new Failure(what() + " failed: " + Tarvex.messageOf(closed)
                    + "; nothing was kept", closed);
        }
        return new Failure(what() + " failed: what the server sent is no whole backup (" + why
                + "); nothing was kept");
    }

    /** A close before the end: the server truncates nothing; its failure, if any, is kept. */
    private static IOException closeEarly(ExchangeVirtualFileInputStream in) {
        try {
            in.close();
            return null;
        } catch (IOException closed) {
            return closed;
        }
    }

    /** The close's answer says more than a broken pipe; the transfer's own failure stays with it. */
    private Failure failure(IOException closed, IOException cause, String doing) {
        String prefix = what() + " failed" + (doing != null ? " " + doing : "") + ": ";
        Failure failure;
        if (doing != null) {
            failure = new Failure(prefix + Tarvex.messageOf(cause), cause);
        } else if (closed != null) {
            failure = new Failure(prefix + Tarvex.messageOf(closed), closed);
            failure.addSuppressed(cause);
        } else {
            failure = new Failure(prefix + Tarvex.messageOf(cause), cause);
        }
        return failure;
    }

    /** The --json record (also a manifest's entry). */
    Map<String, Object> record(String file, String result) {
        Map<String, Object> record = new LinkedHashMap<>();
        record.put("server", server);
        record.put("component", component);
        record.put("kind", logsOnly ? "logs-only" : "full");
        record.put("file", file);
        record.put("bytes", bytes);
        record.put("seconds", Math.round(seconds * 1000) / 1000.0);
        record.put("sha256", sha256);
        List<Long> generations = check != null ? check.generations() : List.of();
        record.put("logBase", check != null ? check.logBase() : null);
        record.put("generations", generations);
        record.put("result", result);
        return record;
    }
}
