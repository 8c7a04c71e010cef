package lumbra.backup.client.cli;

import java.io.IOException;
import java.io.InputStream;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.ArrayBlockingQueue;
import java.util.concurrent.BlockingQueue;
import java.util.concurrent.TimeUnit;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import lumbra.backup.client.io.ExchangeBackupVerifier;

/**
 * Reads a backup stream through the verifier while it passes on its way to a file or a
 * server, on a thread of its own: so a backup learns whether what it stored is a whole, sound
 * backup before it is renamed into place, a restore learns why its data was refused, and both
 * learn the names (the storage group, the current file, the log generations) for their lines.
 */
final class StreamCheck implements ExchangeBackupVerifier.Listener {
    /** A piece of the stream: a copy, or the caller's buffer while it waits for the check. */
    private static final class Slice {
        final byte[] data;
        final int off;
        final int len;

        Slice(byte[] data, int off, int len) {
            this.data = data;
            this.off = off;
            this.len = len;
        }
    }

    private static final Slice END = new Slice(new byte[0], 0, 0);
    private static final Pattern LOG_NAME =
            Pattern.compile("^(.+)([0-9A-Fa-f]{5})(\\.[^.\\\\/]+)$");

    private final BlockingQueue<Slice> queue = new ArrayBlockingQueue<>(16);
    private final Thread thread;
    private final Object sync = new Object();
    private volatile boolean done;
    // Pieces handed over and taken, and how many had been taken when the check last blocked
    // for more (-1 while it works): equal to fed, the check has read all there is.
    private long fed;
    private long taken;
    private long waitingAt = -1;
    private volatile int logsExpected = -1;
    private volatile int logsSeen;
    private volatile String service;
    private volatile String storageGroup;
    private volatile String component;
    private volatile String lastFile;
    private final List<String> logs = new ArrayList<>();
    private ExchangeBackupVerifier.Result result;
    private IOException failure;

    StreamCheck(String name) {
        thread = new Thread(this::run, name);
        thread.setDaemon(true);
        thread.start();
    }

    /** Passes a copy of the bytes on; once the check has ended (at a defect), drops them. */
    void feed(byte[] buffer, int off, int len) throws InterruptedException {
        if (len > 0) {
            put(new Slice(Arrays.copyOfRange(buffer, off, off + len), 0, len));
        }
    }

    /**
     * Lends the check the caller's bytes, without a copy: the caller leaves them as they are
     * until {@link #awaitChecked()} has returned, and may read them meanwhile.
     */
    void lend(byte[] buffer, int off, int len) throws InterruptedException {
        if (len > 0) {
            put(new Slice(buffer, off, len));
        }
    }

    /**
     * Waits until the check has read everything it was given and waits for more (or has
     * ended), so that {@link #complete()} is exact and lent bytes are free again.
     */
    void awaitChecked() throws InterruptedException {
        synchronized (sync) {
            while (!done && waitingAt != fed) {
                sync.wait(100);
            }
        }
    }

    private void put(Slice piece) throws InterruptedException {
        synchronized (sync) {
            fed++;
        }
        while (!done && !queue.offer(piece, 100, TimeUnit.MILLISECONDS)) {
            // The check is behind; it ends or takes the piece.
        }
    }

    /**
     * True when the check has read every file of the backup, the last log included, and
     * waits only to see that nothing follows: the whole backup has passed.
     */
    boolean complete() {
        return !done && logsExpected >= 0 && logsSeen >= logsExpected;
    }

    /** True when the check has ended before the data did: at a defect, or unable to run. */
    boolean ended() {
        return done;
    }

    /** Ends the data and waits for the verdict; null when the check itself could not run. */
    ExchangeBackupVerifier.Result finish() throws InterruptedException {
        put(END);
        thread.join();
        return result;
    }

    IOException failure() {
        return failure;
    }

    /** "First Storage Group" of "Microsoft Information Store", or the 5.5 component; null before the headers. */
    String what() {
        if (storageGroup != null) {
            return "\"" + service + "|" + storageGroup + "\"";
        }
        return component != null ? "\"" + component + "\"" : null;
    }

    boolean isExchange55() {
        return component != null;
    }

    /** The last file whose bytes were all read, for the progress line. */
    String lastFile() {
        return lastFile;
    }

    /** The log series, as the base name of the stored logs ("E00", "EDB"). */
    synchronized String logBase() {
        for (String log : logs) {
            Matcher m = LOG_NAME.matcher(baseName(log));
            if (m.matches()) {
                return m.group(1);
            }
        }
        return null;
    }

    /** The generations of the stored logs, from their names, in stream order. */
    synchronized List<Long> generations() {
        List<Long> generations = new ArrayList<>();
        for (String log : logs) {
            Long generation = generationOf(log);
            if (generation != null) {
                generations.add(generation);
            }
        }
        return generations;
    }

    static Long generationOf(String name) {
        Matcher m = LOG_NAME.matcher(baseName(name));
        return m.matches() ? Long.parseLong(m.group(2), 16) : null;
    }

    static String baseName(String name) {
        int cut = Math.max(name.lastIndexOf('\\'), name.lastIndexOf('/'));
        return name.substring(cut + 1);
    }

    @Override
    public void storageGroup(String service, String storageGroup, int databaseCount) {
        this.service = service;
        this.storageGroup = storageGroup;
    }

    @Override
    public void component(String name, int fileCount) {
        component = name;
    }

    @Override
    public void logList(int logCount) {
        logsExpected = logCount;
    }

    @Override
    public void logCount(int logCount) {
        logsExpected = logCount;
    }

    @Override
    public void databaseFile(String name, long size, long offset, int database, int typeCode) {
        lastFile = name;
    }

    @Override
    public void logFile(String name, long size, long offset, int typeCode) {
        lastFile = name;
        synchronized (this) {
            logs.add(name);
        }
        logsSeen++;
    }

    private void run() {
        try {
            result = ExchangeBackupVerifier.verify(new Pieces(), this);
        } catch (IOException | RuntimeException e) {
            failure = e instanceof IOException ? (IOException) e : new IOException(e);
        } finally {
            done = true;
            queue.clear();
            synchronized (sync) {
                sync.notifyAll();
            }
        }
    }

    /** The queue as a stream, for the verifier. */
    private final class Pieces extends InputStream {
        private Slice piece;
        private int at;

        @Override
        public int read() throws IOException {
            byte[] one = new byte[1];
            return read(one, 0, 1) < 0 ? -1 : one[0] & 0xFF;
        }

        @Override
        public int read(byte[] b, int off, int len) throws IOException {
            if (len == 0) {
                return 0;
            }
            while (piece == null || at == piece.len) {
                if (piece == END) {
                    return -1;
                }
                Slice next = queue.poll();
                try {
                    if (next == null) {
                        synchronized (sync) {
                            waitingAt = taken;
                            sync.notifyAll();
                        }
                        next = queue.take();
                    }
                } catch (InterruptedException e) {
                    Thread.currentThread().interrupt();
                    throw new IOException("interrupted", e);
                }
                synchronized (sync) {
                    taken++;
                    waitingAt = -1;
                }
                piece = next;
                at = 0;
            }
            int n = Math.min(len, piece.len - at);
            System.arraycopy(piece.data, piece.off + at, b, off, n);
            at += n;
            return n;
        }
    }
}
