package lumbra.backup.client.io;

import java.io.IOException;

/** Child-JVM main: opens a backup, reads a little, aborts every backup, reads to the end and
 *  closes, saying on standard output how the close went. */
final class ShutdownDuringBackup {
    private ShutdownDuringBackup() {}

    public static void main(String[] args) throws IOException {
        var stream = new ExchangeVirtualFileInputStream(args[0], args[1], 0);
        byte[] buffer = new byte[65536];
        if (stream.read(buffer) <= 0) {
            throw new AssertionError("no data before the abort");
        }
        ExchangeVirtualFileInputStream.ShutdownExchange();
        // The stream stays open: what the pipe holds can still be read, then it ends.
        try {
            while (stream.read(buffer) >= 0) {
                // drain
            }
        } catch (IOException e) {
            System.out.println("read threw " + e.getMessage());
        }
        try {
            stream.close();
            System.out.println("close succeeded");
        } catch (IOException e) {
            System.out.println("close threw " + e.getMessage());
        }
        System.out.flush();
    }
}
