package lumbra.backup.bench;

import java.io.FileInputStream;
import java.io.FileOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import lumbra.backup.client.io.ExchangeVirtualFileInputStream;
import lumbra.backup.client.io.ExchangeVirtualFileOutputStream;

/**
 * One timed backup, restore or file read, in pieces of 64 KiB, as a Java client does them.
 * Prints one line: {@code <what> bytes=N seconds=S mbps=M hwm_kib=H rss_kib=R}, where H is
 * the process's peak resident memory (VmHWM) at the end and R its resident memory then.
 *
 * <pre>
 *   backup SERVER COMPONENT [FLAGS [FILE]]   read the backup; keep it in FILE if given
 *   restore SERVER FILE                      write FILE's bytes into a restore
 *   read FILE                                only read FILE (what the restore's source costs)
 * </pre>
 */
public final class StreamBench {
    private static final int PIECE = 65536;

    private StreamBench() {}

    public static void main(String[] args) throws IOException {
        if (args.length >= 3 && args[0].equals("backup") && args.length <= 5) {
            int flags = args.length >= 4 ? Integer.parseInt(args[3]) : 0;
            backup(args[1], args[2], flags, args.length == 5 ? Path.of(args[4]) : null);
        } else if (args.length == 3 && args[0].equals("restore")) {
            restore(args[1], Path.of(args[2]));
        } else if (args.length == 2 && args[0].equals("read")) {
            read(Path.of(args[1]));
        } else {
            System.err.println("usage: StreamBench backup SERVER COMPONENT [FLAGS [FILE]]"
                    + " | restore SERVER FILE | read FILE");
            System.exit(2);
        }
    }

    private static void backup(String server, String component, int flags, Path keep)
            throws IOException {
        byte[] piece = new byte[PIECE];
        long bytes = 0;
        long start = System.nanoTime();
        OutputStream copy = keep == null ? null : new FileOutputStream(keep.toFile());
        try (copy) {
            ExchangeVirtualFileInputStream in =
                    new ExchangeVirtualFileInputStream(server, component, flags);
            for (int n; (n = in.read(piece, 0, PIECE)) > 0; ) {
                bytes += n;
                if (copy != null) copy.write(piece, 0, n);
            }
            in.close();
        }
        report("backup", bytes, System.nanoTime() - start);
    }

    private static void restore(String server, Path file) throws IOException {
        byte[] piece = new byte[PIECE];
        long bytes = 0;
        long start = System.nanoTime();
        try (InputStream source = new FileInputStream(file.toFile())) {
            ExchangeVirtualFileOutputStream out = new ExchangeVirtualFileOutputStream(server);
            for (int n; (n = source.readNBytes(piece, 0, PIECE)) > 0; ) {
                out.write(piece, 0, n);
                bytes += n;
            }
            out.close();
        }
        report("restore", bytes, System.nanoTime() - start);
    }

    private static void read(Path file) throws IOException {
        byte[] piece = new byte[PIECE];
        long bytes = 0;
        long start = System.nanoTime();
        try (InputStream source = new FileInputStream(file.toFile())) {
            for (int n; (n = source.readNBytes(piece, 0, PIECE)) > 0; ) {
                bytes += n;
            }
        }
        report("read", bytes, System.nanoTime() - start);
    }

    private static void report(String what, long bytes, long nanos) throws IOException {
        double seconds = nanos / 1e9;
        System.out.printf("%s bytes=%d seconds=%.6f mbps=%.1f hwm_kib=%d rss_kib=%d%n", what,
                bytes, seconds, bytes / seconds / 1e6, statusKib("VmHWM:"), statusKib("VmRSS:"));
    }

    // A "Name:   1234 kB" line of /proc/self/status; -1 where there is none.
    private static long statusKib(String name) throws IOException {
        List<String> lines =
                Files.readAllLines(Path.of("/proc/self/status"), StandardCharsets.US_ASCII);
        for (String line : lines) {
            if (line.startsWith(name)) {
                return Long.parseLong(line.substring(name.length()).trim().split("\\s+")[0]);
            }
        }
        return -1;
    }
}
