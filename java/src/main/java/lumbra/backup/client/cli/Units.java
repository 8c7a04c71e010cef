package lumbra.backup.client.cli;

import java.util.Locale;

/** Sizes, rates and times as people read them. */
final class Units {
    private Units() {}

    private static final String[] UNITS = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};

    /** "512 B", "4.0 MiB", "1.25 GiB". */
    static String bytes(long n) {
        if (n < 1024) {
            return n + " B";
        }
        double value = n;
        int unit = -1;
        while (value >= 1024 && unit + 1 < UNITS.length) {
            value /= 1024;
            unit++;
        }
        return String.format(Locale.ROOT, value < 10 ? "%.2f %s" : "%.1f %s", value, UNITS[unit]);
    }

    /** Bytes per second as "12.5 MiB/s". */
    static String rate(long n, double seconds) {
        if (seconds <= 0) {
            return "- MiB/s";
        }
        return bytes((long) (n / seconds)) + "/s";
    }

    /** "0.420 s", "12.3 s", "3:05". */
    static String seconds(double seconds) {
        if (seconds < 10) {
            return String.format(Locale.ROOT, "%.3f s", seconds);
        }
        if (seconds < 60) {
            return String.format(Locale.ROOT, "%.1f s", seconds);
        }
        long whole = (long) seconds;
        return String.format(Locale.ROOT, "%d:%02d", whole / 60, whole % 60);
    }

    /** "m:ss" for the progress line. */
    static String clock(double seconds) {
        long whole = (long) seconds;
        return String.format(Locale.ROOT, "%d:%02d", whole / 60, whole % 60);
    }
}
