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
 * One backup of one component into one sink. The stream is closed, which is what lets the
 * server truncate its logs, only after the stored copy is whole (the check read it as a sound
 * backup) and durable (on the disk under its name, or flushed); any failure before that ends
 * the stream without truncation and leaves a file as it was.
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
        while (true) {
            // Seen after each piece; the stream is then closed here, by its own thread.
            if (Interruption.requested()) {
                progress.clear();
                closeEarly(in);
                sink.undo();
                return INTERRUPTED;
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
            try {
                sink.write(buffer, 0, n);
            } catch (IOException e) {
                progress.clear();
                IOException closed = closeEarly(in);
                sink.undo();
                throw failure(closed, e, "writing " + sink.describe());
            }
            check.feed(buffer, 0, n);
            digest.update(buffer, 0, n);
            progress.file(check.lastFile());
            progress.add(n);
        }
        seconds = progress.seconds();
        bytes = progress.bytes();
        sha256 = Sha256File.hex(digest.digest());
        progress.phase("committing");

        ExchangeBackupVerifier.Result verdict = check.finish();
        if (verdict != null && !verdict.isSound()) {
            // The server's close says why when it failed; were it to succeed, the logs of a
            // backup that no stored copy holds would go.
            IOException closed = abort(in);
            progress.clear();
            sink.undo();
            Failure failure = new Failure(what() + " failed: what the server sent is no whole"
                    + " backup (defect at byte " + verdict.offset() + ": " + verdict.message()
                    + ")" + (closed != null ? ": " + Tarvex.messageOf(closed) : "")
                    + "; nothing was kept and no logs were truncated", closed);
            throw failure;
        }
        try {
            sink.makeDurable();
        } catch (IOException e) {
            abort(in);
            progress.clear();
            sink.undo();
            throw new Failure(what() + " failed storing " + sink.describe() + ": "
                    + Tarvex.messageOf(e) + "; nothing was kept and no logs were truncated", e);
        }
        if (Interruption.requested()) {
            abort(in);
            progress.clear();
            sink.undo();
            return INTERRUPTED;
        }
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
        try {
            sink.acknowledged(sha256);
        } catch (IOException e) {
            throw new Failure(what() + " is stored in " + sink.describe() + ", but its digest"
                    + " could not be written beside it: " + Tarvex.messageOf(e) + "; sha256 "
                    + sha256, e);
        }
        return 0;
    }

    /**
     * Ends a stream that was read to its end without its close being the commit: the
     * conversations of this process are aborted first, so the close fails and nothing is
     * truncated.
     */
    private static IOException abort(ExchangeVirtualFileInputStream in) {
        ExchangeVirtualFileInputStream.ShutdownExchange();
        return closeEarly(in);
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
