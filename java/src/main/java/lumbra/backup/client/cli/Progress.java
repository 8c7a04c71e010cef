package lumbra.backup.client.cli;

import java.io.PrintWriter;

/**
 * The progress of a transfer on standard error: bytes so far, rate and elapsed time, redrawn
 * in place a few times a second. Drawn only when standard error is a terminal and --quiet is
 * not given; the figures are counted either way, for the result line.
 */
final class Progress {
    private static final long REDRAW_NANOS = 250_000_000L;

    private final PrintWriter err;
    private final boolean drawn;
    private final String label;
    private final long start = System.nanoTime();
    private long lastDraw = start;
    private long bytes;
    private int width;

    Progress(PrintWriter err, boolean drawn, String label) {
        this.err = err;
        this.drawn = drawn;
        this.label = label;
    }

    void add(long n) {
        bytes += n;
        if (drawn) {
            long now = System.nanoTime();
            if (now - lastDraw >= REDRAW_NANOS) {
                lastDraw = now;
                draw();
            }
        }
    }

    long bytes() {
        return bytes;
    }

    double seconds() {
        return (System.nanoTime() - start) / 1e9;
    }

    /** Removes the progress line, so that the result line takes its place. */
    void clear() {
        if (drawn && width > 0) {
            err.print("\r" + " ".repeat(width) + "\r");
            err.flush();
            width = 0;
        }
    }

    private void draw() {
        double elapsed = seconds();
        String line = String.format("%s  %s  %s  %s", label, Units.bytes(bytes),
                Units.rate(bytes, elapsed), Units.clock(elapsed));
        String padding = line.length() < width ? " ".repeat(width - line.length()) : "";
        err.print("\r" + line + padding);
        err.flush();
        width = Math.max(width, line.length());
    }
}
