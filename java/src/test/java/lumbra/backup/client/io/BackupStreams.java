package lumbra.backup.client.io;

import static org.junit.jupiter.api.Assertions.assertEquals;

import java.io.ByteArrayOutputStream;
import java.io.IOException;

/** Backing up to memory and restoring from it, the way a Java client uses the streams. */
final class BackupStreams {
    private BackupStreams() {}

    /** The whole backup of `component`, read in pieces of varying size until -1. */
    static byte[] backUp(String server, String component, int flags) throws IOException {
        var out = new ByteArrayOutputStream();
        var stream = new ExchangeVirtualFileInputStream(server, component, flags);
        // A few single bytes first, then pieces that do not match the pipe's.
        for (int i = 0; i < 3; i++) {
            int b = stream.read();
            assertEquals(1, stream.available());
            if (b < 0) {
                break;
            }
            out.write(b);
        }
        int[] sizes = {1, 7, 65536, 4096, 100_000};
        byte[] buffer = new byte[100_000 + 16];
        for (int i = 0; ; i++) {
            int len = sizes[i % sizes.length];
            int n = stream.read(buffer, 16, len);
            if (n < 0) {
                break;
            }
            if (n == 0 || n > len) {
                throw new AssertionError("a read of " + len + " gave " + n);
            }
            out.write(buffer, 16, n);
        }
        // The end stays the end.
        assertEquals(-1, stream.read());
        assertEquals(-1, stream.read(buffer));
        assertEquals(1, stream.available());
        stream.close();
        return out.toByteArray();
    }

    /** Writes `backup` back in pieces of varying size and closes (the restore's result). */
    static void restore(String server, byte[] backup) throws IOException {
        var stream = new ExchangeVirtualFileOutputStream(server);
        int[] sizes = {1, 3, 65536, 100_000, 16384};
        int off = 0;
        for (int i = 0; off < backup.length; i++) {
            int len = Math.min(sizes[i % sizes.length], backup.length - off);
            if (len == 1) {
                stream.write(backup[off]);
            } else {
                stream.write(backup, off, len);
            }
            off += len;
        }
        stream.close();
    }
}
