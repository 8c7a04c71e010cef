package lumbra.backup.client.cli;

import java.io.PrintWriter;
import java.util.Locale;

/**
 * The progress of a transfer on standard error, redrawn in place a few times a second: bytes
 * so far, with the total, the percentage and the time left when the size is known, the rate,
 * the elapsed time and, where the terminal is wide enough, the file being read. Drawn only
 * when standard error is a terminal and --quiet is not given; the figures are counted either
 * way, for the result line.
 */
final class Progress {
    private static final long REDRAW_NANOS = 250_000_000L;

    private final PrintWriter err;
    private final boolean drawn;
    private final String label;
    private final long total;
    private final int columns = Integer.getInteger("tarvex.columns", 80);
    private final long start = System.nanoTime();
    private long lastDraw = start;
    private long bytes;
    private int width;
    private String file;

    /** {@code total} is the size when known, else -1. */
    Progress(PrintWriter err, boolean drawn, String label, long total) {
        this.err = err;
        this.drawn = drawn;
        this.label = label;
        this.total = total;
    }

    void add(long n) {
        bytes += n;
        if (drawn) {
            long now = System.nanoTime();
            if (now - lastDraw >= REDRAW_NANOS) {
                lastDraw = now;
                draw(null);
            }
        }
    }

    /** The file whose bytes are passing. */
    void file(String name) {
        file = name;
    }

    /** A step after the transfer ("committing"), shown at once instead of a blank line. */
    void phase(String text) {
        if (drawn) {
            draw(text);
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

    private void draw(String phase) {
        double elapsed = seconds();
        StringBuilder line = new StringBuilder(label).append("  ");
        if (total > 0) {
            line.append(Units.bytes(bytes)).append(" of ").append(Units.bytes(total))
                    .append(String.format(Locale.ROOT, " (%d%%)",
                            Math.min(100, bytes * 100 / total)));
        } else {
            line.append(Units.bytes(bytes));
        }
        line.append("  ").append(Units.rate(bytes, elapsed)).append("  ")
                .append(Units.clock(elapsed));
        if (total > 0 && bytes > 0 && bytes < total && phase == null) {
            double left = elapsed * (total - bytes) / bytes;
            line.append("  ").append(Units.clock(left)).append(" left");
        }
        if (phase != null) {
            line.append("  ").append(phase);
        } else if (file != null && line.length() + 2 + file.length() < columns) {
            line.append("  ").append(file);
        }
        String text = line.length() >= columns ? line.substring(0, columns - 1) : line.toString();
        String padding = text.length() < width ? " ".repeat(width - text.length()) : "";
        err.print("\r" + text + padding);
        err.flush();
        width = Math.max(width, text.length());
    }
}
