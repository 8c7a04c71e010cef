package lumbra.backup.bench;

import java.io.FileInputStream;
import java.io.FileOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.lang.management.ManagementFactory;
import java.lang.management.ThreadMXBean;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import lumbra.backup.client.io.ExchangeVirtualFileInputStream;
import lumbra.backup.client.io.ExchangeVirtualFileOutputStream;

/**
 * One timed backup, restore or file read, in pieces of 64 KiB, as a Java client does them.
 * Prints one line: {@code <what> bytes=N calls=K seconds=S mbps=M client_cpu_s=C
 * process_cpu_s=P hwm_kib=H rss_kib=R}: K is the number of stream reads or writes, C the CPU time of the thread that reads or writes (where the
 * bridge's copies are made), P that of the whole process (the stream's worker too), H the
 * process's peak resident memory (VmHWM) at the end and R its resident memory then.
 *
 * <pre>
 *   backup SERVER COMPONENT [FLAGS [FILE]]   read the backup; keep it in FILE if given
 *   restore SERVER FILE                      write FILE's bytes into a restore
 *   read FILE                                only read FILE (what the restore's source costs)
 * </pre>
 */
public final class StreamBench {
    private static final int PIECE = 65536;
    private static final ThreadMXBean THREADS = ManagementFactory.getThreadMXBean();
    private static final com.sun.management.OperatingSystemMXBean SYSTEM =
            (com.sun.management.OperatingSystemMXBean) ManagementFactory.getOperatingSystemMXBean();

    // Where a measured section began: wall clock, this thread's CPU, the process's CPU.
    private record Start(long threadCpu, long processCpu, long nanos) {
        static Start now() {
            return new Start(
                    THREADS.getCurrentThreadCpuTime(), SYSTEM.getProcessCpuTime(), System.nanoTime());
        }
    }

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
        long calls = 0;
        Start start = Start.now();
        OutputStream copy = keep == null ? null : new FileOutputStream(keep.toFile());
        try (copy) {
            ExchangeVirtualFileInputStream in =
                    new ExchangeVirtualFileInputStream(server, component, flags);
            for (int n; (n = in.read(piece, 0, PIECE)) > 0; ) {
                bytes += n;
                calls++;
                if (copy != null) copy.write(piece, 0, n);
            }
            in.close();
        }
        report("backup", bytes, calls, start);
    }

    private static void restore(String server, Path file) throws IOException {
        byte[] piece = new byte[PIECE];
        long bytes = 0;
        long calls = 0;
        Start start = Start.now();
        try (InputStream source = new FileInputStream(file.toFile())) {
            ExchangeVirtualFileOutputStream out = new ExchangeVirtualFileOutputStream(server);
            for (int n; (n = source.readNBytes(piece, 0, PIECE)) > 0; ) {
                out.write(piece, 0, n);
                bytes += n;
                calls++;
            }
            out.close();
        }
        report("restore", bytes, calls, start);
    }

    private static void read(Path file) throws IOException {
        byte[] piece = new byte[PIECE];
        long bytes = 0;
        long calls = 0;
        Start start = Start.now();
        try (InputStream source = new FileInputStream(file.toFile())) {
            for (int n; (n = source.readNBytes(piece, 0, PIECE)) > 0; ) {
                bytes += n;
                calls++;
            }
        }
        report("read", bytes, calls, start);
    }

    private static void report(String what, long bytes, long calls, Start start)
            throws IOException {
        double seconds = (System.nanoTime() - start.nanos()) / 1e9;
        double clientCpu = (THREADS.getCurrentThreadCpuTime() - start.threadCpu()) / 1e9;
        double processCpu = (SYSTEM.getProcessCpuTime() - start.processCpu()) / 1e9;
        System.out.printf(
                "%s bytes=%d calls=%d seconds=%.6f mbps=%.1f client_cpu_s=%.6f"
                        + " process_cpu_s=%.6f hwm_kib=%d rss_kib=%d%n",
                what, bytes, calls, seconds, bytes / seconds / 1e6, clientCpu, processCpu,
                statusKib("VmHWM:"), statusKib("VmRSS:"));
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
